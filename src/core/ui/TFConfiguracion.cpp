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

TFConfiguracion *FConfiguracion = nullptr;

namespace yarvo::ui {
namespace {
OptionsLink g_link;
}
void setOptionsLink(OptionsLink link) { g_link = std::move(link); }
const OptionsLink &optionsLink() { return g_link; }
}  // namespace yarvo::ui

using namespace yarvo;

namespace {

const QString kOfficeOfOptions = QStringLiteral("0000");
const QString kKindOptions = QStringLiteral("S");

// The password column shows "*" for each character and edits hidden.
class MaskedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override {
        return QString(value.toString().size(), '*');
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        auto *w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto *e = qobject_cast<QLineEdit *>(w)) e->setEchoMode(QLineEdit::Password);
        return w;
    }
};

QString cellText(QTableWidget *g, int row, int col) {
    const QTableWidgetItem *it = g->item(row, col);
    return it ? it->text() : QString();
}

void setCell(QTableWidget *g, int row, int col, const QString &text) {
    QTableWidgetItem *it = g->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        g->setItem(row, col, it);
    }
    it->setText(text);
}

QString orNull(const QString &s) { return s.isEmpty() ? kNullText : s; }

QString configIniPath() { return resolveNoCase(programFolder(), QStringLiteral("config.ini")); }

// The minutes of the periodic check, 1 to 1440, or empty (a settings file may
// hold no minutes). Empty stays empty when the focus leaves the field: a plain
// spin box would put back a number nobody chose. Value 0 stands for empty.
class MinutesSpinBox : public QSpinBox {
public:
    explicit MinutesSpinBox(QWidget *parent = nullptr) : QSpinBox(parent) { setRange(0, 1440); }

protected:
    QValidator::State validate(QString &text, int &pos) const override {
        if (text.trimmed().isEmpty()) return QValidator::Acceptable;
        return QSpinBox::validate(text, pos);
    }
    int valueFromText(const QString &text) const override {
        return text.trimmed().isEmpty() ? 0 : QSpinBox::valueFromText(text);
    }
    QString textFromValue(int value) const override { return value == 0 ? QString() : QSpinBox::textFromValue(value); }
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, 1, maximum())); }
};

}  // namespace

TFConfiguracion::TFConfiguracion(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("FConfiguracion");
    setWindowTitle(QString());
    auto *root = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    root->addWidget(PageControl1);

    // "[FTP] [Sistema]"
    TabFtpSistema = new QWidget;
    auto *ftpSys = new QHBoxLayout(TabFtpSistema);
    PanelFtp = new QGroupBox(QStringLiteral("FTP"));
    auto *fl = new QGridLayout(PanelFtp);
    rbSinConexion = new QRadioButton(QStringLiteral("Sin conexión"));
    rbDialUp = new QRadioButton(QStringLiteral("Conexión Dial-up"));
    rbOtroTipoDeConexion = new QRadioButton(QStringLiteral("Otro tipo de conexión"));
    BPhonebook = new QPushButton(QStringLiteral("Buscar Phonebook (SOLO NT)"));
    ComboBoxEntries = new QComboBox;
    ButtonNew = new QPushButton(QStringLiteral("&Nueva Conexión..."));
    ButtonProperties = new QPushButton(QStringLiteral("&Propiedades"));
    CheckBox1 = new QCheckBox(QStringLiteral("Reusar conexiones activas"));
    CheckBox3 = new QCheckBox(QStringLiteral("Comprobar archivos a  bajar cada :"));
    SpinEdit1 = new MinutesSpinBox;
    SpinEdit1->setValue(1);
    CheckBox4 = new QCheckBox(QStringLiteral("*.TRF"));
    CheckBox5 = new QCheckBox(QStringLiteral("*.DAW"));
    BBajar = new QPushButton(QStringLiteral("Comprobar archivos ahora"));
    Button2 = new QPushButton(QStringLiteral("Guardar Configuración"));
    int r = 0;
    fl->addWidget(rbSinConexion, r++, 0, 1, 2);
    fl->addWidget(rbDialUp, r++, 0, 1, 2);
    fl->addWidget(rbOtroTipoDeConexion, r++, 0, 1, 2);
    fl->addWidget(BPhonebook, r++, 0, 1, 2);
    fl->addWidget(ComboBoxEntries, r++, 0, 1, 2);
    fl->addWidget(ButtonNew, r, 0);
    fl->addWidget(ButtonProperties, r++, 1);
    fl->addWidget(CheckBox1, r++, 0, 1, 2);
    fl->addWidget(CheckBox3, r, 0);
    fl->addWidget(SpinEdit1, r++, 1);
    fl->addWidget(CheckBox4, r, 0);
    fl->addWidget(CheckBox5, r++, 1);
    fl->addWidget(BBajar, r++, 0, 1, 2);
    fl->addWidget(Button2, r++, 0, 1, 2);
    ftpSys->addWidget(PanelFtp);

    PanelSistema = new QGroupBox(QStringLiteral("Sistema"));
    auto *sl = new QVBoxLayout(PanelSistema);
    sl->addWidget(new QLabel(QStringLiteral("Carpeta de trabajo :")));
    txtCarpeta = new QLineEdit;
    sl->addWidget(txtCarpeta);
    bVerSistema = new QPushButton(QStringLiteral("Ver Log [Sistema]"));
    bVerFtp = new QPushButton(QStringLiteral("Ver Log [FTP]"));
    BGuardar_sist = new QPushButton(QStringLiteral("Guardar Configuración"));
    sl->addWidget(bVerSistema);
    sl->addWidget(bVerFtp);
    sl->addStretch();
    sl->addWidget(BGuardar_sist);
    ftpSys->addWidget(PanelSistema);
    PageControl1->addTab(TabFtpSistema, QStringLiteral("[FTP] [Sistema]"));

    // "Passwords"
    TabPasswords = new QWidget;
    auto *pl = new QVBoxLayout(TabPasswords);
    PanelEmpresa = new QWidget;
    auto *form = new QFormLayout(PanelEmpresa);
    txtEmpresa = new QLineEdit;
    txtDireccion = new QLineEdit;
    txtUsuario_FTP = new QLineEdit;
    txtPassword_FTP = new QLineEdit;
    txtPassword_FTP->setEchoMode(QLineEdit::Password);
    txtCarpeta_FTP = new QLineEdit;
    form->addRow(QStringLiteral("Nombre de la empresa :"), txtEmpresa);
    form->addRow(QStringLiteral("Dirección FTP :"), txtDireccion);
    form->addRow(QStringLiteral("Usuario FTP :"), txtUsuario_FTP);
    form->addRow(QStringLiteral("Password FTP :"), txtPassword_FTP);
    form->addRow(QStringLiteral("Carpeta de trabajo FTP :"), txtCarpeta_FTP);
    pl->addWidget(PanelEmpresa);
    GConfiguracion = new QTableWidget(kUserSlots + 1, 3);
    GConfiguracion->horizontalHeader()->hide();
    GConfiguracion->verticalHeader()->hide();
    GConfiguracion->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GConfiguracion->setItemDelegateForColumn(1, new MaskedDelegate(GConfiguracion));
    GConfiguracion->setEditTriggers(QAbstractItemView::AllEditTriggers);
    GConfiguracion->setTabKeyNavigation(true);
    for (int c = 0; c < 3; ++c) {
        auto *t = new QTableWidgetItem;
        t->setFlags(Qt::ItemIsEnabled);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        GConfiguracion->setItem(0, c, t);
    }
    GConfiguracion->setItemDelegateForRow(0, new QStyledItemDelegate(GConfiguracion));  // titles unmasked
    pl->addWidget(GConfiguracion);
    auto *bottom = new QHBoxLayout;
    BGuardar = new QPushButton(QStringLiteral("Guardar"));
    BLeer = new QPushButton(QStringLiteral("Leer"));
    BLeer->hide();
    bottom->addStretch();
    bottom->addWidget(BLeer);
    bottom->addWidget(BGuardar);
    pl->addLayout(bottom);
    PageControl1->addTab(TabPasswords, QStringLiteral("Passwords"));

    // "LOG FTP"
    TabLogFtp = new QWidget;
    auto *ll = new QVBoxLayout(TabLogFtp);
    DebugListBox = new QListWidget;
    ll->addWidget(DebugListBox);
    PageControl1->addTab(TabLogFtp, QStringLiteral("LOG FTP"));

    // Initial state of the connection panel.
    rbSinConexion->setChecked(true);
    ComboBoxEntries->hide();
    ButtonNew->hide();
    ButtonProperties->hide();
    CheckBox4->setEnabled(false);
    CheckBox5->setEnabled(false);
    BBajar->setEnabled(false);

    connect(BLeer, &QPushButton::clicked, this, [this] { BLeerClick(); });
    connect(BGuardar, &QPushButton::clicked, this, [this] { BGuardarClick(); });
    connect(BGuardar_sist, &QPushButton::clicked, this, [this] { BGuardar_sistClick(); });
    connect(bVerSistema, &QPushButton::clicked, this, [this] { bVerSistemaClick(); });
    connect(bVerFtp, &QPushButton::clicked, this, [this] { bVerFtpClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BBajar, &QPushButton::clicked, this, [this] { BBajarClick(); });
    connect(rbSinConexion, &QRadioButton::clicked, this, [this] { rbSinConexionClick(); });
    connect(rbDialUp, &QRadioButton::clicked, this, [this] { rbDialUpClick(); });
    connect(rbOtroTipoDeConexion, &QRadioButton::clicked, this, [this] { rbOtroTipoDeConexionClick(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(ComboBoxEntries, &QComboBox::activated, this, [this] { ComboBoxEntriesChange(); });
    connect(ButtonNew, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
    connect(ButtonProperties, &QPushButton::clicked, this, [this] { ButtonPropertiesClick(); });
    connect(BPhonebook, &QPushButton::clicked, this, [this] { BPhonebookClick(); });

    // The controls are the live settings the rest of the program reads.
    setLiveDialSettingsProvider([this] { return currentDialSettings(); });
    setCollectionOptionsSource([this] { return CollectionOptions{CheckBox3->isChecked(), SpinEdit1->text()}; });
    setSaveConnectionSettingsAction([this] { Button2->click(); });

    FormCreate();
}

TFConfiguracion::~TFConfiguracion() {
    setLiveDialSettingsProvider(nullptr);
    setCollectionOptionsSource(nullptr);
    setSaveConnectionSettingsAction(nullptr);
    if (FConfiguracion == this) FConfiguracion = nullptr;
}

void TFConfiguracion::FormCreate() { LoadDialSettings(); }

void TFConfiguracion::FormShow() {
    // The saved connection settings are loaded once per opening (before the
    // layout's rules below). Activation does not load them again: the window
    // is activated again whenever one of its own dialogs closes, and a
    // phonebook, an entry or any other choice not yet saved would be lost.
    ui::runGuarded([this] { LoadDialSettings(); });
    DebugListBox->hide();
    const bool fixed = install::ftpLayout() == FtpLayout::FixedFolders;
    PanelEmpresa->setVisible(!fixed);
    CheckBox4->setVisible(!fixed);
    if (fixed) CheckBox4->setChecked(false);
    bVerFtp->setVisible(!fixed);
    PageControl1->setTabEnabled(PageControl1->indexOf(TabPasswords), false);
    PageControl1->setTabEnabled(PageControl1->indexOf(TabFtpSistema), false);
    for (QLineEdit *e : {txtEmpresa, txtDireccion, txtUsuario_FTP, txtPassword_FTP, txtCarpeta_FTP, txtCarpeta})
        e->clear();
    for (int row = 1; row <= kUserSlots; ++row)
        for (int c = 0; c < 3; ++c) setCell(GConfiguracion, row, c, QString());
    reserved_.fill(kNullText);
    reservedText_ = QString(16, ' ');
    if (QWidget *main = ui::currentMainWindow()) {
        ui::keepAbove(this, main);  // the disabled main window never comes over it
        main->setEnabled(false);
        main->lower();
    }
    if (session::hasRight('1')) {
        PageControl1->setTabEnabled(PageControl1->indexOf(TabPasswords), true);
        if (!fixed) DebugListBox->show();
        BLeerClick();
    }
    if (session::hasRight('5')) {
        const QString ini = configIniPath();
        QString folder = programFolder();
        if (QFileInfo(ini).isFile()) {
            const IniFile f(ini);
            if (f.contains("Directorio", "Dirbase")) folder = f.value("Directorio", "Dirbase");
        }
        txtCarpeta->setText(folder);
        PageControl1->setTabEnabled(PageControl1->indexOf(TabFtpSistema), true);
    }
    PageControl1->setCurrentWidget(TabFtpSistema);
}

void TFConfiguracion::FormActivate() {
    const char *titles[] = {"Usuario", "Contraseña", "Nivel"};
    for (int c = 0; c < 3; ++c) GConfiguracion->item(0, c)->setText(QString::fromUtf8(titles[c]));
}

void TFConfiguracion::FormClose() {
    if (QWidget *main = ui::currentMainWindow()) main->setEnabled(true);
}

void TFConfiguracion::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

bool TFConfiguracion::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate) ui::runGuarded([this] { FormActivate(); });
    return QWidget::event(e);
}

void TFConfiguracion::BLeerClick() {
    const QString path = session::dataPath(kUserFileName);
    if (!QFileInfo(path).isFile()) createUserFile(path, false);
    const UserFileContents c = readUserFile(path);
    txtDireccion->setText(c.ftpAddress);
    txtUsuario_FTP->setText(c.ftpUser);
    txtPassword_FTP->setText(c.ftpPassword);
    txtCarpeta_FTP->setText(c.ftpFolder);
    txtEmpresa->setText(c.company);
    for (int u = 0; u < kUserSlots; ++u) {
        setCell(GConfiguracion, u + 1, 0, c.users[u].name);
        setCell(GConfiguracion, u + 1, 1, c.users[u].password);
        setCell(GConfiguracion, u + 1, 2, c.users[u].rights);
        reserved_[u] = c.users[u].reserved;
    }
    reservedText_ = c.reservedText;
}

void TFConfiguracion::BGuardarClick() {
    GConfiguracion->setCurrentIndex(QModelIndex());  // takes the cell being typed
    UserFileContents c;
    c.ftpAddress = txtDireccion->text();
    c.ftpUser = txtUsuario_FTP->text();
    c.ftpPassword = txtPassword_FTP->text();
    c.ftpFolder = txtCarpeta_FTP->text();
    c.company = txtEmpresa->text();
    for (int u = 0; u < kUserSlots; ++u) {
        c.users[u].name = orNull(cellText(GConfiguracion, u + 1, 0));
        c.users[u].password = orNull(cellText(GConfiguracion, u + 1, 1));
        c.users[u].rights = orNull(cellText(GConfiguracion, u + 1, 2));
        c.users[u].reserved = reserved_[u];
    }
    c.reservedText = reservedText_;
    rewriteUserFile(session::dataPath(kUserFileName), c);
    // Logged once the file is written: a failed save is not recorded as made.
    AppendLogEntry(kOfficeOfOptions, kKindOptions, QStringLiteral("Modificación realizada en Opciones->Password"));
    close();
}

void TFConfiguracion::BGuardar_sistClick() {
    QString folder = txtCarpeta->text();
    if (folder.isEmpty()) {
        folder = programFolder();
    } else {
        folder = normalizeFolder(folder);
        txtCarpeta->setText(folder);
    }
    const QString oldFolder = session::workingFolder();
    IniFile ini(configIniPath());
    ini.setValue("Directorio", "Dirbase", folder);
    ini.save();
    session::setWorkingFolder(folder);
    // The entry goes to the log of the working folder in force until now.
    LogSeries series(resolveNoCase(oldFolder, kLogFile));
    series.add(kOfficeOfOptions, kKindOptions,
               QStringLiteral("Modificación realizada en Opciones->[FTP][Sistema]->Carpeta de trabajo"));
    series.close();
}

void TFConfiguracion::bVerSistemaClick() {
    if (ui::optionsLink().showLogWindow) ui::optionsLink().showLogWindow();
}

void TFConfiguracion::bVerFtpClick() {
    const QString log = session::dataPath(QStringLiteral("FTP.LOG"));
    if (!QFileInfo(log).isFile()) return;
    const QString copy = programFolder() + "FTP.txt";
    // A copy that cannot be made is said: the viewer would show an older
    // copy, or nothing, as if it were the log.
    if ((QFileInfo::exists(copy) && !QFile::remove(copy)) || !QFile::copy(log, copy)) {
        ui::showError(QStringLiteral("No se pudo copiar ") + log + QStringLiteral(" en ") + copy, this);
        return;
    }
    ui::openInTextViewer(copy, this);
}

DialSettings TFConfiguracion::currentDialSettings() const {
    DialSettings s;
    s.entry = ComboBoxEntries->currentIndex() >= 0 ? ComboBoxEntries->currentText() : QString();
    s.kind = rbDialUp->isChecked()               ? ConnectionKind::DialUp
             : rbOtroTipoDeConexion->isChecked() ? ConnectionKind::Other
                                                 : ConnectionKind::None;
    s.reuseConnection = CheckBox1->isChecked();
    s.periodicCheck = CheckBox3->isChecked();
    s.minutes = SpinEdit1->text();
    s.collectTrf = CheckBox4->isChecked();
    s.collectDaw = CheckBox5->isChecked();
    s.phonebook = optionsDialer().phonebook();
    return s;
}

void TFConfiguracion::Button2Click() {
    const DialSettings s = currentDialSettings();
    // Checked before anything is written, so a bad value changes nothing.
    // Empty minutes are kept as they are (the file may hold none) and leave
    // the periodic check off.
    const bool noMinutes = s.minutes.trimmed().isEmpty();
    const auto minutes = validCheckMinutes(s.minutes);
    if (!minutes && !noMinutes)
        throw YarvoError(QStringLiteral("'%1' no es un valor de minutos válido (1 a 1440)").arg(s.minutes));
    saveDialSettings(s);
    if (const auto &timer = ui::optionsLink().setCollectionTimer) {
        if (s.periodicCheck && minutes)
            timer(true, *minutes * 60000);
        else
            timer(false, 0);
    }
    AppendLogEntry(kOfficeOfOptions, kKindOptions,
                   QStringLiteral("Modificación realizada en Opciones->[FTP][Sistema]"));
    // The save went through: what follows is a notice, not an error.
    if (s.periodicCheck && !minutes)
        ui::showInformation(QStringLiteral("Sin minutos en \"Comprobar archivos a  bajar cada :\": "
                                           "la comprobación periódica queda apagada"),
                            this);
}

void TFConfiguracion::BBajarClick() {
    AppendLogEntry(kOfficeOfOptions, kKindOptions, QStringLiteral("Actualización directa [Comprobar archivos ahora]"));
    if (CheckBox4->isChecked() || CheckBox5->isChecked())
        if (const auto &timer = ui::optionsLink().setCollectionTimer) timer(true, 1000);
}

void TFConfiguracion::setPeriodicDependants() {
    const bool on = CheckBox3->isEnabled() && CheckBox3->isChecked();
    SpinEdit1->setEnabled(on);
    CheckBox4->setEnabled(on);
    CheckBox5->setEnabled(on);
    BBajar->setEnabled(on);
    QPalette pal = SpinEdit1->palette();
    if (on)
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    else
        pal.setColor(QPalette::Base, QColor(204, 159, 94));
    SpinEdit1->setPalette(pal);
}

void TFConfiguracion::applyConnectionRule(Rule rule) {
    const bool dial = rbDialUp->isChecked();
    const bool none = !dial && !rbOtroTipoDeConexion->isChecked();
    ComboBoxEntries->setVisible(dial);
    ButtonProperties->setVisible(dial);
    ButtonNew->setVisible(dial);
    if (rule == Rule::Click) BPhonebook->setVisible(dial);
    CheckBox1->setEnabled(!none);
    CheckBox3->setEnabled(!none);
    if (none) {
        SpinEdit1->setEnabled(false);
        CheckBox4->setEnabled(false);
        CheckBox5->setEnabled(false);
        BBajar->setEnabled(false);
    } else if (CheckBox3->isChecked()) {
        setPeriodicDependants();
    }
}

void TFConfiguracion::rbSinConexionClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::rbDialUpClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::rbOtroTipoDeConexionClick() { applyConnectionRule(Rule::Click); }
void TFConfiguracion::CheckBox3Click() { setPeriodicDependants(); }
void TFConfiguracion::CheckBox1Click() { optionsDialer().setShareConnection(CheckBox1->isChecked()); }
void TFConfiguracion::ComboBoxEntriesChange() { optionsDialer().setEntryName(ComboBoxEntries->currentText()); }

void TFConfiguracion::setMinutesText(const QString &text) {
    if (const auto m = validCheckMinutes(text)) {
        SpinEdit1->setValue(*m);
        return;
    }
    if (text.trimmed().isEmpty()) {
        SpinEdit1->setValue(0);  // shown empty
        return;
    }
    // Keep any other text the file holds, as the field would show it.
    if (auto *edit = SpinEdit1->findChild<QLineEdit *>()) edit->setText(text);
}

void TFConfiguracion::fillEntries() {
    ComboBoxEntries->clear();
    Dialer &d = optionsDialer();
    QStringList names;
    try {
        names = d.entries();
    } catch (const DialError &e) {
        if (e.kind() != ErrorKind::DialPhonebook) throw;
        // A phonebook that cannot be opened leaves the list empty, silently.
    }
    ComboBoxEntries->addItems(names);
    ComboBoxEntries->setCurrentIndex(int(names.indexOf(d.entryName())));
}

void TFConfiguracion::LoadDialSettings() {
    if (const auto saved = loadDialSettings()) {
        const DialSettings &s = *saved;
        Dialer &d = optionsDialer();
        d.setEntryName(s.entry);
        // A phonebook line that names no folder here (a path of another
        // system) keeps the installation's peers folder.
        if (QFileInfo(s.phonebook).isDir()) d.setPhonebook(s.phonebook);
        switch (s.kind) {
        case ConnectionKind::None: rbSinConexion->setChecked(true); break;
        case ConnectionKind::DialUp: rbDialUp->setChecked(true); break;
        case ConnectionKind::Other: rbOtroTipoDeConexion->setChecked(true); break;
        }
        applyConnectionRule(Rule::Click);
        CheckBox1->setChecked(s.reuseConnection);
        CheckBox1Click();
        CheckBox3->setChecked(s.periodicCheck);
        setMinutesText(s.minutes);
        CheckBox4->setChecked(s.collectTrf);
        CheckBox5->setChecked(s.collectDaw);
        setPeriodicDependants();
    }
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::ButtonNewClick() {
    QString name;
    if (!ui::inputBox(QStringLiteral("Nueva Conexión"), QStringLiteral("Nombre de la conexión :"), name, this)) return;
    optionsDialer().createEntry(name);
    optionsDialer().setEntryName(name);
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::ButtonPropertiesClick() {
    const QString entry = ComboBoxEntries->currentText();
    if (Dialer::isBareEntryName(entry)) {
        ui::openInTextViewer(optionsDialer().entryPath(entry), this);
    }
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::BPhonebookClick() {
    const QString folder =
        ui::chooseFolder(QStringLiteral("Buscar Phonebook (SOLO NT)"), optionsDialer().phonebook(), this);
    if (folder.isEmpty()) return;
    optionsDialer().setPhonebook(folder);
    fillEntries();
    applyConnectionRule(Rule::Load);
}

void TFConfiguracion::addFtpLogLine(const QString &line) {
    DebugListBox->addItem(line);
    DebugListBox->setCurrentRow(DebugListBox->count() - 1);
}

namespace yarvo::ui {

TFConfiguracion *createOptionsWindow(QWidget *parent) {
    if (!FConfiguracion) FConfiguracion = new TFConfiguracion(parent);
    return FConfiguracion;
}

void showOptionsWindow() {
    TFConfiguracion *w = createOptionsWindow();
    w->FormShow();
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace yarvo::ui
