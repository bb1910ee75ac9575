// Connecting by layout, the connection monitor and "Desconectar".
#include "comm/CommTestSupport.h"

#include <QTimer>

#include "core/FtpSettings.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

TEST(FtpAccountRules, CarpetaAndRootFolderAreNormalised) {
    const struct {
        const char *field, *expected;
    } carpetas[] = {
        {"ofi cinas", "oficinas\\"},
        {"oficinas", "oficinas\\"},
        {"/oficinas/", "oficinas/"},
        {"\\", ""},
        {"      ", ""},
        {"a", "a\\"},
        {"\\\\x", "\\x\\"},
    };
    for (const auto &c : carpetas)
        EXPECT_EQ(normalizeCarpeta(QString::fromLatin1(c.field)), QString::fromLatin1(c.expected)) << c.field;

    const struct {
        const char *answer, *root;
    } roots[] = {{"/", "/"}, {"/home/tel", "/home/tel/"}, {"/home/tel\\", "/home/tel/"}, {"", "/"}};
    for (const auto &r : roots)
        EXPECT_EQ(normalizeRootFolder(QString::fromLatin1(r.answer)), QString::fromLatin1(r.root)) << r.answer;
    EXPECT_EQ(carpetaWithoutLast(QStringLiteral("oficinas\\")), "oficinas");
    EXPECT_EQ(carpetaWithoutLast(QString()), "");
}

TEST(FtpAccountRules, AccountComesFromTheLayoutsSource) {
    test::TempEnv env;
    UserFileContents users = defaultUserFile();
    users.ftpAddress = QStringLiteral("ftp.central.example");
    users.ftpUser = QStringLiteral("tel yarvo");
    users.ftpPassword = QStringLiteral("clave");
    users.ftpFolder = QStringLiteral("/ofi/");
    rewriteUserFile(env.workingFolder() + kUserFileName, users);
    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=UserFolder\r\nFtpPort=2121\r\n");
    FtpAccount a = resolveFtpAccount();
    EXPECT_EQ(a.layout, FtpLayout::UserFolder);
    EXPECT_EQ(a.server, "ftp.central.example");
    EXPECT_EQ(a.user, "telyarvo");  // blanks removed
    EXPECT_EQ(a.password, "clave");
    EXPECT_EQ(a.carpeta, "ofi/");
    EXPECT_EQ(a.port, 2121);

    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    writeFtpSettingsFile(env.workingFolder() + kFtpSettingsFileName,
                         {"srv.example", "fixeduser", "fixedpw", "TABL", "TRAF", "UPGR", "Central"});
    a = resolveFtpAccount();
    EXPECT_EQ(a.layout, FtpLayout::FixedFolders);
    EXPECT_EQ(a.server, "srv.example");
    EXPECT_EQ(a.user, "fixeduser");
    EXPECT_EQ(a.password, "fixedpw");
    EXPECT_EQ(a.dirTablas, "TABL");
    EXPECT_EQ(a.dirTrafico, "TRAF");
    EXPECT_EQ(a.dirUpgrade, "UPGR");
    EXPECT_EQ(a.requireCarpeta(), "ofi/");

    // Without PASSWORD.TCP the FixedFolders account stands; only "carpeta" fails.
    QFile::remove(env.workingFolder() + kUserFileName);
    a = resolveFtpAccount();
    EXPECT_EQ(a.server, "srv.example");
    EXPECT_THROW(a.requireCarpeta(), FileError);
    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=UserFolder\r\n");
    EXPECT_THROW(resolveFtpAccount(), FileError);
}

class ConnectFtpTest : public CommTest {};

TEST_F(ConnectFtpTest, UserFolderFallsBackToSlashAndCreatesTheFolders) {
    link->FtpRootFolder[0] = QStringLiteral("stale");
    link->ConnectFtp(kModeBajarSubir);
    ASSERT_TRUE(ftp1.isConnected());
    EXPECT_EQ(link->FtpRootFolder[0], "/");
    // The server does not take "\" as a separator: the second form is used.
    EXPECT_TRUE(sent("CWD /oficinas\\"));
    EXPECT_TRUE(sent("CWD /oficinas"));
    EXPECT_EQ(server.entries("oficinas"), QStringList({"cfg", "tablas", "trf", "upg"}));
    EXPECT_EQ(dialUps, 1);

    // Nothing is done while IdFTP1 is up, whatever the mode.
    wire.clear();
    link->ConnectFtp(kModeListarBajar);
    EXPECT_FALSE(ftp2.isConnected());
    EXPECT_TRUE(wire.isEmpty());
    EXPECT_EQ(dialUps, 1);
}

TEST_F(ConnectFtpTest, CollectionClientLeavesTheTrafficFolderAndGuardsHold) {
    link->ConnectFtp(kModeListarBajar);
    ASSERT_TRUE(ftp2.isConnected());
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_EQ(server.entries("oficinas"), QStringList({"cfg", "tablas", "upg"}));
    ftp2.quit();

    // "Sin conexión": nothing at all, not even the dial-up.
    noConnection = true;
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_EQ(dialUps, 1);
    noConnection = false;

    // Dial-up chosen without an entry: nothing is connected.
    dialAllows = false;
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_FALSE(ftp1.isConnected());
    dialAllows = true;

    // A failed dial-up is the one error that leaves ConnectFtp.
    link->hooks().dialUp = []() -> bool { throw DialError(QStringLiteral("Error en conexión YarvoDial: ")); };
    EXPECT_THROW(link->ConnectFtp(kModeBajarSubir), DialError);

    // An unknown mode does the guards and the dial-up only.
    link->hooks().dialUp = [this] {
        ++dialUps;
        return true;
    };
    link->ConnectFtp(QStringLiteral("otro"));
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_FALSE(ftp2.isConnected());
}

TEST_F(ConnectFtpTest, RefusedLoginAndMissingFolderAreSilent) {
    account.password = QStringLiteral("bad");
    account.port = 1;  // nothing listens there
    EXPECT_NO_THROW(link->ConnectFtp(kModeBajarSubir));
    EXPECT_FALSE(ftp1.isConnected());

    account.port = server.port();
    account.password = QString::fromLatin1(test::FtpTestServer::kPassword);
    account.carpeta = QStringLiteral("nohay\\");
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_TRUE(ftp1.isConnected());
    EXPECT_EQ(sentCount("MKD"), 0);  // neither form of the folder was accepted
    EXPECT_FALSE(server.exists("nohay"));
}

TEST_F(ConnectFtpTest, FixedFoldersCreatesTheNamedFoldersAtTheLoginFolder) {
    account.layout = FtpLayout::FixedFolders;
    link->ConnectFtp(kModeBajarSubir);
    ASSERT_TRUE(ftp1.isConnected());
    EXPECT_TRUE(server.exists("Tablas"));
    EXPECT_TRUE(server.exists("Trafico"));
    EXPECT_TRUE(server.exists("Upgrade"));
    EXPECT_EQ(sentCount("CWD"), 0);
}

TEST_F(ConnectFtpTest, ProtocolLogFollowsTheCollectionClientAndNeverHoldsThePassword) {
    // IdFTP1 alone: indicator on, no log.
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_TRUE(indicator.timerOn);
    EXPECT_FALSE(link->protocolLogOn());
    EXPECT_FALSE(existsWork("FTP.LOG"));
    EXPECT_TRUE(debugList.isEmpty());
    link->Desconectar();
    EXPECT_FALSE(indicator.timerOn);
    EXPECT_FALSE(indicator.aVisible || indicator.bVisible);
    EXPECT_EQ(afterDesconectar, 1);
    link->AbortRequested = false;

    // IdFTP2 first: the log is on, and the traffic of IdFTP1 goes there too.
    link->ConnectFtp(kModeListarBajar);
    EXPECT_TRUE(link->protocolLogOn());
    ftp1.connectAndLogin(account.server, account.port, account.user, account.password);
    ftp1.quit();
    EXPECT_TRUE(link->protocolLogOn());  // IdFTP2 is still up
    ftp2.quit();
    EXPECT_FALSE(link->protocolLogOn());
    EXPECT_FALSE(indicator.timerOn);

    const QStringList log = QString::fromLatin1(readWork("FTP.LOG")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "25/01/2003 12:00:05: Connected.");
    EXPECT_EQ(log.last(), "25/01/2003 12:00:05: Disconnected.");
    EXPECT_EQ(log.count("25/01/2003 12:00:05: Sent: PASS ***"), 2);
    EXPECT_EQ(log.count("25/01/2003 12:00:05: Connected."), 2);
    EXPECT_TRUE(log.contains("25/01/2003 12:00:05: Sent: USER central"));
    for (const QString &l : log) EXPECT_FALSE(l.contains(test::FtpTestServer::kPassword)) << l.toStdString();
    EXPECT_EQ(debugList, log);
}

TEST_F(ConnectFtpTest, UnwritableProtocolLogFailsTheCollectionClientsConnect) {
    QDir().mkpath(work("FTP.LOG"));  // a folder where the log file should be
    link->ConnectFtp(kModeListarBajar);
    EXPECT_FALSE(ftp2.isConnected());
    EXPECT_FALSE(link->protocolLogOn());
    EXPECT_FALSE(indicator.timerOn);
}

// Why a step was left undone goes to the log of the folder the work runs
// for, also with no connection open; a log that cannot take it (a full
// disk, a folder in its place) loses the line to the memo alone, and the
// connections after it work.
TEST_F(ConnectFtpTest, NotesGoToTheWorkingFoldersLogAndAnUnwritableOneFailsNothing) {
    link->note("first reason");
    EXPECT_TRUE(readWork("FTP.LOG").contains("first reason"));
    EXPECT_FALSE(link->protocolLogOn());

    QFile::remove(work("FTP.LOG"));
    QDir().mkpath(work("FTP.LOG"));
    EXPECT_NO_THROW(link->note("second reason"));
    EXPECT_EQ(memo.mid(memo.size() - 1), QStringList({"second reason"}));
    EXPECT_FALSE(link->protocolLogOn());
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_TRUE(ftp1.isConnected());
    EXPECT_NO_THROW(ftp1.pwd());
}

TEST_F(ConnectFtpTest, ProgressFollowsIdFtp1AndDesconectarAbortsAfterATransfer) {
    link->ConnectFtp(kModeBajarSubir);
    // Both clients log in before any transfer: the test server would take an
    // ABOR for a stale data socket whose number a later login reused.
    ftp2.connectAndLogin(account.server, account.port, account.user, account.password);
    server.write("oficinas/tablas/f.bin", QByteArray(50000, 'f'));
    ftp1.cwd(QStringLiteral("/oficinas/tablas"));
    // A download announces no size: the maximum is the SIZE asked before it.
    link->LastRemoteSize = ftp1.size(QStringLiteral("f.bin"));
    ftp1.download(QStringLiteral("f.bin"), work("f.bin"), true);
    EXPECT_EQ(progressMax, 50000);
    EXPECT_EQ(progressPos, 0);
    EXPECT_EQ(link->LastRemoteSize, 0);
    EXPECT_TRUE(transferStarted(0));
    EXPECT_FALSE(transferStarted(1));

    // IdFTP2's transfers leave the maximum alone.
    ftp2.cwd(QStringLiteral("/oficinas/tablas"));
    link->LastRemoteSize = 7;
    ftp2.download(QStringLiteral("f.bin"), work("g.bin"), true);
    EXPECT_EQ(progressMax, 50000);
    EXPECT_TRUE(transferStarted(1));

    // Idle now, but both transferred once: ABOR goes before QUIT.
    wire.clear();
    link->Desconectar();
    EXPECT_TRUE(link->AbortRequested);
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_FALSE(ftp2.isConnected());
    EXPECT_EQ(sentCount("ABOR"), 2);
    EXPECT_EQ(sentCount("QUIT"), 2) << wire.join("\n").toStdString();
    EXPECT_LT(wire.indexOf("Sent: ABOR"), wire.indexOf("Sent: QUIT"));

    // With nothing connected it only sets the flag and restores the window.
    link->AbortRequested = false;
    link->Desconectar();
    EXPECT_TRUE(link->AbortRequested);
    EXPECT_EQ(afterDesconectar, 2);
}

TEST(ConnectionIndicatorState, BlinkSwapsTheImages) {
    ConnectionIndicator i;
    i.start();
    i.blink();
    EXPECT_TRUE(i.aVisible);
    EXPECT_FALSE(i.bVisible);
    i.blink();
    EXPECT_FALSE(i.aVisible);
    EXPECT_TRUE(i.bVisible);
    i.stopAndHide();
    EXPECT_FALSE(i.timerOn || i.aVisible || i.bVisible);
}

}  // namespace
