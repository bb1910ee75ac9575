// A change of user through the login window itself while the old user's
// collection is held by the server in its listing: the old window's work
// stops, the old window goes, and the new user's window collects what the
// stopped run left on the server.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientRecord.h"
#include "comm/FtpService.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace yarvo;

namespace {}  // namespace

TEST(ChangeOfUser, ThroughTheLoginWindowStopsTheOldUsersCollectionAndTheNewWindowTakesItsFiles) {
    test::TempEnv env;
    test::FtpTestServer server;
    server.startOdd("{}");
    env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
    QDir(env.workingFolder()).mkpath("LOC12");
    ClientRecord rec = BlankClientRecord(12);
    rec.EquipmentKind = "0";
    rec.TableCode = 4;
    writeClientRecord(env.workingFolder() + "LOC12", rec);
    for (const char *f : {"tablas", "trf", "upg", "cfg"}) QDir().mkpath(server.path(QString("oficinas/") + f));
    // The shop's package: the collection takes an office's files with it.
    SetClientSetting("Cantidad_Reintento", "7", "12");
    {
        ZipWriter zip(server.path("oficinas/tablas/0012Tarifas.zip"), env.workingFolder() + "LOC12");
        zip.addMask("Telyarvo.tcp");
        zip.commit();
    }
    server.write("oficinas/trf/001225012003120000.TRF", "calls");

    QStringList errors;
    ui::setExceptionHandler([&errors](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            errors << QString::fromUtf8(x.what());
        }
    });
    ui::DialogScript dialogs;
    ui::resetEndRequest();
    int ended = 0;
    ui::setEndProgramHook([&] { ++ended; });
    TFUsuarios::setInstanceNameForTests(QStringLiteral("YarvoChangeOfUser%1").arg(QCoreApplication::applicationPid()));
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });

    const comm::FtpAccount account = test::loopbackAccount(server, QStringLiteral("oficinas\\"));
    // The options window's connection choices: a direct link, collection on.
    const auto useTestServer = [&account] {
        setLiveDialSettingsProvider([] {
            DialSettings s;
            s.kind = ConnectionKind::Other;
            s.collectTrf = true;
            return s;
        });
        comm::FtpHooks &h = comm::ftpService().link().hooks();
        h.account = [account] { return account; };
        h.noConnection = [] { return false; };
        h.dialUp = [] { return true; };
    };

    {
        app::Windows windows;
        TFUsuarios loginWindow(windows.mainWindowLink());
        QPointer<TFMain> first = test::startFromLogin(windows, loginWindow);
        ASSERT_FALSE(first.isNull());
        useTestServer();
        test::control<QTimer>(first, "Timer2")->stop();

        // The old user's collection, held by the server in its listing.
        server.setOrders(R"({"hold_list": 0.05})");
        first->Timer2Timer();
        ASSERT_TRUE(test::waitUntil([&] {
            return test::control<QPlainTextEdit>(first, "MemoFtp")->toPlainText().contains("Listing");
        })) << test::control<QPlainTextEdit>(first, "MemoFtp")->toPlainText().toStdString();
        ASSERT_TRUE(comm::ftpService().isBusy());

        // "Usuario", and a login in the login window.
        QTest::mouseClick(test::control<QToolButton>(first, "BChange"), Qt::LeftButton);
        ASSERT_TRUE(loginWindow.isVisible());
        test::typeLogin(loginWindow);
        QPointer<TFMain> second = qobject_cast<TFMain *>(windows.mainWindowLink().current());
        ASSERT_FALSE(second.isNull());
        EXPECT_NE(second.data(), first.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull()) << "the old user's window outlives the change of user";

        // The stopped run took nothing: its file waits on the server whole.
        ASSERT_TRUE(test::waitForFtpWork());
        server.setOrders(R"({"release_list": true})");
        EXPECT_TRUE(server.exists("oficinas/trf/001225012003120000.TRF"));
        EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC12/25012003120000.TRF"));

        // The new user's collection takes it.
        useTestServer();
        test::control<QTimer>(second, "Timer2")->stop();
        second->Timer2Timer();
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_TRUE(QFile::exists(env.workingFolder() + "LOC12/25012003120000.TRF"))
            << test::control<QPlainTextEdit>(second, "MemoFtp")->toPlainText().toStdString();
        EXPECT_EQ(env.readFile("work/LOC12/25012003120000.TRF"), "calls");
        EXPECT_FALSE(server.exists("oficinas/trf/001225012003120000.TRF"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(ended, 0);

        test::resetFtpWork();
        test::closeProgramWindows(windows.mainWindowLink());
    }
    ui::setEndProgramHook({});
    ui::setExceptionHandler({});
    setLiveDialSettingsProvider({});
    TFUsuarios::setScreenSizeSourceForTests({});
}
