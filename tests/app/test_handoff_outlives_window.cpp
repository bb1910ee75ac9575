// The table update that follows the telesupervision program ("*.TBL")
// belongs to the program, not to the main window that handed the tables
// over: a change of user while the program runs leaves it to the new main
// window, and "Salir" while it runs says that it will not run.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientRecord.h"
#include "comm/FtpService.h"
#include "comm/FtpTestServer.h"
#include "comm/Handoff.h"
#include "comm/LoopbackAccount.h"
#include "console/ui/TFMain.h"
#include "core/DialSettings.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFUsuarios.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/EventWait.h"
#include "support/FtpWorkWait.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <optional>

using namespace yarvo;

namespace {

// FTP work that runs until the test lets it go or it is stopped: the update
// after the program waits behind it.
struct HeldFtpWork {
    HeldFtpWork() {
        comm::FtpRequest r;
        r.kind = comm::FtpWork::Fetch;
        r.work = [this](comm::FtpLink &link) {
            while (!released && !link.AbortRequested) QThread::msleep(5);
        };
        id = comm::ftpService().submit(std::move(r));
    }
    ~HeldFtpWork() { released = true; }
    std::atomic<bool> released{false};
    quint64 id = 0;
};

class HandOffOutlivesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        server.start();
        QDir().mkpath(server.path("oficinas"));
        telesup = env.path("telesup/");
        QDir().mkpath(telesup + "TABLAS");
        env.writeFile("prog/config.ini",
                      ("[Directorio]\r\nDirbase=" + env.workingFolder() +
                       "\r\n[Instalacion]\r\nTelesupFolder=" + telesup + "\r\nTelesupProgram=pmain.sh\r\n")
                          .toUtf8());
        // The program changes a table of the acronym it is handed, once the
        // test lets it (a minute at most).
        env.writeFile("telesup/pmain.sh",
                      "#!/bin/sh\ncd \"$(dirname \"$0\")\"\nn=0\n"
                      "while [ ! -f go ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                      "d=$(head -n 1 TABLAS/TELYARVO.WIN | tr -d '\\r')\necho new > \"$d/02022004.TBL\"\n");
        QFile::setPermissions(telesup + "pmain.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.writeFile("work/TABLAS/CENTRO/01012003.TBL", "old");
        ClientRecord rec = BlankClientRecord(5);
        rec.TableCode = 6;  // "*.TBL" over FTP: marked and published
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = QStringLiteral("CENTRO");
        QDir().mkpath(env.workingFolder() + "LOC05");
        writeClientRecord(env.workingFolder() + "LOC05", rec);

        ui::setExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors << QString::fromUtf8(x.what());
            }
        });
        ui::resetEndRequest();
        ui::setEndProgramHook([this] { ++ended; });
        TFUsuarios::setInstanceNameForTests(
            QStringLiteral("YarvoHandOffOutlives%1").arg(QCoreApplication::applicationPid()));
        TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    }
    void TearDown() override {
        // The program ends whatever the case left it doing.
        env.writeFile("telesup/go", "");
        EXPECT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
        test::waitForFtpWork();
        test::resetFtpWork();
        ui::setEndProgramHook({});
        ui::setExceptionHandler({});
        setLiveDialSettingsProvider({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    // The options' connection choices and the account of the test server.
    void useTestServer() {
        setLiveDialSettingsProvider([] {
            DialSettings s;
            s.kind = ConnectionKind::Other;
            return s;
        });
        comm::FtpHooks &h = comm::ftpService().link().hooks();
        const comm::FtpAccount account = test::loopbackAccount(server, QStringLiteral("oficinas\\"));
        h.account = [account] { return account; };
        h.noConnection = [] { return false; };
        h.dialUp = [] { return true; };
    }
    // "Tabla" > "Ver", CENTRO picked in the acronym list, then "*.TBL".
    static void handOffCentro(TFMain *main) {
        test::control<QAction>(main, "Ver1")->trigger();
        QListWidget *acronyms = test::control<QListWidget>(main, "ListBox2");
        const QList<QListWidgetItem *> picked = acronyms->findItems("CENTRO", Qt::MatchExactly);
        ASSERT_EQ(picked.size(), 1);
        acronyms->setCurrentItem(picked[0]);
        emit acronyms->itemClicked(picked[0]);
        ASSERT_EQ(main->selectedAcronym(), "CENTRO");
        test::control<QAction>(main, "BL2")->trigger();
        ASSERT_TRUE(comm::handOffRunning());
    }
    // The test server serving main, CENTRO handed off and the program let
    // end while held keeps other FTP work running: the update waits behind.
    void updateWaitsBehindHeldWork(TFMain *main, std::optional<HeldFtpWork> &held) {
        useTestServer();
        handOffCentro(main);
        held.emplace();
        ASSERT_NE(held->id, 0u);
        env.writeFile("telesup/go", "");
        ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
        ASSERT_TRUE(comm::ftpService().has(comm::FtpWork::TableUpdate));
    }
    QStringList zipNames(const QString &zip) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        p.waitForFinished(60000);
        QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    test::TempEnv env;
    test::FtpTestServer server;
    QString telesup;
    QStringList errors;
    int ended = 0;
    ui::DialogScript dialogs;
};

TEST_F(HandOffOutlivesWindow, AChangeOfUserLeavesTheTableUpdateToTheNewMainWindow) {
    app::Windows windows;
    TFUsuarios login(windows.mainWindowLink());
    QPointer<TFMain> first = test::startFromLogin(windows, login);
    ASSERT_FALSE(first.isNull());
    test::control<QTimer>(first, "Timer2")->stop();
    handOffCentro(first);

    // A change of user while the program runs: the first window goes.
    QTest::mouseClick(test::control<QToolButton>(first, "BChange"), Qt::LeftButton);
    test::typeLogin(login);
    QPointer<TFMain> second = qobject_cast<TFMain *>(windows.mainWindowLink().current());
    ASSERT_FALSE(second.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    test::control<QTimer>(second, "Timer2")->stop();
    useTestServer();

    // The program writes the table and ends: the table reaches the client
    // and is published.
    env.writeFile("telesup/go", "");
    ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_TRUE(QFile::exists(env.workingFolder() + "LOC05/02022004.TBL")) << "the table never reached the client";
    EXPECT_EQ(env.readFile("work/LOC05/02022004.TBL"), "new\n");
    ASSERT_TRUE(server.exists("oficinas/tablas/0005Tarifas.zip"));
    EXPECT_EQ(zipNames(server.path("oficinas/tablas/0005Tarifas.zip")),
              QStringList({"01012003.TBL", "02022004.TBL", "Telyarvo.TCP"}));
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC05/Upload_Tablas"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(ended, 0);
    test::closeProgramWindows(windows.mainWindowLink());
}

// The program ends while other FTP work runs, and the change of user that
// follows drops the update waiting behind it: the new main window takes it.
TEST_F(HandOffOutlivesWindow, AnUpdateDroppedByAChangeOfUserIsHandedOnToTheNewMainWindow) {
    app::Windows windows;
    TFUsuarios login(windows.mainWindowLink());
    QPointer<TFMain> first = test::startFromLogin(windows, login);
    ASSERT_FALSE(first.isNull());
    test::control<QTimer>(first, "Timer2")->stop();
    std::optional<HeldFtpWork> held;
    ASSERT_NO_FATAL_FAILURE(updateWaitsBehindHeldWork(first, held));

    QTest::mouseClick(test::control<QToolButton>(first, "BChange"), Qt::LeftButton);
    test::typeLogin(login);
    QPointer<TFMain> second = qobject_cast<TFMain *>(windows.mainWindowLink().current());
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(second.data(), first.data());
    test::control<QTimer>(second, "Timer2")->stop();
    useTestServer();
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_TRUE(QFile::exists(env.workingFolder() + "LOC05/02022004.TBL"))
        << "the table never reached the client: "
        << test::control<QPlainTextEdit>(second, "MemoFtp")->toPlainText().toStdString();
    EXPECT_EQ(env.readFile("work/LOC05/02022004.TBL"), "new\n");
    EXPECT_TRUE(server.exists("oficinas/tablas/0005Tarifas.zip"));
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC05/Upload_Tablas"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    test::closeProgramWindows(windows.mainWindowLink());
}

// "Desconectar" drops the update waiting behind other work: the memo says so.
TEST_F(HandOffOutlivesWindow, AnUpdateDroppedByDesconectarIsTold) {
    app::Windows windows;
    TFUsuarios login(windows.mainWindowLink());
    QPointer<TFMain> main = test::startFromLogin(windows, login);
    ASSERT_FALSE(main.isNull());
    test::control<QTimer>(main, "Timer2")->stop();
    std::optional<HeldFtpWork> held;
    ASSERT_NO_FATAL_FAILURE(updateWaitsBehindHeldWork(main, held));
    test::control<QAction>(main, "Desconectar1")->trigger();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC05/02022004.TBL"));
    EXPECT_TRUE(test::control<QPlainTextEdit>(main, "MemoFtp")
                    ->toPlainText()
                    .contains(QString::fromUtf8("No se hizo la actualización de tablas que seguía al programa de "
                                                "telesupervisión (acrónimo CENTRO): se detuvo antes de comenzar")))
        << test::control<QPlainTextEdit>(main, "MemoFtp")->toPlainText().toStdString();
    test::closeProgramWindows(windows.mainWindowLink());
}

TEST_F(HandOffOutlivesWindow, SalirWhileTheProgramRunsSaysTheUpdateWillNotRun) {
    app::Windows windows;
    TFUsuarios login(windows.mainWindowLink());
    QPointer<TFMain> main = test::startFromLogin(windows, login);
    ASSERT_FALSE(main.isNull());
    test::control<QTimer>(main, "Timer2")->stop();
    useTestServer();

    // A hand-off whose program has ended leaves nothing to say at the end.
    env.writeFile("telesup/go", "");
    handOffCentro(main);
    ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_TRUE(QFile::remove(telesup + "go"));
    ASSERT_TRUE(QFile::remove(env.workingFolder() + "LOC05/02022004.TBL"));

    handOffCentro(main);
    dialogs.asked.clear();
    test::control<QToolButton>(main, "SpeedButton7")->click();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(dialogs.texts(),
              QStringList{QString::fromUtf8("El programa de telesupervisión sigue en ejecución: las tablas que deje "
                                            "en el acrónimo CENTRO no se copiarán a los clientes ni se publicarán")});
    // The program ends after "Salir": no update starts that the end would cut short.
    env.writeFile("telesup/go", "");
    ASSERT_TRUE(test::waitUntil([] { return !comm::handOffRunning(); }));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC05/02022004.TBL"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    test::closeProgramWindows(windows.mainWindowLink());
}

}  // namespace
