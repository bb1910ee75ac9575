#pragma once
// YarvoDial.TCP beside the program: the options window's connection settings
// (connection kind, dial-up entry, periodic download check) as ten text lines.
// The options window's controls are the live copy; others read them here.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace yarvo {

class Dialer;

inline const QString kDialSettingsFileName = QStringLiteral("YarvoDial.TCP");

enum class ConnectionKind { None /* "Sin conexión" */, DialUp, Other };

struct DialSettings {
    QString entry;                               // line 1
    ConnectionKind kind = ConnectionKind::None;  // lines 2-4
    bool reuseConnection = false;                // line 5
    bool periodicCheck = false;                  // line 6
    QString minutes = QStringLiteral("1");       // line 7, as typed
    bool collectTrf = false;                     // line 8
    bool collectDaw = false;                     // line 9
    QString phonebook;                           // line 10
};

// ProgramFolder + "YarvoDial.TCP" (an existing file found without regard to case).
QString dialSettingsPath();
// Yes/no lines: exactly "false" is no; anything else, empty or missing, yes.
// Lines 2-4: the last one reading yes gives the kind; when none does the kind
// stays "Sin conexión". Missing text lines load empty.
DialSettings parseDialSettings(const QStringList &lines);
QStringList dialSettingsLines(const DialSettings &s);
// nullopt when the file does not exist. Throws FileError.
std::optional<DialSettings> loadDialSettings();
// Rewrites the file whole, atomically. Throws FileError.
void saveDialSettings(const DialSettings &s);

// Minutes of the periodic check: a whole number 1..1440, or nullopt.
std::optional<int> validCheckMinutes(const QString &text);

// What the FTP connect needs of the saved file: dial only when line 3 is
// exactly "true". Missing file: no dial-up.
struct DialChoice {
    QString entry;
    bool dialUp = false;
};
DialChoice readDialChoice();

// The options window's live settings (its controls); until it installs a
// provider, the saved file (or the defaults).
void setLiveDialSettingsProvider(std::function<DialSettings()> provider);
DialSettings liveDialSettings();
bool noConnectionChosen();  // "Sin conexión" ticked

// Work running off the window thread reads the settings taken when it was
// asked for, never the controls: while a scope lives, liveDialSettings() on
// its thread answers them.
class LiveDialSettingsScope {
public:
    explicit LiveDialSettingsScope(const DialSettings &taken);
    ~LiveDialSettingsScope();
    LiveDialSettingsScope(const LiveDialSettingsScope &) = delete;
    LiveDialSettingsScope &operator=(const LiveDialSettingsScope &) = delete;

private:
    std::optional<DialSettings> before_;
};

// "Guardar Configuración" of the connection panel, run by the collection run at
// the end of a one-off run; the options window installs it.
void setSaveConnectionSettingsAction(std::function<void()> action);
void saveConnectionSettingsNow();

// The one dial-up component, set up from the installation settings.
Dialer &optionsDialer();

}  // namespace yarvo
