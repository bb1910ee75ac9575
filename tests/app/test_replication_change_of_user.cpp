// A replication started by one user runs to its end through a change of
// user: the change stops only the transfer under way, the run goes on with
// the clients it had not reached, and the new user's main window is told
// who got the changes, in its memo.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientRecord.h"
#include "comm/FtpService.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/EventWait.h"
#include "support/FtpWorkWait.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace yarvo;

TEST(ReplicationChangeOfUser, ARunGoesOnToItsEndAndTheNewUserIsTold) {
    test::TempEnv env;
    test::FtpTestServer server;
    // The package of client 4 is held by the server: the change of user comes
    // while the run waits for it.
    server.startOdd(R"({"hold_retr": ["0004Tarifas.zip"]})");
    env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
    for (const char *f : {"tablas", "trf", "upg", "cfg"}) QDir().mkpath(server.path(QString("oficinas/") + f));
    for (int n = 1; n <= 6; ++n) {
        const QString folder = env.workingFolder() + QStringLiteral("LOC%1").arg(n, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        ClientRecord rec = BlankClientRecord(n);
        rec.EquipmentKind = "0";
        rec.TableCode = 4;
        writeClientRecord(folder, rec);
        SetClientSetting("Cantidad_Reintento", n == 1 ? "3" : "7", officeText(n));  // the one shown: 3
        ZipWriter zip(server.path(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(officeText(n))), folder);
        zip.addMask("Telyarvo.tcp");
        zip.commit();
    }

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
    TFUsuarios::setInstanceNameForTests(
        QStringLiteral("YarvoReplicationChangeOfUser%1").arg(QCoreApplication::applicationPid()));
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    const comm::FtpAccount account = test::loopbackAccount(server, QStringLiteral("oficinas\\"));
    const auto useTestServer = [&account] {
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

        // "Cantidad de reintentos" to every client but the one shown.
        TFReplicar *replication = windows.replicationWindow();
        replication->show();
        auto *items = test::control<QListWidget>(replication, "CheckListBox1");
        items->item(ReplRetries)->setCheckState(Qt::Checked);
        auto *clients = test::control<QListWidget>(replication, "CheckListBox2");
        ASSERT_EQ(clients->count(), 5);
        QList<int> offices;
        for (int i = 0; i < clients->count(); ++i) {
            clients->item(i)->setCheckState(Qt::Checked);
            offices << clients->item(i)->text().left(4).toInt();
        }
        test::control<QToolButton>(replication, "SpeedButton3")->click();
        // Until the run has fetched two packages: it waits for client 4's.
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            return test::control<QPlainTextEdit>(first, "MemoFtp")->toPlainText().count("download Tarifas.zip") >= 2;
        }));

        replication->close();  // the run goes on: its window closed, the main window back
        // "Usuario", and a login.
        QTest::mouseClick(test::control<QToolButton>(first, "BChange"), Qt::LeftButton);
        test::typeLogin(loginWindow);
        QPointer<TFMain> second = qobject_cast<TFMain *>(windows.mainWindowLink().current());
        ASSERT_FALSE(second.isNull());
        useTestServer();
        test::control<QTimer>(second, "Timer2")->stop();
        server.setOrders(R"({"release_retr": true})");
        const auto memo = [&] { return test::control<QPlainTextEdit>(second, "MemoFtp")->toPlainText(); };
        // The stopped part ends; its result, delivered at the end of the wait,
        // hands the run on; then the part that goes on ends.
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_TRUE(test::waitForFtpWork());

        QStringList expected;
        for (const int office : offices) expected << officeText(office);
        for (const int office : offices) {
            QString v;
            ASSERT_TRUE(GetClientSetting("Cantidad_Reintento", office, v));
            EXPECT_EQ(v, "3") << office;
        }
        EXPECT_TRUE(memo().contains(QString::fromUtf8("Terminó la replicación iniciada por el usuario anterior.\n"
                                                      "Recibieron los cambios: ") +
                                    expected.join(", ") + QString::fromUtf8("\nNo recibieron los cambios: ninguno")))
            << memo().toStdString();
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        test::resetFtpWork();
        test::closeProgramWindows(windows.mainWindowLink());
    }
    ui::setExceptionHandler({});
    TFUsuarios::setScreenSizeSourceForTests({});
}
