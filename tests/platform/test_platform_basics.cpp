/*
 * Checks the low-level services that touch bytes, names and files: text encoding, lookup without
 * regard to case, settings files, atomic writes, word files, instance locks and read-only access.
 * The file tests work in a temporary folder and often write through one helper and read back
 * through another, so the stored bytes are compared as well as the returned values. Several tests
 * depend on scope: leaving a block destroys the object that holds a temporary file, a kept copy or
 * a lock, and the checks after it look at what remains. The lock test that changes environment
 * variables puts them back at its end, because they are shared by the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WordFile.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace yarvo;

TEST(Cp1252, EveryByteRoundTrips) {
    QByteArray all;
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, yet these must survive
    // too. The round trip holds only if all 256 bytes map to different characters.
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));  // euro sign
    EXPECT_EQ(text[0xF1], QChar(0x00F1));  // ñ
    // A character outside the code page turns into a single question mark, so converting such text
    // loses information without an error.
    EXPECT_EQ(toCp1252(QStringLiteral("\u4e2d")), QByteArray("?"));
}

TEST(Paths, ResolverFindsNamesWithoutRegardToCase) {
    test::TempEnv env;
    QDir(env.root()).mkpath("work/LOC07");
    env.writeFile("work/LOC07/Telyarvo.tcp", "x");
    // The answer carries the spelling found on disk, not the one asked for, so it can be opened on
    // a file system that distinguishes case.
    EXPECT_EQ(resolveNoCase(env.workingFolder(), "loc07"), env.workingFolder() + "LOC07");
    EXPECT_EQ(resolvePathNoCase(env.workingFolder(), "loc07/TELYARVO.TCP"), env.workingFolder() + "LOC07/Telyarvo.tcp");
    // Missing names come back as asked.
    EXPECT_EQ(resolveNoCase(env.workingFolder(), "LOC08"), env.workingFolder() + "LOC08");
    EXPECT_TRUE(existsNoCase(env.workingFolder() + "LOC07", "telyarvo.TCP"));
    EXPECT_EQ(listNoCase(env.workingFolder() + "LOC07", "*.TCP"), QStringList{"Telyarvo.tcp"});
}

TEST(Paths, FolderNormalisation) {
    // The result uses forward slashes and ends in exactly one, whether or not the input had it, so
    // a file name can be appended directly.
    EXPECT_EQ(normalizeFolder("C:\\datos\\yarvo"), "C:/datos/yarvo/");
    EXPECT_EQ(normalizeFolder("/srv/data/"), "/srv/data/");
}

TEST(IniFile, KeysIgnoreCaseAndValuesRoundTrip) {
    test::TempEnv env;
    const QString path = env.path("a.ini");
    {
        IniFile ini(path);
        ini.setValue("Botones", "SbRegional", "1");
        // The value holds characters that have a meaning elsewhere in the format. Only the first
        // equals sign on the line may split key from value, and the semicolon and backslash must
        // be taken as plain text.
        ini.setValue("Periodo", "Texto", "a;b,c\\d = e");
        ini.setValue("Periodo", "Acento", QStringLiteral("Conexión"));
        ini.save();
    }
    // A second object reads the file from disk, so the checks below cannot be met by values still
    // held in memory by the first.
    IniFile ini(path);
    EXPECT_EQ(ini.value("botones", "sbRegional"), "1");
    EXPECT_TRUE(ini.boolValue("BOTONES", "SBREGIONAL", false));
    EXPECT_EQ(ini.value("periodo", "texto"), "a;b,c\\d = e");
    EXPECT_EQ(ini.value("Periodo", "Acento"), QStringLiteral("Conexión"));
    EXPECT_EQ(ini.value("Periodo", "missing", "def"), "def");
    // Stored as Windows-1252 with CR LF lines.
    const QByteArray raw = readWholeFile(path);
    EXPECT_TRUE(raw.contains("Acento=Conexi\xf3n\r\n"));
    ini.setValue("BOTONES", "sbregional", "0");
    // Setting the key under another spelling changes the existing entry: one key remains, with the
    // spelling it was first given.
    EXPECT_EQ(ini.keys("Botones"), QStringList{"SbRegional"});
}

TEST(Files, AtomicWriteReplacesAndKeepsModes) {
    test::TempEnv env;
    const QString p = env.path("secret.TCP");
    writeFileAtomic(p, "one", FileMode::OwnerOnly);
    EXPECT_EQ(QFile(p).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    writeFileAtomic(p, "two", FileMode::OwnerOnly);
    EXPECT_EQ(readWholeFile(p), "two");
    // The parent folder must already exist; the write throws and does not create it.
    EXPECT_THROW(writeFileAtomic(env.path("nofolder/x"), "y"), FileError);
    EXPECT_EQ(QDir(env.root()).entryList(QDir::Files), QStringList{"secret.TCP"});
}

// The names of unfinished writes are recognised exactly: the ones the
// program makes, and nothing that merely looks close.
TEST(Files, OwnTemporaryNames) {
    test::TempEnv env;
    const QString d = env.path("t/");
    QDir().mkpath(d);
    const auto hidden = [&] {
        return QDir(d).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    };
    for (const char *name : {"DATO.TCP", "17122025.upg", "x", "Telyarvo.TCP.tmp"}) {
        // The file is written but not committed, so its temporary name is visible only while f
        // lives. The end of each pass destroys f and removes it, which is why the next pass again
        // finds exactly one hidden name.
        AtomicFile f(d + name);
        f.write("data");
        const QStringList names = hidden();
        ASSERT_EQ(names.size(), 1);
        EXPECT_TRUE(isOwnTemporaryName(names[0])) << names[0].toStdString();
    }
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_EQ(partialDownloadPath(d + "0001.TRF"), d + ".0001.TRF.part");
    EXPECT_TRUE(isOwnTemporaryName(".0001.TRF.part"));
    EXPECT_TRUE(isOwnTemporaryName(".DATO.TCP.1z141z3.tmp"));
    // The near misses cover a missing leading dot, a missing or empty middle part, capitals in the
    // suffix, and tags with capitals, a hyphen or eight characters. The accepted tag above,
    // 1z141z3, has seven.
    for (const char *other : {"DATO.TCP", ".hidden", "x.tmp", ".x.tmp", ".X.ABC.tmp", ".X.12345678.tmp", ".X.abc.TMP",
                              ".X.a-b.tmp", "X.abc.tmp", "X.part", ".part", "..part", ".X.PART", ".X.part.bak"})
        EXPECT_FALSE(isOwnTemporaryName(other)) << other;
}

// A file kept aside is put back over what replaced it, byte for byte and
// with its mode; a file that was not there is removed again.
TEST(Files, KeptFileRestoresWhatWasReplaced) {
    test::TempEnv env;
    const QString d = env.path("k/");
    QDir().mkpath(d);
    writeFileAtomic(d + "A", "old", FileMode::OwnerOnly);
    {
        KeptFile kept(d + "A");
        KeptFile none(d + "B");
        // This write does not ask for OwnerOnly, so the permission check further down shows that
        // restore brings back the old mode along with the old content.
        writeFileAtomic(d + "A", "new");
        writeFileAtomic(d + "B", "new");
        kept.restore();
        none.restore();
    }
    EXPECT_EQ(readWholeFile(d + "A"), QByteArray("old"));
    EXPECT_EQ(QFileInfo(d + "A").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_FALSE(QFileInfo::exists(d + "B"));
    {
        KeptFile kept(d + "A");
        writeFileAtomic(d + "A", "newer");
    }  // not restored: the new file stays, nothing kept is left
    EXPECT_EQ(readWholeFile(d + "A"), QByteArray("newer"));
    // Hidden entries are listed too, otherwise a leftover copy under a dotted name would go
    // unnoticed.
    EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden), QStringList({"A"}));
    {
        // Restored with nothing replaced: the file stays, nothing kept is left.
        KeptFile kept(d + "A");
        kept.restore();
    }
    EXPECT_EQ(readWholeFile(d + "A"), QByteArray("newer"));
    EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden), QStringList({"A"}));
    QDir().mkpath(d + "folder");
    EXPECT_THROW(KeptFile(d + "folder"), FileError);
}

TEST(Files, TextLinesAndEndianHelpers) {
    test::TempEnv env;
    const QString p = env.path("t.txt");
    writeTextLinesAtomic(p, {QStringLiteral("año"), ""});
    EXPECT_EQ(readWholeFile(p), QByteArray("a\xf1o\r\n\r\n"));
    appendTextLine(p, "z");
    // The empty line in the middle is kept, but the CR LF that ends the file does not produce a
    // fourth, empty line.
    EXPECT_EQ(readTextLines(p), (QStringList{QStringLiteral("año"), "", "z"}));
    QByteArray b(8, '\0');
    // The two calls fill separate halves: bytes 0 to 3 become 04 03 02 01 and bytes 4 to 7 become
    // 01 02 03 04. The offsets count bytes, not words.
    putLe32(b, 0, 0x01020304);
    putBe32(b, 4, 0x01020304);
    EXPECT_EQ(b, QByteArray("\x04\x03\x02\x01\x01\x02\x03\x04", 8));
    EXPECT_EQ(getLe32(b, 0), 0x01020304u);
    EXPECT_EQ(getBe32(b, 4), 0x01020304u);
}

TEST(WordFile, ReadWriteAndShortFile) {
    test::TempEnv env;
    WordFile f(env.path("w.TCP"));
    f.writeAllAtomic(std::vector<quint32>(10, 0));
    f.write(3, {0xDEADBEEF, 7});
    EXPECT_EQ(f.readWord(3), 0xDEADBEEFu);
    EXPECT_EQ(f.read(3, 2), (std::vector<quint32>{0xDEADBEEF, 7}));
    EXPECT_EQ(f.readAll().size(), 10u);
    // Positions count words. The file has words 0 to 9, so two words from 9 would need word 10,
    // and the read throws rather than return the one word that exists.
    EXPECT_THROW(f.read(9, 2), FileError);
    EXPECT_THROW(WordFile(env.path("missing")).readWord(0), FileError);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilRelease) {
    // The process id keeps test runs going on at the same time from contending for one lock.
    const QString name = QStringLiteral("YarvoTestLock%1").arg(QCoreApplication::applicationPid());
    InstanceLock a(name);
    ASSERT_TRUE(a.tryAcquire());
    InstanceLock b(name);
    EXPECT_FALSE(b.tryAcquire());
    a.release();
    EXPECT_TRUE(b.tryAcquire());
}

// Two starts see the same lock whatever their TMPDIR: the lock lives in the
// user's runtime folder, or in the program folder when there is none.
TEST(InstanceLock, OnePlaceWhateverTheTemporaryFolder) {
    test::TempEnv env;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
    for (const char *sub : {"run", "tmp1", "tmp2"}) QDir().mkpath(env.path(sub));
    const QString name = QStringLiteral("YarvoTmpLock%1").arg(QCoreApplication::applicationPid());
    // Only an absolute path to an existing folder is used as the runtime folder. Unset, relative
    // and missing values fall back to the program folder.
    const struct {
        QByteArray runtime;
        QString folder;
    } cases[] = {
        {env.path("run").toUtf8(), env.path("run") + "/"},
        {QByteArray(), env.programFolder()},
        {"relative/run", env.programFolder()},
        {env.path("missing").toUtf8(), env.programFolder()},
    };
    for (const auto &c : cases) {
        if (c.runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(instanceLockFolder(), c.folder) << c.runtime.constData();
        qputenv("TMPDIR", env.path("tmp1").toUtf8());
        InstanceLock first(name);
        ASSERT_TRUE(first.tryAcquire());
        EXPECT_EQ(first.path(), c.folder + name + ".lock");
        // TMPDIR changes while the first lock is still held, so the second attempt would succeed
        // if the lock's place depended on it. Both objects end with the pass, which frees the name
        // for the next case in the same folder.
        qputenv("TMPDIR", env.path("tmp2").toUtf8());
        InstanceLock second(name);
        EXPECT_FALSE(second.tryAcquire()) << c.runtime.constData();
    }
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST(ReadOnlyFile, ReadsAFileToItsEndAndRefusesWhatIsNoFile) {
    test::TempEnv env;
    // The 70003 bytes do not divide evenly into 4096-byte blocks: 17 full blocks leave 371 bytes,
    // and the different ending shows that this tail arrives.
    const QByteArray data = QByteArray(70000, 'a') + "end";
    env.writeFile("data.bin", data);
    ReadOnlyFile f;
    ASSERT_TRUE(f.open(env.path("data.bin")));
    EXPECT_EQ(f.size(), data.size());
    QByteArray got;
    char block[4096];
    qint64 n;
    while ((n = f.read(block, sizeof block)) > 0) got.append(block, n);
    // Zero means the end of the file and -1 a failure, so the loop's last result tells a complete
    // read from a broken one.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, data);

    // Moved, the file stays open once; a closed file reads nothing.
    ReadOnlyFile moved = std::move(f);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.read(block, 1), -1);

    QDir().mkpath(env.path("folder"));
    for (const QString &name : {QStringLiteral("missing.bin"), QStringLiteral("folder")}) {
        ReadOnlyFile bad;
        EXPECT_FALSE(bad.open(env.path(name))) << qPrintable(name);
        EXPECT_FALSE(bad.isOpen());
        EXPECT_FALSE(bad.errorString().isEmpty()) << qPrintable(name);
    }

    // A regular file only: a pipe is refused at once, not waited on, and
    // told apart from a file that is there but cannot be opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.path("pipe")).constData(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a plain
    // blocking open would hang the test. A missing name also counts as not regular.
    for (const QString &name : {QStringLiteral("missing.bin"), QStringLiteral("folder"), QStringLiteral("pipe")}) {
        ReadOnlyFile bad;
        EXPECT_FALSE(bad.openRegular(env.path(name))) << qPrintable(name);
        EXPECT_TRUE(bad.notRegular()) << qPrintable(name);
        EXPECT_FALSE(bad.isOpen());
    }
    ReadOnlyFile regular;
    ASSERT_TRUE(regular.openRegular(env.path("data.bin")));
    EXPECT_EQ(regular.read(block, 3), 3);
    EXPECT_EQ(QByteArray(block, 3), "aaa");
}
