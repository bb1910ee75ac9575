/*
 * Shows and saves the program's options: the connection settings, the working folder and the user
 * file. Its controls double as the live settings, because the constructor registers callbacks that
 * read them and the destructor takes these back. showOptions runs FormShow before the window
 * appears, which reloads the saved values and opens only the tabs the user's rights allow;
 * FormClose gives the main window back. Changes to the dialer take effect as they are made, while
 * the files change only through the save buttons.
 */
#include "core/ui/TFConfiguracion.h"

#include "core/ActivityLog.h"
#include "core/CollectionOptions.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TextViewer.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace yarvo;

namespace {

// Office and kind given with each log entry this window makes.
const QString kOfficeOfOptions = QStringLiteral("0000");
const QString kKindOptions = QStringLiteral("S");

// The password column shows "*" for each character and edits hidden.
class MaskedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the drawing is masked. The item keeps the plain text, which is what saveUsers reads
    // back through cellText.
    QString displayText(const QVariant &value, const QLocale &) const override {
        return QString(value.toString().size(), '*');
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        auto *w = QStyledItemDelegate::createEditor(parent, o, i);
        // Any editor that is not a line edit is returned unchanged; the cast gives nullptr for it.
        if (auto *e = qobject_cast<QLineEdit *>(w)) e->setEchoMode(QLineEdit::Password);
        return w;
    }
};

// A QTableWidget cell has no item until one is set, so a cell never filled reads as empty instead
// of dereferencing nullptr.
QString cellText(QTableWidget *g, int row, int col) {
    const QTableWidgetItem *it = g->item(row, col);
    return it ? it->text() : QString();
}

void setCell(QTableWidget *g, int row, int col, const QString &text) {
    QTableWidgetItem *it = g->item(row, col);
    if (!it) {
        // The table takes ownership of the item in setItem. An existing item is reused, which
        // keeps its flags and font.
        it = new QTableWidgetItem;
        g->setItem(row, col, it);
    }
    it->setText(text);
}

// Clearing a user's name or password and saving closes that slot to logins, since findLoginSlot
// refuses "Null" for both. Cleared rights become "Null" too, which contains no digit and so grants
// none.
QString orNull(const QString &s) { return s.isEmpty() ? kNullText : s; }

QString configIniPath() { return resolveNoCase(programFolder(), QStringLiteral("config.ini")); }

// The minutes of the periodic check, 1 to 1440, or empty (a settings file may
// hold no minutes). Empty stays empty when the focus leaves the field: a plain
// spin box would put back a number nobody chose. Value 0 stands for empty.
class MinutesSpinBox : public QSpinBox {
public:
    // 0 has to be inside the range although it is no valid number of minutes, because it is the
    // value behind the empty field.
    explicit MinutesSpinBox(QWidget *parent = nullptr) : QSpinBox(parent) { setRange(0, 1440); }

protected:
    // Empty text must count as Acceptable, not as half-typed input; otherwise the spin box would
    // correct it when editing ends.
    QValidator::State validate(QString &text, int &pos) const override {
        if (text.trimmed().isEmpty()) return QValidator::Acceptable;
        return QSpinBox::validate(text, pos);
    }
    // The counterpart of textFromValue: empty text gives 0 and 0 gives empty text, so the field
    // survives the round trip between value and display.
    int valueFromText(const QString &text) const override {
        return text.trimmed().isEmpty() ? 0 : QSpinBox::valueFromText(text);
    }
    QString textFromValue(int value) const override { return value == 0 ? QString() : QSpinBox::textFromValue(value); }
    // The lower limit is 1, not minimum(): one step up from the empty field gives 0 + 1 = 1, and a
    // step down from 1 stays at 1. Stepping therefore cannot empty the field.
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, 1, maximum())); }
};

}  // namespace

// The window's controls. Each control's objectName is the name the program's
// design gives it (tests find controls by it); the member names say what each
// control is.
struct TFConfiguracion::Form {
    // These pointers own nothing. Each widget belongs to its Qt parent once it is placed in a
    // layout or tab, and destroying the window destroys them.
    QTabWidget *pages = nullptr;      // "PageControl1"
    QWidget *ftpSystemTab = nullptr;  // "TabFtpSistema": "[FTP] [Sistema]"
    QWidget *passwordsTab = nullptr;  // "TabPasswords": "Passwords"
    QWidget *ftpLogTab = nullptr;     // "TabLogFtp": "LOG FTP"
    // The "FTP" panel: the connection settings.
    QGroupBox *ftpPanel = nullptr;                 // "PanelFtp"
    QRadioButton *noConnection = nullptr;          // "rbSinConexion"
    QRadioButton *dialUp = nullptr;                // "rbDialUp"
    QRadioButton *otherConnection = nullptr;       // "rbOtroTipoDeConexion"
    QPushButton *phonebookButton = nullptr;        // "BPhonebook"
    QComboBox *dialEntries = nullptr;              // "ComboBoxEntries"
    QPushButton *newEntryButton = nullptr;         // "ButtonNew"
    QPushButton *entryPropertiesButton = nullptr;  // "ButtonProperties"
    QCheckBox *reuseConnection = nullptr;          // "CheckBox1"
    QCheckBox *periodicCheck = nullptr;            // "CheckBox3"
    QSpinBox *checkMinutes = nullptr;              // "SpinEdit1"
    QCheckBox *collectTrf = nullptr;               // "CheckBox4"
    QCheckBox *collectDaw = nullptr;               // "CheckBox5"
    QPushButton *checkNowButton = nullptr;         // "BBajar": "Comprobar archivos ahora"
    QPushButton *saveConnectionButton = nullptr;   // "Button2": "Guardar Configuración"
    // The "Sistema" panel.
    QGroupBox *systemPanel = nullptr;         // "PanelSistema"
    QLineEdit *workingFolder = nullptr;       // "txtCarpeta"
    QPushButton *systemLogButton = nullptr;   // "bVerSistema"
    QPushButton *ftpLogButton = nullptr;      // "bVerFtp"
    QPushButton *saveFolderButton = nullptr;  // "BGuardar_sist": "Guardar Configuración"
    // The "Passwords" tab: the FTP account, the company and the users.
    QWidget *accountPanel = nullptr;         // "PanelEmpresa"
    QLineEdit *company = nullptr;            // "txtEmpresa"
    QLineEdit *ftpAddress = nullptr;         // "txtDireccion"
    QLineEdit *ftpUser = nullptr;            // "txtUsuario_FTP"
    QLineEdit *ftpPassword = nullptr;        // "txtPassword_FTP"
    QLineEdit *ftpFolder = nullptr;          // "txtCarpeta_FTP"
    QTableWidget *users = nullptr;           // "GConfiguracion": row 0 titles, rows 1..10 the user slots
    QPushButton *saveUsersButton = nullptr;  // "BGuardar"
    QPushButton *readUsersButton = nullptr;  // "BLeer"
    // The "LOG FTP" tab.
    QListWidget *ftpLog = nullptr;  // "DebugListBox"

    // The design's names as objectNames.
    void nameControls() {
        const std::pair<QObject *, const char *> names[] = {
            {pages, "PageControl1"},
            {ftpSystemTab, "TabFtpSistema"},
            {passwordsTab, "TabPasswords"},
            {ftpLogTab, "TabLogFtp"},
            {ftpPanel, "PanelFtp"},
            {noConnection, "rbSinConexion"},
            {dialUp, "rbDialUp"},
            {otherConnection, "rbOtroTipoDeConexion"},
            {phonebookButton, "BPhonebook"},
            {dialEntries, "ComboBoxEntries"},
            {newEntryButton, "ButtonNew"},
            {entryPropertiesButton, "ButtonProperties"},
            {reuseConnection, "CheckBox1"},
            {periodicCheck, "CheckBox3"},
            {checkMinutes, "SpinEdit1"},
            {collectTrf, "CheckBox4"},
            {collectDaw, "CheckBox5"},
            {checkNowButton, "BBajar"},
            {saveConnectionButton, "Button2"},
            {systemPanel, "PanelSistema"},
            {workingFolder, "txtCarpeta"},
            {systemLogButton, "bVerSistema"},
            {ftpLogButton, "bVerFtp"},
            {saveFolderButton, "BGuardar_sist"},
            {accountPanel, "PanelEmpresa"},
            {company, "txtEmpresa"},
            {ftpAddress, "txtDireccion"},
            {ftpUser, "txtUsuario_FTP"},
            {ftpPassword, "txtPassword_FTP"},
            {ftpFolder, "txtCarpeta_FTP"},
            {users, "GConfiguracion"},
            {saveUsersButton, "BGuardar"},
            {readUsersButton, "BLeer"},
            {ftpLog, "DebugListBox"},
        };
        for (const auto &[control, name] : names) control->setObjectName(QString::fromLatin1(name));
    }
};

// Builds the controls once; later openings reuse them. The order is: create, name, set the
// starting state, connect the signals, register the live-settings callbacks, and last load the
// saved settings.
TFConfiguracion::TFConfiguracion(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Form>()) {
    setObjectName("FConfiguracion");
    setWindowTitle(QString());
    auto *root = new QVBoxLayout(this);
    ui_->pages = new QTabWidget(this);
    root->addWidget(ui_->pages);

    // "[FTP] [Sistema]"
    ui_->ftpSystemTab = new QWidget;
    auto *ftpSys = new QHBoxLayout(ui_->ftpSystemTab);
    ui_->ftpPanel = new QGroupBox(QStringLiteral("FTP"));
    auto *fl = new QGridLayout(ui_->ftpPanel);
    ui_->noConnection = new QRadioButton(QStringLiteral("Sin conexión"));
    ui_->dialUp = new QRadioButton(QStringLiteral("Conexión Dial-up"));
    ui_->otherConnection = new QRadioButton(QStringLiteral("Otro tipo de conexión"));
    ui_->phonebookButton = new QPushButton(QStringLiteral("Buscar Phonebook (SOLO NT)"));
    ui_->dialEntries = new QComboBox;
    ui_->newEntryButton = new QPushButton(QStringLiteral("&Nueva Conexión..."));
    ui_->entryPropertiesButton = new QPushButton(QStringLiteral("&Propiedades"));
    ui_->reuseConnection = new QCheckBox(QStringLiteral("Reusar conexiones activas"));
    ui_->periodicCheck = new QCheckBox(QStringLiteral("Comprobar archivos a  bajar cada :"));
    ui_->checkMinutes = new MinutesSpinBox;
    ui_->checkMinutes->setValue(1);
    ui_->collectTrf = new QCheckBox(QStringLiteral("*.TRF"));
    ui_->collectDaw = new QCheckBox(QStringLiteral("*.DAW"));
    ui_->checkNowButton = new QPushButton(QStringLiteral("Comprobar archivos ahora"));
    ui_->saveConnectionButton = new QPushButton(QStringLiteral("Guardar Configuración"));
    // r moves on only with the last widget of a row. The button for a new entry goes to row 5,
    // column 0 without a step, so the properties button shares row 5 in column 1 and the next
    // widget starts row 6.
    int r = 0;
    fl->addWidget(ui_->noConnection, r++, 0, 1, 2);
    fl->addWidget(ui_->dialUp, r++, 0, 1, 2);
    fl->addWidget(ui_->otherConnection, r++, 0, 1, 2);
    fl->addWidget(ui_->phonebookButton, r++, 0, 1, 2);
    fl->addWidget(ui_->dialEntries, r++, 0, 1, 2);
    fl->addWidget(ui_->newEntryButton, r, 0);
    fl->addWidget(ui_->entryPropertiesButton, r++, 1);
    fl->addWidget(ui_->reuseConnection, r++, 0, 1, 2);
    fl->addWidget(ui_->periodicCheck, r, 0);
    fl->addWidget(ui_->checkMinutes, r++, 1);
    fl->addWidget(ui_->collectTrf, r, 0);
    fl->addWidget(ui_->collectDaw, r++, 1);
    fl->addWidget(ui_->checkNowButton, r++, 0, 1, 2);
    fl->addWidget(ui_->saveConnectionButton, r++, 0, 1, 2);
    ftpSys->addWidget(ui_->ftpPanel);

    ui_->systemPanel = new QGroupBox(QStringLiteral("Sistema"));
    auto *sl = new QVBoxLayout(ui_->systemPanel);
    sl->addWidget(new QLabel(QStringLiteral("Carpeta de trabajo :")));
    ui_->workingFolder = new QLineEdit;
    sl->addWidget(ui_->workingFolder);
    ui_->systemLogButton = new QPushButton(QStringLiteral("Ver Log [Sistema]"));
    ui_->ftpLogButton = new QPushButton(QStringLiteral("Ver Log [FTP]"));
    ui_->saveFolderButton = new QPushButton(QStringLiteral("Guardar Configuración"));
    sl->addWidget(ui_->systemLogButton);
    sl->addWidget(ui_->ftpLogButton);
    sl->addStretch();
    sl->addWidget(ui_->saveFolderButton);
    ftpSys->addWidget(ui_->systemPanel);
    ui_->pages->addTab(ui_->ftpSystemTab, QStringLiteral("[FTP] [Sistema]"));

    // "Passwords"
    ui_->passwordsTab = new QWidget;
    auto *pl = new QVBoxLayout(ui_->passwordsTab);
    ui_->accountPanel = new QWidget;
    auto *form = new QFormLayout(ui_->accountPanel);
    ui_->company = new QLineEdit;
    ui_->ftpAddress = new QLineEdit;
    ui_->ftpUser = new QLineEdit;
    ui_->ftpPassword = new QLineEdit;
    ui_->ftpPassword->setEchoMode(QLineEdit::Password);
    ui_->ftpFolder = new QLineEdit;
    form->addRow(QStringLiteral("Nombre de la empresa :"), ui_->company);
    form->addRow(QStringLiteral("Dirección FTP :"), ui_->ftpAddress);
    form->addRow(QStringLiteral("Usuario FTP :"), ui_->ftpUser);
    form->addRow(QStringLiteral("Password FTP :"), ui_->ftpPassword);
    form->addRow(QStringLiteral("Carpeta de trabajo FTP :"), ui_->ftpFolder);
    pl->addWidget(ui_->accountPanel);
    // One row more than there are users: row 0 holds the titles, so slot u is in row u + 1.
    ui_->users = new QTableWidget(kUserSlots + 1, 3);
    ui_->users->horizontalHeader()->hide();
    ui_->users->verticalHeader()->hide();
    ui_->users->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The table does not own its delegates; giving it as the parent is what frees them.
    ui_->users->setItemDelegateForColumn(1, new MaskedDelegate(ui_->users));
    ui_->users->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui_->users->setTabKeyNavigation(true);
    for (int c = 0; c < 3; ++c) {
        auto *t = new QTableWidgetItem;
        // With only this flag a title can be neither selected nor edited.
        t->setFlags(Qt::ItemIsEnabled);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        ui_->users->setItem(0, c, t);
    }
    // A row delegate takes precedence over a column delegate, so this wins over the mask in column
    // 1.
    ui_->users->setItemDelegateForRow(0, new QStyledItemDelegate(ui_->users));  // titles unmasked
    pl->addWidget(ui_->users);
    auto *bottom = new QHBoxLayout;
    ui_->saveUsersButton = new QPushButton(QStringLiteral("Guardar"));
    ui_->readUsersButton = new QPushButton(QStringLiteral("Leer"));
    // Stays hidden; FormShow does the reading by calling the same handler directly.
    ui_->readUsersButton->hide();
    bottom->addStretch();
    bottom->addWidget(ui_->readUsersButton);
    bottom->addWidget(ui_->saveUsersButton);
    pl->addLayout(bottom);
    ui_->pages->addTab(ui_->passwordsTab, QStringLiteral("Passwords"));

    // "LOG FTP"
    ui_->ftpLogTab = new QWidget;
    auto *ll = new QVBoxLayout(ui_->ftpLogTab);
    ui_->ftpLog = new QListWidget;
    ll->addWidget(ui_->ftpLog);
    ui_->pages->addTab(ui_->ftpLogTab, QStringLiteral("LOG FTP"));

    // Has to come after the last control is created, as it calls through each pointer and one
    // still null would crash.
    ui_->nameControls();

    // Initial state of the connection panel.
    ui_->noConnection->setChecked(true);
    ui_->dialEntries->hide();
    ui_->newEntryButton->hide();
    ui_->entryPropertiesButton->hide();
    ui_->collectTrf->setEnabled(false);
    ui_->collectDaw->setEnabled(false);
    ui_->checkNowButton->setEnabled(false);

    connect(ui_->readUsersButton, &QPushButton::clicked, this, [this] { BLeerClick(); });
    connect(ui_->saveUsersButton, &QPushButton::clicked, this, [this] { saveUsers(); });
    connect(ui_->saveFolderButton, &QPushButton::clicked, this, [this] { saveWorkingFolder(); });
    connect(ui_->systemLogButton, &QPushButton::clicked, this, [this] { bVerSistemaClick(); });
    connect(ui_->ftpLogButton, &QPushButton::clicked, this, [this] { showFtpLog(); });
    connect(ui_->saveConnectionButton, &QPushButton::clicked, this, [this] { saveConnectionSettings(); });
    connect(ui_->checkNowButton, &QPushButton::clicked, this, [this] { checkFilesNow(); });
    // clicked is sent for the user's clicks but not for setChecked. Loading can therefore set the
    // buttons without starting these handlers, and has to apply their effects itself.
    connect(ui_->noConnection, &QRadioButton::clicked, this, [this] { rbSinConexionClick(); });
    connect(ui_->dialUp, &QRadioButton::clicked, this, [this] { rbDialUpClick(); });
    connect(ui_->otherConnection, &QRadioButton::clicked, this, [this] { rbOtroTipoDeConexionClick(); });
    connect(ui_->periodicCheck, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(ui_->reuseConnection, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    // activated is sent only for a choice by the user, so refilling the list in fillEntries does
    // not overwrite the dialer's entry name.
    connect(ui_->dialEntries, &QComboBox::activated, this, [this] { ComboBoxEntriesChange(); });
    connect(ui_->newEntryButton, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
    connect(ui_->entryPropertiesButton, &QPushButton::clicked, this, [this] { ButtonPropertiesClick(); });
    connect(ui_->phonebookButton, &QPushButton::clicked, this, [this] { BPhonebookClick(); });

    // The controls are the live settings the rest of the program reads.
    setLiveDialSettingsProvider([this] { return currentDialSettings(); });
    // The minutes go out as text because the field may be empty, which a number could not tell
    // from a real value.
    setCollectionOptionsSource([this] {
        return CollectionOptions{ui_->periodicCheck->isChecked(), ui_->checkMinutes->text()};
    });
    // Goes through the button, so the handler connected to it above does the save and no second
    // path has to be kept in step.
    setSaveConnectionSettingsAction([this] { ui_->saveConnectionButton->click(); });

    FormCreate();
}

TFConfiguracion::~TFConfiguracion() {
    // The callbacks hold this window's pointer. Left in place, a later call would read controls
    // that no longer exist.
    setLiveDialSettingsProvider(nullptr);
    setCollectionOptionsSource(nullptr);
    setSaveConnectionSettingsAction(nullptr);
}

// Loads at creation as well as at each opening, because the live-settings callbacks answer from
// the controls even if the window is never shown.
void TFConfiguracion::FormCreate() { LoadDialSettings(); }

// Brings the window to a known state for each opening: reload, close both protected tabs, clear
// the fields, then fill and open only what the rights allow. Edits left unsaved from an earlier
// opening are dropped.
void TFConfiguracion::FormShow() {
    // The saved connection settings are loaded once per opening (before the
    // layout's rules below). Activation does not load them again: the window
    // is activated again whenever one of its own dialogs closes, and a
    // phonebook, an entry or any other choice not yet saved would be lost.
    ui::runGuarded([this] { LoadDialSettings(); });
    ui_->ftpLog->hide();
    // With fixed folders the account panel, the *.TRF choice and the FTP log have no use here and
    // are hidden.
    const bool fixed = install::ftpLayout() == FtpLayout::FixedFolders;
    ui_->accountPanel->setVisible(!fixed);
    ui_->collectTrf->setVisible(!fixed);
    // Has to follow the load, which may have ticked the box. A hidden box that stayed ticked would
    // still be reported and saved by currentDialSettings.
    if (fixed) ui_->collectTrf->setChecked(false);
    ui_->ftpLogButton->setVisible(!fixed);
    // Both tabs start closed and each right opens its own: '1' the passwords, '5' the connection
    // and system settings. Rights of "15" open both, "234" neither.
    ui_->pages->setTabEnabled(ui_->pages->indexOf(ui_->passwordsTab), false);
    ui_->pages->setTabEnabled(ui_->pages->indexOf(ui_->ftpSystemTab), false);
    // Values from an earlier opening must not remain for a user without the right to see them.
    for (QLineEdit *e :
         {ui_->company, ui_->ftpAddress, ui_->ftpUser, ui_->ftpPassword, ui_->ftpFolder, ui_->workingFolder})
        e->clear();
    for (int row = 1; row <= kUserSlots; ++row)
        for (int c = 0; c < 3; ++c) setCell(ui_->users, row, c, QString());
    // Starting values for the parts of the user file that have no control; BLeerClick replaces
    // them with those in the file.
    reserved_.fill(kNullText);
    reservedText_ = QString(16, ' ');
    // There may be no link or no main window yet, and then the options open alone.
    if (QWidget *main = (link_ ? link_->current() : nullptr)) {
        ui::keepAbove(this, main);  // the disabled main window never comes over it
        // Must be undone by FormClose, or the main window would stay unusable after this one
        // closes.
        main->setEnabled(false);
        main->lower();
    }
    if (session::hasRight('1')) {
        ui_->pages->setTabEnabled(ui_->pages->indexOf(ui_->passwordsTab), true);
        if (!fixed) ui_->ftpLog->show();
        // Only this right fills the account fields and the user table; without it they stay as
        // cleared above.
        BLeerClick();
    }
    if (session::hasRight('5')) {
        const QString ini = configIniPath();
        // The program folder shows only when the file or the key is missing. A key that is present
        // but empty shows an empty field, and saveWorkingFolder takes an empty field as the
        // program folder.
        QString folder = programFolder();
        if (QFileInfo(ini).isFile()) {
            const IniFile f(ini);
            if (f.contains("Directorio", "Dirbase")) folder = f.value("Directorio", "Dirbase");
        }
        ui_->workingFolder->setText(folder);
        ui_->pages->setTabEnabled(ui_->pages->indexOf(ui_->ftpSystemTab), true);
    }
    ui_->pages->setCurrentWidget(ui_->ftpSystemTab);
}

// Row 0 got its items in the constructor, so item() cannot be null here. fromUtf8 is needed for
// the "ñ" in the second title.
void TFConfiguracion::FormActivate() {
    const char *titles[] = {"Usuario", "Contraseña", "Nivel"};
    for (int c = 0; c < 3; ++c) ui_->users->item(0, c)->setText(QString::fromUtf8(titles[c]));
}

void TFConfiguracion::FormClose() {
    if (QWidget *main = (link_ ? link_->current() : nullptr)) main->setEnabled(true);
}

// Covers the user closing the window as well as the close() at the end of saveUsers, so the main
// window is enabled again in both cases.
void TFConfiguracion::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

bool TFConfiguracion::event(QEvent *e) {
    // Guarded because this runs inside event delivery, through which an exception must not pass.
    // The event still goes on to QWidget below.
    if (e->type() == QEvent::WindowActivate) ui::runGuarded([this] { FormActivate(); });
    return QWidget::event(e);
}

// Fills the account fields and the user table from the file, replacing whatever was typed. The
// texts are shown as read, 24 characters with their trailing blanks.
void TFConfiguracion::BLeerClick() {
    const QString path = session::dataPath(kUserFileName);
    // A missing file is created with the defaults but without the reserved words, which stay 0,
    // and is then read like any other.
    if (!QFileInfo(path).isFile()) createUserFile(path, false);
    const UserFileContents c = readUserFile(path);
    ui_->ftpAddress->setText(c.ftpAddress);
    ui_->ftpUser->setText(c.ftpUser);
    ui_->ftpPassword->setText(c.ftpPassword);
    ui_->ftpFolder->setText(c.ftpFolder);
    ui_->company->setText(c.company);
    for (int u = 0; u < kUserSlots; ++u) {
        setCell(ui_->users, u + 1, 0, c.users[u].name);
        setCell(ui_->users, u + 1, 1, c.users[u].password);
        setCell(ui_->users, u + 1, 2, c.users[u].rights);
        // Not shown anywhere, but kept so that saveUsers can write it back unchanged.
        reserved_[u] = c.users[u].reserved;
    }
    reservedText_ = c.reservedText;
}

// Rewrites the whole user file from the controls. If writing throws, close() is not reached and
// the window stays open with what was typed.
void TFConfiguracion::saveUsers() {
    ui_->users->setCurrentIndex(QModelIndex());  // takes the cell being typed
    // Whatever is not filled in here is lost from the file, since rewriteUserFile keeps nothing of
    // the old contents. That is why the reserved texts are carried along.
    UserFileContents c;
    c.ftpAddress = ui_->ftpAddress->text();
    c.ftpUser = ui_->ftpUser->text();
    c.ftpPassword = ui_->ftpPassword->text();
    c.ftpFolder = ui_->ftpFolder->text();
    c.company = ui_->company->text();
    for (int u = 0; u < kUserSlots; ++u) {
        // Only an empty cell becomes "Null"; a cell holding blanks is saved as those blanks.
        c.users[u].name = orNull(cellText(ui_->users, u + 1, 0));
        c.users[u].password = orNull(cellText(ui_->users, u + 1, 1));
        c.users[u].rights = orNull(cellText(ui_->users, u + 1, 2));
        c.users[u].reserved = reserved_[u];
    }
    c.reservedText = reservedText_;
    rewriteUserFile(session::dataPath(kUserFileName), c);
    // Logged once the file is written: a failed save is not recorded as made.
    AppendLogEntry(kOfficeOfOptions, kKindOptions, QStringLiteral("Modificación realizada en Opciones->Password"));
    close();
}

// Changes the folder for the next start through config.ini and for the running program through the
// session.
void TFConfiguracion::saveWorkingFolder() {
    QString folder = ui_->workingFolder->text();
    if (folder.isEmpty()) {
        // The field itself stays empty; the file and the session still get the program folder.
        folder = programFolder();
    } else {
        folder = normalizeFolder(folder);
        ui_->workingFolder->setText(folder);
    }
    // Taken before the session changes, because the log entry below needs the folder that was in
    // force.
    const QString oldFolder = session::workingFolder();
    IniFile ini(configIniPath());
    ini.setValue("Directorio", "Dirbase", folder);
    ini.save();
    // From here on dataPath resolves inside the new folder.
    session::setWorkingFolder(folder);
    // The entry goes to the log of the working folder in force until now.
    LogSeries series(resolveNoCase(oldFolder, kLogFile));
    series.add(kOfficeOfOptions, kKindOptions,
               QStringLiteral("Modificación realizada en Opciones->[FTP][Sistema]->Carpeta de trabajo"));
    series.close();
}

void TFConfiguracion::bVerSistemaClick() { emit logWindowRequested(); }

void TFConfiguracion::showFtpLog() {
    const QString log = session::dataPath(QStringLiteral("FTP.LOG"));
    // No log yet is a normal state, so nothing is shown.
    if (!QFileInfo(log).isFile()) return;
    // The viewer opens a copy, so the log itself is not the file on screen. QFile::copy does not
    // overwrite, which is why an older copy is removed first.
    const QString copy = programFolder() + "FTP.txt";
    // A copy that cannot be made is said: the viewer would show an older
    // copy, or nothing, as if it were the log.
    if ((QFileInfo::exists(copy) && !QFile::remove(copy)) || !QFile::copy(log, copy)) {
        ui::showError(QStringLiteral("No se pudo copiar ") + log + QStringLiteral(" en ") + copy, this);
        return;
    }
    ui::openInTextViewer(copy, this);
}

// Reads the state of the controls, saved or not. It serves both the live-settings callback and
// saveConnectionSettings, so the rest of the program and the file see the same values.
DialSettings TFConfiguracion::currentDialSettings() const {
    DialSettings s;
    // Index -1 means no entry is selected, which happens when the dialer's entry is not in the
    // phonebook.
    s.entry = ui_->dialEntries->currentIndex() >= 0 ? ui_->dialEntries->currentText() : QString();
    s.kind = ui_->dialUp->isChecked()            ? ConnectionKind::DialUp
             : ui_->otherConnection->isChecked() ? ConnectionKind::Other
                                                 : ConnectionKind::None;
    s.reuseConnection = ui_->reuseConnection->isChecked();
    s.periodicCheck = ui_->periodicCheck->isChecked();
    // The text and not the number, so content that is no valid value still reaches the check in
    // saveConnectionSettings.
    s.minutes = ui_->checkMinutes->text();
    s.collectTrf = ui_->collectTrf->isChecked();
    s.collectDaw = ui_->collectDaw->isChecked();
    // No control shows the phonebook; the dialer holds the current one.
    s.phonebook = optionsDialer().phonebook();
    return s;
}

// Checks, saves, sets the timer, logs, and last tells the user about missing minutes. A throw at
// any step skips those after it, so a failed save leaves both timer and log alone.
void TFConfiguracion::saveConnectionSettings() {
    const DialSettings s = currentDialSettings();
    // Checked before anything is written, so a bad value changes nothing.
    // Empty minutes are kept as they are (the file may hold none) and leave
    // the periodic check off.
    const bool noMinutes = s.minutes.trimmed().isEmpty();
    const auto minutes = validCheckMinutes(s.minutes);
    // Applies even with the periodic check unticked, because the text would be written to the file
    // all the same.
    if (!minutes && !noMinutes)
        throw YarvoError(QStringLiteral("'%1' no es un valor de minutos válido (1 a 1440)").arg(s.minutes));
    saveDialSettings(s);
    // The signal carries milliseconds: 15 minutes become 900000. The upper limit of 1440 gives
    // 86400000, which fits an int.
    if (s.periodicCheck && minutes)
        emit collectionTimerChanged(true, *minutes * 60000);
    else
        emit collectionTimerChanged(false, 0);
    AppendLogEntry(kOfficeOfOptions, kKindOptions,
                   QStringLiteral("Modificación realizada en Opciones->[FTP][Sistema]"));
    // The save went through: what follows is a notice, not an error.
    if (s.periodicCheck && !minutes)
        ui::showInformation(QStringLiteral("Sin minutos en \"Comprobar archivos a  bajar cada :\": "
                                           "la comprobación periódica queda apagada"),
                            this);
}

// Logs the request first, even when neither file type is ticked and no run follows. Otherwise it
// sets the collection timer to one second, so the check goes the way of the periodic one.
void TFConfiguracion::checkFilesNow() {
    AppendLogEntry(kOfficeOfOptions, kKindOptions, QStringLiteral("Actualización directa [Comprobar archivos ahora]"));
    if (ui_->collectTrf->isChecked() || ui_->collectDaw->isChecked()) emit collectionTimerChanged(true, 1000);
}

void TFConfiguracion::setPeriodicDependants() {
    // Needs both: with no connection the box is disabled but may keep its tick, and that tick must
    // not enable the rest.
    const bool on = ui_->periodicCheck->isEnabled() && ui_->periodicCheck->isChecked();
    ui_->checkMinutes->setEnabled(on);
    ui_->collectTrf->setEnabled(on);
    ui_->collectDaw->setEnabled(on);
    ui_->checkNowButton->setEnabled(on);
    // Changes only the field's background: the window's normal colour when usable, a brown one
    // when not.
    QPalette pal = ui_->checkMinutes->palette();
    if (on)
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    else
        pal.setColor(QPalette::Base, QColor(204, 159, 94));
    ui_->checkMinutes->setPalette(pal);
}

// Fits the panel to the chosen connection. The dial-up controls show only for dial-up, and the
// periodic check needs some connection. The ticks themselves are left alone, so they are still
// there when a connection is chosen again.
void TFConfiguracion::applyConnectionRule(Rule rule) {
    const bool dial = ui_->dialUp->isChecked();
    const bool none = !dial && !ui_->otherConnection->isChecked();
    ui_->dialEntries->setVisible(dial);
    ui_->entryPropertiesButton->setVisible(dial);
    ui_->newEntryButton->setVisible(dial);
    // The only difference between the two rules: Load leaves the phonebook button as it is, Click
    // shows it for dial-up only.
    if (rule == Rule::Click) ui_->phonebookButton->setVisible(dial);
    ui_->reuseConnection->setEnabled(!none);
    // Has to come before setPeriodicDependants below, which looks at whether this box is enabled.
    ui_->periodicCheck->setEnabled(!none);
    if (none) {
        ui_->checkMinutes->setEnabled(false);
        ui_->collectTrf->setEnabled(false);
        ui_->collectDaw->setEnabled(false);
        ui_->checkNowButton->setEnabled(false);
    } else if (ui_->periodicCheck->isChecked()) {
        setPeriodicDependants();
    }
}

// The radio buttons have already changed when clicked arrives, so the three handlers can share one
// rule that reads their state.
void TFConfiguracion::rbSinConexionClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::rbDialUpClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::rbOtroTipoDeConexionClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::CheckBox3Click() { setPeriodicDependants(); }
// Reaches the dialer at once; the save button only makes it last beyond this run.
void TFConfiguracion::CheckBox1Click() { optionsDialer().setShareConnection(ui_->reuseConnection->isChecked()); }
void TFConfiguracion::ComboBoxEntriesChange() { optionsDialer().setEntryName(ui_->dialEntries->currentText()); }

// Takes three kinds of text: "15" sets the value 15, blank sets 0, and something like "abc" is put
// straight into the inner line edit because no value stands for it.
void TFConfiguracion::setMinutesText(const QString &text) {
    if (const auto m = validCheckMinutes(text)) {
        ui_->checkMinutes->setValue(*m);
        return;
    }
    if (text.trimmed().isEmpty()) {
        ui_->checkMinutes->setValue(0);  // shown empty
        return;
    }
    // Keep any other text the file holds, as the field would show it.
    if (auto *edit = ui_->checkMinutes->findChild<QLineEdit *>()) edit->setText(text);
}

// Lists the entries of the dialer's current phonebook and selects the dialer's current entry.
// Callers must therefore set the phonebook and entry name before this call.
void TFConfiguracion::fillEntries() {
    ui_->dialEntries->clear();
    Dialer &d = optionsDialer();
    QStringList names;
    try {
        // If this throws, names is still empty, so the code below runs normally and leaves an
        // empty list. Errors of other kinds go on to the caller.
        names = d.entries();
    } catch (const DialError &e) {
        if (e.kind() != ErrorKind::DialPhonebook) throw;
        // A phonebook that cannot be opened leaves the list empty, silently.
    }
    ui_->dialEntries->addItems(names);
    // Needed even for -1: a combo box selects its first item when filled from empty, which would
    // show an entry the dialer is not using. With -1 nothing is selected.
    ui_->dialEntries->setCurrentIndex(int(names.indexOf(d.entryName())));
}

// Puts the saved settings into the dialer and the controls. With none saved the controls keep
// their state, and only the entry list and the layout are refreshed.
void TFConfiguracion::LoadDialSettings() {
    if (const auto saved = loadDialSettings()) {
        const DialSettings &s = *saved;
        Dialer &d = optionsDialer();
        d.setEntryName(s.entry);
        // A phonebook line that names no folder here (a path of another
        // system) keeps the installation's peers folder.
        if (QFileInfo(s.phonebook).isDir()) d.setPhonebook(s.phonebook);
        // The radio buttons exclude one another, so checking one clears the other two.
        switch (s.kind) {
        case ConnectionKind::None: ui_->noConnection->setChecked(true); break;
        case ConnectionKind::DialUp: ui_->dialUp->setChecked(true); break;
        case ConnectionKind::Other: ui_->otherConnection->setChecked(true); break;
        }
        // The connection comes before the tick boxes. For a saved Other with the periodic check
        // on, this enables the box, the lines below tick it and set the minutes, and
        // setPeriodicDependants then finds it both enabled and ticked.
        applyConnectionRule(Rule::Click);
        ui_->reuseConnection->setChecked(s.reuseConnection);
        // setChecked sends no clicked signal, so the dialer has to be told by hand.
        CheckBox1Click();
        ui_->periodicCheck->setChecked(s.periodicCheck);
        setMinutesText(s.minutes);
        ui_->collectTrf->setChecked(s.collectTrf);
        ui_->collectDaw->setChecked(s.collectDaw);
        setPeriodicDependants();
    }
    // Comes after the dialer has its phonebook and entry name, as the list and the selection are
    // both taken from it.
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::ButtonNewClick() {
    QString name;
    if (!ui::inputBox(QStringLiteral("Nueva Conexión"), QStringLiteral("Nombre de la conexión :"), name, this)) return;
    // If the entry cannot be created and this throws, the dialer keeps its former entry and the
    // list is not touched.
    optionsDialer().createEntry(name);
    // Set before the refill, so that fillEntries selects the new entry.
    optionsDialer().setEntryName(name);
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::ButtonPropertiesClick() {
    const QString entry = ui_->dialEntries->currentText();
    // Only a bare entry name is turned into a path; with no entry selected or another kind of text
    // no viewer opens, but the list is still refreshed.
    if (Dialer::isBareEntryName(entry)) {
        ui::openInTextViewer(optionsDialer().entryPath(entry), this);
    }
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::BPhonebookClick() {
    const QString folder =
        ui::chooseFolder(QStringLiteral("Buscar Phonebook (SOLO NT)"), optionsDialer().phonebook(), this);
    // An empty result means no folder was chosen, and the current phonebook stays.
    if (folder.isEmpty()) return;
    // The entry name is kept. If the new folder has no entry of that name, fillEntries leaves the
    // selection empty.
    optionsDialer().setPhonebook(folder);
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::addFtpLogLine(const QString &line) {
    ui_->ftpLog->addItem(line);
    // Making the new last row current also scrolls the list to it.
    ui_->ftpLog->setCurrentRow(ui_->ftpLog->count() - 1);
}

// FormShow runs first, so the window does not appear with the values of an earlier opening. raise
// and activateWindow bring it forward if it was already open.
void TFConfiguracion::showOptions() {
    FormShow();
    show();
    raise();
    activateWindow();
}
