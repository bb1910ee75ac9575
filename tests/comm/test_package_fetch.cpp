// Fetching one client's package for an edit or a fixed-folders save.
#include "comm/CommTestSupport.h"

#include "comm/PackageFetch.h"
#include "core/FtpSettings.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Zip.h"

#include <QRegularExpression>

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;
using yarvo::test::soundSettings;

namespace {
class PackageFetchTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        link->hooks().information = [this](const QString &m) { information << m; };
        QDir().mkpath(server.path("oficinas/tablas"));
        QDir().mkpath(work("LOC12"));
        writeWork("LOC12/Telyarvo.TCP", "local");
    }
    // A package whose settings file holds text.
    void serverPackage(const QString &name, const QByteArray &settings) {
        QTemporaryDir src;
        writeFileAtomic(src.path() + "/Telyarvo.tcp", settings);
        ZipWriter zip(server.path("oficinas/tablas/" + name), src.path());
        zip.addMask("Telyarvo.tcp");
        zip.commit();
    }
    EditFetch edit() {
        link->ConnectFtp(kModeBajarSubir);
        return refreshSettingsFromServer(*link, "0012", work("LOC12"));
    }
    // The server's copy of a file leaves its place while a transfer is
    // asked for, and comes back once the client gives up: the server answers
    // 550 to a download of a file it has just reported.
    void hideDuringDownload(const QString &relative, const QString &trigger) {
        const QString path = server.path(relative);
        const QString hidden = server.path("hidden");
        auto previousMemo = link->hooks().memo;
        link->hooks().memo = [=](const QString &line) {
            previousMemo(line);
            if (line == trigger) QFile::rename(path, hidden);
        };
        auto previousLine = ftp1.events().protocolLine;
        ftp1.events().protocolLine = [=](const QString &line) {
            previousLine(line);
            if (trigger.isEmpty() && line.startsWith("Recv: 213")) QFile::rename(path, hidden);
            if (line.startsWith("Sent: QUIT") && QFile::exists(hidden)) QFile::rename(hidden, path);
        };
    }
    QStringList information;
};
}  // namespace

TEST_F(PackageFetchTest, EditTakesTheServersSettingsFile) {
    serverPackage("0012Tarifas.zip", soundSettings("from the shop"));
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("from the shop"));
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
    EXPECT_TRUE(memo.contains("download 0012Tarifas.zip"));
    EXPECT_TRUE(information.isEmpty());
    EXPECT_FALSE(ftp1.isConnected());
}

TEST_F(PackageFetchTest, MissingEmptyAndInterruptedPackages) {
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip no existe en FTP"});
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");

    information.clear();
    server.write("oficinas/tablas/0012Tarifas.zip", "");
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip tiene 0 MB"});

    // An upload that stopped before its rename. An edit has no package of
    // its own waiting (a save that waits is edited without a fetch), so
    // whatever lies under the temporary name is no package of this client:
    // whole or cut, it is deleted, never fetched.
    QFile::remove(server.path("oficinas/tablas/0012Tarifas.zip"));
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "cut");
        if (whole)
            serverPackage("0012", "a package of another client");
        else
            server.write("oficinas/tablas/0012", "PK\x03\x04 cut short");
        information.clear();
        EXPECT_EQ(edit(), EditFetch::MayPublish);
        EXPECT_FALSE(server.exists("oficinas/tablas/0012"));
        EXPECT_FALSE(server.exists("oficinas/tablas/0012Tarifas.zip"));
        EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip no existe en FTP"});
        EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");
    }

    // With fixed folders the save fetches with the client's own package
    // still in its folder: an upload of that package takes the final name.
    account.layout = FtpLayout::FixedFolders;
    QDir().mkpath(server.path("Tablas"));
    serverPackage("0012", "recovered");
    QFile::rename(server.path("oficinas/tablas/0012"), server.path("Tablas/0012"));
    writeWork("LOC12/tarifas.zip", server.read("Tablas/0012"));
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Fetched);
    EXPECT_FALSE(server.exists("Tablas/0012"));
    EXPECT_EQ(readZipEntry(work("Temporal/Tarifas.zip"), "Telyarvo.tcp"), "recovered");
}

TEST_F(PackageFetchTest, FixedFoldersFailureRefusesTheSave) {
    account.layout = FtpLayout::FixedFolders;
    server.stop();
    EXPECT_EQ(edit(), EditFetch::SaveRefused);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cliente no creado por \r\n"));
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");
}

TEST_F(PackageFetchTest, FixedFoldersSaveFetchesIntoTemporal) {
    account.layout = FtpLayout::FixedFolders;
    QDir().mkpath(server.path("Tablas"));
    QTemporaryDir src;
    writeFileAtomic(src.path() + "/01012026.TBL", "tbl");
    {
        ZipWriter zip(server.path("Tablas/0012Tarifas.zip"), src.path());
        zip.addMask("*.TBL");
        zip.commit();
    }
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Fetched);
    EXPECT_EQ(zipEntryNames(work("Temporal/Tarifas.zip")), QStringList{"01012026.TBL"});
    EXPECT_TRUE(memo.contains("download 0012"));
    // Nothing on the server: nothing fetched, no message.
    QFile::remove(server.path("Tablas/0012Tarifas.zip"));
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Absent);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PackageFetchTest, UserFolderEditThatCannotReadThePackageSavesLocallyOnly) {
    struct Case {
        const char *what;
        bool serverDown;
        QByteArray package;
    } cases[] = {
        {"server down", true, {}},
        {"package that is no archive", false, "this is not a zip"},
    };
    for (const Case &c : cases) {
        messages.clear();
        if (!c.package.isEmpty()) server.write("oficinas/tablas/0012Tarifas.zip", c.package);
        if (c.serverDown) server.stop();
        EXPECT_EQ(edit(), EditFetch::SaveLocally) << c.what;
        EXPECT_EQ(messages, QStringList{unreadPackageMessage("0012")}) << c.what;
        EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local") << c.what;
        EXPECT_FALSE(existsWork("LOC12/Tarifas.zip")) << c.what;
        if (c.serverDown) server.start();
        account.port = server.port();
    }
    EXPECT_EQ(unreadPackageMessage("0012"),
              QString::fromUtf8("No se pudo leer el archivo 0012Tarifas.zip de FTP.\r\n"
                                "Se edita la configuración local; al grabar no se publicará."));
}

TEST_F(PackageFetchTest, FixedFoldersSaveTellsAFailedDownloadFromNoPackage) {
    account.layout = FtpLayout::FixedFolders;
    QDir().mkpath(server.path("Tablas"));
    server.write("Tablas/0012Tarifas.zip", "the shop's package");
    hideDuringDownload("Tablas/0012Tarifas.zip", "download 0012");
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Failed);
    EXPECT_TRUE(wire.filter(QRegularExpression("^Recv: 550")).size() > 0) << wire.join('\n').toStdString();
    EXPECT_FALSE(existsWork("Temporal/Tarifas.zip"));
    EXPECT_EQ(server.read("Tablas/0012Tarifas.zip"), "the shop's package");

    server.stop();
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Failed);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PackageFetchTest, ReplicationFetchTellsNoPackageFromAFailure) {
    serverPackage("0012Tarifas.zip", soundSettings("from the shop"));
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Fetched);
    EXPECT_EQ(readZipEntry(work("LOC12/Tarifas.zip"), "Telyarvo.tcp"), soundSettings("from the shop"));
    EXPECT_TRUE(memo.contains("download Tarifas.zip"));
    EXPECT_FALSE(ftp1.isConnected());

    // The server's "no such file" to the download, or an empty package:
    // there is nothing to keep.
    QFile::remove(server.path("oficinas/tablas/0012Tarifas.zip"));
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Absent);
    EXPECT_TRUE(wire.filter(QRegularExpression("^Sent: RETR 0012Tarifas.zip")).size() > 0);
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip")) << "the fetch removes what an earlier one left";
    server.write("oficinas/tablas/0012Tarifas.zip", "");
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Absent);
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));

    // A 550 to the download of a file the server has just reported.
    serverPackage("0012Tarifas.zip", soundSettings("from the shop"));
    hideDuringDownload("oficinas/tablas/0012Tarifas.zip", {});
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Failed);
    EXPECT_TRUE(server.exists("oficinas/tablas/0012Tarifas.zip"));
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));

    // No server at all.
    server.stop();
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Failed);
    // "Sin conexión": nothing is fetched, and nothing will be uploaded.
    noConnection = true;
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Absent);
}

// A settings file from the server replaces the local one only once the
// program's reader accepts it: a damaged one (14 bytes where the format holds
// 4,004) is refused with a line in the memo and FTP.LOG, by the edit and by
// the replication alike, and the local file stays byte for byte.
TEST_F(PackageFetchTest, ADamagedSettingsFileFromTheServerIsRefused) {
    const QByteArray local = soundSettings("local");
    writeWork("LOC12/Telyarvo.TCP", local);
    server.write("oficinas/tablas/0012Tarifas.zip", infoZip({{"Telyarvo.tcp", "fresh settings"}}));
    const QString line = damagedServerSettingsLine("0012", 14);
    EXPECT_EQ(line, QString::fromUtf8(
                        "Oficina 0012: Telyarvo.tcp de 0012Tarifas.zip dañado (14 bytes), se conserva la copia local"));
    const auto logged = [&] {
        return fromCp1252(readWork("FTP.LOG")).split("\r\n").count("25/01/2003 12:00:05: " + line);
    };

    // The edit goes on with the local settings, and its save may publish
    // them: the server's file holds nothing to keep.
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), local);
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
    EXPECT_EQ(memo.count(line), 1) << memo.join('\n').toStdString();
    EXPECT_EQ(logged(), 1);

    // The replication leaves the client out.
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Failed);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), local);
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
    EXPECT_EQ(memo.count(line), 2);
    EXPECT_EQ(logged(), 2);

    // A sound one replaces the local file, owner-only.
    server.write("oficinas/tablas/0012Tarifas.zip", infoZip({{"Telyarvo.tcp", soundSettings("from the shop")}}));
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("from the shop"));
    EXPECT_EQ(QFile(work("LOC12/Telyarvo.TCP")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(memo.count(line), 2);
}

// A client whose save waits for its publication: no fetch replaces its
// settings, the edit's nor the replication's, which fetches nothing and
// lets the local settings be published.
TEST_F(PackageFetchTest, ASaveThatWaitsIsNeverReplacedByAFetch) {
    serverPackage("0012Tarifas.zip", soundSettings("from the shop"));
    writeWork("LOC12/Upload", "\r\n");
    EXPECT_EQ(edit(), EditFetch::MayPublish);
    EXPECT_EQ(information, QStringList{pendingSaveMessage("0012")});
    EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Absent);
    EXPECT_EQ(sentCount("RETR"), 0);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
}

namespace {
// A server that sends a package without end on orders.
class EndlessPackageFetchTest : public PackageFetchTest {
protected:
    void startServer() override { server.startOdd(); }
};
}  // namespace

// Every fetch of a package is cut past the server's size plus a margin, or
// past the archive size limit when the size says nothing: it fails, keeps
// nothing local, and the server's copy stays as it was.
TEST_F(EndlessPackageFetchTest, PackageThatNeverEndsIsCutAndFails) {
    struct Case {
        const char *what;
        const char *serverName;  // the file sent without end
        bool hugeSize;           // SIZE announces far more than the limit
        bool fixed;
    } cases[] = {
        {"edit", "0012Tarifas.zip", false, false},
        {"edit, the size announces more than the limit", "0012Tarifas.zip", true, false},
        {"fixed folders save, interrupted upload under the temporary name", "0012", false, true},
        {"fixed folders save", "0012Tarifas.zip", false, true},
        {"replication", "0012Tarifas.zip", false, false},
        {"replication, the size announces more than the limit", "0012Tarifas.zip", true, false},
    };
    // The smallest limit the installation allows keeps the huge-size cases short.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nZipLimitMiB=1\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        information.clear();
        account.layout = c.fixed ? FtpLayout::FixedFolders : FtpLayout::UserFolder;
        const QString tables = c.fixed ? "Tablas/" : "oficinas/tablas/";
        QDir(server.path(tables)).removeRecursively();
        QDir().mkpath(server.path(tables));
        serverPackage(c.serverName, "from the shop");
        QFile::rename(server.path("oficinas/tablas/") + c.serverName, server.path(tables) + c.serverName);
        const QByteArray sent = server.read(tables + c.serverName);
        // An upload is fetched only to be compared with the client's own
        // package waiting in its folder.
        const bool interrupted = QLatin1String(c.serverName) == QLatin1String("0012");
        if (interrupted) writeWork("LOC12/tarifas.zip", sent);
        server.setOrders(
            QStringLiteral(R"({"endless": ["%1"]%2})")
                .arg(c.serverName,
                     c.hugeSize ? QStringLiteral(R"(, "size": {"%1": 1000000000000})").arg(c.serverName) : QString())
                .toLatin1());
        const QString what = c.what;
        if (what.startsWith("edit")) {
            EXPECT_EQ(edit(), EditFetch::SaveLocally);
            EXPECT_EQ(messages, QStringList{unreadPackageMessage("0012")});
            EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");
            EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
        } else if (c.fixed) {
            link->ConnectFtp(kModeBajarSubir);
            EXPECT_EQ(fetchPackageToTemporal(*link, "0012"), ServerFetch::Failed);
            EXPECT_FALSE(existsWork("Temporal/Tarifas.zip"));
        } else {
            EXPECT_EQ(fetchReplicationPackage(*link, "0012", work("LOC12")), ServerFetch::Failed);
            EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
        }
        EXPECT_EQ(server.read(tables + c.serverName), sent) << "the server's copy stays";
        EXPECT_FALSE(ftp1.isConnected());
        EXPECT_EQ(QDir(work("Temporal")).entryList(QDir::Files | QDir::Hidden), QStringList{});
        if (interrupted) {
            EXPECT_TRUE(QFile::remove(work("LOC12/tarifas.zip")));
        }
        EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden), QStringList{"Telyarvo.TCP"})
            << "no partial download beside the client's files";
        server.setOrders("{}");
    }
}
