// The main window's communication commands through the installed services:
// the collection timer, the table update and the "*.TBL" hand-off.
#include "comm/CommTestSupport.h"
#include "support/Controls.h"
#include "support/EventWait.h"
#include "support/FtpWorkWait.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "comm/Handoff.h"
#include "comm/ui/CommServices.h"
#include "console/ui/TFMain.h"
#include "core/ActivityLog.h"
#include "core/DialSettings.h"
#include "core/Session.h"
#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;
using yarvo::test::CommTest;

namespace {

class CommServicesTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        test::useCommServices();
        setSaveConnectionSettingsAction([this] { ++saves; });
        setLiveDialSettingsProvider([] {
            DialSettings s;
            s.kind = ConnectionKind::Other;
            s.collectTrf = true;
            return s;
        });
        main = std::make_unique<TFMain>();
        main->setServices(&test::commServices());
        comm::FtpHooks &h = comm::ftpService().link().hooks();
        h.account = [this] { return account; };
        h.noConnection = [] { return false; };
        h.dialUp = [] { return true; };
    }
    void TearDown() override {
        test::resetFtpWork();
        main.reset();
        setSaveConnectionSettingsAction({});
        setLiveDialSettingsProvider({});
        CommTest::TearDown();
    }
    void makeClient(int office, qint32 code, const QString &acronym = {}) {
        ClientRecord rec = BlankClientRecord(office);
        rec.TableCode = code;
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = acronym;
        const QString folder = work(QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        writeClientRecord(folder, rec);
    }
    std::unique_ptr<TFMain> main;
    int saves = 0;
};

TEST_F(CommServicesTest, CollectionTimerRunsOnceAndEndsAsArmed) {
    makeClient(12, 4);
    // The client's package on the server, whose settings file the run takes.
    writeWork("pkg/Telyarvo.tcp", test::soundSettings("settings"));
    createZip(work("pkg/p.zip"), work("pkg"), {"Telyarvo.tcp"});
    server.write("oficinas/tablas/0012Tarifas.zip", readWork("pkg/p.zip"));
    server.write("oficinas/trf/001225012003120000.TRF", "first");

    makeClient(14, 4);
    server.write("oficinas/tablas/0014Tarifas.zip", readWork("pkg/p.zip"));
    server.write("oficinas/trf/001425012003120000.TRF", "other office");

    // While client 12 is edited only its files wait; the periodic run takes
    // the others and switches its timer on again.
    test::control<QTimer>(main, "Timer2")->setInterval(60000);
    test::control<QTimer>(main, "Timer2")->start();
    test::control<QLineEdit>(main, "txtCliente")->setText("12");
    test::control<QPushButton>(main, "BEditar")->setText("Cancelar");
    comm::ftpService().setOfficeInEdit(12);  // as an edit's start sets it
    main->Timer2Timer();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(server.exists("oficinas/trf/001225012003120000.TRF"));
    EXPECT_FALSE(existsWork("LOC12/25012003120000.TRF"));
    EXPECT_EQ(readWork("LOC14/25012003120000.TRF"), "other office");
    EXPECT_TRUE(test::control<QTimer>(main, "Timer2")->isActive());
    EXPECT_EQ(saves, 0);
    test::control<QPushButton>(main, "BEditar")->setText("Editar");
    comm::ftpService().setOfficeInEdit(0);

    // The one-off run presses "Guardar Configuración".
    test::control<QTimer>(main, "Timer2")->setInterval(1000);
    test::control<QTimer>(main, "Timer2")->start();
    main->Timer2Timer();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "first");
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), test::soundSettings("settings"));
    EXPECT_FALSE(server.exists("oficinas/trf/001225012003120000.TRF"));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(test::control<QTimer>(main, "Timer2")->isActive());

    // A periodic run switches its timer on again.
    server.write("oficinas/trf/001225012003130000.TRF", "second");
    test::control<QTimer>(main, "Timer2")->setInterval(60000);
    test::control<QTimer>(main, "Timer2")->start();
    main->Timer2Timer();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(readWork("LOC12/25012003130000.TRF"), "second");
    EXPECT_TRUE(test::control<QTimer>(main, "Timer2")->isActive());
    EXPECT_EQ(saves, 1);
}

TEST_F(CommServicesTest, TablesHandOffRunsTheProgramThenTheTableUpdate) {
    const QString telesup = env.path("telesup/");
    QDir().mkpath(telesup + "TABLAS");
    env.writeFile("prog/config.ini",
                  ("[Instalacion]\r\nTelesupFolder=" + telesup + "\r\nTelesupProgram=pmain.sh\r\n").toUtf8());
    // The program changes a table of the acronym it is handed.
    env.writeFile("telesup/pmain.sh",
                  "#!/bin/sh\nd=$(head -n 1 \"$(dirname \"$0\")/TABLAS/TELYARVO.WIN\" | tr -d '\\r')\n"
                  "echo new > \"$d/02022004.TBL\"\n");
    QFile::setPermissions(telesup + "pmain.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeWork("TABLAS/CENTRO/01012003.TBL", "old");
    makeClient(5, 6, "CENTRO");

    // "Tabla" > "Ver" and the acronym picked in the list.
    test::control<QAction>(main, "Ver1")->trigger();
    QListWidget *acronyms = test::control<QListWidget>(main, "ListBox2");
    const QList<QListWidgetItem *> picked = acronyms->findItems("CENTRO", Qt::MatchExactly);
    ASSERT_EQ(picked.size(), 1);
    acronyms->setCurrentItem(picked[0]);
    emit acronyms->itemClicked(picked[0]);
    ASSERT_EQ(main->selectedAcronym(), "CENTRO");
    test::control<QAction>(main, "BL2")->trigger();
    // The update follows the program's end.
    ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(readWork("LOC05/02022004.TBL"), "new\n");
    // The client has no settings file: the package carries the defaults.
    EXPECT_EQ(zipNames(server.path("oficinas/tablas/0005Tarifas.zip")),
              QStringList({"01012003.TBL", "02022004.TBL", "Telyarvo.TCP"}));
    EXPECT_FALSE(existsWork("LOC05/Telyarvo.TCP"));
    EXPECT_FALSE(existsWork("LOC05/Upload_Tablas"));
}

// The update clears the acronym of a client whose acronym folder is gone;
// the client shown then shows none, and keeps none to be saved back.
TEST_F(CommServicesTest, TableUpdateShowsTheClearedAcronymOfTheShownClient) {
    writeWork("TABLAS/CENTRO/01012003.TAB", "tab");
    ClientRecord rec = BlankClientRecord(7);
    rec.TableCode = 1;
    rec.EquipmentKind = QStringLiteral("1");
    rec.Acronym = QStringLiteral("CENTRO");
    QDir().mkpath(work("LOC07"));
    writeClientRecord(work("LOC07"), rec);
    test::control<QToolButton>(main, "SpeedButton1")->click();
    ASSERT_EQ(main->currentClient().Acronym, QStringLiteral("CENTRO"));
    QComboBox *equipmentAcronym = test::control<QComboBox>(main, "cbAcronimo");
    ASSERT_NE(equipmentAcronym, nullptr);
    EXPECT_EQ(equipmentAcronym->currentText(), QStringLiteral("CENTRO"));

    QDir(work("TABLAS/CENTRO")).removeRecursively();
    test::control<QAction>(main, "Actualizar1")->trigger();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(readClientRecord(work("LOC07")).Acronym, QString());
    EXPECT_EQ(main->currentClient().Acronym, QString());
    EXPECT_EQ(equipmentAcronym->currentText(), QString());
    EXPECT_EQ(test::control<QComboBox>(main, "CBTabla")->currentText(), QString());
}

TEST_F(CommServicesTest, ASecondListingHandOffIsRefusedWhileTheProgramRuns) {
    const QString telesup = env.path("telesup/");
    QDir().mkpath(telesup + "TABLAS");
    env.writeFile("prog/config.ini",
                  ("[Instalacion]\r\nTelesupFolder=" + telesup + "\r\nTelesupProgram=pmain.sh\r\n").toUtf8());
    // The program runs until the test lets it end (a minute at most).
    env.writeFile("telesup/pmain.sh", "#!/bin/sh\ncd \"$(dirname \"$0\")\"\nn=0\n"
                                      "while [ ! -f end ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n");
    QFile::setPermissions(telesup + "pmain.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    makeClient(7, 4);
    test::control<QLineEdit>(main, "txtCliente")->setText("0007");

    yarvo::ui::DialogScript script;
    // The item returns while the program runs: a timer due meanwhile runs
    // after it, never inside it.
    bool timerRanInside = false, returned = false;
    QTimer::singleShot(0, main.get(), [&] { timerRanInside = !returned; });
    test::control<QAction>(main, "DAW1")->trigger();
    returned = true;
    EXPECT_FALSE(timerRanInside);
    EXPECT_TRUE(comm::handOffRunning());
    test::control<QAction>(main, "DAW1")->trigger();
    EXPECT_EQ(script.texts(), QStringList{comm::kHandOffBusyMessage});
    env.writeFile("telesup/end", "");
    ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
    EXPECT_EQ(readLogEntries(work("Log.dat")).size(), 1u);
}

}  // namespace
