#pragma once
// The options window: users and rights, FTP account and company name, the
// working folder, the log views, and the connection settings (connection kind,
// dial-up entry, periodic download check) that the main window reads live.
#include "core/DialSettings.h"
#include "core/UserFile.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace yarvo::ui {

// What the options window needs of the main window; the main window installs it.
struct OptionsLink {
    // Collection timer: off, or interval ms and on.
    std::function<void(bool on, int intervalMs)> setCollectionTimer;
    // Shows the log window ("Ver Log [Sistema]").
    std::function<void()> showLogWindow;
};
void setOptionsLink(OptionsLink link);
const OptionsLink &optionsLink();

}  // namespace yarvo::ui

class TFConfiguracion : public QWidget {
    Q_OBJECT
public:
    explicit TFConfiguracion(QWidget *parent = nullptr);
    ~TFConfiguracion() override;

    // ---- Handlers ----
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void BLeerClick();
    void BGuardarClick();
    void BGuardar_sistClick();
    void bVerSistemaClick();
    void bVerFtpClick();
    void Button2Click();
    void BBajarClick();
    void rbSinConexionClick();
    void rbDialUpClick();
    void rbOtroTipoDeConexionClick();
    void CheckBox3Click();
    void CheckBox1Click();
    void ComboBoxEntriesChange();
    void ButtonNewClick();
    void ButtonPropertiesClick();
    void BPhonebookClick();

    // Loads YarvoDial.TCP into the controls (when it exists), refills the
    // entry list and applies the rule of the chosen connection kind.
    void LoadDialSettings();
    // The connection controls as settings (what "Guardar Configuración" saves).
    yarvo::DialSettings currentDialSettings() const;
    // An FTP protocol line for the "LOG FTP" list; it becomes the selected line.
    void addFtpLogLine(const QString &line);

    // ---- Controls ----
    QTabWidget *PageControl1;
    QWidget *TabFtpSistema, *TabPasswords, *TabLogFtp;
    // "FTP" panel.
    QGroupBox *PanelFtp;
    QRadioButton *rbSinConexion, *rbDialUp, *rbOtroTipoDeConexion;
    QPushButton *BPhonebook;
    QComboBox *ComboBoxEntries;
    QPushButton *ButtonNew, *ButtonProperties;
    QCheckBox *CheckBox1, *CheckBox3;
    QSpinBox *SpinEdit1;
    QCheckBox *CheckBox4, *CheckBox5;
    QPushButton *BBajar, *Button2;
    // "Sistema" panel.
    QGroupBox *PanelSistema;
    QLineEdit *txtCarpeta;
    QPushButton *bVerSistema, *bVerFtp, *BGuardar_sist;
    // "Passwords" tab.
    QWidget *PanelEmpresa;
    QLineEdit *txtEmpresa, *txtDireccion, *txtUsuario_FTP, *txtPassword_FTP, *txtCarpeta_FTP;
    QTableWidget *GConfiguracion;  // row 0 titles, rows 1..10 the user slots
    QPushButton *BGuardar, *BLeer;
    // "LOG FTP" tab.
    QListWidget *DebugListBox;

protected:
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    enum class Rule { Load, Click };
    void applyConnectionRule(Rule rule);
    void fillEntries();
    void setMinutesText(const QString &text);
    void setPeriodicDependants();

    std::array<QString, yarvo::kUserSlots> reserved_;  // each slot's reserved field as read
    QString reservedText_;
};

extern TFConfiguracion *FConfiguracion;

namespace yarvo::ui {
// Creates the single options window (at start-up); it loads YarvoDial.TCP.
TFConfiguracion *createOptionsWindow(QWidget *parent = nullptr);
// The main window's "Opciones": shows the options window (FormShow runs).
void showOptionsWindow();
}  // namespace yarvo::ui
