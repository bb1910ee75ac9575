// Publication of client packages to a loopback FTP server, timed side by
// side with curl uploading the same package files: rounds interleaved,
// medians printed with the FTP commands and the server's CPU time per
// package; each timed phase waits for the connections of the one before to
// clear. Run by hand through bench/comm_publish_bench.sh; never part of
// the tests.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include "FtpBenchTools.h"
#include "clients/ClientFolders.h"
#include "comm/FtpLink.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "comm/Publication.h"
#include "core/Session.h"
#include "platform/DirIndex.h"
#include "platform/Files.h"

using namespace yarvo;
using bench::cpuSeconds;
using bench::lineCount;
using bench::median;

namespace {

// The bytes depend on office and kind alone, so preparing the folders again in a later round gives
// the same tables. As 37 and 1000 share no factor, the third column differs in all 400 rows: row
// 27 gives 999, row 28 gives 36.
QByteArray tableText(int office, int kind) {
    QByteArray t;
    for (int row = 0; row < 400; ++row)
        t += QByteArray::number(office) + ";" + QByteArray::number(kind) + ";" + QByteArray::number(row * 37 % 1000) +
             ";0,0" + QByteArray::number(row % 97) + ";TARIFA NORMAL\r\n";
    return t;
}

// Prepares the folders of offices 1 to count and leaves the marker file that tells the two
// publication cases apart. It is called outside the timed steps, so its disk work is not measured;
// a second call writes the same names again.
void makeClients(const QString &work, int count, const QString &marker) {
    for (int n = 1; n <= count; ++n) {
        const QString folder = work + clientFolderName(n) + QLatin1Char('/');
        QDir().mkpath(folder);
        writeFileAtomic(folder + "01012004.TAB", tableText(n, 1));
        writeFileAtomic(folder + "01012004.COS", tableText(n, 2));
        writeFileAtomic(folder + "01012004.DAT", tableText(n, 3));
        // One repeated letter per office, wrapping after 26: office 1 gets B, office 26 gets A.
        writeFileAtomic(folder + "Telyarvo.TCP", QByteArray(2048, char('A' + n % 26)));
        writeFileAtomic(folder + marker, marker == QLatin1String("Upload") ? "\r\n" : "");
        // Comes after the tables and settings are written, since the package is built from the
        // folder. With the other marker nothing is built here, which leaves that work to the timed
        // run.
        if (marker == QLatin1String("Upload")) comm::buildClientPackage(folder);
    }
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// One measured step: wall time, commands and server CPU per package.
struct Step {
    // One entry per round. Commands are stored per package already, while seconds and serverCpu
    // hold the round's total and are divided only in print.
    std::vector<double> seconds, commands, serverCpu;
    // Count is the divisor for the commands and must be above 0. The work runs synchronously:
    // whatever it has not finished on return is missing from the figures.
    void run(const QString &log, qint64 pid, int count, const std::function<void()> &work) {
        // The log is only ever read as a difference, so lines from earlier steps and from
        // preparation do not count. Reading it before the clock starts keeps its growing length
        // out of the time.
        const qint64 mark = lineCount(log);
        const double cpu = cpuSeconds(pid);
        QElapsedTimer t;
        t.start();
        work();
        // Taken first after the work, before /proc and the log are read. The member seconds hides
        // the function of that name here, so the conversion is written out.
        seconds.push_back(double(t.nsecsElapsed()) / 1e9);
        serverCpu.push_back(cpuSeconds(pid) - cpu);
        commands.push_back(double(lineCount(log) - mark) / count);
    }
    void print(const char *what, int count, const char *unit) const {
        // A median of 2.5 s for 100 packages prints as 25.00 ms each.
        const double s = median(seconds);
        std::printf("%-62s %8.2f s  %6.2f ms/%-7s  %4.1f commands  server CPU %.2f ms\n", what, s, s * 1000 / count,
                    unit, median(commands), median(serverCpu) * 1000 / count);
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;

    QTemporaryDir dir;
    const QString work = dir.path() + "/work/";
    QDir().mkpath(work + "Temporal");
    session::setWorkingFolder(work);

    // The server logs every command it gets: commands per package.
    const QString commandLog = dir.path() + "/commands.log";
    // Declared after the temporary folder that holds its log and before the clients, so on leaving
    // main the link and clients go first, then the server, then the folder.
    test::FtpTestServer server;
    server.startOdd("{}", commandLog);
    QDir().mkpath(server.path("oficinas"));

    FtpOptions options;
    FtpClient ftp1(options), ftp2(options);
    comm::FtpHooks hooks;
    // Fixed answers let the link go ahead without a dial-up or a user.
    hooks.noConnection = [] { return false; };
    hooks.dialUp = [] { return true; };
    hooks.account = [&] { return test::loopbackAccount(server, QStringLiteral("oficinas/")); };
    comm::FtpLink link(ftp1, ftp2, hooks);

    // 1. "Upload": the packages lying in the folders are uploaded.
    makeClients(work, count, QStringLiteral("Upload"));
    // Copies of the same packages for curl.
    const QString staging = dir.path() + "/curl/";
    QDir().mkpath(staging);
    qint64 bytes = 0;
    QStringList curlArgs{QStringLiteral("-s"),
                         QStringLiteral("--ftp-port"),
                         QStringLiteral("-"),
                         QStringLiteral("--disable-eprt"),
                         QStringLiteral("-u"),
                         QString::fromLatin1(test::FtpTestServer::kUser) + ":" + test::FtpTestServer::kPassword};
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/oficinas/curl/").arg(server.port());
    for (int n = 1; n <= count; ++n) {
        const QString name = comm::serverBaseName(n) + "Tarifas.zip";
        // The copy gets the name the server uses, so one staging file serves both curl and the
        // bare FTP commands. QFile::copy does not overwrite, which is enough in this new folder.
        QFile::copy(work + clientFolderName(n) + "/tarifas.zip", staging + name);
        bytes += QFileInfo(staging + name).size();
        // curl pairs each -T with the URL after it, so the order of these three matters.
        curlArgs << QStringLiteral("-T") << staging + name << base + name;
    }
    // Main creates only oficinas on the server, so the first curl run has to make the folder curl
    // below it. The single-file runs at the end omit this option and rely on that folder.
    curlArgs.insert(0, QStringLiteral("--ftp-create-dirs"));

    Step upload, rebuild, curlOne, bare;
    std::vector<double> uploadReads;
    int failures = 0;
    // With an even number of rounds the median is the upper middle value: the third smallest of 4.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    for (int r = 0; r < rounds; ++r) {
        // 1. "Upload": the packages lying in the folders are uploaded.
        if (r > 0) makeClients(work, count, QStringLiteral("Upload"));
        const quint64 readBefore = dirindex::listingsRead();
        // The first round uses the packages built before the curl copies were taken. Later rounds
        // prepare them again, as the Upload_Tablas phase has left its own marker in between.
        upload.run(commandLog, server.processId(), count, [&] { comm::subir(link, QString()); });
        uploadReads.push_back(double(dirindex::listingsRead() - readBefore));
        // The safe replace's FTP commands alone, with nothing done locally:
        // the floor this server sets for them.
        {
            FtpClient raw;
            raw.connectAndLogin(QStringLiteral("127.0.0.1"), server.port(), test::FtpTestServer::kUser,
                                test::FtpTestServer::kPassword);
            // Login and this change of folder stay outside the timed step, as does quit. It
            // follows the upload because main itself does not create tablas.
            raw.cwd(QStringLiteral("/oficinas/tablas"));
            bare.run(commandLog, server.processId(), count, [&] {
                for (int n = 1; n <= count; ++n) {
                    // The temporary name is the final one without its ending, so the rename puts a
                    // complete file over the package of the upload step.
                    const QString temporary = comm::serverBaseName(n), final = temporary + "Tarifas.zip";
                    raw.size(temporary);
                    raw.upload(staging + final, temporary, true);
                    raw.size(temporary);
                    raw.renameOver(temporary, final);
                }
            });
            raw.quit();
        }
        // 2. "Upload_Tablas" with the server's packages present: each is
        //    fetched, its settings file kept, the package rebuilt and uploaded.
        makeClients(work, count, QStringLiteral("Upload_Tablas"));
        // Needs packages under their final names on the server, which the two steps before have
        // put there.
        rebuild.run(commandLog, server.processId(), count, [&] { comm::subir(link, QString()); });
        // 3. curl -T, one process for all files (one connection).
        curlOne.run(commandLog, server.processId(), count,
                    [&] { failures += QProcess::execute(QStringLiteral("curl"), curlArgs) != 0; });
    }

    // 4. curl -T, one process per file, once.
    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= count; ++n) {
        const QString name = comm::serverBaseName(n) + "Tarifas.zip";
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("--ftp-port"),
                         QStringLiteral("-"),
                         QStringLiteral("--disable-eprt"),
                         QStringLiteral("-u"),
                         QString::fromLatin1(test::FtpTestServer::kUser) + ":" + test::FtpTestServer::kPassword,
                         QStringLiteral("-T"),
                         staging + name,
                         base + name};
        // Counts processes that fail, not files: here that is one file each, but in the rounds one
        // failure stands for a whole batch.
        failures += QProcess::execute(QStringLiteral("curl"), args) != 0;
    }
    const double curlEach = seconds(t);

    // Looks at the server's folder on disk rather than asking over FTP, after all rounds are over.
    int published = 0;
    for (int n = 1; n <= count; ++n)
        published += QFile::exists(server.path("oficinas/tablas/" + comm::serverBaseName(n) + "Tarifas.zip"));

    std::printf("client packages: %d, %.1f KiB each on average; %d rounds, medians\n", count,
                double(bytes) / count / 1024.0, rounds);
    upload.print("subir(\"\") with \"Upload\" (safe replace of each package)", count, "package");
    rebuild.print("subir(\"\") with \"Upload_Tablas\" (fetch, rebuild, safe replace)", count, "package");
    curlOne.print("curl -T, one process, all files", count, "file");
    bare.print("the safe replace's FTP commands alone", count, "package");
    std::printf("%-62s %8.2f s  %6.2f ms/file\n", "curl -T, one process per file", curlEach, curlEach * 1000 / count);
    // Above 1 means the publication is slower: 3.0 s against 2.0 s prints 1.50x.
    std::printf("\"Upload\" against one curl -T process: %.2fx\n", median(upload.seconds) / median(curlOne.seconds));
    std::printf("\"Upload\" against the same FTP commands alone: %.2fx; client folders read per package: %.2f\n",
                median(upload.seconds) / median(bare.seconds), median(uploadReads) / count);
    std::printf("packages under their final name: %d of %d; curl failures: %d\n", published, count, failures);
    // Only missing packages or curl failures make the exit code 1; no time or ratio does.
    return published == count && failures == 0 ? 0 : 1;
}
