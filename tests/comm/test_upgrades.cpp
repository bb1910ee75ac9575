// Upgrade packages, their staging and the manifest published on the close of
// the upgrade window.
#include "comm/CommTestSupport.h"

#include "clients/ClientRecord.h"
#include "comm/Upgrades.h"
#include "platform/Errors.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

// Follows upgrade packages from the staging folder Zip_Temp through the dated files in UPGRADES to
// the server's upgrade folder. Staged files are listed under their C:\TELESUP paths, built into
// packages, and described by a manifest made from file names and packed modification times.
// Closing the window compares that manifest with the previous one and publishes when they differ.
// The tests also check that paths leading out of the staging folder leave other files alone, and
// which clients are offered for an upgrade.
class UpgradesTest : public CommTest {
protected:
    void setTime(const QString &relative, const QDateTime &when) {
        QFile f(work(relative));
        // ReadWrite keeps the contents, where WriteOnly alone would truncate them, and setFileTime
        // needs the file to be open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
};

TEST_F(UpgradesTest, PackedTimesAndManifestLines) {
    // The date goes in the high 16 bits: (2004 - 1980) * 512 + 3 * 32 + 25 = 12409. The time goes
    // in the low ones, with seconds halved: 17 * 2048 + 2 * 32 + 11 = 34891.
    EXPECT_EQ(packDosDateTime(QDateTime(QDate(2004, 3, 25), QTime(17, 2, 22))), 12409 * 65536 + 34891);
    // Year 2044 is 64 years after 1980, and 64 * 512 = 32768 sets the top bit of the date half,
    // which is the sign bit of the 32-bit result.
    EXPECT_LT(packDosDateTime(QDateTime(QDate(2044, 1, 1), QTime(0, 0))), 0);

    writeWork("UPGRADES/25032004.upg", "package");
    writeWork("UPGRADES/UPG.TXT", "old manifest");
    writeWork("UPGRADES/Upload_Upg", "");
    writeWork("UPGRADES/notes.txt", "listed, not shown");
    setTime("UPGRADES/25032004.upg", QDateTime(QDate(2004, 3, 25), QTime(17, 2, 22)));
    setTime("UPGRADES/notes.txt", QDateTime(QDate(2004, 3, 25), QTime(17, 2, 22)));
    // 12409 * 65536 + 34891 = 813271115. The manifest leaves out itself and the marker, and its
    // lines end in CR CR LF.
    EXPECT_EQ(manifestText(work("UPGRADES/")), "25032004.upg;813271115\r\r\nnotes.txt;813271115\r\r\n");
    EXPECT_EQ(existingUpgradePackages(work("UPGRADES/")), QStringList({"25032004.UPG"}));
}

TEST_F(UpgradesTest, StagingKeepsFilesBelowTheStagingFolder) {
    env.writeFile("pick/setup.exe", "program");
    const QString picked = env.path("pick/setup.exe");
    QStringList items;
    // Blanks are trimmed and a closing backslash is added, so the result can be put straight
    // before a file name; an empty folder stays empty and means the top level.
    EXPECT_EQ(upgradeTargetFolder(" prog "), QString("prog\\"));
    EXPECT_EQ(upgradeTargetFolder(""), QString());
    for (const char *bad : {"..", "a\\..\\b", "a/b", "\\abs", "c:x"})
        EXPECT_THROW(upgradeTargetFolder(QString::fromLatin1(bad)), YarvoError) << bad;

    EXPECT_TRUE(stageUpgradeFile(work(), picked, "PROG\\", items));
    // The same file for the same folder is refused with false and adds no second entry, while the
    // next call succeeds because the target differs.
    EXPECT_FALSE(stageUpgradeFile(work(), picked, "PROG\\", items));
    EXPECT_TRUE(stageUpgradeFile(work(), picked, "", items));
    // Two levels, the first one new: both are made and the file staged.
    EXPECT_TRUE(stageUpgradeFile(work(), picked, upgradeTargetFolder("NUEVA\\SUB\\"), items));
    EXPECT_EQ(items, QStringList({"C:\\TELESUP\\PROG\\setup.exe", "C:\\TELESUP\\setup.exe",
                                  "C:\\TELESUP\\NUEVA\\SUB\\setup.exe"}));
    EXPECT_EQ(readWork("Zip_Temp/PROG/setup.exe"), "program");
    EXPECT_EQ(readWork("Zip_Temp/setup.exe"), "program");
    EXPECT_EQ(readWork("Zip_Temp/NUEVA/SUB/setup.exe"), "program");
    // A file that cannot be staged is reported and not listed.
    EXPECT_THROW(stageUpgradeFile(work(), env.path("pick/gone.exe"), "PROG\\", items), FileError);
    EXPECT_EQ(items.size(), 3);

    writeWork("UPGRADES/Yarvotel.exe", "server program");
    // An empty office list gives one general package named by the date as ddMMyyyy; the list {7,
    // 12} further down gives one per office, with the four-digit number in place of the extension.
    const QStringList built = buildUpgradePackages(work(), QDate(2004, 3, 25), {});
    EXPECT_EQ(built, QStringList({work("UPGRADES/25032004.upg")}));
    EXPECT_EQ(zipNames(built[0]), QStringList({"NUEVA/SUB/setup.exe", "PROG/setup.exe", "setup.exe"}));
    EXPECT_EQ(run("unzip", {"-tq", built[0]}), 0);
    // Building also renames the server program from .exe to .new.
    EXPECT_TRUE(existsWork("UPGRADES/Yarvotel.new"));
    EXPECT_FALSE(existsWork("UPGRADES/Yarvotel.exe"));
    EXPECT_EQ(buildUpgradePackages(work(), QDate(2004, 3, 25), {7, 12}),
              QStringList({work("UPGRADES/250320040007"), work("UPGRADES/250320040012")}));

    // This was the only file in PROG, so its emptied folder goes too.
    unstageUpgradeItem(work(), "C:\\TELESUP\\PROG\\setup.exe");
    EXPECT_FALSE(existsWork("Zip_Temp/PROG"));
    unstageUpgradeItem(work(), "C:\\TELESUP\\..\\UPGRADES\\Yarvotel.new");
    EXPECT_TRUE(existsWork("UPGRADES/Yarvotel.new"));
    removeUpgradePackage(work(), "../UPGRADES/Yarvotel.new");
    EXPECT_TRUE(existsWork("UPGRADES/Yarvotel.new"));
}

TEST_F(UpgradesTest, ClosingTheWindowPublishesAChangedSetOnly) {
    EXPECT_FALSE(closeUpgradeWindow(*link));  // no folder, nothing to do
    writeWork("UPGRADES/25032004.upg", "package");
    ASSERT_TRUE(closeUpgradeWindow(*link));
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"25032004.upg", "UPG.TXT"}));
    EXPECT_EQ(server.read("oficinas/upg/UPG.TXT"), readWork("UPGRADES/UPG.TXT"));
    EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));

    // Unchanged: the comparison file goes and nothing is sent.
    wire.clear();
    EXPECT_FALSE(closeUpgradeWindow(*link));
    EXPECT_FALSE(existsWork("UPGRADES/UPG1.TXT"));
    EXPECT_TRUE(wire.isEmpty());

    // A pending marker publishes again; a new package changes the manifest.
    writeWork("UPGRADES/26032004.upg", "second");
    // The added package gives the manifest a second line, so it differs from the one kept by the
    // last close.
    ASSERT_TRUE(closeUpgradeWindow(*link));
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"25032004.upg", "26032004.upg", "UPG.TXT"}));
    EXPECT_FALSE(existsWork("UPGRADES/UPG1.TXT"));

    // Every package removed: the empty manifest deletes them on the server.
    QFile::remove(work("UPGRADES/25032004.upg"));
    QFile::remove(work("UPGRADES/26032004.upg"));
    // An empty manifest still differs from the previous two lines, so the close publishes it.
    ASSERT_TRUE(closeUpgradeWindow(*link));
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"UPG.TXT"}));
    EXPECT_EQ(readWork("UPGRADES/UPG.TXT"), QByteArray());
}

TEST_F(UpgradesTest, ClientItemsOfTheAddDialog) {
    ClientRecord rec = BlankClientRecord(7);
    rec.Denomination = QString(60, QLatin1Char('x'));
    QDir().mkpath(work("LOC07"));
    writeClientRecord(work("LOC07"), rec);
    QDir().mkpath(work("LOC08"));
    writeWork("LOC09/DATO.TCP", "short");
    // The office is shown with four digits and the 60-character name is cut to 50. LOC08 has no
    // record and the one in LOC09 is too short, so both are left out without an error.
    EXPECT_EQ(upgradeClientItems(work()), QStringList({"0007 " + QString(50, QLatin1Char('x'))}));
}

}  // namespace
