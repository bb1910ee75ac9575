/*
 * Exercises the rate table file layer against real files: naming, writing and loading the three
 * table kinds, the plain-text grid dump, unpacking a waiting zip package, and creating, renaming
 * and deleting acronym folders. The tests work on a temporary environment whose "work" folder is
 * the working folder, so outcomes can be checked both in the returned result and on disk. Table
 * text runs in a circle: grids to text, text to file, file to sections, sections to grids, and
 * back to text that must match byte for byte. Outside tools and kernel facilities (unzip, Python,
 * inotify, an address space limit) serve as independent witnesses.
 */
#include <gtest/gtest.h>

#include "RateTableFixture.h"
#include "platform/Errors.h"
#include "platform/Zip.h"
#include "ratetables/AcronymLibrary.h"
#include "ratetables/TableFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace yarvo;
using namespace yarvo::ratetables;
using namespace yarvo::ratetables::fixture;

namespace {

// Builds the text from the fixture's set. The check inside is non-fatal, so after a failed build
// the caller still receives whatever text came back and goes on.
QByteArray validText() {
    TableSet s = validSet();
    SectionTexts sec;
    const BuildResult r = buildTableText(s, sec, "/x/y.inc");
    EXPECT_TRUE(r.ok);
    return r.text;
}

// Runs a program to its end, waiting at most 30 seconds, and returns its standard output followed
// by its standard error, so a failing check can print both. The exit code is stored only when the
// caller passes a pointer.
QString runTool(const QString &program, const QStringList &args, int *code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (code) *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Hidden entries are listed too, so a leftover dot file counts as well. A folder that does not
// exist gives an empty list and therefore also counts as empty.
bool temporalIsEmpty(const test::TempEnv &env) {
    return QDir(env.workingFolder() + "Temporal")
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        .isEmpty();
}

}  // namespace

TEST(TableFiles, NamesMasksAndMessages) {
    // Day and month are equal here, so this pins the zero padding and the four-digit year at the
    // end. The day-first order shows in the window test, where 3 February 2024 becomes 03022024.
    EXPECT_EQ(tableDateName(QDate(2024, 1, 1)), "01012024");
    // The extension's letter case belongs to the name: upper case for the cost table, lower case
    // for the other two. Later checks compare whole paths and depend on it.
    EXPECT_EQ(tableFileName(TableKind::Cos, "01012024"), "01012024.COS");
    EXPECT_EQ(tableFileName(TableKind::Tab, "01012024"), "01012024.tab");
    EXPECT_EQ(tableFileName(TableKind::Dat, "01012024"), "01012024.dat");
    EXPECT_EQ(kindMask(TableKind::Dat), "*.dat;*.inc");
    EXPECT_EQ(successMessage("/w/TABLAS/abc/01012024.tab"),
              QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE /w/TABLAS/abc/01012024.tab !!"));
}

TEST(TableFiles, FullTextRoundTripsThroughEveryKind) {
    test::TempEnv env;
    const QString e = env.workingFolder() + "TABLAS/ABC";
    QDir().mkpath(e);
    const QByteArray text = validText();
    // Passed as the question callback where no file of that name exists yet. Being called at all
    // is a failure, and the false it returns refuses the overwrite.
    const auto never = [](const QString &) -> bool {
        ADD_FAILURE() << "no question expected";
        return false;
    };

    // A null entry marks the kind that is not a zip archive; for the others it is the name of the
    // single entry inside. Note that the cost table's entry has its own extension case,
    // paramet.COS against paramet.dat.
    struct Kind {
        TableKind kind;
        const char *file;
        const char *entry;
    } kinds[] = {{TableKind::Tab, "01022024.tab", "paramet.dat"},
                 {TableKind::Cos, "01022024.COS", "paramet.COS"},
                 {TableKind::Dat, "01022024.dat", nullptr}};
    for (const Kind &k : kinds) {
        // The folder is given with a trailing slash here and without one in the overwrite test.
        // Both must yield a final path with exactly one separator.
        const WriteOutcome w = writeTableFile(k.kind, text, e + "/", "01022024", env.workingFolder(), never);
        ASSERT_EQ(w.status, WriteOutcome::Written) << k.file;
        EXPECT_EQ(w.finalPath, e + "/" + k.file);
        // The message names the file as written, extension case included.
        EXPECT_EQ(w.message, QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE ") + e + "/" + k.file + " !!");
        EXPECT_TRUE(temporalIsEmpty(env)) << k.file;
        if (k.entry) {
            int code = -1;
            // The -t option makes unzip verify the stored checksums, so the archive is judged by a
            // program other than our own reader. The -Z1 listing prints one name per line, so
            // equality with a single name also proves there is no second entry.
            const QString out = runTool("unzip", {"-t", w.finalPath}, &code);
            EXPECT_EQ(code, 0) << out.toStdString();
            EXPECT_EQ(runTool("unzip", {"-Z1", w.finalPath}).trimmed(), QString(k.entry));
            EXPECT_EQ(readZipEntry(w.finalPath, k.entry), text);
        } else {
            // Paths given to the environment start at its root, and "work" is the working folder.
            // Just the length is compared for this kind; the content is proved by the load and
            // rebuild below.
            const QByteArray dat = env.readFile("work/TABLAS/ABC/01022024.dat");
            EXPECT_EQ(dat.size(), text.size());
        }
        SectionTexts sec;
        // Loading yields sections, which fill the grids, from which the text is built anew. A
        // value lost or altered at one of these steps shows up as a difference from the original
        // bytes.
        const ParseResult r = loadTableFile(w.finalPath, env.workingFolder(), sec);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        TableSet loaded;
        fillGrids(loaded, sec);
        // A separate set of sections takes the rebuilt output, so the rebuild starts from the
        // grids and not from the sections just parsed.
        SectionTexts again;
        const BuildResult b = buildTableText(loaded, again, "/x/y.inc");
        ASSERT_TRUE(b.ok) << b.refusal.toStdString();
        EXPECT_EQ(b.text, text) << k.file;
        EXPECT_TRUE(temporalIsEmpty(env)) << k.file;
    }
    // The three kinds of one date stand side by side.
    EXPECT_EQ(QDir(e).entryList(QDir::Files).size(), 3);
}

TEST(TableFiles, OverwriteAsksAndReplacesAtomically) {
    test::TempEnv env;
    const QString e = env.workingFolder() + "TABLAS/ABC";
    QDir().mkpath(e);
    env.writeFile("work/TABLAS/ABC/01022024.COS", "old table");
    QStringList asked;
    // Both callbacks record the question before answering, so the tests can check its wording and
    // that it was put exactly once.
    const auto no = [&](const QString &q) {
        asked << q;
        return false;
    };
    const auto yes = [&](const QString &q) {
        asked << q;
        return true;
    };
    const QByteArray text = validText();
    // The old content is no archive, so finding the same bytes afterwards proves that a declined
    // write left the file alone. The question's wording depends on the kind: the cost table's
    // names "costo".
    EXPECT_EQ(writeTableFile(TableKind::Cos, text, e, "01022024", env.workingFolder(), no).status,
              WriteOutcome::Declined);
    EXPECT_EQ(env.readFile("work/TABLAS/ABC/01022024.COS"), QByteArray("old table"));
    EXPECT_EQ(asked, QStringList{"Tabla de costo existente decea sobreescribirla"});

    // A table of that name in another letter case is the one replaced.
    env.writeFile("work/TABLAS/ABC/01022024.TAB", "old tab");
    // Emptied so that the comparison below sees just the question of the second write.
    asked.clear();
    // The standard name would be 01022024.tab, but 01022024.TAB already exists. The write must
    // adopt the existing spelling in the path and in the message; otherwise two files for one date
    // would stand side by side on a case-sensitive file system.
    const WriteOutcome w = writeTableFile(TableKind::Tab, text, e, "01022024", env.workingFolder(), yes);
    EXPECT_EQ(w.status, WriteOutcome::Written);
    EXPECT_EQ(asked, QStringList{"Tabla existente decea sobreescribirla"});
    EXPECT_EQ(readZipEntry(e + "/01022024.TAB", "paramet.dat"), text);
    EXPECT_FALSE(QFileInfo::exists(e + "/01022024.tab"));
    EXPECT_EQ(w.message, QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE ") + e + "/01022024.TAB !!");

    // A folder that cannot be written: the old file stays, the failure is reported.
    QFile::setPermissions(e, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not hold back root, for whom the folder stays writable, so the block is
    // skipped in that case. The directory obstacle further down covers the failure for root too.
    if (!QFileInfo(e).isWritable()) {
        // The callback answers yes, so a result other than success comes from the writing itself
        // and not from a refusal.
        const WriteOutcome f = writeTableFile(TableKind::Cos, text, e, "01022024", env.workingFolder(), yes);
        EXPECT_EQ(f.status, WriteOutcome::CopyFailed);
        EXPECT_TRUE(f.message.startsWith("No se pudo grabar la tabla " + e + "/01022024.COS"))
            << f.message.toStdString();
        EXPECT_EQ(env.readFile("work/TABLAS/ABC/01022024.COS"), QByteArray("old table"));
    }
    // Write permission has to come back before the next step, which creates directories inside
    // this folder.
    QFile::setPermissions(e, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The target name taken by something that is no file (also when running as root).
    QDir().mkpath(e + "/01022024.dat/inside");
    // A directory with something in it holds the target name, and a file cannot replace that,
    // whoever runs the test. The outcome must be a reported failure, with the directory's content
    // kept and nothing left in Temporal.
    const WriteOutcome d = writeTableFile(TableKind::Dat, text, e, "01022024", env.workingFolder(), yes);
    EXPECT_EQ(d.status, WriteOutcome::CopyFailed);
    EXPECT_TRUE(d.message.startsWith("No se pudo grabar la tabla ")) << d.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(e + "/01022024.dat/inside"));
    EXPECT_TRUE(temporalIsEmpty(env));
}

TEST(TableFiles, LoadingTakesOnlyTheTableEntryAndNoLeftover) {
    test::TempEnv env;
    const QByteArray text = validText();
    // A leftover plain text in Temporal's root is never taken for the table.
    env.writeFile("work/Temporal/paramet.dat", "N106%");
    env.writeFile("work/src/paramet.COS", text);
    env.writeFile("work/src/../../evil.dat", "x");
    {
        // The second argument is the folder that names given to addFile are relative to, so the
        // entry is stored as plain paramet.COS without "src". The inner block ends the writer's
        // life before the archive is loaded.
        ZipWriter z(env.workingFolder() + "t.COS", env.workingFolder() + "src");
        z.addFile("paramet.COS");
        // A decoy with a different N value: had it been picked, sec.N would read 999 and not 106.
        z.addData("sub/paramet.dat", "N999%");  // not the entry: a folder part
        z.commit();
    }
    SectionTexts sec;
    ASSERT_TRUE(loadTableFile(env.workingFolder() + "t.COS", env.workingFolder(), sec).ok);
    EXPECT_EQ(sec.N, "106");
    // The stray file must survive the load unchanged: it may be neither read as the table nor
    // overwritten or removed by the extraction.
    EXPECT_EQ(env.readFile("work/Temporal/paramet.dat"), QByteArray("N106%"));

    // An archive without the table entry, a missing file, another kind: errors.
    {
        ZipWriter z(env.workingFolder() + "empty.tab", env.workingFolder());
        // The entry holds a valid table text under another name, so the refusal rests on the
        // entry's name, not on its content.
        z.addData("other.dat", text);
        z.commit();
    }
    // The exception type tells the cases apart: an archive that lacks the table entry gives
    // ZipError, a file that is not there gives FileError.
    EXPECT_THROW(loadTableFile(env.workingFolder() + "empty.tab", env.workingFolder(), sec), ZipError);
    EXPECT_THROW(loadTableFile(env.workingFolder() + "none.tab", env.workingFolder(), sec), FileError);
    EXPECT_THROW(loadTableFile(env.workingFolder() + "t.zip", env.workingFolder(), sec), FileError);

    // A rejected text comes back with the parser's message.
    env.writeFile("work/bad.dat", QByteArray("N106%F0101"));
    // Opening for writing truncates, so the encoded text replaces the plain text written above.
    QFile f(env.workingFolder() + "bad.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toDat("N106%F0101"));
    // Closing flushes the buffer; without it the load could find a file that is still empty.
    f.close();
    // The text breaks off inside the holiday section. Such content faults come back as a result
    // with ok false and a message, whereas missing files and entries throw.
    const ParseResult r = loadTableFile(env.workingFolder() + "bad.dat", env.workingFolder(), sec);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("NO SE ENCONTRO FINAL \"TABLA DE FERIADOS\""));
}

TEST(GridDump, RoundTripAndDeclaredCounts) {
    test::TempEnv env;
    TableSet s = validSet();
    setRows(s, SGCelular, {{"11"}, {"15"}});
    const QStringList lines = gridDumpLines(s);
    const qsizetype cel = lines.indexOf("---Grilla Celulares---");
    ASSERT_GE(cel, 0);
    // A block is its header, the column count, the row count with the title row included, then the
    // data cells column by column. Here 2 columns and 3 rows give the row numbers "1", "2" from
    // column 0, then "11", "15" from column 1. Titles are not written.
    EXPECT_EQ(lines.mid(cel + 1, 6), (QStringList{"2", "3", "1", "2", "11", "15"}));
    EXPECT_EQ(lines.first(), "---Grilla Claves---");
    EXPECT_EQ(lines[1], "7");

    const QString path = env.workingFolder() + "01022024.inc";
    writeGridDump(path, s);
    EXPECT_TRUE(env.readFile("work/01022024.inc").contains("---Grilla Claves---\r\n7\r\n4\r\n"));
    TableSet back;
    // The target starts as a fresh set, so equality with the original also shows that titles,
    // which the dump lacks, are already there.
    readGridDump(path, back);
    for (GridId id : kVisibleGrids) EXPECT_EQ(back[id], s[id]) << gridDef(id).name;

    // A block that declares 5 columns gives a 5-column grid; short files read as empty cells.
    env.writeFile("work/short.inc", "---Grilla Claves---\r\n5\r\n2\r\n1\r\n12\r\n");
    // Five columns and two rows declare one data row of five cells. The lines supply "1" and "12"
    // for columns 0 and 1, and the remaining cells stay empty. The exception comes at the
    // following block, after this grid was filled, so a failed read can leave the set partly
    // changed.
    EXPECT_THROW(readGridDump(env.workingFolder() + "short.inc", back), FileError);  // next count missing
    EXPECT_EQ(back[SGClaves].colCount(), 5);
    EXPECT_EQ(back[SGClaves].cell(1, 1), "12");
    EXPECT_EQ(back[SGClaves].cell(1, 2), "");
    EXPECT_EQ(back[SGClaves].cell(0, 1), "Clave");  // titles stay

    // Blocks declaring no data row (0 or 1 rows) still leave one empty row
    // numbered "1", and the blocks after them are read from the right lines.
    QStringList declared = gridDumpLines(s);
    // Looks the header up afresh at each call, because the erasing and inserting below shift the
    // line positions.
    const auto block = [&](const char *header) { return int(declared.indexOf(header)); };
    const int tarifas = block("---Grilla Tarifas---");
    // Keeps the header and the column count (two lines) and removes the row count and all cells up
    // to the next header. With "0" inserted, the block reads header, 7, 0 and has no cell lines.
    declared.erase(declared.begin() + block("---Grilla Claves---") + 2,
                   declared.begin() + block("---Grilla Servicios---"));
    declared.insert(block("---Grilla Claves---") + 2, "0");
    const int celulares = block("---Grilla Celulares---");
    declared.erase(declared.begin() + celulares + 2, declared.begin() + block("---Grilla Prefijos---"));
    // A count of 1 covers the title row alone, so this block has no cell lines either.
    declared.insert(celulares + 2, "1");
    ASSERT_GT(tarifas, 0);
    env.writeFile("work/norows.inc", (declared.join("\r\n") + "\r\n").toLatin1());
    TableSet noRows;
    readGridDump(env.workingFolder() + "norows.inc", noRows);
    for (GridId id : {SGClaves, SGCelular}) {
        // Two rows are the title row and the one empty data row, whose column 0 carries its
        // number.
        EXPECT_EQ(noRows[id].rowCount(), 2) << gridDef(id).name;
        EXPECT_EQ(noRows[id].cell(1, 0), "1") << gridDef(id).name;
        EXPECT_EQ(noRows[id].cell(1, 1), "") << gridDef(id).name;
    }
    // These blocks follow the shortened ones. Had the reader consumed cell lines for the added
    // empty row, their contents would be shifted.
    EXPECT_EQ(noRows[SGTarifa], s[SGTarifa]);
    EXPECT_EQ(noRows[SGPrefijo], s[SGPrefijo]);

    env.writeFile("work/bad.inc", "---Grilla Claves---\r\nseven\r\n");
    EXPECT_THROW(readGridDump(env.workingFolder() + "bad.inc", back), FileError);
    // Seven columns of that many rows come to nearly seven billion cells, more than a 32-bit
    // integer holds. The refusal has to come before a grid of that size is allocated.
    env.writeFile("work/huge.inc", "---Grilla Claves---\r\n7\r\n999999999\r\n");
    EXPECT_THROW(readGridDump(env.workingFolder() + "huge.inc", back), FileError);
}

TEST(GridDump, ASmallFileDeclaringHugeGridsIsRefusedBeforeItsGridsAreMade) {
    // 133 bytes declaring 100 columns of 100000 rows: refused by its own size,
    // in a child whose address space cannot hold such grids; a dump whose
    // blocks declare no more cells than it has lines still reads.
    test::TempEnv env;
    QByteArray hostile = "---Grilla Claves---\r\n100\r\n100000\r\n";
    for (const char *h : {"---Grilla Servicios---", "---Grilla Tarifas---", "---Grilla Bandas---"})
        hostile += QByteArray(h) + "\r\n1\r\n1\r\n";
    // The four blocks take 119 bytes, so 14 newlines are added. The function does not shorten a
    // longer text, which is why the size is asserted afterwards.
    hostile = hostile.leftJustified(133, '\n');
    ASSERT_EQ(hostile.size(), 133);
    env.writeFile("work/hostile.inc", hostile);
    const QString path = env.workingFolder() + "hostile.inc";

    TableSet set = validSet();
    // An untouched copy, against which the child checks that the refused read left the first grid
    // as it was.
    const TableSet before = set;
    // The child's room: what it maps now and 64 MiB more (the grids would need hundreds).
    long pages = 0;
    {
        // The first number in statm is the process's whole mapped size in pages. The limit set
        // below counts address space, so what is already mapped must be included, or the child
        // would have no room from the start.
        FILE *f = std::fopen("/proc/self/statm", "r");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fscanf(f, "%ld", &pages), 1);
        std::fclose(f);
    }
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    // The limit is set after the fork and so binds the child alone. The child also works on its
    // own copy of the memory: what it does to the set does not reach the parent, which uses that
    // set again below.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit rl{room, room};
        ::setrlimit(RLIMIT_AS, &rl);
        // The exit code carries the verdict to the parent: 0 refused with the grid intact, 1 read,
        // 2 refused after the grid changed, 4 another exception such as a failed allocation. The
        // child leaves through _exit, so it neither continues the test run nor runs exit handlers
        // inherited from the parent.
        int code = 3;
        try {
            readGridDump(path, set);
            code = 1;  // read as if sound
        } catch (const FileError &) {
            code = set[SGClaves] == before[SGClaves] ? 0 : 2;
        } catch (...) {
            code = 4;  // out of memory
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only if the child ended by itself, so this is checked before
    // the code is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // A block whose cells are all there is read.
    QStringList lines{"---Grilla Claves---", "3", "4"};
    // Three columns and four rows leave three data rows, hence nine cells. Filled by columns,
    // column 0 gets 0 to 2, column 1 gets 3 to 5 and column 2 gets 6 to 8, so cell (3, 2) is "8".
    for (int i = 0; i < 9; ++i) lines << QString::number(i);
    env.writeFile("work/sound.inc", (lines.join("\r\n") + "\r\n").toLatin1());
    EXPECT_THROW(readGridDump(env.workingFolder() + "sound.inc", set), FileError);  // next block missing
    EXPECT_EQ(set[SGClaves].rowCount(), 4);
    EXPECT_EQ(set[SGClaves].cell(3, 2), "8");
}

// ---------------------------------------------------------------- waiting package

namespace {

// Builds an archive with Python's zipfile, entries stored as given (any name).
void pythonZip(const QString &path, const QList<std::pair<QString, QByteArray>> &entries) {
    // With -c, argv[0] is "-c" itself, the archive path is argv[1], and names and contents
    // alternate from argv[2] on. Storing without compression keeps the contents readable in the
    // archive, which the damaged-entry case relies on.
    QStringList args{"-c",
                     "import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                     "for i in range(2, len(sys.argv), 2): z.writestr(sys.argv[i], bytes.fromhex(sys.argv[i + 1]))\n"
                     "z.close()\n",
                     path};
    // Contents travel as hex digits because a command-line argument cannot carry arbitrary bytes
    // such as zero.
    for (const auto &[name, data] : entries) args << name << QString::fromLatin1(data.toHex());
    int code = -1;
    const QString out = runTool("/usr/bin/python3", args, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
}

}  // namespace

TEST(WaitingPackage, DeletedOnlyWhenEveryEntryWasExtracted) {
    // The prepare step runs after the archive is built and before it is unpacked, to put an
    // obstacle in the folder or alter the archive. The failed names are expected in archive order,
    // spelled as stored.
    struct Case {
        const char *what;
        QList<std::pair<QString, QByteArray>> entries;
        std::function<void(const QString &folder, const QString &zip)> prepare;
        QStringList failed;
    };
    const auto none = [](const QString &, const QString &) {};
    // A folder spelled .TAB blocks the entry spelled .tab, so names collide regardless of letter
    // case. DATO.TCP is refused though it has no folder part; the acronym tests use that file name
    // for client records. An entry in "sub" is accepted and loses its folder.
    const Case cases[] = {
        {"all good", {{"01022024.dat", "A"}, {"sub/01022024.tab", "B"}, {"LEEME", "C"}}, none, {}},
        {"name taken by a folder",
         {{"01022024.dat", "A"}, {"01022024.tab", "B"}},
         [](const QString &folder, const QString &) { QDir().mkpath(folder + "/01022024.TAB"); },
         {"01022024.tab"}},
        {"unsafe names",
         {{"../fuera.dat", "A"}, {"01022024.dat", "B"}, {"/abs.tab", "C"}, {"DATO.TCP", "D"}},
         none,
         {"../fuera.dat", "/abs.tab", "DATO.TCP"}},
        {"damaged entry",
         {{"01022024.dat", "A"}, {"02022024.dat", "DAMAGED-CONTENT"}},
         [](const QString &, const QString &zip) {
             QFile f(zip);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray bytes = f.readAll();
             // The replacement has the same length, so the offsets in the archive still hold and
             // just the content no longer matches its checksum.
             bytes.replace("DAMAGED-CONTENT", "DAMAGED-CONTENX");
             // Reading moved the position to the end; without going back, the write would append a
             // second copy.
             f.seek(0);
             f.write(bytes);
         },
         {"02022024.dat"}},
    };
    for (const Case &c : cases) {
        // A new environment per case keeps files extracted earlier from satisfying the checks.
        test::TempEnv env;
        const QString folder = env.workingFolder() + "TABLAS/ABC";
        QDir().mkpath(folder);
        const QString zip = folder + "/Tarifas.ZIP";  // found in any letter case
        pythonZip(zip, c.entries);
        c.prepare(folder, zip);
        const PackageOutcome r = unpackWaitingPackage(folder, "tarifas.zip");
        EXPECT_TRUE(r.found) << c.what;
        EXPECT_EQ(r.failed, c.failed) << c.what;
        EXPECT_EQ(r.deleted, c.failed.isEmpty()) << c.what;
        // The package must survive exactly when something failed, since it then still holds
        // content that did not reach the folder.
        EXPECT_EQ(QFileInfo::exists(zip), !c.failed.isEmpty()) << c.what;
        if (c.failed.isEmpty()) {
            EXPECT_TRUE(r.message.isEmpty()) << c.what;
        } else {
            for (const QString &name : c.failed) EXPECT_TRUE(r.message.contains(name)) << c.what;
            EXPECT_TRUE(r.message.contains(zip)) << c.what;
        }
        // Whatever else failed, the sound entries are in the folder, flat.
        for (const auto &[name, data] : c.entries) {
            if (c.failed.contains(name)) continue;
            EXPECT_EQ(env.readFile("work/TABLAS/ABC/" + QFileInfo(name).fileName()), data) << c.what;
        }
        // This is where "../fuera.dat" would land if its path were followed from the ABC folder.
        EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "TABLAS/fuera.dat"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/DATO.TCP"));
    }

    // Not an archive at all: kept and reported; no package: nothing to say.
    test::TempEnv env;
    env.writeFile("work/TARIFAS.ZIP", "not a zip");
    const PackageOutcome broken = unpackWaitingPackage(env.workingFolder(), "TARIFAS.ZIP");
    EXPECT_TRUE(broken.found);
    EXPECT_FALSE(broken.deleted);
    EXPECT_TRUE(broken.message.contains(env.workingFolder() + "TARIFAS.ZIP")) << broken.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(env.workingFolder() + "TARIFAS.ZIP"));
    // The package lies one folder higher, so this also shows that the search does not leave the
    // folder it is given.
    const PackageOutcome absent = unpackWaitingPackage(env.workingFolder() + "TABLAS", "tarifas.zip");
    EXPECT_FALSE(absent.found);
    EXPECT_TRUE(absent.message.isEmpty());
}

TEST(WaitingPackage, ManyEntriesAreExtractedInOnePassOverTheArchive) {
    test::TempEnv env;
    const QString folder = env.workingFolder() + "TABLAS/ABC";
    QDir().mkpath(folder);
    const QString zip = folder + "/tarifas.zip";
    QList<std::pair<QString, QByteArray>> entries;
    for (int i = 0; i < 300; ++i)
        entries.append(
            std::pair<QString, QByteArray>(QString("T%1.dat").arg(i, 4, 10, QChar('0')), QByteArray::number(i)));
    // One refused entry makes the package stay, so the archive's existence can be checked
    // afterwards.
    entries.append(std::pair<QString, QByteArray>("../fuera.dat", "X"));
    pythonZip(zip, entries);

    // Every open of the archive file is one pass of the extractor over it.
    // (Closes are watched too: identical events in a row would merge into one.)
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(zip).constData(), IN_OPEN | IN_CLOSE), 0);
    const PackageOutcome r = unpackWaitingPackage(folder, "tarifas.zip");
    int opens = 0;
    alignas(inotify_event) char buf[64 * 1024];
    // One read can return several events of varying length, so the step is the fixed header plus
    // the length stored in it. Unpacking has already returned, so its events are waiting in the
    // queue.
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (char *p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
            if (reinterpret_cast<inotify_event *>(p)->mask & IN_OPEN) ++opens;
    ::close(watch);

    // Reopening the archive per entry would give hundreds of opens here, making the work grow with
    // entries times archive size.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(r.failed, QStringList{"../fuera.dat"});
    EXPECT_TRUE(QFileInfo::exists(zip));
    // Samples the first, a middle and the last of the 300 numbered entries; each file's content is
    // its own number.
    for (int i : {0, 150, 299})
        EXPECT_EQ(env.readFile(QString("work/TABLAS/ABC/T%1.dat").arg(i, 4, 10, QChar('0'))), QByteArray::number(i));
}

// ---------------------------------------------------------------- acronyms

namespace {

// Writes a 1040-byte client record whose acronym field has a length byte at 1010 and the
// characters from 1011 on. For "old", byte 1010 is 3 and bytes 1011 to 1013 hold the letters.
void writeClient(const test::TempEnv &env, const QString &folder, const QString &acronym) {
    QByteArray rec(1040, '\0');
    // The filler varies from byte to byte (0, 7, 14 and so on, wrapping at 256), so a write
    // outside the field shows up in a comparison, which it might not with zeros.
    for (int i = 0; i < 1040; ++i) rec[i] = char(i * 7);
    rec[1010] = char(acronym.size());
    for (int i = 0; i < acronym.size(); ++i) rec[1011 + i] = acronym.toLatin1()[i];
    env.writeFile("work/" + folder + "/DATO.TCP", rec);
}

}  // namespace

TEST(Acronyms, CreateRefusesExistingAndUnsafeNames) {
    test::TempEnv env;
    EXPECT_TRUE(createAcronym(env.workingFolder(), "abc").ok);
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/abc").isDir());
    for (const QString &bad : {QString("ABC"), QString("../x"), QString("a/b"), QString("a\\b"), QString(".."),
                               QString("a\nb"), QString("x..y")}) {
        const AcronymOutcome r = createAcronym(env.workingFolder(), bad);
        EXPECT_FALSE(r.ok) << bad.toStdString();
        // The warning shows the name in upper case, while the folder created above keeps the case
        // it was given.
        EXPECT_EQ(r.warning, QStringLiteral("no se pudo crear el acrónimo ") + bad.toUpper());
    }
    EXPECT_FALSE(QFileInfo::exists(env.root() + "x"));
    // Comparing the whole listing shows that none of the refused names left a folder here.
    EXPECT_EQ(QDir(env.workingFolder() + "TABLAS").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"abc"});
}

TEST(Acronyms, CreateAndRenameFollowTheRecordFieldRules) {
    // A client record holds 20 characters; a name the record cannot give
    // back unchanged is refused by both commands.
    struct Case {
        QString name;
        bool ok;
    } cases[] = {
        {QString(20, 'a'), true}, {QString(21, 'a'), false}, {" ", false},  {"   ", false},
        {" abc", false},          {"abc ", false},           {"a b", true}, {"a\tb", false},
    };
    for (const Case &c : cases) {
        test::TempEnv env;
        QDir().mkpath(env.workingFolder() + "TABLAS/old");
        writeClient(env, "LOC07", "old");
        const AcronymOutcome created = createAcronym(env.workingFolder(), c.name);
        EXPECT_EQ(created.ok, c.ok) << c.name.toStdString();
        EXPECT_EQ(QFileInfo(env.workingFolder() + "TABLAS/" + c.name).isDir(), c.ok) << c.name.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(created.warning.startsWith(QStringLiteral("no se pudo crear el acrónimo ") + c.name.toUpper()))
                << created.warning.toStdString();
        }
        // Cleared away because the rename below goes to the same name and would otherwise be
        // refused as taken.
        if (c.ok) QDir(env.workingFolder() + "TABLAS/" + c.name).removeRecursively();

        const AcronymOutcome renamed = renameAcronym(env.workingFolder(), "old", c.name);
        EXPECT_EQ(renamed.ok, c.ok) << c.name.toStdString();
        EXPECT_EQ(QFileInfo(env.workingFolder() + "TABLAS/old").isDir(), !c.ok) << c.name.toStdString();
        // A successful rename stores the name in upper case in the record, whereas a refused one
        // must leave the old lower-case value.
        EXPECT_EQ(clientAcronym(env.readFile("work/LOC07/DATO.TCP")), c.ok ? c.name.toUpper() : QString("old"))
            << c.name.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(renamed.warning.startsWith(QStringLiteral("No se pudo renombrar el acrónimo ")))
                << renamed.warning.toStdString();
        }
    }
}

TEST(Acronyms, RenameMovesFolderAndRewritesOnlyTheAcronymField) {
    test::TempEnv env;
    QDir().mkpath(env.workingFolder() + "TABLAS/old");
    env.writeFile("work/TABLAS/old/01012024.tab", "t");
    writeClient(env, "LOC07", "old");
    writeClient(env, "loc12", "old");
    writeClient(env, "LOC13", "OLD");  // other letter case: kept
    const QByteArray before = env.readFile("work/LOC07/DATO.TCP");

    EXPECT_FALSE(renameAcronym(env.workingFolder(), "old", QString(21, 'x')).ok);  // longer than the field
    const AcronymOutcome r = renameAcronym(env.workingFolder(), "old", "nuevo");
    ASSERT_TRUE(r.ok) << r.warning.toStdString();
    // Client folders are recognised in either letter case and reported by number: LOC07 gives 7
    // and loc12 gives 12. The acronym inside the record, however, must match exactly, so LOC13 is
    // not listed.
    EXPECT_EQ(r.renamedClients, (QList<int>{7, 12}));
    EXPECT_TRUE(QFileInfo::exists(env.workingFolder() + "TABLAS/nuevo/01012024.tab"));
    const QByteArray after = env.readFile("work/LOC07/DATO.TCP");
    EXPECT_EQ(clientAcronym(after), "NUEVO");
    // The new name occupies the length byte 1010 and the five characters at 1011 to 1015.
    // Everything outside that range must keep its filler.
    for (int i = 0; i < 1040; ++i)
        if (i < 1010 || i > 1015) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    EXPECT_EQ(clientAcronym(env.readFile("work/loc12/DATO.TCP")), "NUEVO");
    EXPECT_EQ(clientAcronym(env.readFile("work/LOC13/DATO.TCP")), "OLD");

    // A name taken (in any case), a missing acronym, an unsafe name: refused, nothing touched.
    QDir().mkpath(env.workingFolder() + "TABLAS/other");
    for (const auto &[from, to] : {std::pair<QString, QString>{"nuevo", "OTHER"}, {"gone", "x"}, {"nuevo", "../x"}}) {
        const AcronymOutcome f = renameAcronym(env.workingFolder(), from, to);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.warning, QStringLiteral("No se pudo renombrar el acrónimo "));
    }
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/nuevo").isDir());
    EXPECT_EQ(clientAcronym(env.readFile("work/LOC07/DATO.TCP")), "NUEVO");
}

TEST(Acronyms, DeleteGoesToTrash) {
    test::TempEnv env;
    QDir().mkpath(env.root() + "share");
    // Points the trash into the temporary folder, so the test does not touch the user's own. It
    // has to be set before the deletion.
    qputenv("XDG_DATA_HOME", (env.root() + "share").toUtf8());
    QDir().mkpath(env.workingFolder() + "TABLAS/abc");
    // The folder is "abc", so deletion finds it regardless of letter case. The second call fails
    // because the folder is gone, and its warning repeats the name as passed.
    const AcronymOutcome r = deleteAcronym(env.workingFolder(), "ABC");
    EXPECT_TRUE(r.ok) << r.warning.toStdString();
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "TABLAS/abc"));
    const AcronymOutcome gone = deleteAcronym(env.workingFolder(), "abc");
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.warning, QStringLiteral("No se pudo eliminar el acrónimo abc"));
    qunsetenv("XDG_DATA_HOME");
}
