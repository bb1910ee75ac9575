// The kept folder listings behind every name lookup without regard to case.
#include <gtest/gtest.h>

#include "core/FileUtils.h"
#include "platform/DirIndex.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace yarvo;

namespace {

// The folder's modification time, and setting it: an old time makes a listing
// trustworthy at once, and putting the same time back after a change stands
// for a change made within the same timestamp tick as the listing.
timespec folderTime(const QString &folder) {
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    return st.st_mtim;
}
void setFolderTime(const QString &folder, timespec t) {
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
}
timespec anHourAgo() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec -= 3600;
    return t;
}
// A file made behind the program's back: no helper of the program involved.
void createBehind(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

struct DirIndexTest : ::testing::Test {
    test::TempEnv env;
    QString folder;
    void SetUp() override {
        dirindex::clear();
        folder = env.root() + "f";
        QDir().mkpath(folder);
    }
    void TearDown() override { dirindex::clear(); }
    void make(const QStringList &files, const QStringList &folders = {}) {
        for (const QString &f : files) createBehind(folder + '/' + f);
        for (const QString &d : folders) QDir(folder).mkdir(d);
    }
};

}  // namespace

TEST_F(DirIndexTest, FindsEveryLetterCaseExactSpellingFirst) {
    make({"Telyarvo.tcp", QStringLiteral("Ñandú.TXT"), "dato.TCP", "a.tab", "B.TAB", "c.Tab.old"},
         {"LOC07", "loc07", "Loc12", "x.TAB"});
    const struct { QString asked, found; } cases[] = {
        {"TELYARVO.TCP", "Telyarvo.tcp"}, {"telyarvo.tcp", "Telyarvo.tcp"}, {"Telyarvo.tcp", "Telyarvo.tcp"},
        {QStringLiteral("ñANDÚ.txt"), QStringLiteral("Ñandú.TXT")},
        {"loc07", "loc07"}, {"LOC07", "LOC07"}, {"Loc07", "LOC07"},  // two spellings: exact, else first by name
        {"LOC12", "Loc12"}, {"LOC7", ""}, {"Telyarvo.TCP.bak", ""}, {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(dirindex::find(folder, c.asked), c.found) << qPrintable(c.asked);
    EXPECT_EQ(resolveNoCase(folder, "DATO.tcp"), folder + "/dato.TCP");
    EXPECT_EQ(resolveNoCase(folder + '/', "missing.TXT"), folder + "/missing.TXT");
    EXPECT_EQ(resolvePathNoCase(env.root(), "F/loc12"), folder + "/Loc12");
    EXPECT_TRUE(existsNoCase(folder, "LOC12"));
    EXPECT_FALSE(existsNoCase(folder, "LOC13"));
    // Masks ignore case and separate files from folders; both sorted by name.
    EXPECT_EQ(listNoCase(folder, "*.TAB"), (QStringList{"B.TAB", "a.tab"}));
    EXPECT_EQ(listNoCase(folder, "*.tab", true), QStringList{"x.TAB"});
    EXPECT_EQ(listNoCase(folder, "loc*", true), (QStringList{"LOC07", "Loc12", "loc07"}));
    EXPECT_TRUE(listNoCase(env.root() + "missing", "*").isEmpty());
    EXPECT_EQ(dirindex::find(env.root() + "missing", "x"), "");
}

TEST_F(DirIndexTest, AMissingNameCostsNoListing) {
    QStringList many;
    for (int n = 1; n <= 500; ++n) many << "loc" + QString::number(n).rightJustified(2, '0');
    make({}, many);
    setFolderTime(folder, anHourAgo());
    EXPECT_EQ(dirindex::find(folder, "LOC05"), "loc05");
    const quint64 read = dirindex::listingsRead();
    for (int n = 501; n <= 9999; ++n) EXPECT_TRUE(dirindex::find(folder, "LOC" + QString::number(n)).isEmpty());
    for (int n = 10; n <= 500; ++n) EXPECT_FALSE(dirindex::find(folder, "LOC" + QString::number(n)).isEmpty());
    EXPECT_EQ(listNoCase(folder, "*", true).size(), 500);
    EXPECT_EQ(dirindex::listingsRead(), read);
}

TEST_F(DirIndexTest, ChangesBehindTheProgramsBackAreSeen) {
    make({"Viejo.TXT"});
    // A listing of a folder just changed, and a change at once after it:
    // possibly within the same timestamp tick, still seen.
    EXPECT_EQ(dirindex::find(folder, "nuevo.txt"), "");
    createBehind(folder + "/Nuevo.TXT");
    EXPECT_EQ(dirindex::find(folder, "nuevo.txt"), "Nuevo.TXT");
    ASSERT_EQ(::unlink(QFile::encodeName(folder + "/Viejo.TXT").constData()), 0);
    EXPECT_EQ(dirindex::find(folder, "VIEJO.txt"), "");

    // A trusted listing (last change long ago) is read again once the
    // folder's time moved.
    setFolderTime(folder, anHourAgo());
    EXPECT_EQ(listNoCase(folder, "*.txt"), QStringList{"Nuevo.TXT"});
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder, "OTRO.TXT"), "");
    EXPECT_EQ(dirindex::listingsRead(), read);
    createBehind(folder + "/otro.txt");
    EXPECT_EQ(dirindex::find(folder, "OTRO.TXT"), "otro.txt");
    EXPECT_EQ(listNoCase(folder, "*.TXT"), (QStringList{"Nuevo.TXT", "otro.txt"}));
    setFolderTime(folder, anHourAgo());
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/otro.txt").constData(),
                       QFile::encodeName(folder + "/Tercero.txt").constData()), 0);
    EXPECT_EQ(dirindex::find(folder, "OTRO.TXT"), "");
    EXPECT_EQ(dirindex::find(folder, "TERCERO.TXT"), "Tercero.txt");

    // A folder removed and made anew is a new folder.
    QDir(folder).removeRecursively();
    EXPECT_EQ(dirindex::find(folder, "nuevo.txt"), "");
    QDir().mkpath(folder);
    createBehind(folder + "/NUEVO.txt");
    EXPECT_EQ(dirindex::find(folder, "nuevo.txt"), "NUEVO.txt");
}

TEST_F(DirIndexTest, TheProgramsOwnChangesAreSeenAtOnce) {
    make({"keep.dat"}, {"Sub"});
    createBehind(folder + "/Sub/x.tab");
    const timespec old = anHourAgo();
    setFolderTime(folder, old);
    setFolderTime(folder + "/Sub", old);
    EXPECT_EQ(dirindex::find(folder, "NUEVO.DAT"), "");
    EXPECT_EQ(dirindex::find(folder + "/Sub", "X.TAB"), "x.tab");
    // Each change below puts the folders' times back, as a change within the
    // same tick as the listing leaves them: only the program's note tells.
    const auto sameTick = [&] {
        setFolderTime(folder, old);
        if (QFileInfo(folder + "/Sub").isDir()) setFolderTime(folder + "/Sub", old);
    };

    writeFileAtomic(folder + "/Nuevo.dat", "1");
    sameTick();
    EXPECT_EQ(dirindex::find(folder, "NUEVO.DAT"), "Nuevo.dat");
    appendToFile(folder + "/Log.dat", "x");
    sameTick();
    EXPECT_EQ(listNoCase(folder, "*.DAT"), (QStringList{"Log.dat", "Nuevo.dat", "keep.dat"}));

    ASSERT_TRUE(QFile::rename(folder + "/Nuevo.dat", folder + "/Otro.dat"));
    dirindex::noteRenamed(folder + "/Nuevo.dat", folder + "/Otro.dat");
    sameTick();
    EXPECT_EQ(dirindex::find(folder, "nuevo.dat"), "");
    EXPECT_EQ(dirindex::find(folder, "OTRO.DAT"), "Otro.dat");

    ASSERT_TRUE(QFile::remove(folder + "/Otro.dat"));
    dirindex::noteRemoved(folder + "/Otro.dat");
    sameTick();
    EXPECT_EQ(dirindex::find(folder, "otro.dat"), "");

    QDir(folder).mkdir("Nueva");
    dirindex::noteCreated(folder + "/Nueva/");
    sameTick();
    EXPECT_EQ(listNoCase(folder, "*", true), (QStringList{"Nueva", "Sub"}));

    // Emptying a folder tree and moving a folder to the trash.
    DelTree(folder + "/Sub");
    sameTick();
    EXPECT_EQ(dirindex::find(folder + "/Sub", "x.tab"), "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.root() + "trash"));
    ASSERT_TRUE(moveToTrash(folder + "/Sub"));
    qunsetenv("XDG_DATA_HOME");
    sameTick();
    EXPECT_EQ(dirindex::find(folder, "SUB"), "");
    EXPECT_EQ(listNoCase(folder, "*", true), QStringList{"Nueva"});
}
