// The options window offscreen: users save, rights, layout, working folder,
// connection settings save and load.
#include <gtest/gtest.h>

#include "core/ActivityLog.h"
#include "core/CollectionOptions.h"
#include "core/DialSettings.h"
#include "core/Session.h"
#include "core/UserFile.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace yarvo;

namespace {

// Drives a real TFConfiguracion without a screen and checks what it leaves behind: files in a
// temporary folder tree, log entries, dialogs asked and timer requests. The fixture sets up the
// process-wide state the window reads (user rights, log user, dialer, main window link). Each test
// then builds a window, links it to the main window and reaches its widgets through Controls. Some
// steps go through real clicks and focus moves, others call the window's methods directly, mostly
// where an exception or a single step is under test.
struct Controls;

// The window reads globals that outlive a test, so SetUp gives them known values. mainWindow is
// declared before link and is therefore destroyed after it.
struct OptionsWindowTest : ::testing::Test {
    test::TempEnv env;
    ui::DialogScript script;
    QWidget mainWindow;
    ui::MainWindowLink link;  // mainWindow is the current main window
    std::vector<std::pair<bool, int>> timerCalls;
    void SetUp() override {
        // The rights are a string of digits. This one holds both 1 and 5, the two that
        // RightsDecideWhichTabsOpen shows opening the users tab and the connection tab, so the
        // other tests meet no closed tab there.
        session::setUserRights("123456");
        setLogUserSource([] { return QStringLiteral("MAESTRA"); });
        link.setCurrent(&mainWindow);
        QDir().mkpath(env.root() + "peers");
        // Each file in the phonebook folder counts as one entry, named after the file. This empty
        // file is why the tests expect a combo box with the single entry "proveedor".
        env.writeFile("peers/proveedor", "");
        optionsDialer().setPhonebook(env.root() + "peers");
        optionsDialer().setEntryName(QString());
    }
    // Undoes the settings that would reach into the next test, above all the link's pointer to
    // mainWindow, which dies with this fixture. The dialer is left as it is, because SetUp sets
    // its phonebook and entry again.
    void TearDown() override {
        link.setCurrent(nullptr);
        setLogUserSource(nullptr);
        session::setUserRights(QString());
    }
    // The collection timer as the window asks the main window to set it.
    void recordTimer(TFConfiguracion &w) {
        // The lambda holds the fixture's this, and the connection ends when w is destroyed. That
        // works because w is a local of the test body and so dies before the fixture. Connect
        // before the action under test, as earlier signals are not recorded.
        QObject::connect(&w, &TFConfiguracion::collectionTimerChanged, [this](bool on, int ms) {
            timerCalls.push_back({on, ms});
        });
    }
    // The folder must end in a slash, since the file name is simply appended. A log not yet
    // created gives an empty list, so "nothing logged" can be checked without a file.
    std::vector<LogEntry> log(const QString &folder) {
        const QString p = folder + "Log.dat";
        return QFile::exists(p) ? readLogEntries(p) : std::vector<LogEntry>{};
    }
    // Radio buttons and boxes take clicks on their indicator and label only.
    static void clickBox(QWidget *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // Only declared here: the body reads a member of Controls, which is still an incomplete type
    // at this point.
    static bool tabEnabled(const Controls &u, QWidget *tab);
};

// The window's controls, found by their names.
struct Controls {
    explicit Controls(TFConfiguracion &w)
        : PageControl1(test::control<QTabWidget>(&w, "PageControl1")),
          TabFtpSistema(test::control<QWidget>(&w, "TabFtpSistema")),
          TabPasswords(test::control<QWidget>(&w, "TabPasswords")),
          rbSinConexion(test::control<QRadioButton>(&w, "rbSinConexion")),
          rbDialUp(test::control<QRadioButton>(&w, "rbDialUp")),
          rbOtroTipoDeConexion(test::control<QRadioButton>(&w, "rbOtroTipoDeConexion")),
          BPhonebook(test::control<QPushButton>(&w, "BPhonebook")),
          ComboBoxEntries(test::control<QComboBox>(&w, "ComboBoxEntries")),
          ButtonNew(test::control<QPushButton>(&w, "ButtonNew")),
          ButtonProperties(test::control<QPushButton>(&w, "ButtonProperties")),
          CheckBox1(test::control<QCheckBox>(&w, "CheckBox1")),
          CheckBox3(test::control<QCheckBox>(&w, "CheckBox3")),
          SpinEdit1(test::control<QSpinBox>(&w, "SpinEdit1")),
          CheckBox4(test::control<QCheckBox>(&w, "CheckBox4")),
          CheckBox5(test::control<QCheckBox>(&w, "CheckBox5")),
          BBajar(test::control<QPushButton>(&w, "BBajar")),
          txtCarpeta(test::control<QLineEdit>(&w, "txtCarpeta")),
          bVerFtp(test::control<QPushButton>(&w, "bVerFtp")),
          PanelEmpresa(test::control<QWidget>(&w, "PanelEmpresa")),
          txtEmpresa(test::control<QLineEdit>(&w, "txtEmpresa")),
          GConfiguracion(test::control<QTableWidget>(&w, "GConfiguracion")),
          BGuardar(test::control<QPushButton>(&w, "BGuardar")),
          DebugListBox(test::control<QListWidget>(&w, "DebugListBox")) {}
    // The pointers are borrowed from the window, so a Controls must not outlive it. A const
    // Controls fixes the pointers, not the widgets: tests still click and fill them through it.
    QTabWidget *PageControl1;
    QWidget *TabFtpSistema;
    QWidget *TabPasswords;
    QRadioButton *rbSinConexion;
    QRadioButton *rbDialUp;
    QRadioButton *rbOtroTipoDeConexion;
    QPushButton *BPhonebook;
    QComboBox *ComboBoxEntries;
    QPushButton *ButtonNew;
    QPushButton *ButtonProperties;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox3;
    QSpinBox *SpinEdit1;
    QCheckBox *CheckBox4;
    QCheckBox *CheckBox5;
    QPushButton *BBajar;
    QLineEdit *txtCarpeta;
    QPushButton *bVerFtp;
    QWidget *PanelEmpresa;
    QLineEdit *txtEmpresa;
    QTableWidget *GConfiguracion;
    QPushButton *BGuardar;
    QListWidget *DebugListBox;
};

bool OptionsWindowTest::tabEnabled(const Controls &u, QWidget *tab) {
    // indexOf gives -1 for a widget that is no page of the tab control, and isTabEnabled(-1) is
    // false, so a page taken out reads the same as a disabled one.
    return u.PageControl1->isTabEnabled(u.PageControl1->indexOf(tab));
}

}  // namespace

TEST_F(OptionsWindowTest, UsersSaveRewritesTheUserFileThenLogsAndCloses) {
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.FormShow();
    w.show();
    w.FormActivate();
    EXPECT_FALSE(mainWindow.isEnabled());
    const QString userFile = env.workingFolder() + "PASSWORD.TCP";
    ASSERT_TRUE(QFile::exists(userFile));  // "Leer" created it
    EXPECT_EQ(u.GConfiguracion->item(0, 1)->text(), "Contraseña");
    // Names are padded with spaces to 24 characters: 7 for "MAESTRA" plus 17. Row 0 holds the
    // headings, so the first user stands in row 1.
    EXPECT_EQ(u.GConfiguracion->item(1, 0)->text(), "MAESTRA" + QString(17, ' '));

    // Passwords are shown masked.
    auto *masked = static_cast<QStyledItemDelegate *>(u.GConfiguracion->itemDelegateForColumn(1));
    // The delegate changes only the text painted, one star for each character, while the cell
    // keeps the password itself. Asking displayText directly tests this without rendering the
    // table.
    EXPECT_EQ(masked->displayText(QStringLiteral("907"), QLocale()), "***");

    u.GConfiguracion->item(2, 0)->setText("PEPE");
    // An empty password is not stored as blanks: the file gets the word "Null", padded to 24
    // characters, as checked below.
    u.GConfiguracion->item(2, 1)->setText("");
    u.GConfiguracion->item(2, 2)->setText("35");
    u.txtEmpresa->setText("Mi Empresa");
    QTest::mouseClick(u.BGuardar, Qt::LeftButton);

    const UserFileContents c = readUserFile(userFile);
    // Grid row 2 becomes users[1], because the heading row is not stored. The widths add up to 24
    // again: 4 + 20 here, 2 + 22 for the rights.
    EXPECT_EQ(c.users[1].name, "PEPE" + QString(20, ' '));
    EXPECT_EQ(c.users[1].password, "Null" + QString(20, ' '));
    EXPECT_EQ(c.users[1].rights, "35" + QString(22, ' '));
    EXPECT_EQ(c.users[0].name.trimmed(), "MAESTRA");
    EXPECT_EQ(c.company.trimmed(), "Mi Empresa");
    // In QFile's permission flags 0x0070 covers the group and 0x0007 all others. A result of 0
    // means only the owner can read or write the password file.
    EXPECT_EQ(QFile::permissions(userFile) & 0x0077, 0);
    const auto entries = log(env.workingFolder());
    // ASSERT rather than EXPECT, because entries[0] below would read past the end of an empty
    // list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "S");
    EXPECT_EQ(entries[0].office, "0000");
    EXPECT_EQ(entries[0].text, "Modificación realizada en Opciones->Password");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(OptionsWindowTest, UsersSaveThatFailsIsNotLogged) {
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.FormShow();
    // The file has to go first: mkpath cannot make a folder where a file of that name stands.
    QFile::remove(env.workingFolder() + "PASSWORD.TCP");
    QDir().mkpath(env.workingFolder() + "PASSWORD.TCP");  // cannot be replaced by a file
    // Called directly and not through the button, so that the exception reaches the test instead
    // of having to pass through Qt's event handling, which does not support that.
    EXPECT_THROW(w.saveUsers(), FileError);
    EXPECT_TRUE(log(env.workingFolder()).empty());
}

TEST_F(OptionsWindowTest, RightsDecideWhichTabsOpen) {
    // Right 5 alone, padded to 24 characters as the user file stores it. The padding must not
    // count as a right.
    session::setUserRights("5" + QString(23, ' '));
    {
        TFConfiguracion w;
        w.setMainWindowLink(&link);
        const Controls u(w);
        w.FormShow();
        EXPECT_FALSE(tabEnabled(u, u.TabPasswords));
        EXPECT_TRUE(tabEnabled(u, u.TabFtpSistema));
        // Without right 1 the users are not even read: the grid stays empty, and the password file
        // is not created as a side effect.
        EXPECT_EQ(u.GConfiguracion->item(1, 0)->text(), "");
        EXPECT_EQ(u.txtCarpeta->text(), env.programFolder());  // no config.ini
        EXPECT_FALSE(QFile::exists(env.workingFolder() + "PASSWORD.TCP"));
    }
    session::setUserRights("1");
    env.writeFile("prog/config.ini", "[Directorio]\r\nDirbase=/datos/\r\n");
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.FormShow();
    EXPECT_TRUE(tabEnabled(u, u.TabPasswords));
    EXPECT_FALSE(tabEnabled(u, u.TabFtpSistema));
    // Dirbase is set in config.ini, yet the field stays empty, since right 1 alone does not open
    // the tab it belongs to.
    EXPECT_EQ(u.txtCarpeta->text(), "");
    EXPECT_FALSE(u.DebugListBox->isHidden());
    session::setUserRights("15");
    // FormShow looks at the rights anew, so the same window now fills the folder field that it
    // left empty before.
    w.FormShow();
    EXPECT_EQ(u.txtCarpeta->text(), "/datos/");
}

TEST_F(OptionsWindowTest, FixedFoldersHidesAccountTrfAndFtpLog) {
    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    // Ticked beforehand to show that FormShow also clears the box. Hiding it alone would leave a
    // choice in force that the user can neither see nor undo.
    u.CheckBox4->setChecked(true);
    w.FormShow();
    // isHidden tells whether the widget itself was hidden. isVisible would be false for all of
    // them here, as the window is never shown.
    EXPECT_TRUE(u.PanelEmpresa->isHidden());
    EXPECT_TRUE(u.CheckBox4->isHidden());
    EXPECT_FALSE(u.CheckBox4->isChecked());
    EXPECT_TRUE(u.bVerFtp->isHidden());
    EXPECT_TRUE(u.DebugListBox->isHidden());
}

TEST_F(OptionsWindowTest, WorkingFolderIsStoredWithSlashAndInForceAtOnce) {
    const QString old = env.workingFolder();
    const QString fresh = env.root() + "nuevo";
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.FormShow();
    u.txtCarpeta->setText(QString(fresh).replace('/', '\\'));
    w.saveWorkingFolder();
    EXPECT_EQ(u.txtCarpeta->text(), fresh + "/");
    EXPECT_EQ(session::workingFolder(), fresh + "/");
    EXPECT_EQ(IniFile(env.programFolder() + "config.ini").value("Directorio", "Dirbase"), fresh + "/");
    const auto entries = log(old);  // logged where the log was until now
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Modificación realizada en Opciones->[FTP][Sistema]->Carpeta de trabajo");

    // The next save logs in the folder in force until then, which is now the new one, and so far
    // nothing in this test has created it.
    QDir().mkpath(fresh);
    // An empty field means the program folder, and that path is written out to config.ini instead
    // of an empty value.
    u.txtCarpeta->clear();
    w.saveWorkingFolder();
    EXPECT_EQ(session::workingFolder(), env.programFolder());
    EXPECT_EQ(IniFile(env.programFolder() + "config.ini").value("Directorio", "Dirbase"), env.programFolder());
}

TEST_F(OptionsWindowTest, ConnectionPanelStartsWithoutConnection) {
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    EXPECT_TRUE(u.rbSinConexion->isChecked());
    EXPECT_TRUE(u.ComboBoxEntries->isHidden());
    EXPECT_TRUE(u.ButtonNew->isHidden());
    EXPECT_TRUE(u.ButtonProperties->isHidden());
    EXPECT_FALSE(u.BPhonebook->isHidden());
    for (QWidget *c :
         std::initializer_list<QWidget *>{u.CheckBox1, u.CheckBox3, u.SpinEdit1, u.CheckBox4, u.CheckBox5, u.BBajar})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(noConnectionChosen());

    // Real mouse clicks need laid-out widgets, so the window is shown before the first one. The
    // checks above need only the constructor.
    w.show();
    clickBox(u.rbOtroTipoDeConexion);
    EXPECT_TRUE(u.CheckBox3->isEnabled());
    // The minutes depend on two things, a connection kind and the tick in CheckBox3; the kind
    // alone does not open them.
    EXPECT_FALSE(u.SpinEdit1->isEnabled());
    clickBox(u.CheckBox3);
    EXPECT_TRUE(u.SpinEdit1->isEnabled());
    EXPECT_TRUE(u.BBajar->isEnabled());
    clickBox(u.rbSinConexion);
    EXPECT_FALSE(u.CheckBox3->isEnabled());
    EXPECT_FALSE(u.SpinEdit1->isEnabled());
    // CheckBox3 kept its tick while it was disabled, so choosing a kind again opens the minutes
    // without another click.
    clickBox(u.rbDialUp);
    EXPECT_FALSE(u.ComboBoxEntries->isHidden());
    EXPECT_TRUE(u.SpinEdit1->isEnabled());
    EXPECT_EQ(u.ComboBoxEntries->count(), 1);
}

TEST_F(OptionsWindowTest, SaveValidatesMinutesFirstThenWritesArmsAndLogs) {
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    recordTimer(w);
    const Controls u(w);
    u.rbOtroTipoDeConexion->click();
    u.CheckBox3->click();
    // Setting the text on the inner line edit goes past the spin box's validator, which would
    // refuse these letters as keystrokes.
    u.SpinEdit1->findChild<QLineEdit *>()->setText("abc");
    EXPECT_THROW(w.saveConnectionSettings(), YarvoError);
    EXPECT_FALSE(QFile::exists(env.programFolder() + "YarvoDial.TCP"));
    EXPECT_TRUE(timerCalls.empty());
    EXPECT_TRUE(log(env.workingFolder()).empty());
    EXPECT_TRUE(log(env.workingFolder()).empty());

    // A settings file that cannot be written: no timer change, nothing logged.
    u.SpinEdit1->setValue(15);
    QDir().mkpath(env.programFolder() + "YarvoDial.TCP");
    EXPECT_THROW(w.saveConnectionSettings(), FileError);
    EXPECT_TRUE(timerCalls.empty());
    EXPECT_TRUE(log(env.workingFolder()).empty());
    // Clears the way again; with the folder left in place the save below would fail too.
    QDir(env.programFolder() + "YarvoDial.TCP").removeRecursively();

    u.CheckBox5->setChecked(true);
    w.saveConnectionSettings();
    ASSERT_EQ(timerCalls.size(), 1u);
    // 15 minutes x 60 x 1000 = 900000 ms. The one recorded call also shows that the two failed
    // saves asked for nothing.
    EXPECT_EQ(timerCalls[0], std::make_pair(true, 900000));
    const DialSettings saved = *loadDialSettings();
    EXPECT_EQ(saved.kind, ConnectionKind::Other);
    EXPECT_EQ(saved.minutes, "15");
    EXPECT_TRUE(saved.collectDaw);
    auto entries = log(env.workingFolder());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Modificación realizada en Opciones->[FTP][Sistema]");

    u.SpinEdit1->setValue(1440);
    w.saveConnectionSettings();
    // 1440 minutes, a full day, make 86400000 ms, which still fits the int the signal carries.
    EXPECT_EQ(timerCalls.back(), std::make_pair(true, 86400000));
    u.CheckBox3->setChecked(false);
    w.saveConnectionSettings();
    EXPECT_EQ(timerCalls.back().first, false);

    // "Comprobar archivos ahora": logs; one run in a second only with a kind ticked.
    const size_t calls = timerCalls.size();
    u.CheckBox4->setChecked(false);
    u.CheckBox5->setChecked(false);
    w.checkFilesNow();
    EXPECT_EQ(timerCalls.size(), calls);
    u.CheckBox5->setChecked(true);
    w.checkFilesNow();
    EXPECT_EQ(timerCalls.back(), std::make_pair(true, 1000));
    entries = log(env.workingFolder());
    EXPECT_EQ(entries.back().text, "Actualización directa [Comprobar archivos ahora]");
    // Three successful saves (15, 1440, unticked) and two direct checks, the one without a kind
    // ticked included. The failed saves add nothing.
    EXPECT_EQ(entries.size(), 5u);
}

TEST_F(OptionsWindowTest, SavedSettingsLoadBackIntoTheControls) {
    {
        TFConfiguracion w;
        w.setMainWindowLink(&link);
        const Controls u(w);
        u.rbDialUp->click();
        u.ComboBoxEntries->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // test emits it to stand for that choice.
        emit u.ComboBoxEntries->activated(0);
        u.CheckBox1->setChecked(true);
        u.CheckBox3->setChecked(true);
        u.SpinEdit1->setValue(30);
        u.CheckBox4->setChecked(true);
        w.saveConnectionSettings();
    }
    // The dialer outlives the first window. With its entry cleared, the name found below can only
    // come from the saved file.
    optionsDialer().setEntryName(QString());
    TFConfiguracion w;  // created: loads the file
    w.setMainWindowLink(&link);
    const Controls u(w);
    EXPECT_TRUE(u.rbDialUp->isChecked());
    EXPECT_EQ(u.ComboBoxEntries->currentText(), "proveedor");
    EXPECT_TRUE(u.CheckBox1->isChecked());
    EXPECT_TRUE(optionsDialer().shareConnection());
    EXPECT_TRUE(u.CheckBox3->isChecked());
    EXPECT_EQ(u.SpinEdit1->value(), 30);
    EXPECT_TRUE(u.CheckBox4->isChecked());
    EXPECT_FALSE(u.CheckBox5->isChecked());
    EXPECT_TRUE(readDialChoice().dialUp);
    EXPECT_EQ(liveDialSettings().entry, "proveedor");

    // An entry no longer in the phonebook is not selected; saving writes an empty line 1.
    QFile::remove(env.root() + "peers/proveedor");
    w.LoadDialSettings();
    EXPECT_EQ(u.ComboBoxEntries->currentIndex(), -1);
    w.saveConnectionSettings();
    EXPECT_EQ(readTextLines(env.programFolder() + "YarvoDial.TCP").value(0), "");
}

TEST_F(OptionsWindowTest, FtpLogViewOpensACopyWithTheTextViewer) {
    const QString viewer = env.root() + "viewer.sh";
    // The script writes its first argument to "viewed". printf '%s' adds no line end, so the
    // content can be compared with the path as it is.
    env.writeFile("viewer.sh", ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + env.root() + "viewed\"\n").toUtf8());
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.writeFile("prog/config.ini", ("[Instalacion]\r\nTextViewer=" + viewer + "\r\n").toUtf8());
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.showFtpLog();  // no FTP.LOG: nothing
    EXPECT_FALSE(QFile::exists(env.programFolder() + "FTP.txt"));

    // The lower-case name is deliberate: the log is found whatever its letter case.
    env.writeFile("work/ftp.log", "USER x\r\nPASS ***\r\n");
    w.showFtpLog();
    EXPECT_EQ(env.readFile("prog/FTP.txt"), "USER x\r\nPASS ***\r\n");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(env.root() + "viewed") && t.elapsed() < 5000) QTest::qWait(20);
    // The shell creates "viewed" before printf fills it, so the file can be seen while still
    // empty. The short wait lets the content arrive.
    QTest::qWait(50);
    EXPECT_EQ(env.readFile("viewed"), (env.programFolder() + "FTP.txt").toUtf8());
    EXPECT_TRUE(script.asked.empty());

    env.writeFile("prog/config.ini", "[Instalacion]\r\nTextViewer=/nonexistent/viewer\r\n");
    w.showFtpLog();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, "No se pudo ejecutar /nonexistent/viewer");

    // A viewer that ends with an error is said once it has ended.
    env.writeFile("viewer.sh", "#!/bin/sh\nexit 3\n");
    env.writeFile("prog/config.ini", ("[Instalacion]\r\nTextViewer=" + viewer + "\r\n").toUtf8());
    // Drops the message of the case before, which would otherwise end the wait below at once.
    script.asked.clear();
    w.showFtpLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !script.asked.empty(); }, 120000)) << "the viewer's failure is not said";
    EXPECT_EQ(script.asked[0].text, QString::fromUtf8("No se pudo mostrar \"") + env.programFolder() +
                                        QString::fromUtf8("FTP.txt\": no hay un programa disponible para abrirlo (") +
                                        viewer + QString::fromUtf8(" terminó con el código 3)."));
}

// A five-line settings file holds no minutes: they stay empty however the
// focus moves, and a save keeps them empty with the timer off.
TEST_F(OptionsWindowTest, EmptyMinutesStayEmptyAndLeaveTheTimerOff) {
    // The lines end at index 4, while a save puts the minutes at index 6, so loading this file
    // finds none.
    env.writeFile("prog/YarvoDial.TCP", "\r\nfalse\r\nfalse\r\ntrue\r\ntrue\r\n");
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    recordTimer(w);
    const Controls u(w);
    w.FormShow();
    w.show();
    // Focus moves take effect only in an active window; without this the focus steps below would
    // test nothing.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(u.rbOtroTipoDeConexion->isChecked());
    EXPECT_TRUE(u.CheckBox3->isChecked());
    EXPECT_EQ(u.SpinEdit1->text(), "");

    u.SpinEdit1->setFocus();
    u.txtCarpeta->setFocus();
    EXPECT_FALSE(u.SpinEdit1->hasFocus());
    EXPECT_EQ(u.SpinEdit1->text(), "") << "leaving the field puts no number in";
    EXPECT_FALSE(collectionIntervalMs(collectionOptions())) << "the main window arms nothing either";

    // The save goes through; that the periodic check stays off is a notice, not an error.
    script.asked.clear();
    EXPECT_NO_THROW(w.saveConnectionSettings());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, ui::DialogKind::Information);
    EXPECT_EQ(script.asked[0].text, QString::fromUtf8("Sin minutos en \"Comprobar archivos a  bajar cada :\": "
                                                      "la comprobación periódica queda apagada"));
    ASSERT_FALSE(timerCalls.empty());
    EXPECT_EQ(timerCalls.back(), std::make_pair(false, 0));
    QStringList lines = readTextLines(env.programFolder() + "YarvoDial.TCP");
    EXPECT_EQ(lines.value(5), "true");
    EXPECT_EQ(lines.value(6), "");
    EXPECT_EQ(log(env.workingFolder()).size(), 1u);

    // Unticked, empty minutes save without a word.
    u.CheckBox3->setChecked(false);
    w.saveConnectionSettings();
    EXPECT_EQ(timerCalls.back(), std::make_pair(false, 0));
    EXPECT_EQ(readTextLines(env.programFolder() + "YarvoDial.TCP").value(6), "");

    // Typed "0" is no minute count; the arrow from empty starts at 1.
    u.CheckBox3->click();
    u.SpinEdit1->setFocus();
    QTest::keyClick(u.SpinEdit1, Qt::Key_Up);
    EXPECT_EQ(u.SpinEdit1->text(), "1");
    // With the text selected the typed "0" replaces the "1"; otherwise it would be added to it and
    // could make 10, a valid count.
    u.SpinEdit1->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(u.SpinEdit1, "0");
    u.txtCarpeta->setFocus();
    EXPECT_EQ(u.SpinEdit1->text(), "");
}

// The window is activated again whenever one of its own dialogs closes; a
// choice made in it and not yet saved survives that. A new opening loads the
// saved settings.
TEST_F(OptionsWindowTest, ReactivationAfterAModalDialogKeepsTheOperatorsChoices) {
    DialSettings saved;
    // The saved kind differs from the one chosen below, so a reload on activation would show up as
    // rbSinConexion ticked again.
    saved.kind = ConnectionKind::None;
    saveDialSettings(saved);
    QDir().mkpath(env.root() + "otra");
    env.writeFile("otra/nueva", "");

    struct ActivationCounter : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::WindowActivate) ++count;
            // Returning false lets the event go on to the window, whose own handling of the
            // activation is what is being tested.
            return false;
        }
    } activations;
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.installEventFilter(&activations);
    w.FormShow();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(u.rbSinConexion->isChecked());

    clickBox(u.rbDialUp);
    clickBox(u.CheckBox3);
    u.SpinEdit1->setValue(25);
    // Queued before the click, because the button's folder dialog takes its answer from the
    // script.
    script.answer(env.root() + "otra");
    QTest::mouseClick(u.BPhonebook, Qt::LeftButton);  // "Buscar Phonebook (SOLO NT)"
    ASSERT_EQ(u.ComboBoxEntries->count(), 1);
    u.ComboBoxEntries->setCurrentIndex(0);
    emit u.ComboBoxEntries->activated(0);

    // A real modal dialog over the window, closed once it is up.
    const int before = activations.count;
    QDialog dialog(&w);
    dialog.setModal(true);
    // Fires inside exec's own event loop. It must be set up before exec, which does not return
    // until the dialog is closed.
    QTimer::singleShot(0, &dialog, [&dialog] {
        (void)QTest::qWaitForWindowActive(&dialog);
        dialog.accept();
    });
    dialog.exec();
    // A desktop's window manager gives the focus back to the options window;
    // the offscreen platform leaves that to the caller.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.count > before; }, 5000))
        << "the options window was not activated again";

    EXPECT_TRUE(u.rbDialUp->isChecked());
    EXPECT_TRUE(u.CheckBox3->isChecked());
    EXPECT_EQ(u.SpinEdit1->value(), 25);
    EXPECT_EQ(optionsDialer().phonebook(), env.root() + "otra");
    EXPECT_EQ(u.ComboBoxEntries->currentText(), "nueva");
    w.saveConnectionSettings();
    const DialSettings now = *loadDialSettings();
    EXPECT_EQ(now.kind, ConnectionKind::DialUp);
    EXPECT_EQ(now.minutes, "25");
    EXPECT_EQ(now.entry, "nueva");

    // Closed without saving, opened again: the saved file is what shows.
    clickBox(u.rbSinConexion);
    w.close();
    w.FormShow();
    w.show();
    EXPECT_TRUE(u.rbDialUp->isChecked());
}

TEST_F(OptionsWindowTest, FtpLogCopyThatFailsIsReported) {
    env.writeFile("prog/config.ini", "[Instalacion]\r\nTextViewer=/nonexistent/viewer\r\n");
    env.writeFile("work/FTP.LOG", "USER x\r\n");
    QDir().mkpath(env.programFolder() + "FTP.txt/sub");  // cannot be replaced by the copy
    TFConfiguracion w;
    w.setMainWindowLink(&link);
    const Controls u(w);
    w.showFtpLog();
    // The viewer set above does not exist, so trying to start it would add a second message.
    // Exactly one shows that a failed copy ends the action.
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, ui::DialogKind::Error);
    EXPECT_EQ(script.asked[0].text,
              "No se pudo copiar " + env.workingFolder() + "FTP.LOG en " + env.programFolder() + "FTP.txt");
}
