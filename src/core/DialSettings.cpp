/*
 * Stores the connection settings as text lines and answers which settings are in force now. A
 * reader gets the settings taken for its own thread first, then the installed provider's answer,
 * then the saved file, then the defaults. Parsing and writing rely on the same fixed line order,
 * so both must change together.
 */
#include "core/DialSettings.h"

#include "core/Installation.h"
#include "platform/Dialer.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace yarvo {
namespace {
std::function<DialSettings()> g_live;
std::function<void()> g_saveAction;

bool yes(const QStringList &lines, int i) { return i >= lines.size() || lines[i] != QLatin1String("false"); }
QString tf(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QString dialSettingsPath() { return resolveNoCase(programFolder(), kDialSettingsFileName); }

DialSettings parseDialSettings(const QStringList &lines) {
    DialSettings s;
    s.entry = lines.value(0);
    if (yes(lines, 1)) s.kind = ConnectionKind::None;
    if (yes(lines, 2)) s.kind = ConnectionKind::DialUp;
    if (yes(lines, 3)) s.kind = ConnectionKind::Other;
    s.reuseConnection = yes(lines, 4);
    s.periodicCheck = yes(lines, 5);
    s.minutes = lines.value(6);
    s.collectTrf = yes(lines, 7);
    s.collectDaw = yes(lines, 8);
    s.phonebook = lines.value(9);
    return s;
}

QStringList dialSettingsLines(const DialSettings &s) {
    return {s.entry,
            tf(s.kind == ConnectionKind::None),
            tf(s.kind == ConnectionKind::DialUp),
            tf(s.kind == ConnectionKind::Other),
            tf(s.reuseConnection),
            tf(s.periodicCheck),
            s.minutes,
            tf(s.collectTrf),
            tf(s.collectDaw),
            s.phonebook};
}

std::optional<DialSettings> loadDialSettings() {
    const QString path = dialSettingsPath();
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return parseDialSettings(readTextLines(path));
}

void saveDialSettings(const DialSettings &s) { writeTextLinesAtomic(dialSettingsPath(), dialSettingsLines(s)); }

std::optional<int> validCheckMinutes(const QString &text) {
    const QString t = text.trimmed();
    // Four characters are enough for 1440 and keep toInt from overflowing; "0005" gives 5, but
    // "00005" is refused.
    if (t.isEmpty() || t.size() > 4) return std::nullopt;
    // Refuses signs, which toInt would accept, as in "+5".
    for (QChar c : t)
        if (c < '0' || c > '9') return std::nullopt;
    const int m = t.toInt();
    if (m < 1 || m > 1440) return std::nullopt;
    return m;
}

DialChoice readDialChoice() {
    const QString path = dialSettingsPath();
    if (!QFileInfo(path).isFile()) return {};
    const QStringList lines = readTextLines(path);
    return {lines.value(0), lines.value(2) == QLatin1String("true")};
}

void setLiveDialSettingsProvider(std::function<DialSettings()> provider) { g_live = std::move(provider); }

namespace {
thread_local std::optional<DialSettings> t_taken;
}

// before_ copies the current value before it is replaced, so nested scopes give the outer settings
// back. Scopes must end on the thread that made them, innermost first.
LiveDialSettingsScope::LiveDialSettingsScope(const DialSettings &taken) : before_(t_taken) { t_taken = taken; }
LiveDialSettingsScope::~LiveDialSettingsScope() { t_taken = before_; }

DialSettings liveDialSettings() {
    if (t_taken) return *t_taken;
    if (g_live) return g_live();
    return loadDialSettings().value_or(DialSettings{});
}

bool noConnectionChosen() { return liveDialSettings().kind == ConnectionKind::None; }

void setSaveConnectionSettingsAction(std::function<void()> action) { g_saveAction = std::move(action); }
void saveConnectionSettingsNow() {
    if (g_saveAction) g_saveAction();
}

Dialer &optionsDialer() {
    // Built at the first call, which is the one time the installation settings are read for it
    // here.
    static Dialer d = [] {
        Dialer x;
        x.setPhonebook(install::pppPeersFolder());
        x.setCommand(install::dialCommand());
        return x;
    }();
    return d;
}

}  // namespace yarvo
