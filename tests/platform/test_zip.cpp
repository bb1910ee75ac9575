/*
 * Exercises writing, listing, reading and extracting ZIP archives, using outside programs as a
 * second opinion. Archives made by the code are checked with unzip and Python, and archives with
 * awkward names are made by Python, so an error shared by the project's writer and reader cannot
 * hide itself. Writing goes through createZip, or through a ZipWriter that is filled first and
 * committed last. The extraction tests look at the returned lists and at the target folder, since
 * a refused or failed entry must leave the existing files alone.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Zip.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace yarvo;

namespace {

// A code of -1 stands for a program that has not run or did not end normally, which keeps a crash
// apart from an ordinary exit code.
struct ProcRun {
    int code = -1;
    QString out;
};

// Waits up to 30 seconds for the program. Standard output comes first in the text and standard
// error after it, not in the order in which they were written.
ProcRun run(const QString &program, const QStringList &args, const QString &cwd = {}) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(program, args);
    p.waitForFinished(30000);
    ProcRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

// Builds an archive with Python's zipfile: each pair is entry name, content.
void pythonZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries) {
    // Names and contents enter the script as hex digits, so quotes, backslashes and line breaks
    // need no escaping: the content "e1" becomes bytes.fromhex('6531'). Names are decoded from
    // UTF-8 inside Python. Entries are stored in the order of the list, on which later tests rely.
    QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
    for (const auto &e : entries)
        script +=
            QStringLiteral("z.writestr(%1, %2)\n")
                .arg(QStringLiteral("bytes.fromhex('%1').decode()").arg(QString::fromLatin1(e.first.toUtf8().toHex())),
                     QStringLiteral("bytes.fromhex('%1')").arg(QString::fromLatin1(e.second.toHex())));
    script += QStringLiteral("z.close()\n");
    const ProcRun r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
}

QStringList unzipNames(const QString &path) {
    // With -Z1 unzip prints one bare name per line in archive order, so the result can be compared
    // as an ordered list.
    const ProcRun r = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    return r.out.split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(Zip, PackagesByMaskInOrderAndInfoZipAcceptsThem) {
    test::TempEnv env;
    const QString d = env.path("pkg/");
    QDir().mkpath(d + "SUB");
    env.writeFile("pkg/A.TAB", "tab");
    env.writeFile("pkg/b.cos", "cos");
    // A long run of one byte compresses well, so the Defl: check below has an entry for which
    // deflating pays off.
    env.writeFile("pkg/Telyarvo.TCP", QByteArray(5000, 'x'));
    env.writeFile("pkg/DATO.TCP", "not packed");
    env.writeFile("pkg/SUB/c.tab", "sub");

    // Flat: the masks' order, sub-folders ignored.
    EXPECT_EQ(createZip(d + "tarifas.zip", d, {"*.cos", "*.tab", "*.dat", "Telyarvo.tcp"}), 3);
    const ProcRun t = run("unzip", {"-t", d + "tarifas.zip"});
    EXPECT_EQ(t.code, 0) << t.out.toStdString();
    // The first mask puts b.cos ahead of A.TAB although the names sort the other way. *.dat finds
    // nothing and is no error, and DATO.TCP is left out because no mask names it.
    EXPECT_EQ(unzipNames(d + "tarifas.zip"), (QStringList{"b.cos", "A.TAB", "Telyarvo.TCP"}));
    EXPECT_TRUE(run("unzip", {"-v", d + "tarifas.zip"}).out.contains("Defl:"));
    EXPECT_EQ(readZipEntry(d + "tarifas.zip", "TELYARVO.tcp"), QByteArray(5000, 'x'));

    // With sub-folders each entry keeps its relative path; the archive being
    // written is never packed into itself, and a file matched twice goes in once.
    EXPECT_EQ(createZip(d + "all.zip", d, {"*.*", "*.tab"}, true), 6);
    // The six entries are A.TAB, b.cos, Telyarvo.TCP, DATO.TCP, the earlier tarifas.zip and
    // SUB/c.tab. The second mask matches two of these again and adds nothing to the count.
    const QStringList names = unzipNames(d + "all.zip");
    EXPECT_TRUE(names.contains("SUB/c.tab"));
    EXPECT_FALSE(names.contains("all.zip"));
    EXPECT_EQ(run("unzip", {"-t", d + "all.zip"}).code, 0);
}

TEST(Zip, NamesAreStoredInCodePage437) {
    test::TempEnv env;
    const QString d = env.path("n/");
    QDir().mkpath(d);
    env.writeFile(QStringLiteral("n/Año ñ.dat"), "x");
    createZip(d + "a.zip", d, {"*.dat"});
    // Python reads names without the UTF-8 flag as CP437.
    const ProcRun r = run("/usr/bin/python3", {"-c",
                                               "import zipfile,sys;i=zipfile.ZipFile(sys.argv[1]).infolist()[0];"
                                               "print(i.flag_bits & 0x800, i.filename.encode('utf-8').hex())",
                                               d + "a.zip"});
    // Bit 0x800 is the flag for UTF-8 names, and the leading 0 shows it is clear. The name is
    // printed as hex so that the console's encoding cannot alter it.
    EXPECT_EQ(r.out.trimmed(),
              QStringLiteral("0 ") + QString::fromLatin1(QStringLiteral("Año ñ.dat").toUtf8().toHex()));
    EXPECT_EQ(zipEntryNames(d + "a.zip"), QStringList{QStringLiteral("Año ñ.dat")});
    EXPECT_EQ(fromCp437(toCp437(QStringLiteral("ÇüéñÑ░█■"))), QStringLiteral("ÇüéñÑ░█■"));
}

TEST(Zip, WritingReplacesAnOldArchiveOnlyWhenComplete) {
    test::TempEnv env;
    const QString d = env.path("w/");
    QDir().mkpath(d);
    env.writeFile("w/a.dat", "one");
    createZip(d + "x.zip", d, {"*.dat"});
    const QByteArray before = env.readFile("w/x.zip");

    // A file that vanishes before the archive is written fails the whole
    // archive and leaves the old one in place.
    {
        // The order matters: b.dat must exist when addMask collects the names and be gone before
        // commit. The failure then falls in commit, not in the matching.
        ZipWriter w(d + "x.zip", d);
        env.writeFile("w/b.dat", "two");
        w.addMask("*.dat");
        QFile::remove(d + "b.dat");
        EXPECT_THROW(w.commit(), ZipError);
    }
    EXPECT_EQ(env.readFile("w/x.zip"), before);
    EXPECT_EQ(QDir(d).entryList(QDir::Files), (QStringList{"a.dat", "x.zip"}));  // no temp file left

    // Nothing matched: still a valid, empty archive.
    EXPECT_EQ(createZip(d + "empty.zip", d, {"*.none"}), 0);
    EXPECT_TRUE(zipEntryNames(d + "empty.zip").isEmpty());

    // Bytes added directly.
    ZipWriter w(d + "mem.zip", d);
    w.addData("paramet.dat", "A1%");
    w.commit();
    EXPECT_EQ(run("unzip", {"-t", d + "mem.zip"}).code, 0);
    EXPECT_EQ(readZipEntry(d + "mem.zip", "PARAMET.DAT"), QByteArray("A1%"));
}

TEST(Zip, ReadsEntriesByExactNameOnly) {
    test::TempEnv env;
    const QString z = env.path("r.zip");
    // The entry in the sub-folder comes first and shares its last part with the wanted one. A
    // lookup by that part alone would return "deep"; the full stored name has to match, though
    // without regard to case.
    pythonZip(z, {{"sub/paramet.dat", "deep"}, {"Paramet.Dat", "top"}});
    EXPECT_EQ(readZipEntry(z, "paramet.dat"), QByteArray("top"));
    EXPECT_TRUE(zipHasEntry(z, "PARAMET.DAT"));
    EXPECT_FALSE(zipHasEntry(z, "paramet.cos"));
    EXPECT_THROW(readZipEntry(z, "paramet.cos"), ZipError);

    env.writeFile("bad.zip", "this is no archive");
    try {
        listZip(env.path("bad.zip"));
        FAIL();
    } catch (const ZipError &e) {
        EXPECT_TRUE(e.message().startsWith("No se pudo abrir el archivo ZIP")) << e.message().toStdString();
    }
    EXPECT_THROW(listZip(env.path("missing.zip")), ZipError);
}

TEST(Zip, DamagedEntryFailsItsCheck) {
    test::TempEnv env;
    const QString d = env.path("c/");
    QDir().mkpath(d);
    env.writeFile("c/a.dat", QByteArray(2000, 'a'));
    ZipWriter w(d + "s.zip", d);
    w.addFile("a.dat");
    w.commit();
    // Flip a byte inside the compressed data of the only entry.
    QByteArray bytes = env.readFile("c/s.zip");
    // The local header takes 30 bytes and the name a.dat 5, so with no extra field the data starts
    // at index 35 and index 38 is its fourth byte. XOR with a nonzero value is certain to change
    // it.
    bytes[30 + 5 + 3] = char(bytes[30 + 5 + 3] ^ 0x55);
    env.writeFile("c/s.zip", bytes);
    EXPECT_THROW(readZipEntry(d + "s.zip", "a.dat"), ZipError);
}

TEST(Zip, ExtractsFlatByMaskAndRefusesHostileNames) {
    test::TempEnv env;
    const QString z = env.path("h.zip");
    pythonZip(z, {{"../evil.tab", "e1"},
                  {"/etc/evil.tab", "e2"},
                  {"..\\win.tab", "e3"},
                  {"C:/x.tab", "e4"},
                  {"dir/../../up.tab", "e5"},
                  {"DATO.TCP", "record"},
                  {"sub/dato.tcp", "record"},
                  {"deep/ok.TAB", "ok"},
                  {"Telyarvo.tcp", "settings"},
                  {"other.txt", "skip"},
                  {"dir/", ""}});
    const QString target = env.path("t/");
    QDir().mkpath(target);
    env.writeFile("t/DATO.TCP", "keep");
    env.writeFile("t/TELYARVO.TCP", "old");

    // Masks are compared with the last part of an entry's name, which is how deep/ok.TAB matches
    // and lands directly in the target. DATO.TCP is refused even though a mask asks for it by
    // name.
    const ZipExtractResult r = extractZip(z, target, {"*.TAB", "telyarvo.tcp", "dato.tcp"});
    EXPECT_EQ(r.extracted, (QStringList{"ok.TAB", "Telyarvo.tcp"}));
    // Refused entries are reported under their full stored names in archive order. other.txt and
    // dir/ appear in neither list because no mask selects them.
    EXPECT_EQ(r.refused, (QStringList{"../evil.tab", "/etc/evil.tab", "..\\win.tab", "C:/x.tab", "dir/../../up.tab",
                                      "DATO.TCP", "sub/dato.tcp"}));
    EXPECT_EQ(env.readFile("t/DATO.TCP"), QByteArray("keep"));
    // The existing file is replaced under its own spelling, not duplicated.
    EXPECT_EQ(env.readFile("t/TELYARVO.TCP"), QByteArray("settings"));
    // entryList sorts without regard to case by default, which would put ok.TAB in the middle. The
    // plain sort places capitals first, as the expected list has them.
    QStringList files = QDir(target).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"DATO.TCP", "TELYARVO.TCP", "ok.TAB"}));
    // Taken literally from t/, the names ../evil.tab and dir/../../up.tab would both land one
    // level up, in the root of the test folder, so that is where these checks look.
    EXPECT_FALSE(QFileInfo::exists(env.path("evil.tab")));
    EXPECT_FALSE(QFileInfo::exists(env.path("up.tab")));
    EXPECT_FALSE(QFileInfo::exists("/etc/evil.tab"));

    EXPECT_THROW(extractZip(z, env.path("nofolder/"), {"*.*"}), ZipError);
}

TEST(Zip, SafeNameRule) {
    // Two dots are refused only as a whole path part, so ..a.tab passes. Both slashes count as
    // separators, and a leading one, a drive letter, a line break, a trailing slash or an empty
    // name is refused.
    struct Case {
        const char *name;
        bool safe;
    } cases[] = {{"a.tab", true}, {"sub/a.tab", true}, {"sub\\a.tab", true}, {"..", false},  {"../a", false},
                 {"a/..", false}, {"/a", false},       {"\\a", false},       {"C:a", false}, {"a\nb", false},
                 {"dir/", false}, {"", false},         {"..a.tab", true}};
    for (const Case &c : cases) EXPECT_EQ(isSafeZipEntryName(c.name), c.safe) << c.name;
}

// A file that cannot be replaced once the others were staged (here a folder
// put in its place at the last moment) leaves every target as it was: the
// files replaced before it are put back, a file that was not there goes.
TEST(Zip, ExtractionReplacesAllOrNone) {
    test::TempEnv env;
    const QString z = env.path("p.zip");
    // The order C, A, B, D puts one new file and one replacement before the failure at B and
    // leaves D after it, so undoing both kinds and not reaching the last are all covered.
    pythonZip(z, {{"C.TAB", "newC"}, {"A.TAB", "newA"}, {"B.TAB", "newB"}, {"D.TAB", "newD"}});
    const QString target = env.path("t/");
    QDir().mkpath(target);
    env.writeFile("t/A.TAB", "oldA");
    env.writeFile("t/B.TAB", "oldB");
    env.writeFile("t/D.TAB", "oldD");
    QStringList order;
    // The hook runs just before a target is replaced. At B.TAB it swaps the file for a folder that
    // is not empty, which a file cannot take the place of.
    setExtractReplaceHookForTests([&](const QString &path) {
        order << QFileInfo(path).fileName();
        if (QFileInfo(path).fileName() != "B.TAB") return;
        QFile::remove(path);
        QDir().mkpath(path + "/inside");
    });
    try {
        extractZip(z, target, {"*.TAB"});
        ADD_FAILURE() << "no error";
    } catch (const ZipError &e) {
        EXPECT_TRUE(e.message().startsWith("No se pudo extraer B.TAB de " + z)) << e.message().toStdString();
    }
    // The hook refers to local variables and would spoil B.TAB again, so it has to be cleared
    // before the second extraction.
    setExtractReplaceHookForTests(nullptr);
    EXPECT_EQ(order, (QStringList{"C.TAB", "A.TAB", "B.TAB"}));
    EXPECT_EQ(env.readFile("t/A.TAB"), QByteArray("oldA"));
    EXPECT_EQ(env.readFile("t/D.TAB"), QByteArray("oldD"));
    EXPECT_FALSE(QFileInfo::exists(target + "C.TAB"));
    // The folder made by the hook stays where it is: undoing covers the replacements already done,
    // not what someone else put at the failing name.
    EXPECT_TRUE(QFileInfo(target + "B.TAB/inside").isDir());
    // Nothing staged or kept aside is left behind.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"A.TAB", "B.TAB", "D.TAB"}));

    // The same archive once the way is clear replaces them all.
    QDir(target + "B.TAB").removeRecursively();
    EXPECT_EQ(extractZip(z, target, {"*.TAB"}).extracted, (QStringList{"C.TAB", "A.TAB", "B.TAB", "D.TAB"}));
    for (const char *n : {"A", "B", "C", "D"})
        EXPECT_EQ(env.readFile(QStringLiteral("t/%1.TAB").arg(n)), "new" + QByteArray(n));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}
