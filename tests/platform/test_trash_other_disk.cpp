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
// a folder that is still whole in its place. A folder that cannot even be
// renamed (itself in use) is never touched, however its writes fail later.
TEST_F(TrashOnOtherDisk, AFolderRemovedPartWayIsPutBackWhole) {
    const struct {
        const char *held;  // what cannot be removed
        bool backFails;    // and refuses writes once the removal stopped
    } cases[] = {{"LOC25", false}, {"LOC25", true}, {"LOC25/sub/nota.txt", false}, {"LOC25/sub", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.held) + (c.backFails ? ", put-back refused" : ""));
        ASSERT_TRUE(held.bindOntoItself(env.path(c.held))) << held.error().toStdString();
        if (c.backFails) setTrashRestoreHookForTests([&] { held.makeReadOnly(); });
        const TrashMove m = moveToTrashReporting(env.path("LOC25"));
        EXPECT_EQ(m.outcome, TrashMove::NotMoved);
        EXPECT_EQ(test::treeContents(env.path("LOC25")), before);
        EXPECT_TRUE(QDir(trashItem("files")).isEmpty());
        EXPECT_TRUE(QDir(trashItem("info")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(env.path("LOC25.incompleta")));
        EXPECT_FALSE(moveToTrash(env.path("LOC25")));
        EXPECT_EQ(test::treeContents(env.path("LOC25")), before);
        setTrashRestoreHookForTests({});
        held.release();
    }
}

// A part of the folder can be neither removed nor written again (its file
// system refuses writes from then on): the whole copy stays in the trash, and
// the rest has left the folder's name, which is free for that copy to come
// back to (a client folder left with part of its files would be taken for a
// client and written into).
TEST_F(TrashOnOtherDisk, AFolderThatCannotBePutBackKeepsItsWholeCopyInTheTrash) {
    ASSERT_TRUE(held.bindOntoItself(env.path("LOC25/sub"))) << held.error().toStdString();
    bool hookRan = false;
    setTrashRestoreHookForTests([&] { hookRan = held.makeReadOnly(); });
    const TrashMove m = moveToTrashReporting(env.path("LOC25"));
    ASSERT_TRUE(hookRan);
    EXPECT_EQ(m.outcome, TrashMove::PartlyRemoved);
    EXPECT_EQ(m.trashCopy, trashItem("files/LOC25"));
    EXPECT_EQ(test::treeContents(m.trashCopy), before);
    EXPECT_TRUE(QFileInfo::exists(trashItem("info/LOC25.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(env.path("LOC25"))) << "nothing is left under the folder's name";
    const QString rest = env.path("LOC25.incompleta");
    EXPECT_TRUE(QFileInfo(rest).isDir());
    EXPECT_TRUE(QFileInfo(rest + "/sub").isDir()) << "what could not go stays, set aside";
    EXPECT_NE(test::treeContents(rest), before) << "the test's removal did stop part way";
}
