// The trash on another file system (a tmpfs) with a folder whose removal
// stops part way: the folder is never left without a whole copy in place or
// in the trash, and the caller learns which.
#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "support/Mounts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace yarvo;

namespace {

struct TrashOnOtherDisk : ::testing::Test {
    void SetUp() override {
        if (!trashDisk.tmpfs(env.path("xdg"), "16m")) GTEST_SKIP() << trashDisk.error().toStdString();
        qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());
        // A client folder with a sub-folder and a symbolic link.
        QByteArray record(1040, '\0');
        for (int i = 0; i < record.size(); ++i) record[i] = char(i * 37);
        env.writeFile("LOC25/DATO.TCP", record);
        env.writeFile("LOC25/ANI.TXT", "111\r\n222\r\n");
        env.writeFile("LOC25/NOTAS.TXT", "notas");
        env.writeFile("LOC25/sub/nota.txt", "n");
        env.writeFile("LOC25/sub/hondo/x.bin", QByteArray(70000, 'x'));
        QFile::link("NOTAS.TXT", env.path("LOC25/enlace"));
        before = test::treeContents(env.path("LOC25"));
    }
    void TearDown() override {
        setTrashRestoreHookForTests({});
        held.release();
        trashDisk.release();
        qunsetenv("XDG_DATA_HOME");
    }
    QString trashItem(const QString &name) const { return env.path("xdg/Trash/") + name; }

    test::TempEnv env;  // first made, last gone: the mounts leave before it
    test::Mount trashDisk, held;
    QMap<QString, QByteArray> before;
};

}  // namespace

TEST_F(TrashOnOtherDisk, AWholeFolderIsCopiedThenRemoved) {
    const TrashMove m = moveToTrashReporting(env.path("LOC25"));
    EXPECT_EQ(m.outcome, TrashMove::Moved);
    EXPECT_EQ(m.trashCopy, trashItem("files/LOC25"));
    EXPECT_FALSE(QFileInfo::exists(env.path("LOC25")));
    EXPECT_EQ(test::treeContents(trashItem("files/LOC25")), before);
    EXPECT_TRUE(QFileInfo::exists(trashItem("info/LOC25.trashinfo")));
}

// What stays is kept, what went is put back, and the trash keeps nothing of
// a folder that is still whole in its place.
TEST_F(TrashOnOtherDisk, AFolderRemovedPartWayIsPutBackWhole) {
    const struct {
        const char *held;  // what cannot be removed
    } cases[] = {{"LOC25"}, {"LOC25/sub/nota.txt"}, {"LOC25/sub"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        ASSERT_TRUE(held.bindOntoItself(env.path(c.held))) << held.error().toStdString();
        const TrashMove m = moveToTrashReporting(env.path("LOC25"));
        EXPECT_EQ(m.outcome, TrashMove::NotMoved);
        EXPECT_EQ(test::treeContents(env.path("LOC25")), before);
        EXPECT_TRUE(QDir(trashItem("files")).isEmpty());
        EXPECT_TRUE(QDir(trashItem("info")).isEmpty());
        EXPECT_FALSE(moveToTrash(env.path("LOC25")));
        EXPECT_EQ(test::treeContents(env.path("LOC25")), before);
        held.release();
    }
}

// The original can be neither removed nor put back (its file system refuses
// writes from then on): the whole copy stays in the trash, and says where.
TEST_F(TrashOnOtherDisk, AFolderThatCannotBePutBackKeepsItsWholeCopyInTheTrash) {
    ASSERT_TRUE(held.bindOntoItself(env.path("LOC25"))) << held.error().toStdString();
    bool hookRan = false;
    setTrashRestoreHookForTests([&] { hookRan = held.makeReadOnly(); });
    const TrashMove m = moveToTrashReporting(env.path("LOC25"));
    ASSERT_TRUE(hookRan);
    EXPECT_EQ(m.outcome, TrashMove::PartlyRemoved);
    EXPECT_EQ(m.trashCopy, trashItem("files/LOC25"));
    EXPECT_EQ(test::treeContents(m.trashCopy), before);
    EXPECT_TRUE(QFileInfo::exists(trashItem("info/LOC25.trashinfo")));
    EXPECT_NE(test::treeContents(env.path("LOC25")), before) << "the test's removal did stop part way";
}
