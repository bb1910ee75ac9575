// Fetching one client's package for an edit or a fixed-folders save.
#include "comm/CommTestSupport.h"

#include "comm/PackageFetch.h"
#include "core/FtpSettings.h"
#include "platform/Files.h"
#include "platform/Zip.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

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
    bool edit() {
        link->ConnectFtp(kModeBajarSubir);
        return refreshSettingsFromServer(*link, "0012", work("LOC12"));
    }
    QStringList information;
};
}  // namespace

TEST_F(PackageFetchTest, EditTakesTheServersSettingsFile) {
    serverPackage("0012Tarifas.zip", "from the shop");
    EXPECT_TRUE(edit());
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "from the shop");
    EXPECT_FALSE(existsWork("LOC12/Tarifas.zip"));
    EXPECT_TRUE(memo.contains("download 0012Tarifas.zip"));
    EXPECT_TRUE(information.isEmpty());
    EXPECT_FALSE(ftp1.isConnected());
}

TEST_F(PackageFetchTest, MissingEmptyAndInterruptedPackages) {
    EXPECT_TRUE(edit());
    EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip no existe en FTP"});
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "local");

    information.clear();
    server.write("oficinas/tablas/0012Tarifas.zip", "");
    EXPECT_TRUE(edit());
    EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip tiene 0 MB"});

    // An upload that stopped before its rename: a whole archive takes the
    // final name and is fetched; a cut one is deleted, never fetched.
    QFile::remove(server.path("oficinas/tablas/0012Tarifas.zip"));
    serverPackage("0012", "recovered");
    EXPECT_TRUE(edit());
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "recovered");
    EXPECT_TRUE(server.exists("oficinas/tablas/0012Tarifas.zip"));
    EXPECT_FALSE(server.exists("oficinas/tablas/0012"));

    QFile::remove(server.path("oficinas/tablas/0012Tarifas.zip"));
    server.write("oficinas/tablas/0012", "PK\x03\x04 cut short");
    information.clear();
    EXPECT_TRUE(edit());
    EXPECT_FALSE(server.exists("oficinas/tablas/0012"));
    EXPECT_EQ(information, QStringList{"El archivo 0012Tarifas.zip no existe en FTP"});
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "recovered");
}

TEST_F(PackageFetchTest, FixedFoldersFailureRefusesTheSave) {
    account.layout = FtpLayout::FixedFolders;
    server.stop();
    EXPECT_FALSE(edit());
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
    EXPECT_TRUE(fetchPackageToTemporal(*link, "0012"));
    EXPECT_EQ(zipEntryNames(work("Temporal/Tarifas.zip")), QStringList{"01012026.TBL"});
    EXPECT_TRUE(memo.contains("download 0012"));
    // Nothing on the server: nothing fetched, no message.
    QFile::remove(server.path("Tablas/0012Tarifas.zip"));
    link->ConnectFtp(kModeBajarSubir);
    EXPECT_FALSE(fetchPackageToTemporal(*link, "0012"));
    EXPECT_TRUE(messages.isEmpty());
}
