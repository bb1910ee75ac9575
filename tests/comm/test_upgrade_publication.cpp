// The upgrade set mirrored against the server's manifest UPG.TXT.
#include "comm/CommTestSupport.h"

#include "comm/Publication.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

class UpgradePublicationTest : public CommTest {
protected:
    QString upg(const QString &name) const { return QStringLiteral("oficinas/upg/") + name; }
    int indexOfSent(const QString &command) const { return wire.indexOf(QStringLiteral("Sent: ") + command); }
};

TEST(ManifestLines, LinesEndsAndNames) {
    test::TempEnv env;
    env.writeFile("m.txt", "A.UPG;1\r\nB.UPG;22\r\r\nC.UPG\nD;x;y");
    EXPECT_EQ(readManifestLines(env.path("m.txt")), QStringList({"A.UPG;1", "B.UPG;22", "C.UPG", "D;x;y"}));
    env.writeFile("n.txt", "A.UPG;1\r\n");
    EXPECT_EQ(readManifestLines(env.path("n.txt")), QStringList({"A.UPG;1"}));
    EXPECT_EQ(manifestName(QStringLiteral("D;x;y")), "D");
    EXPECT_EQ(manifestName(QStringLiteral("C.UPG")), "C.UPG");
}

TEST_F(UpgradePublicationTest, WithoutServerManifestTheWholeFolderGoesManifestLast) {
    writeWork("UPGRADES/A.UPG", "package a, new");
    writeWork("UPGRADES/B.UPG", "package b");
    writeWork("UPGRADES/UPG.TXT", "A.UPG;2\r\nB.UPG;1\r\n");
    writeWork("UPGRADES/Upload_Upg", "");
    server.write(upg("A.UPG"), "package a, old");
    server.write(upg("UPG.TXT"), "");  // empty: counts as no manifest

    subir(*link, kModeUpg);

    EXPECT_EQ(server.read(upg("A.UPG")), "package a, new");
    EXPECT_EQ(server.read(upg("B.UPG")), "package b");
    EXPECT_EQ(server.read(upg("UPG.TXT")), "A.UPG;2\r\nB.UPG;1\r\n");
    EXPECT_FALSE(server.exists(upg("Upload_Upg")));
    EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));
    EXPECT_LT(indexOfSent("DELE UPG.TXT"), indexOfSent("APPE A.UPG"));
    EXPECT_LT(indexOfSent("DELE A.UPG"), indexOfSent("APPE A.UPG"));
    EXPECT_GT(indexOfSent("APPE UPG.TXT"), indexOfSent("APPE B.UPG"));
    EXPECT_EQ(memo.filter("change directory").first(), "change directory oficinas\\upg");
}

TEST_F(UpgradePublicationTest, ManifestLinesDecideWhatTravelsMatchedByWholeNames) {
    // Local set: PAQ1 rebuilt, PAQ2 unchanged, PAQ3 new; GONE removed.
    writeWork("UPGRADES/PAQ1.UPG", "paq1 v2");
    writeWork("UPGRADES/PAQ2.UPG", "paq2 local copy");
    writeWork("UPGRADES/PAQ3.UPG", "paq3");
    const QByteArray localManifest = "PAQ1.UPG;2\r\r\nPAQ2.UPG;1\r\r\nPAQ3.UPG;1\r\r\n";
    writeWork("UPGRADES/UPG.TXT", localManifest);
    writeWork("UPGRADES/Upload_Upg", "");
    writeWork("UPGRADES/UPG1.TXT", "left by an interrupted run");
    // Server: a line whose name only begins like PAQ1.UPG comes first, and a
    // line naming a file outside the upgrades folder.
    server.write(upg("UPG.TXT"), "PAQ1.UPG.BAK;5\r\nPAQ2.UPG;1\r\nPAQ1.UPG;1\r\nGONE.UPG;1\r\n../victim.txt;1\r\n");
    server.write(upg("PAQ1.UPG"), "paq1 v1");
    server.write(upg("PAQ1.UPG.BAK"), "backup");
    server.write(upg("PAQ2.UPG"), "paq2 server copy");
    server.write(upg("GONE.UPG"), "gone");
    server.write("oficinas/victim.txt", "must stay");

    subir(*link, QString());  // the marker asks for the publication

    EXPECT_EQ(server.read(upg("PAQ1.UPG")), "paq1 v2");
    EXPECT_EQ(server.read(upg("PAQ2.UPG")), "paq2 server copy");  // not sent again
    EXPECT_EQ(server.read(upg("PAQ3.UPG")), "paq3");
    EXPECT_FALSE(server.exists(upg("PAQ1.UPG.BAK")));
    EXPECT_FALSE(server.exists(upg("GONE.UPG")));
    EXPECT_EQ(server.read("oficinas/victim.txt"), "must stay");
    EXPECT_EQ(server.read(upg("UPG.TXT")), localManifest);
    EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));
    EXPECT_FALSE(existsWork("UPGRADES/UPG1.TXT"));
    EXPECT_EQ(sentCount("APPE PAQ2.UPG"), 0);
    EXPECT_EQ(sentCount("DELE ../victim.txt"), 0);
    // The server's manifest is replaced last.
    EXPECT_GT(indexOfSent("APPE UPG.TXT"), indexOfSent("DELE GONE.UPG"));
    EXPECT_EQ(server.entries("oficinas/upg"), QStringList({"PAQ1.UPG", "PAQ2.UPG", "PAQ3.UPG", "UPG.TXT"}));
}

TEST_F(UpgradePublicationTest, UnfinishedPublicationKeepsItsMarker) {
    writeWork("UPGRADES/A.UPG", "a");
    writeWork("UPGRADES/UPG.TXT", "A.UPG;1\r\nMISSING.UPG;1\r\n");
    writeWork("UPGRADES/Upload_Upg", "");
    server.write(upg("UPG.TXT"), "OLD.UPG;1\r\n");
    server.write(upg("OLD.UPG"), "old");

    // A package listed but missing locally stops the run: the server keeps
    // its manifest and the marker stays for the next call.
    subir(*link, QString());
    EXPECT_TRUE(existsWork("UPGRADES/Upload_Upg"));
    EXPECT_EQ(server.read(upg("UPG.TXT")), "OLD.UPG;1\r\n");

    // Without connection nothing happens either.
    noConnection = true;
    subir(*link, kModeUpg);
    EXPECT_TRUE(existsWork("UPGRADES/Upload_Upg"));

    // Once the set is whole, the next call completes it.
    noConnection = false;
    writeWork("UPGRADES/MISSING.UPG", "m");
    subir(*link, QString());
    EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));
    EXPECT_EQ(server.read(upg("UPG.TXT")), "A.UPG;1\r\nMISSING.UPG;1\r\n");
    EXPECT_FALSE(server.exists(upg("OLD.UPG")));
}

class OddServerUpgradePublicationTest : public UpgradePublicationTest {
protected:
    void startServer() override { server.startOdd(); }
};

// A server manifest that never ends is cut past its size: nothing is sent
// or deleted, the marker waits for the next publication and no scratch
// manifest is left behind.
TEST_F(OddServerUpgradePublicationTest, ManifestThatNeverEndsChangesNothing) {
    writeWork("UPGRADES/PAQ1.UPG", "paq1 v2");
    writeWork("UPGRADES/UPG.TXT", "PAQ1.UPG;2\r\r\n");
    writeWork("UPGRADES/Upload_Upg", "");
    server.write(upg("UPG.TXT"), "PAQ1.UPG;1\r\n");
    server.write(upg("PAQ1.UPG"), "paq1 v1");
    server.setOrders(R"({"endless": ["UPG.TXT"]})");

    subir(*link, kModeUpg);

    EXPECT_EQ(server.read(upg("PAQ1.UPG")), "paq1 v1");
    EXPECT_EQ(server.read(upg("UPG.TXT")), "PAQ1.UPG;1\r\n");
    EXPECT_EQ(sentCount("APPE") + sentCount("DELE"), 0);
    EXPECT_TRUE(existsWork("UPGRADES/Upload_Upg"));
    EXPECT_FALSE(existsWork("UPGRADES/UPG1.TXT"));
}

}  // namespace
