// The upgrade windows driven by their buttons, and the "Crear FTP.TCP" command.
#include "comm/CommTestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "comm/FtpSettingsExport.h"
#include "comm/ui/CommWindows.h"
#include "core/ActivityLog.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

// Clicks the upgrade windows' own controls and calls the settings export directly, then checks the
// work folder, the test server and the log. Answers to dialogs are queued in a DialogScript before
// the click or call that asks for them, and are used in that order. The windows hand their FTP
// work to a replaceable hook, which the test runs at once on the fixture's link, so the server can
// be checked as soon as a click or close returns.
class CommWindowsTest : public CommTest {
protected:
    // The program's pair of upgrade windows, deleted before the FTP set-up ends.
    std::unique_ptr<comm::ui::UpgradeWindows> upgrades = std::make_unique<comm::ui::UpgradeWindows>();
    // Members are destroyed only after TearDown has returned, so without this reset the windows
    // would outlive what the base class takes down.
    void TearDown() override {
        upgrades.reset();
        CommTest::TearDown();
    }
};

TEST_F(CommWindowsTest, BuilderStagesPacksAndPublishesOnClose) {
    // The client list offered by "Generar" is built from the client folders; this record is its
    // single row.
    QDir().mkpath(work("LOC07"));
    writeClientRecord(work("LOC07"), BlankClientRecord(7));
    env.writeFile("pick/setup.exe", "program");
    writeWork("UPGRADES/old.upg", "old");

    TFZip *upgradeWindow = upgrades->create();
    TFAZip *addWindow = upgrades->addWindow();
    // Runs the work inside the call, so no wait is needed before the server is checked. The
    // lambda's parameter hides the fixture's work() path helper.
    upgradeWindow->runFtp = [this](std::function<void(comm::FtpLink &)> work) { work(*link); };
    yarvo::ui::DialogScript script;
    // Found before the add-file dialog, which reuses their names, is shown over the window.
    QLabel *caption = test::control<QLabel>(upgradeWindow, "Caption");
    QListWidget *zipList = test::control<QListWidget>(upgradeWindow, "ZipListBox");
    QToolButton *agregar = test::control<QToolButton>(upgradeWindow, "SpeedButton1");
    QToolButton *quitar = test::control<QToolButton>(upgradeWindow, "SpeedButton2");
    QToolButton *generar = test::control<QToolButton>(upgradeWindow, "SpeedButton3");
    QWidget *panel2 = test::control<QWidget>(addWindow, "Panel2");

    upgradeWindow->show();
    EXPECT_EQ(caption->text(), "Upgrades existentes");
    EXPECT_EQ(upgradeWindow->stagedItems(), QStringList({"OLD.UPG"}));
    EXPECT_TRUE(generar->isHidden());

    agregar->click();  // "Agregar"
    // In mode 2 the list holds the files staged for a new package instead of the existing
    // packages.
    EXPECT_EQ(upgradeWindow->zipListMode(), 2);
    EXPECT_EQ(caption->text(), "Generar Upgrade");
    ASSERT_TRUE(addWindow->isVisible());
    EXPECT_TRUE(panel2->isHidden());
    // The folder must be typed before the file is picked: PROG gives C:\TELESUP\PROG\setup.exe in
    // the list and PROG/setup.exe inside the package.
    test::control<QLineEdit>(addWindow, "txtCarpeta")->setText("PROG");
    script.answer(env.path("pick/setup.exe"));
    test::control<QToolButton>(addWindow, "SpeedButton1")->click();  // "Archivo"
    EXPECT_FALSE(addWindow->isVisible());
    EXPECT_EQ(upgradeWindow->stagedItems(), QStringList({"C:\\TELESUP\\PROG\\setup.exe"}));
    EXPECT_EQ(script.asked.back().caption, "Agregar archivo");

    generar->click();  // "Generar"
    // The same window serves both steps: Panel2 is hidden while a file is added and shown to
    // choose clients and the date.
    ASSERT_TRUE(addWindow->isVisible());
    EXPECT_FALSE(panel2->isHidden());
    ASSERT_EQ(test::control<QListWidget>(addWindow, "CheckListBox2")->count(), 1);
    test::control<QToolButton>(addWindow, "SpeedButton4")->click();  // nobody ticked: nothing happens
    EXPECT_TRUE(addWindow->isVisible());
    test::control<QToolButton>(addWindow, "SpeedButton3")->click();  // tick every client
    // The date names the package: 25 March 2004 becomes 25032004.upg.
    test::control<QDateEdit>(addWindow, "DateTimePicker1")->setDate(QDate(2004, 3, 25));
    test::control<QToolButton>(addWindow, "SpeedButton4")->click();  // "Aceptar"

    EXPECT_FALSE(upgradeWindow->isVisible());
    EXPECT_FALSE(addWindow->isVisible());
    EXPECT_EQ(zipNames(work("UPGRADES/25032004.upg")), QStringList({"PROG/setup.exe"}));
    // old.upg was written only to the local folder, so its presence here shows that publishing
    // sends the existing packages along with the new one.
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"25032004.upg", "UPG.TXT", "old.upg"}));
    EXPECT_TRUE(existsWork("UPGRADES/UPG.TXT"));
    EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));

    // Mode 1: "Quitar" removes the selected package; the close publishes that.
    upgradeWindow->show();
    // The list shows names in capitals, so the row is looked up as OLD.UPG although the file on
    // disk is old.upg.
    zipList->setCurrentRow(upgradeWindow->stagedItems().indexOf("OLD.UPG"));
    quitar->click();
    EXPECT_FALSE(existsWork("UPGRADES/old.upg"));
    upgradeWindow->close();
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"25032004.upg", "UPG.TXT"}));
}

TEST_F(CommWindowsTest, FtpSettingsExportAsksLogsAndWrites) {
    UserFileContents c = defaultUserFile();
    c.ftpAddress = QStringLiteral("ftp.example.com");
    c.ftpFolder = QStringLiteral("\\oficinas");
    rewriteUserFile(work("PASSWORD.TCP"), c);
    const QString target = env.path("FTP.TCP");

    yarvo::ui::DialogScript script;
    // An invalid QVariant stands for a cancelled file dialog.
    script.answer(QVariant());  // cancelled: nothing at all
    comm::ui::exportFtpSettingsCommand(nullptr, "7");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(existsWork("Log.dat"));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, yarvo::ui::DialogKind::SaveFile);
    EXPECT_EQ(script.asked[0].caption, QString::fromUtf8("Yarvo.tcp [archivo para el soft de telesupervisión]"));
    EXPECT_EQ(script.asked[0].text, "FTP.TCP");

    script.answer(target);
    comm::ui::exportFtpSettingsCommand(nullptr, "12345");
    EXPECT_EQ(QFileInfo(target).size(), 404);
    auto log = readLogEntries(work("Log.dat"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, "C");
    // The log keeps the first four characters of the office passed in: "12345" is recorded as
    // "1234".
    EXPECT_EQ(log[0].office, "1234");
    EXPECT_EQ(log[0].text, QString::fromUtf8("Creación del archivo Yarvo.tcp"));

    // An existing file: declining the overwrite leaves it and logs nothing.
    env.writeFile("FTP.TCP", "keep");
    // Two answers, in the order asked: the target path, then "no" to overwriting it.
    script.answer(target);
    script.answer(false);
    comm::ui::exportFtpSettingsCommand(nullptr, "7");
    EXPECT_EQ(env.readFile("FTP.TCP"), "keep");
    EXPECT_EQ(script.asked.back().kind, yarvo::ui::DialogKind::YesNo);
    EXPECT_EQ(readLogEntries(work("Log.dat")).size(), 1u);

    // An export that fails is not logged as made: a folder that is not there,
    // and, with fixed folders, no prepared file to copy.
    script.answer(env.path("missing/FTP.TCP"));
    EXPECT_THROW(comm::ui::exportFtpSettingsCommand(nullptr, "7"), FileError);
    // Must come after the missing-folder case: with fixed folders set, that export would also fail
    // for want of the prepared file, and the two causes could not be told apart.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    script.answer(env.path("fixed.tcp"));
    EXPECT_THROW(comm::ui::exportFtpSettingsCommand(nullptr, "7"), FileError);
    EXPECT_FALSE(QFile::exists(env.path("fixed.tcp")));
    EXPECT_EQ(readLogEntries(work("Log.dat")).size(), 1u);

    // Without the user file the error comes before the dialog.
    QFile::remove(work("PASSWORD.TCP"));
    // The script's record of dialogs keeps growing, so an unchanged count proves that this call
    // opened none.
    const size_t asked = script.asked.size();
    EXPECT_THROW(comm::ui::exportFtpSettingsCommand(nullptr, "7"), FileError);
    EXPECT_EQ(script.asked.size(), asked);
}

}  // namespace
