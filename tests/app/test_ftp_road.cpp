// The road of a P.C. client served through FTP, through the real windows and
// a real FTP server: "Editar" on the settings page refreshes the settings file
// from the client's package on the server; "Grabar" publishes a new package.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientRecord.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace yarvo;

TEST(FtpRoad, EditRefreshesSettingsFromServerAndSavePublishes) {
    test::TempEnv env;
    test::FtpTestServer server;
    server.start();
    env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
    // A direct connection: not "Sin conexión", no dial-up.
    env.writeFile("prog/YarvoDial.TCP", "\r\nfalse\r\nfalse\r\ntrue\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

    // The package the field software left on the server: its settings file
    // holds 7 retries.
    QDir(env.workingFolder()).mkpath("LOC99");
    SetClientSetting("Cantidad_Reintento", "7", "99");
    QDir().mkpath(server.path("oficinas/tablas"));
    {
        ZipWriter zip(server.path("oficinas/tablas/0012Tarifas.zip"), env.workingFolder() + "LOC99");
        zip.addMask("Telyarvo.tcp");
        zip.commit();
    }
    QDir(env.workingFolder() + "LOC99").removeRecursively();

    // Client 12: a P.C. served through FTP with ".TAB" tables of acronym ABC.
    QDir(env.workingFolder()).mkpath("LOC12");
    ClientRecord rec = BlankClientRecord(12);
    rec.EquipmentKind = "0";
    rec.TableCode = 4;
    rec.Acronym = "ABC";
    writeClientRecord(env.workingFolder() + "LOC12", rec);
    env.writeFile("work/TABLAS/ABC/01012026.tab", "tabla");

    ui::DialogScript dialogs;
    ui::resetEndRequest();
    int ended = 0;
    ui::setEndProgramHook([&] { ++ended; });
    TFUsuarios::setInstanceNameForTests(QStringLiteral("YarvoFtpRoad%1").arg(QCoreApplication::applicationPid()));
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    app::Windows windows;
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(test::control<QLineEdit>(main, "txtCliente")->text().toInt(), 12);

    const comm::FtpAccount account = test::loopbackAccount(server, QStringLiteral("oficinas\\"));
    comm::ftpService().link().hooks().account = [account] { return account; };
    // Bounds only a hung server reaches: on a busy machine a reply can take
    // seconds.
    FtpOptions patient;
    patient.connectTimeoutMs = 60000;
    patient.responseTimeoutMs = 60000;
    comm::ftpService().client(0).setOptions(patient);

    test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
    QTest::mouseClick(test::control<QPushButton>(main, "BEditar"), Qt::LeftButton);
    ASSERT_TRUE(test::waitForFtpWork());
    QString retries;
    ASSERT_TRUE(GetClientSetting("Cantidad_Reintento", 12, retries));
    EXPECT_EQ(retries, "7");
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC12/Tarifas.zip"));
    ASSERT_TRUE(test::control<QPushButton>(main, "BNuevo")->isVisible());

    const QByteArray before = server.read("oficinas/tablas/0012Tarifas.zip");
    QTest::mouseClick(test::control<QPushButton>(main, "BNuevo"), Qt::LeftButton);
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC12/Upload")) << dialogs.texts().join('\n').toStdString();
    const QByteArray after = server.read("oficinas/tablas/0012Tarifas.zip");
    EXPECT_NE(after, before);
    EXPECT_FALSE(server.exists("oficinas/tablas/0012"));
    // The published package holds the tables and the settings file, and
    // Info-ZIP accepts it.
    const QString copy = env.path("published.zip");
    writeFileAtomic(copy, after);
    QProcess unzip;
    unzip.start("unzip", {"-Z1", copy});
    unzip.waitForFinished();
    const QStringList names = QString::fromLatin1(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains("01012026.tab")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("Telyarvo.tcp", Qt::CaseInsensitive)) << names.join(',').toStdString();
    EXPECT_EQ(QProcess::execute("unzip", {"-tq", copy}), 0);
    // The status memo tells the steps and never the password.
    const QString memo = test::control<QPlainTextEdit>(main, "MemoFtp")->toPlainText();
    EXPECT_TRUE(memo.contains("download 0012Tarifas.zip")) << memo.toStdString();
    EXPECT_FALSE(memo.contains(test::FtpTestServer::kPassword));
    EXPECT_EQ(ended, 0);

    test::resetFtpWork();
    test::closeProgramWindows(windows.mainWindowLink());
    ui::setEndProgramHook({});
    TFUsuarios::setScreenSizeSourceForTests({});
}
