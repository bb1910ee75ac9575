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

// Setting a folder's modification time: an old time makes a listing
// trustworthy at once, and putting the same time back after a change stands
// for a change made within the same timestamp tick as the listing.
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

timespec anHourAhead() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += 3600;
    return t;
}

struct DirIndexTest : ::testing::Test {
    test::TempEnv env;
    QString folder;
    // The index's steady clock: it moves only when a test says so.
    qint64 clock = 1000 * 1000000000LL;
    void SetUp() override {
        dirindex::clear();
        dirindex::setClockForTests([this] { return clock; });
        folder = env.root() + "f";
        QDir().mkpath(folder);
    }
    // A folder at rest: its listing seen with one stamp over a full tick,
    // which makes it trusted whatever the folder's times say.
    void settle(const QString &f) {
        dirindex::find(f, "no-such-name.probe");
        clock += 5 * 1000000000LL;
        dirindex::find(f, "no-such-name.probe");
    }
    void TearDown() override {
        dirindex::clear();
        dirindex::setClockForTests({});
    }
    void make(const QStringList &files, const QStringList &folders = {}) {
        for (const QString &f : files) createBehind(folder + '/' + f);
        for (const QString &d : folders) QDir(folder).mkdir(d);
    }
};

}  // namespace

TEST_F(DirIndexTest, FindsEveryLetterCaseExactSpellingFirst) {
    make({"Telyarvo.tcp", QStringLiteral("Ñandú.TXT"), "dato.TCP", "a.tab", "B.TAB", "c.Tab.old"},
         {"LOC07", "loc07", "Loc12", "x.TAB"});
    const struct {
        QString asked, found;
    } cases[] = {
        {"TELYARVO.TCP", "Telyarvo.tcp"},
        {"telyarvo.tcp", "Telyarvo.tcp"},
        {"Telyarvo.tcp", "Telyarvo.tcp"},
        {QStringLiteral("ñANDÚ.txt"), QStringLiteral("Ñandú.TXT")},
        {"loc07", "loc07"},
        {"LOC07", "LOC07"},
        {"Loc07", "LOC07"},  // two spellings: exact, else first by name
        {"LOC12", "Loc12"},
        {"LOC7", ""},
        {"Telyarvo.TCP.bak", ""},
        {"", ""},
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
    settle(folder);
    EXPECT_EQ(listNoCase(folder, "*", true).size(), 500);
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder, "LOC05"), "loc05");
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

    // A trusted listing (a folder at rest) is read again once the folder
    // changed.
    settle(folder);
    EXPECT_EQ(listNoCase(folder, "*.txt"), QStringList{"Nuevo.TXT"});
    EXPECT_EQ(dirindex::find(folder, "NUEVO.txt"), "Nuevo.TXT");
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder, "OTRO.TXT"), "");
    EXPECT_EQ(dirindex::listingsRead(), read);
    createBehind(folder + "/otro.txt");
    EXPECT_EQ(dirindex::find(folder, "OTRO.TXT"), "otro.txt");
    EXPECT_EQ(listNoCase(folder, "*.TXT"), (QStringList{"Nuevo.TXT", "otro.txt"}));
    settle(folder);
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/otro.txt").constData(),
                       QFile::encodeName(folder + "/Tercero.txt").constData()),
              0);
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
    // Each change below puts the folders' modification times back, as a
    // change within the same tick as the listing leaves them.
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

// Only the ASCII letters, the Kelvin sign and the long s fold into ASCII: the
// spellings tried for a short ASCII name are all its spellings.
TEST(DirIndexSpellings, NothingElseFoldsIntoAscii) {
    for (char32_t c = 128; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const char32_t folded = QChar::toCaseFolded(c);
        if (folded < 128) {
            EXPECT_TRUE(c == 0x212A || c == 0x017F) << std::hex << quint32(c);
        }
    }
}

TEST_F(DirIndexTest, ShortNamesAreFoundByTheirSpellingsWithoutAListing) {
    make({"25012003100000.trf", "25012003100001.Trf", "25012003100001.TRF", QString::fromUtf8("\u212A1.T"),
          QString::fromUtf8("\u017F2.d")},
         {"loc07", "Loc12", "LOC12"});
    const quint64 read = dirindex::listingsRead();
    const struct {
        QString asked, found;
    } cases[] = {
        {"25012003100000.TRF", "25012003100000.trf"},
        {"25012003100000.trf", "25012003100000.trf"},
        {"25012003100001.tRF", "25012003100001.TRF"},  // two spellings: the first by name
        {"LOC07", "loc07"},
        {"lOc12", "LOC12"},
        {"Loc12", "Loc12"},
        {"LOC13", ""},
        {"k1.t", QString::fromUtf8("\u212A1.T")},
        {"S2.D", QString::fromUtf8("\u017F2.d")},
        {"25012003100002.TRF", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(dirindex::find(folder, c.asked), c.found) << qPrintable(c.asked);
    EXPECT_EQ(dirindex::listingsRead(), read);
    // A file made behind the program's back right after is found at once.
    createBehind(folder + "/25012003100002.tRf");
    EXPECT_EQ(dirindex::find(folder, "25012003100002.TRF"), "25012003100002.tRf");
    EXPECT_EQ(dirindex::listingsRead(), read);
}

// Years of traffic files in a client folder: a lookup of a long name keeps
// only the long names, and masks read the folder afresh, every spelling.
TEST_F(DirIndexTest, AFoldersHistoryIsNeitherKeptNorConvertedForALookup) {
    QStringList files = {"DATO.TCP", "Upload_Tablas", QString::fromUtf8("x.\u212AEY")};
    for (int k = 0; k < 3000; ++k) files << QStringLiteral("2501%1.TRF").arg(k, 10, 10, QLatin1Char('0'));
    make(files);
    settle(folder);
    EXPECT_EQ(dirindex::find(folder, "upload_tablas"), "Upload_Tablas");
    EXPECT_EQ(dirindex::find(folder, "TELYARVO.TCP"), "");
    EXPECT_LE(dirindex::namesKept(), 3u);
    const quint64 read = dirindex::listingsRead();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(dirindex::find(folder, "UPLOAD_TABLAS"), "Upload_Tablas");
        EXPECT_EQ(dirindex::find(folder, "25010000000007.trf"), "25010000000007.TRF");
    }
    EXPECT_EQ(dirindex::listingsRead(), read);

    createBehind(folder + "/02012003.TAB");
    createBehind(folder + "/01012003.tab");
    EXPECT_EQ(listNoCase(folder, "*.Tab"), (QStringList{"01012003.tab", "02012003.TAB"}));
    EXPECT_EQ(listNoCase(folder, "upload_TABLAS"), QStringList{"Upload_Tablas"});
    EXPECT_EQ(listNoCase(folder, "*.trf").size(), 3000);
    EXPECT_EQ(listNoCase(folder, "*.key"), QStringList{QString::fromUtf8("x.\u212AEY")});
    EXPECT_EQ(listNoCase(folder, "0?012003.TAB"), (QStringList{"01012003.tab", "02012003.TAB"}));
    EXPECT_EQ(listNoCase(folder, "*").size(), 3005);
}

// A folder read for its masks (a package of a client folder with years of
// traffic files) serves the lookups that follow without a second read, and
// keeps no more names than a lookup would.
TEST_F(DirIndexTest, AReadForMasksServesTheLookupsThatFollow) {
    QStringList files = {"Upload_Tablas", "Telyarvo.TCP", "01012003.tab"};
    for (int k = 0; k < 3000; ++k) files << QStringLiteral("2501%1.TRF").arg(k, 10, 10, QLatin1Char('0'));
    make(files, {"Sub"});
    settle(folder);
    QStringList subfolders;
    const auto lists = listNoCaseEach(folder, {"*.TAB", "telyarvo.tcp"}, &subfolders);
    EXPECT_EQ(lists[0], QStringList{"01012003.tab"});
    EXPECT_EQ(lists[1], QStringList{"Telyarvo.TCP"});
    EXPECT_EQ(subfolders, QStringList{"Sub"});
    EXPECT_LE(dirindex::namesKept(), 4u);

    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder, "UPLOAD_TABLAS"), "Upload_Tablas");
    EXPECT_EQ(dirindex::findAll(folder, "TELYARVO.tcp", false), QStringList{"Telyarvo.TCP"});
    EXPECT_EQ(dirindex::find(folder, "Tarifas.zip"), "");
    EXPECT_EQ(dirindex::listingsRead(), read);

    // Once listed whole (a working folder), masks are matched on the listing kept.
    EXPECT_EQ(dirindex::names(folder, true), QStringList{"Sub"});
    const quint64 whole = dirindex::listingsRead();
    QStringList again;
    EXPECT_EQ(listNoCaseEach(folder, {"*.TAB", "telyarvo.tcp"}, &again), lists);
    EXPECT_EQ(again, subfolders);
    EXPECT_EQ(dirindex::listingsRead(), whole);
}

TEST_F(DirIndexTest, AFolderTimeInTheFutureIsTrustedOnceItHasStoodATick) {
    make({"Telyarvo.tcp"});
    const timespec ahead = anHourAhead();
    setFolderTime(folder, ahead);
    // Not yet known to be at rest: every use reads the folder again, and a
    // change that keeps the stamp (the same tick) is still seen.
    EXPECT_EQ(dirindex::find(folder, "CONFIGURACION.NEW"), "");
    createBehind(folder + "/Configuracion.new");
    setFolderTime(folder, ahead);
    EXPECT_EQ(dirindex::find(folder, "CONFIGURACION.NEW"), "Configuracion.new");
    clock += 5 * 1000000000LL;
    EXPECT_EQ(dirindex::find(folder, "UPLOAD_TABLAS"), "");
    EXPECT_EQ(listNoCase(folder, "*").size(), 2);
    // Trusted now: lookups and lists cost no listing, however many.
    const quint64 read = dirindex::listingsRead();
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(dirindex::find(folder, "TELYARVO.TCP"), "Telyarvo.tcp");
        EXPECT_EQ(dirindex::find(folder, "UPLOAD_TABLAS"), "");
        EXPECT_EQ(listNoCase(folder, "*").size(), 2);
    }
    EXPECT_EQ(dirindex::listingsRead(), read);
    // Another process's change gets this machine's time: seen.
    createBehind(folder + "/upload_tablas");
    EXPECT_EQ(dirindex::find(folder, "UPLOAD_TABLAS"), "upload_tablas");
}

// Another program's change whose folder time was put back (touch -r, an
// archiver keeping times): the change time still moved, so it is seen.
TEST_F(DirIndexTest, AChangeWhoseFolderTimeWasPutBackIsSeen) {
    make({"Viejo.TXT", "Quieto.TXT"});
    setFolderTime(folder, anHourAgo());
    settle(folder);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &before), 0);
    EXPECT_EQ(dirindex::find(folder, "VIEJO.txt"), "Viejo.TXT");
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder, "QUIETO.txt"), "Quieto.TXT");
    EXPECT_EQ(dirindex::listingsRead(), read);

    createBehind(folder + "/Nuevo.TXT");
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/Viejo.TXT").constData(),
                       QFile::encodeName(folder + "/Movido.TXT").constData()),
              0);
    setFolderTime(folder, before.st_mtim);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);

    EXPECT_EQ(dirindex::find(folder, "VIEJO.txt"), "");
    EXPECT_EQ(dirindex::find(folder, "movido.txt"), "Movido.TXT");
    EXPECT_EQ(dirindex::find(folder, "NUEVO.txt"), "Nuevo.TXT");
    EXPECT_EQ(listNoCase(folder, "*.txt"), (QStringList{"Movido.TXT", "Nuevo.TXT", "Quieto.TXT"}));
}

TEST_F(DirIndexTest, TheProgramsOwnWritesKeepATrustedListing) {
    make({"DATO.TCP"});
    settle(folder);
    EXPECT_EQ(listNoCase(folder, "*"), QStringList{"DATO.TCP"});
    EXPECT_EQ(dirindex::find(folder, "telyarvo.tcp"), "");
    const quint64 read = dirindex::listingsRead();
    writeFileAtomic(folder + "/Telyarvo.TCP", "s");
    appendToFile(folder + "/Log.dat", "x");
    writeFileAtomic(folder + "/tarifas.zip", "z");
    ASSERT_TRUE(replaceFile(folder + "/tarifas.zip", folder + "/Tarifas.ZIP"));
    ASSERT_TRUE(eraseFile(folder + "/Log.dat"));
    EXPECT_FALSE(eraseFile(folder + "/Log.dat"));
    EXPECT_EQ(dirindex::find(folder, "telyarvo.tcp"), "Telyarvo.TCP");
    EXPECT_EQ(dirindex::find(folder, "TARIFAS.zip"), "Tarifas.ZIP");
    EXPECT_EQ(dirindex::find(folder, "log.DAT"), "");
    EXPECT_EQ(listNoCase(folder, "*"), (QStringList{"DATO.TCP", "Tarifas.ZIP", "Telyarvo.TCP"}));
    EXPECT_EQ(dirindex::listingsRead(), read);
    // A change by another process after them is seen.
    createBehind(folder + "/configuracion");
    EXPECT_EQ(dirindex::find(folder, "CONFIGURACION"), "configuracion");
}

TEST_F(DirIndexTest, TheNamesKeptStayBoundedHoweverManyFoldersAreListed) {
    for (int f = 0; f < 14; ++f) {
        const QString sub = folder + QStringLiteral("/c%1").arg(f);
        QDir().mkpath(sub);
        for (int k = 0; k < 5000; ++k) createBehind(sub + QStringLiteral("/%1.TRF").arg(k, 14, 10, QLatin1Char('0')));
        settle(sub);
        EXPECT_EQ(listNoCase(sub, "*").size(), 5000);
        EXPECT_LE(dirindex::namesKept(), 60000u);
    }
    // The folder in use stays kept.
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder + "/c13", "00000000004999.trf"), "00000000004999.TRF");
    EXPECT_EQ(dirindex::find(folder + "/c13", "DATO.TCP"), "");
    EXPECT_EQ(dirindex::listingsRead(), read);
}

// A traffic file the collection is about to store is new to a client folder
// with years of history: the kept listing, which leaves those names out,
// still shows that no spelling of it is there, with no spelling tried.
// What the program creates, and what others create, is found all the same.
TEST_F(DirIndexTest, ANewShortNameInAFolderWithHistoryIsNotTriedSpellingBySpelling) {
    QStringList files = {"DATO.TCP", QString::fromUtf8("25.\u212A")};
    for (int k = 0; k < 3000; ++k) files << QStringLiteral("2501%1.TRF").arg(k, 10, 10, QLatin1Char('0'));
    make(files);
    settle(folder);
    const quint64 read = dirindex::listingsRead();
    const quint64 tried = dirindex::spellingsTried();
    for (int k = 3000; k < 3100; ++k)
        EXPECT_EQ(dirindex::find(folder, QStringLiteral("2501%1.trf").arg(k, 10, 10, QLatin1Char('0'))), "");
    // A spelling with a sign that folds to a letter is kept, not left out.
    EXPECT_EQ(dirindex::find(folder, "25.k"), QString::fromUtf8("25.\u212A"));
    EXPECT_EQ(dirindex::spellingsTried(), tried);
    EXPECT_EQ(dirindex::listingsRead(), read);

    EXPECT_EQ(dirindex::find(folder, "25010000000007.trf"), "25010000000007.TRF");
    writeFileAtomic(folder + "/2501A.TRF", "stored by the program");
    EXPECT_EQ(dirindex::find(folder, "2501a.trf"), "2501A.TRF");
    EXPECT_EQ(dirindex::findAll(folder, "2501a.TRF", false), QStringList{"2501A.TRF"});
    EXPECT_EQ(dirindex::listingsRead(), read);
    createBehind(folder + "/2501B.TRF");
    EXPECT_EQ(dirindex::find(folder, "2501b.trf"), "2501B.TRF");
}

// A folder renamed or removed by the program takes the listings kept beneath
// it along, at any depth, and only those: a folder whose name merely begins
// the same keeps its listing.
TEST_F(DirIndexTest, ARemovedFolderTakesTheListingsBeneathItAlong) {
    for (const char *d : {"A/sub/deep/deeper", "A-1", "AB"}) QDir(folder).mkpath(d);
    const QStringList listed = {"A", "A/sub", "A/sub/deep/deeper", "A-1", "AB"};
    for (const QString &d : listed) createBehind(folder + '/' + d + "/Upload_Tablas");
    for (const QString &d : listed) settle(folder + '/' + d);
    settle(folder);
    const quint64 kept = dirindex::namesKept();

    ASSERT_TRUE(replaceFile(folder + "/A", folder + "/C"));
    // A, A/sub and A/sub/deep/deeper kept a name each (short names are left out).
    EXPECT_EQ(dirindex::namesKept(), kept - 3);
    const quint64 read = dirindex::listingsRead();
    EXPECT_EQ(dirindex::find(folder + "/A-1", "UPLOAD_TABLAS"), "Upload_Tablas");
    EXPECT_EQ(dirindex::find(folder + "/AB", "UPLOAD_TABLAS"), "Upload_Tablas");
    EXPECT_EQ(dirindex::listingsRead(), read);

    // A new folder under the old name is read afresh, never the old listing.
    QDir(folder).mkpath("A/sub/deep/deeper");
    createBehind(folder + "/A/sub/deep/deeper/Otro_Nombre");
    EXPECT_EQ(dirindex::find(folder + "/A/sub/deep/deeper", "UPLOAD_TABLAS"), "");
    EXPECT_EQ(dirindex::find(folder + "/A/sub/deep/deeper", "otro_nombre"), "Otro_Nombre");

    ASSERT_TRUE(eraseFile(folder + "/C/sub/deep/deeper/Upload_Tablas"));
    ASSERT_TRUE(
        dirindex::removed(folder + "/C/sub/deep/deeper", [&] { return QDir(folder + "/C/sub/deep").rmdir("deeper"); }));
    EXPECT_EQ(dirindex::find(folder + "/C/sub", "upload_tablas"), "Upload_Tablas");
}

namespace {

// More client folders than listings are kept, each with a record and a
// settings file, listed and at rest one after the other: the first ones are
// no longer kept whole when the last is listed.
struct ManyFoldersTest : DirIndexTest {
    static constexpr int kFolders = 1500;
    QStringList subs;
    void SetUp() override {
        DirIndexTest::SetUp();
        for (int n = 0; n < kFolders; ++n) {
            const QString sub = folder + QStringLiteral("/LOC%1").arg(n, 4, 10, QLatin1Char('0'));
            QDir().mkpath(sub);
            createBehind(sub + "/DATO.TCP");
            createBehind(sub + "/Telyarvo.TCP");
            subs << sub;
        }
        // One with years of traffic files.
        for (int k = 0; k < 3000; ++k)
            createBehind(subs[5] + QStringLiteral("/2501%1.TRF").arg(k, 10, 10, QLatin1Char('0')));
        for (const QString &sub : std::as_const(subs)) settle(sub);
    }
};

}  // namespace

// The collection asks every client folder of thousands whether its
// "UPLOAD" marker or an earlier copy of a traffic file is there: no folder
// is read again for it, and no spelling is tried.
TEST_F(ManyFoldersTest, MissingNamesInThousandsOfFoldersCostNoListing) {
    const quint64 read = dirindex::listingsRead();
    const quint64 tried = dirindex::spellingsTried();
    for (int pass = 0; pass < 2; ++pass)
        for (const QString &sub : std::as_const(subs)) {
            ASSERT_EQ(dirindex::find(sub, "UPLOAD"), "");
            ASSERT_EQ(dirindex::find(sub, "25012003100000.TRF"), "");
            ASSERT_TRUE(dirindex::findAll(sub, "Upload_Tablas", false).isEmpty());
        }
    EXPECT_EQ(dirindex::listingsRead(), read);
    EXPECT_LE(dirindex::spellingsTried(), tried + 2 * 7);  // the folder with years of traffic, at worst
    // A new traffic file in the folder with years of them: at worst its
    // spellings are tried, never a listing of them all.
    const QString history = subs[5];
    EXPECT_EQ(dirindex::find(history, "25019999999999.trf"), "");
    EXPECT_EQ(dirindex::find(history, "25010000000042.trf"), "25010000000042.TRF");
    EXPECT_EQ(dirindex::listingsRead(), read);
    // A name that is there in another letter case is still found.
    EXPECT_EQ(dirindex::find(subs.first(), "dato.tcp"), "DATO.TCP");
    EXPECT_EQ(dirindex::find(subs.first(), "TELYARVO.TCP"), "Telyarvo.TCP");
}

// A folder no longer kept whole never answers from what it held before a
// change: changes behind the program's back are seen (its time put back
// included, or the folder made anew), and the program's own creates,
// renames and removals keep the answers right without reading it again.
TEST_F(ManyFoldersTest, AFolderNoLongerKeptWholeGivesNoStaleAnswer) {
    const QString behind = subs[0], timeBack = subs[1], remade = subs[2], own = subs[3], other = subs[4],
                  history = subs[5];
    for (const QString &sub : {behind, timeBack, remade, own, other, history})
        ASSERT_EQ(dirindex::find(sub, "UPLOAD"), "");

    createBehind(behind + "/upload");
    createBehind(behind + "/25012003100000.TRF");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(timeBack).constData(), &st), 0);
    createBehind(timeBack + "/Upload");
    setFolderTime(timeBack, st.st_mtim);
    ASSERT_TRUE(QDir(remade).removeRecursively());
    QDir().mkpath(remade);
    createBehind(remade + "/UpLoad");
    EXPECT_EQ(dirindex::find(behind, "UPLOAD"), "upload");
    EXPECT_EQ(dirindex::find(behind, "25012003100000.trf"), "25012003100000.TRF");
    EXPECT_EQ(dirindex::find(timeBack, "UPLOAD"), "Upload");
    EXPECT_EQ(dirindex::find(remade, "UPLOAD"), "UpLoad");

    const quint64 read = dirindex::listingsRead();
    writeFileAtomic(own + "/Upload", "\r\n");
    writeFileAtomic(own + "/25012003100001.TRF", "stored");
    ASSERT_TRUE(replaceFile(own + "/Upload", other + "/uPLOAD"));
    // Not read again: the program's own changes are noted in place.
    EXPECT_EQ(dirindex::find(own, "UPLOAD_TABLAS"), "");
    EXPECT_EQ(dirindex::find(other, "UPLOAD_TABLAS"), "");
    EXPECT_EQ(dirindex::listingsRead(), read);
    EXPECT_EQ(dirindex::find(own, "UPLOAD"), "");
    EXPECT_EQ(dirindex::find(other, "Upload"), "uPLOAD");
    EXPECT_EQ(dirindex::find(own, "25012003100001.trf"), "25012003100001.TRF");
    ASSERT_TRUE(eraseFile(other + "/uPLOAD"));
    EXPECT_EQ(dirindex::find(other, "UPLOAD"), "");
    ASSERT_TRUE(eraseFile(own + "/DATO.TCP"));
    EXPECT_EQ(dirindex::find(own, "dato.tcp"), "");

    // The folder with years of traffic files: what the program stores is
    // found, and so is what another program stores there.
    writeFileAtomic(history + "/25020000000001.TRF", "stored");
    EXPECT_EQ(dirindex::find(history, "25020000000001.trf"), "25020000000001.TRF");
    EXPECT_EQ(dirindex::find(history, "25020000000002.trf"), "");
    createBehind(history + "/25020000000002.TRF");
    EXPECT_EQ(dirindex::find(history, "25020000000002.trf"), "25020000000002.TRF");
}
