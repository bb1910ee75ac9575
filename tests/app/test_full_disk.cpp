// Every save of the program's own files on a disk that fills up half-way:
// the save reports the error, the old file stays byte for byte and no
// temporary or half-written record is left behind (a child process with a
// file size limit, see support/ChildProcess.h).
#include <gtest/gtest.h>

#include "clients/ClientRecord.h"
#include "core/ActivityLog.h"
#include "core/DialSettings.h"
#include "core/FtpSettings.h"
#include "core/ModificationLog.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/WordFile.h"
#include "ratetables/TableFiles.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "traffic/RateFilter.h"
#include "traffic/TrafficReportRun.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace yarvo;
using namespace yarvo::ratetables;

namespace {

using test::ChildOutcome;
using test::runWithFileSizeLimit;

QStringList folderListing(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

UserFileContents usersWithSecondSlot(const QString &name) {
    UserFileContents c = defaultUserFile();
    c.users[1].name = padTo24(name);
    c.users[1].password = padTo24(QStringLiteral("clave"));
    c.users[1].rights = padTo24(QStringLiteral("12"));
    return c;
}

QByteArray tableText(int lines) {
    QByteArray t;
    for (int i = 0; i < lines; ++i)
        t += "F;" + QByteArray::number(i * 7919 % 10007) + ";" + QByteArray::number(i) + "\r\n";
    return t;
}

}  // namespace

TEST(FullDisk, EverySaveReportsTheErrorAndKeepsTheOldFile) {
    test::TempEnv env;
    const QString work = env.workingFolder();
    const QString prog = env.programFolder();
    QDir().mkpath(work + "LOC02");
    QDir().mkpath(work + "editor");

    struct Kind {
        const char *name;
        QString file;                   // the file that must stay as it was
        std::function<void()> prepare;  // writes the old file through the program's own save
        std::function<QString()> save;  // the new save, run on the full disk
        bool append;                    // written in place: one byte may go through, then the disk is full
    };
    const Kind kinds[] = {
        {"PASSWORD.TCP", work + kUserFileName, [&] { createUserFile(work + kUserFileName, true); },
         [&] {
             rewriteUserFile(work + kUserFileName, usersWithSecondSlot("OPERADOR"));
             return QString();
         },
         false},
        {"DATO.TCP", work + "LOC02/" + kClientRecordFile,
         [&] { writeClientRecord(work + "LOC02/", BlankClientRecord(2)); },
         [&] {
             ClientRecord r = BlankClientRecord(2);
             r.Acronym = QStringLiteral("NUEVO");
             writeClientRecord(work + "LOC02/", r);
             return QString();
         },
         false},
        {"FTP.TCP", work + kFtpSettingsFileName,
         [&] {
             writeFtpSettingsFile(work + kFtpSettingsFileName, {"a", "b", "c", "d", "e", "f", "g"});
         },
         [&] {
             writeFtpSettingsFile(work + kFtpSettingsFileName,
                                  {"ftp.nuevo", "usuario", "secreto", "carpeta", "1", "2", "3"});
             return QString();
         },
         false},
        {"YarvoDial.TCP", prog + kDialSettingsFileName,
         [&] {
             DialSettings s;
             s.entry = "a";
             saveDialSettings(s);
         },
         [&] {
             DialSettings s;
             s.entry = QStringLiteral("Conexion principal de la oficina");
             s.kind = ConnectionKind::DialUp;
             s.phonebook = QStringLiteral("/etc/ppp/peers");
             saveDialSettings(s);
             return QString();
         },
         false},
        {"rate table .tab", work + "editor/01022024.tab",
         [&] {
             writeTableFile(TableKind::Tab, "F;1\r\n", work + "editor", "01022024", work,
                            [](const QString &) { return true; });
         },
         [&] {
             const WriteOutcome o = writeTableFile(TableKind::Tab, tableText(3000), work + "editor", "01022024", work,
                                                   [](const QString &) { return true; });
             return o.status == WriteOutcome::CopyFailed ? o.message : QString();
         },
         false},
        {"config.ini", prog + "config.ini",
         [&] {
             env.writeFile("prog/config.ini", "; instalacion\r\n[Directorio]\r\nDirbase=" + work.toUtf8() + "\r\n");
         },
         [&] {
             IniFile ini(prog + "config.ini");
             ini.setValue(QStringLiteral("Instalacion"), QStringLiteral("FtpPassword"), QString(200, 'k'));
             ini.save();
             return QString();
         },
         false},
        {"actual.trl", prog + kCurrentRateFilterName,
         [&] {
             std::array<QStringList, kCallTypeCount> cells;
             cells[0] = QStringList{"001"};
             SaveRateFilter(prog + kCurrentRateFilterName, cells, prog);
         },
         [&] {
             std::array<QStringList, kCallTypeCount> cells;
             for (auto &c : cells) c = QStringList{"001", "002", "003", "004", "005"};
             SaveRateFilter(prog + kCurrentRateFilterName, cells, prog);
             return QString();
         },
         false},
        // Both writers of the equipment image replace it with this call.
        {"CONFIGURACION", work + "LOC02/CONFIGURACION",
         [&] { writeFileAtomic(work + "LOC02/CONFIGURACION", QByteArray(2000, 'o'), FileMode::OwnerOnly); },
         [&] {
             writeFileAtomic(work + "LOC02/CONFIGURACION", QByteArray(2000, 'n'), FileMode::OwnerOnly);
             return QString();
         },
         false},
        {"Telyarvo.TCP words", work + "LOC02/Telyarvo.TCP",
         [&] { WordFile(work + "LOC02/Telyarvo.TCP").writeAllAtomic(std::vector<quint32>(40, 0x11111111u)); },
         [&] {
             // Overwrites the last word and extends the file by two.
             WordFile(work + "LOC02/Telyarvo.TCP").write(39, {0x22222222u, 0x33333333u, 0x44444444u});
             return QString();
         },
         true},
        {"Log.dat", work + kLogFile, [&] { LogSeries(work + kLogFile).add("0002", "C", "Alta del cliente"); },
         [&] {
             LogSeries(work + kLogFile).add("0002", "M", "Modificación");
             return QString();
         },
         true},
        {"control.win", work + kModificationLogName, [&] { appendModificationLog("Saldo 0"); },
         [&] {
             appendModificationLog(QStringLiteral("Saldo 100"));
             return QString();
         },
         true},
        {"FTP.LOG", work + "FTP.LOG", [&] { appendTextLine(work + "FTP.LOG", "Sent: USER x"); },
         [&] {
             appendTextLine(work + "FTP.LOG", QStringLiteral("Sent: PASS ***"));
             return QString();
         },
         true},
    };

    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        k.prepare();
        const QByteArray old = readWholeFile(k.file);
        const mode_t oldMode = modeOf(k.file);
        ASSERT_FALSE(old.isEmpty());
        const QString folder = QFileInfo(k.file).absolutePath();
        const QStringList listing = folderListing(folder);

        // A rewrite fails writing its temporary file; an append after one byte.
        const qint64 limit = k.append ? old.size() + 1 : old.size() - 1;
        const ChildOutcome r = runWithFileSizeLimit(limit, k.save);
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.error.isEmpty()) << "the save reported success";
        EXPECT_TRUE(r.error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << r.error.toStdString();
        EXPECT_EQ(readWholeFile(k.file), old);
        EXPECT_EQ(modeOf(k.file), oldMode);
        EXPECT_EQ(folderListing(folder), listing);  // no temporary file left

        // The same save on a disk with room goes through.
        const ChildOutcome ok = runWithFileSizeLimit(qint64(1) << 30, k.save);
        EXPECT_TRUE(ok.finished);
        EXPECT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
        EXPECT_NE(readWholeFile(k.file), old);
    }
    // The log still holds whole records only, numbered on.
    const std::vector<LogEntry> entries = readLogEntries(work + kLogFile);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].sequence, 2);
    EXPECT_EQ(entries[1].text, QStringLiteral("Modificación"));
}

TEST(FullDisk, RewriteMessageNamesTheFileAndTheReason) {
    test::TempEnv env;
    const QString path = env.path("PASSWORD.TCP");
    env.writeFile("PASSWORD.TCP", "old contents");
    const ChildOutcome r = runWithFileSizeLimit(4, [&] {
        writeFileAtomic(path, QByteArray(100, 'x'), FileMode::OwnerOnly);
        return QString();
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.error,
              QStringLiteral("Error de escritura en %1: %2").arg(path, QString::fromLocal8Bit(strerror(EFBIG))));
    EXPECT_EQ(env.readFile("PASSWORD.TCP"), QByteArray("old contents"));
}

// A finished report replaces the operator's old one only whole: a report
// that does not fit leaves the old one byte for byte and says which file
// and why (small reports went through a write buffer, large ones did not).
TEST(FullDisk, AReportReplacesTheOldOneOnlyWhenWhole) {
    test::TempEnv env;
    const QString target = env.path("informes/informe.TXT");
    for (const qint64 size : {qint64(7300), qint64(400000)}) {
        SCOPED_TRACE(size);
        QByteArray report;
        while (report.size() < size) report += "0007|Cabina 1|" + QByteArray::number(report.size()) + "\r\n";
        env.writeFile("prog/temp3.txt", report);
        env.writeFile("informes/informe.TXT", "el informe de ayer\r\n");
        const QByteArray old = env.readFile("informes/informe.TXT");
        const QStringList listing = folderListing(env.path("informes"));

        const ChildOutcome r = runWithFileSizeLimit(4096, [&] {
            replaceTargetWith(env.programFolder() + "temp3.txt", target);
            return QString();
        });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error,
                  QStringLiteral("Error de escritura en %1: %2").arg(target, QString::fromLocal8Bit(strerror(EFBIG))));
        EXPECT_EQ(env.readFile("informes/informe.TXT"), old);
        EXPECT_EQ(folderListing(env.path("informes")), listing);  // no temporary file left

        const ChildOutcome ok = runWithFileSizeLimit(qint64(1) << 30, [&] {
            replaceTargetWith(env.programFolder() + "temp3.txt", target);
            return QString();
        });
        EXPECT_TRUE(ok.finished && ok.error.isEmpty()) << ok.error.toStdString();
        EXPECT_EQ(env.readFile("informes/informe.TXT"), report);
    }
}

// Under a file size limit (ulimit -f) the program's start-up makes a write
// beyond it fail as a full disk does: the save reports the error and leaves
// no temporary file, instead of SIGXFSZ killing the program half-way. The
// programs it starts afterwards get the default action back.
TEST(FullDisk, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
    test::TempEnv env;
    env.writeFile("work/config.ini", "old");
    const QString target = env.path("work/config.ini");
    const QByteArray started = QFile::encodeName(env.path("work/started.bin"));
    const QStringList listing = folderListing(env.path("work"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_DFL);     // as the program finds it
        yarvo::ignoreFileSizeSignal();  // as main sets it
        const rlimit rl{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        QByteArray out;
        try {
            writeFileAtomic(target, QByteArray(64 * 1024, 'x'));
            out = "written";
        } catch (const FileError &e) {
            out = e.message().toUtf8();
        }
        // A program started now writes beyond the limit too.
        const int status = ::system(("exec head -c 8192 /dev/zero > '" + started + "' 2>/dev/null").constData());
        out += '\n' + QByteArray(WIFSIGNALED(status) ? "signal " + QByteArray::number(WTERMSIG(status))
                                                     : "exit " + QByteArray::number(WEXITSTATUS(status)));
        if (::write(fds[1], out.constData(), size_t(out.size())) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    const QByteArray got = test::readToEndAndReap(fds[0], pid, status);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_EQ(lines.size(), 2) << got.toStdString();
    EXPECT_EQ(QString::fromUtf8(lines[0]),
              QStringLiteral("Error de escritura en %1: %2").arg(target, QString::fromLocal8Bit(strerror(EFBIG))));
    EXPECT_EQ(env.readFile("work/config.ini"), "old");
    EXPECT_EQ(lines[1], "signal " + QByteArray::number(SIGXFSZ)) << "the started program inherited the ignored signal";
    QFile::remove(env.path("work/started.bin"));
    EXPECT_EQ(folderListing(env.path("work")), listing);  // no temporary file left
}
