// Extraction is durable without a flush per entry, and a full disk or a
// killed run leaves the old files whole.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

using namespace yarvo;

namespace {

// An archive made by Info-ZIP of files named "T000.TAB", "T001.TAB"...
// holding contents in turn.
void infoZip(const test::TempEnv &env, const QString &archive, const QList<QByteArray> &contents) {
    const QString source = env.path("src/");
    QDir(source).removeRecursively();
    QDir().mkpath(source);
    QStringList names;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        names << QStringLiteral("T%1.TAB").arg(i, 3, 10, QLatin1Char('0'));
        env.writeFile("src/" + names.last(), contents[i]);
    }
    QProcess p;
    p.setWorkingDirectory(source);
    p.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + names);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QList<QByteArray> numbered(int entries, const QByteArray &prefix) {
    QList<QByteArray> out;
    for (int i = 0; i < entries; ++i) out << prefix + QByteArray::number(i);
    return out;
}

QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const char *kChildArchive = "YARVO_ZIP_FLUSH_ARCHIVE";
const char *kChildTarget = "YARVO_ZIP_FLUSH_TARGET";
const char *kChildEach = "YARVO_ZIP_FLUSH_EACH";

// How many flushes (fsync, fdatasync, syncfs, sync) this test program makes
// extracting archive into target, counted by strace; -1 without strace.
int flushesOfExtraction(const QString &archive, const QString &target, bool each) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) return -1;
    const QString log = target + QStringLiteral(".strace");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildArchive, archive);
    env.insert(kChildTarget, target);
    env.insert(kChildEach, each ? QStringLiteral("1") : QStringLiteral("0"));
    // LeakSanitizer cannot run under ptrace: a sanitized build's traced copy
    // would end in its fatal error instead of its result.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                     QStringLiteral("trace=fsync,fdatasync,syncfs,sync,sync_file_range"), QStringLiteral("-o"), log,
                     QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                     QStringLiteral("--gtest_filter=ZipDurability.FlushesDoNotGrowWithTheEntries")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return -2;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -2;
    static const QRegularExpression kFlush(QStringLiteral("\\b(fsync|fdatasync|syncfs|sync|sync_file_range)\\("));
    int count = 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (kFlush.match(QString::fromUtf8(line)).hasMatch()) ++count;
    return count;
}

}  // namespace

// Extracting 2 entries or 120 costs the same flushes, for both the
// all-or-nothing extraction and the one that takes each entry on its own;
// the files are there whole either way.
TEST(ZipDurability, FlushesDoNotGrowWithTheEntries) {
    if (qEnvironmentVariableIsSet(kChildArchive)) {  // the traced run
        const QString archive = qEnvironmentVariable(kChildArchive), target = qEnvironmentVariable(kChildTarget);
        if (qEnvironmentVariable(kChildEach) == QLatin1String("1"))
            EXPECT_TRUE(extractZipEach(archive, target).failed.isEmpty());
        else
            extractZip(archive, target, {QStringLiteral("*.TAB")});
        return;
    }
    test::TempEnv env;
    for (const bool each : {false, true}) {
        SCOPED_TRACE(each ? "extractZipEach" : "extractZip");
        int flushes[2] = {};
        const int sizes[2] = {2, 120};
        for (int k = 0; k < 2; ++k) {
            const QString archive = env.path(QStringLiteral("a%1.zip").arg(sizes[k]));
            if (!QFileInfo::exists(archive)) infoZip(env, archive, numbered(sizes[k], "tabla "));
            const QString target = env.path(QStringLiteral("t%1-%2").arg(sizes[k]).arg(each));
            QDir().mkpath(target);
            env.writeFile(QStringLiteral("t%1-%2/T000.TAB").arg(sizes[k]).arg(each), "vieja");
            flushes[k] = flushesOfExtraction(archive, target, each);
            if (flushes[k] == -1) GTEST_SKIP() << "strace is not installed";
            ASSERT_GE(flushes[k], 1) << "the traced run failed or flushed nothing";
            EXPECT_EQ(entriesOf(target).size(), sizes[k]);
            EXPECT_EQ(QFile(target + "/T000.TAB").size(), 7);  // "tabla 0", not "vieja"
            EXPECT_EQ(env.readFile(QStringLiteral("t%1-%2/T%3.TAB")
                                       .arg(sizes[k])
                                       .arg(each)
                                       .arg(sizes[k] - 1, 3, 10, QLatin1Char('0'))),
                      "tabla " + QByteArray::number(sizes[k] - 1));
        }
        EXPECT_EQ(flushes[1], flushes[0]);
    }
}

// On a disk that fills up part way through an archive (no file may grow
// past 30,000 bytes), the error names the entry and the reason, and the
// folder is as it was: old files whole, no new file, no temporary left.
// extractZipEach takes the entries that fit and leaves the others whole.
TEST(ZipDurability, FullDiskLeavesTheOldFilesWhole) {
    test::TempEnv env;
    const QString archive = env.path("big.zip");
    const QByteArray big(40000, 'x');
    infoZip(env, archive, {"nueva 0", "nueva 1", big, "nueva 3", big});
    const QString target = env.path("t/");
    QDir().mkpath(target);
    env.writeFile("t/T001.TAB", "vieja 1");
    env.writeFile("t/T002.TAB", "vieja 2");
    const test::ChildOutcome out = test::runWithFileSizeLimit(30000, [&] {
        extractZip(archive, target, {QStringLiteral("*.TAB")});
        return QString();
    });
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(out.error.startsWith("No se pudo extraer T002.TAB de " + archive)) << out.error.toStdString();
    EXPECT_TRUE(out.error.contains("File too large")) << out.error.toStdString();
    EXPECT_EQ(entriesOf(target), (QStringList{"T001.TAB", "T002.TAB"}));
    EXPECT_EQ(env.readFile("t/T001.TAB"), "vieja 1");
    EXPECT_EQ(env.readFile("t/T002.TAB"), "vieja 2");

    const test::ChildOutcome each = test::runWithFileSizeLimit(30000, [&] {
        const ZipEachResult r = extractZipEach(archive, target);
        return r.extracted.join(',') + '|' + r.failed.join(',');
    });
    EXPECT_TRUE(each.finished);
    EXPECT_EQ(each.error, "T000.TAB,T001.TAB,T003.TAB|T002.TAB,T004.TAB");
    EXPECT_EQ(entriesOf(target), (QStringList{"T000.TAB", "T001.TAB", "T002.TAB", "T003.TAB"}));
    EXPECT_EQ(env.readFile("t/T001.TAB"), "nueva 1");
    EXPECT_EQ(env.readFile("t/T002.TAB"), "vieja 2");
}

// A run killed after every entry was written and flushed, as the first file
// is about to be replaced, leaves the old files whole; what it wrote lies
// under the program's own temporary names, which start-up removes.
TEST(ZipDurability, KilledRunLeavesTheOldFilesWhole) {
    test::TempEnv env;
    const QString archive = env.path("p.zip");
    infoZip(env, archive, numbered(4, "nueva "));
    const QString target = env.path("t/");
    QDir().mkpath(target);
    env.writeFile("t/T000.TAB", "vieja 0");
    env.writeFile("t/T002.TAB", "vieja 2");
    const test::ChildOutcome out = test::runWithFileSizeLimit(1 << 30, [&] {
        setExtractReplaceHookForTests([](const QString &) { ::raise(SIGKILL); });
        extractZip(archive, target, {QStringLiteral("*.TAB")});
        return QStringLiteral("not killed");
    });
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(env.readFile("t/T000.TAB"), "vieja 0");
    EXPECT_EQ(env.readFile("t/T002.TAB"), "vieja 2");
    EXPECT_EQ(removeOwnTemporaryFiles(target, false), 4 + 1);  // the four entries and T000's kept link
    EXPECT_EQ(entriesOf(target), (QStringList{"T000.TAB", "T002.TAB"}));
}
