#pragma once
// The options window: users and rights, FTP account and company name, the
// working folder, the log views, and the connection settings (connection kind,
// dial-up entry, periodic download check) that the main window reads live.
#include "core/DialSettings.h"
#include "core/UserFile.h"

#include <QWidget>
#include <array>
#include <memory>

namespace yarvo::ui {
class MainWindowLink;
}

class TFConfiguracion : public QWidget {
    Q_OBJECT
public:
    explicit TFConfiguracion(QWidget *parent = nullptr);
    ~TFConfiguracion() override;

    // Prepares the window for an opening: loads the saved connection
    // settings, and opens the tabs the user's rights allow.
    void FormShow();
    // The main window's "Opciones": the window prepared (FormShow), shown
    // and brought to the front.
    void showOptions();
    // The link to the current main window, disabled while this window shows.
    void setMainWindowLink(const yarvo::ui::MainWindowLink *link) { link_ = link; }
    // Puts the titles over the users' table (each activation).
    void FormActivate();

    // Loads YarvoDial.TCP into the controls (when it exists), refills the
    // entry list and applies the rule of the chosen connection kind.
    void LoadDialSettings();
    // The connection controls as settings (what "Guardar Configuración" saves).
    yarvo::DialSettings currentDialSettings() const;
    // An FTP protocol line for the "LOG FTP" list; it becomes the selected line.
    void addFtpLogLine(const QString &line);

    // ---- What the window's buttons do; a failure is thrown to the caller ----
    // "Guardar" of the users' tab: rewrites the user file, logs, closes.
    void saveUsers();
    // "Guardar Configuración" of the "Sistema" panel: the working folder.
    void saveWorkingFolder();
    // "Guardar Configuración" of the "FTP" panel: the connection settings.
    void saveConnectionSettings();
    // "Comprobar archivos ahora".
    void checkFilesNow();
    // "Ver Log [FTP]": a copy of the FTP log in the text viewer.
    void showFtpLog();

signals:
    // The collection timer as the saved settings or "Comprobar archivos
    // ahora" want it: off, or on with the interval in ms. The main window follows it.
    void collectionTimerChanged(bool on, int intervalMs);
    // "Ver Log [Sistema]": the log window is wanted.
    void logWindowRequested();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormCreate();
    void FormClose();
    void BLeerClick();
    void bVerSistemaClick();
    void rbSinConexionClick();
    void rbDialUpClick();
    void rbOtroTipoDeConexionClick();
    void CheckBox3Click();
    void CheckBox1Click();
    void ComboBoxEntriesChange();
    void ButtonNewClick();
    void ButtonPropertiesClick();
    void BPhonebookClick();

    enum class Rule { Load, Click };
    void applyConnectionRule(Rule rule);
    void fillEntries();
    void setMinutesText(const QString &text);
    void setPeriodicDependants();

    std::array<QString, yarvo::kUserSlots> reserved_;  // each slot's reserved field as read
    QString reservedText_;
    const yarvo::ui::MainWindowLink *link_ = nullptr;
};
