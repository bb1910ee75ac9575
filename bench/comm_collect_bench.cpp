// The collection run against `wget -m` on a loopback FTP server (pyftpdlib):
// N offices x F traffic files of 4,400 bytes, each office with its package
// and H older traffic files already in its client folder (its history).
// Rounds alternate between the two; medians are printed, with the FTP
// commands per collected file counted from the server's command log. Each
// timed phase waits for the connections of the one before to clear. Run by
// hand through bench/comm_collect_bench.sh; never part of the tests.
//
// OFFICES may name two sizes, "100,9999": the bench runs at each, one after
// the other in the same process, and prints how the cost of a collected file
// at the larger size compares with that at the smaller (what the run does
// for each client folder must not grow with their number).
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "FtpBenchTools.h"
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/FtpLink.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "comm/Publication.h"
#include "core/Session.h"
#include "platform/DirIndex.h"
#include "platform/Files.h"
#include "platform/Zip.h"

using namespace yarvo;
using bench::cpuSeconds;
using bench::lineCount;
using bench::median;

namespace {

QByteArray trafficBytes(int office, int file) {
    QByteArray b;
    while (b.size() < 4400) b += "call " + QByteArray::number(office) + "/" + QByteArray::number(file) + " ";
    return b.left(4400);
}

// "0012" + "2501200312" + minute-second of the file index + ".TRF"
QString trafficName(int office, int file) {
    return comm::serverBaseName(office) + QStringLiteral("25012003%1%2.TRF")
                                              .arg(10 + file / 3600, 2, 10, QLatin1Char('0'))
                                              .arg(file % 3600 / 60 * 100 + file % 60, 4, 10, QLatin1Char('0'));
}

// Where the run stores a file: the client folder, the name without the office.
QString localPath(const QString &work, int office, int file) {
    return work + clientFolderName(office) + QLatin1Char('/') + trafficName(office, file).mid(4);
}

// The traffic files from first on.
void fillFolder(const QString &folder, int offices, int files, int first = 0) {
    QDir().mkpath(folder);
    for (int o = 1; o <= offices; ++o)
        for (int f = first; f < first + files; ++f) {
            QFile out(folder + trafficName(o, f));
            out.open(QIODevice::WriteOnly);
            out.write(trafficBytes(o, f));
        }
}

// Years of earlier traffic in a client folder: empty files, names that the
// run's own never meet.
void fillHistory(const QString &folder, int files) {
    for (int k = 0; k < files; ++k)
        QFile(folder +
              QStringLiteral("%1%2%3.TRF")
                  .arg(k % 28 + 1, 2, 10, QLatin1Char('0'))
                  .arg(k / 28 % 12 + 1, 2, 10, QLatin1Char('0'))
                  .arg(2000 + k / 336, 4, 10, QLatin1Char('0')) +
              QStringLiteral("120000"))
            .open(QIODevice::WriteOnly);
}

// A size of /proc/self/status in MB: "VmHWM:", the largest resident size
// this process has had, or "VmRSS:", the current one.
double statusMegabytes(const QByteArray &field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}
double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// CPU seconds this process has used so far, all its threads, to the
// nanosecond (/proc gives clock ticks: 10 ms, a tenth of a 100-file run).
double ownCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The write calls this process has made so far, all its threads ("syscw" of
// /proc/self/io): what the run's own files and its FTP log cost in calls.
qint64 writeCalls() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("syscw:")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

// Starts the largest resident size afresh at the current one, so that a
// phase's own peak can be read after it (Linux 4.0 and later).
void resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The medians of one size, per collected file.
struct Figures {
    double msPerFile = 0;      // the collection run, wall clock
    double ownCpuPerFile = 0;  // the collection run, this process's CPU
    double bareMsPerFile = 0;  // the same FTP commands alone, wall clock
    double bareCpuPerFile = 0;
    double listingsPerOffice = 0;
    bool ok = false;
};

Figures benchCollection(int offices, int files, int rounds, int history) {
    const int total = offices * files;
    dirindex::clear();

    QTemporaryDir dir;
    const QString work = dir.path() + "/work/";
    QDir().mkpath(work + "Temporal");
    session::setWorkingFolder(work);

    const QString commandLog = dir.path() + "/commands.log";
    test::FtpTestServer server;
    server.startOdd("{}", commandLog);

    // Clients served by FTP, and their packages on the server.
    const QString packageSource = dir.path() + "/package/";
    QDir().mkpath(packageSource);
    writeFileAtomic(packageSource + "Telyarvo.tcp", QByteArray(2048, 'S'));
    writeFileAtomic(packageSource + "01012004.TAB", QByteArray(6000, 'T'));
    createZip(packageSource + "p.zip", packageSource, {QStringLiteral("*.TAB"), QStringLiteral("Telyarvo.tcp")}, false);
    const QByteArray package = readWholeFile(packageSource + "p.zip");
    for (int o = 1; o <= offices; ++o) {
        const QString folder = work + clientFolderName(o) + QLatin1Char('/');
        QDir().mkpath(folder);
        ClientRecord rec = BlankClientRecord(o);
        rec.TableCode = 4;
        writeClientRecord(folder, rec);
        writeFileAtomic(folder + "Telyarvo.TCP", "old");
        fillHistory(folder, history);
        server.write("oficinas/tablas/" + comm::serverBaseName(o) + "Tarifas.zip", package);
    }
    // The same tree for wget, which leaves the server's files in place.
    fillFolder(server.path("mirror/"), offices, files);

    FtpClient ftp1, ftp2;
    comm::FtpHooks hooks;
    hooks.noConnection = [] { return false; };
    hooks.dialUp = [] { return true; };
    hooks.account = [&] { return test::loopbackAccount(server, QStringLiteral("oficinas/")); };
    int memoLines = 0;
    hooks.memo = [&](const QString &) { ++memoLines; };
    comm::FtpLink link(ftp1, ftp2, hooks);
    comm::CollectionControl control;
    control.collectTrf = [] { return true; };
    control.collectDaw = [] { return false; };
    control.timerInterval = [] { return 60000; };

    const QString url =
        QStringLiteral("ftp://%1:%2@127.0.0.1:%3/mirror/")
            .arg(QString::fromLatin1(test::FtpTestServer::kUser), QString::fromLatin1(test::FtpTestServer::kPassword))
            .arg(server.port());
    std::vector<double> ours, wget, commandsPerFile, wgetCommandsPerFile, serverOurs, serverWget, clientOurs, bare,
        serverBare, clientBare, listings, tried, writesOurs, writesBare;
    int stored = 0, leftOnServer = 0, wgetFiles = 0;
    double runPeak = 0, runGrowth = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each round brings new files, as the shops do; those taken stay in
        // their client folders.
        const int first = r * files;
        fillFolder(server.path("oficinas/trf/"), offices, files, first);
        bench::waitForQuietNetwork();
        const qint64 before = lineCount(commandLog);
        QElapsedTimer t;
        double cpu = cpuSeconds(server.processId());
        const double own = ownCpuSeconds();
        resetPeakMemory();
        const double rssBefore = statusMegabytes("VmRSS:");
        const quint64 listingsBefore = dirindex::listingsRead();
        const quint64 triedBefore = dirindex::spellingsTried();
        const qint64 writesBefore = writeCalls();
        t.start();
        comm::collectionRun(link, control);
        writesOurs.push_back(double(writeCalls() - writesBefore) / total);
        listings.push_back(double(dirindex::listingsRead() - listingsBefore));
        tried.push_back(double(dirindex::spellingsTried() - triedBefore) / total);
        runPeak = std::max(runPeak, peakMegabytes());
        runGrowth = std::max(runGrowth, peakMegabytes() - rssBefore);
        clientOurs.push_back(ownCpuSeconds() - own);
        ours.push_back(double(t.nsecsElapsed()) / 1e9);
        serverOurs.push_back(cpuSeconds(server.processId()) - cpu);
        commandsPerFile.push_back(double(lineCount(commandLog) - before) / total);
        leftOnServer = int(server.entries("oficinas/trf").size());
        stored = 0;
        for (int o = 1; o <= offices; ++o)
            for (int f = first; f < first + files; ++f) stored += QFileInfo::exists(localPath(work, o, f));

        // The run's FTP commands alone, with nothing done locally: the floor
        // this server sets for them.
        fillFolder(server.path("bare/"), offices, files);
        bench::waitForQuietNetwork();
        {
            FtpClient raw;
            raw.connectAndLogin(QStringLiteral("127.0.0.1"), server.port(), test::FtpTestServer::kUser,
                                test::FtpTestServer::kPassword);
            cpu = cpuSeconds(server.processId());
            const double ownBare = ownCpuSeconds();
            const qint64 bareWritesBefore = writeCalls();
            t.restart();
            raw.cwd(QStringLiteral("/bare"));
            const QStringList names = raw.list(true);
            raw.setImageType();
            QStringList taken;
            for (int o = 1; o <= offices; ++o) {
                raw.cwd(QStringLiteral("/oficinas/tablas"));
                QBuffer downloaded;
                downloaded.open(QIODevice::WriteOnly);
                const QString zip = comm::serverBaseName(o) + QStringLiteral("Tarifas.zip");
                raw.size(zip);
                raw.download(zip, downloaded);
                raw.cwd(QStringLiteral("/bare"));
                for (int f = 0; f < files; ++f) {
                    QBuffer data;
                    data.open(QIODevice::WriteOnly);
                    raw.size(trafficName(o, f));
                    raw.download(trafficName(o, f), data);
                    taken << trafficName(o, f);
                }
            }
            raw.sizes(taken);
            raw.deleteNames(taken);
            bare.push_back(double(t.nsecsElapsed()) / 1e9);
            serverBare.push_back(cpuSeconds(server.processId()) - cpu);
            clientBare.push_back(ownCpuSeconds() - ownBare);
            writesBare.push_back(double(writeCalls() - bareWritesBefore) / total);
            raw.quit();
        }

        const QString target = dir.path() + QStringLiteral("/wget%1").arg(r);
        bench::waitForQuietNetwork();
        const qint64 wgetBefore = lineCount(commandLog);
        cpu = cpuSeconds(server.processId());
        t.restart();
        QProcess::execute(QStringLiteral("wget"), {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-nH"),
                                                   QStringLiteral("-P"), target, url});
        wget.push_back(double(t.nsecsElapsed()) / 1e9);
        serverWget.push_back(cpuSeconds(server.processId()) - cpu);
        wgetCommandsPerFile.push_back(double(lineCount(commandLog) - wgetBefore) / total);
        wgetFiles = int(QDir(target + "/mirror").entryList({QStringLiteral("*.TRF")}, QDir::Files).size());
        QDir(target).removeRecursively();
    }

    const double a = median(ours), b = median(wget);
    std::printf("collection of %d offices x %d files (%d files of 4400 bytes), %d older files per client folder, %d "
                "rounds, medians\n",
                offices, files, total, history, rounds);
    std::printf(
        "%-36s %8.2f s  %6.2f ms/file  %5.1f FTP commands/file  server CPU %.2f ms/file  own CPU %.2f ms/file\n",
        "collectionRun", a, a * 1000 / total, median(commandsPerFile), median(serverOurs) * 1000 / total,
        median(clientOurs) * 1000 / total);
    std::printf("%-36s %8.2f s  %6.2f ms/file  %5.1f FTP commands/file  server CPU %.2f ms/file\n", "wget -m", b,
                b * 1000 / total, median(wgetCommandsPerFile), median(serverWget) * 1000 / total);
    std::printf("%-36s %8.2f s  %6.2f ms/file  server CPU %.2f ms/file  own CPU %.2f ms/file\n",
                "the same FTP commands alone", median(bare), median(bare) * 1000 / total,
                median(serverBare) * 1000 / total, median(clientBare) * 1000 / total);
    std::printf("folder listings read per run: %.0f (median), %.0f in the first; spellings tried per file %.2f\n",
                median(listings), listings.empty() ? 0.0 : listings.front(), median(tried));
    // On a machine shared with other work a round's CPU figures swing by a
    // fifth: the two phases of one round, run seconds apart, share its
    // conditions, so their ratio is taken round by round as well.
    std::vector<double> cpuRatios;
    for (size_t i = 0; i < clientOurs.size() && i < clientBare.size(); ++i)
        if (clientBare[i] > 0) cpuRatios.push_back(clientOurs[i] / clientBare[i]);
    std::printf("collectionRun against the same FTP commands alone: %.2fx wall, own CPU %.2fx (medians), %.2fx (median "
                "of each round's ratio), %.2fx (least of each)\n",
                a / median(bare), median(clientBare) > 0 ? median(clientOurs) / median(clientBare) : 0.0,
                median(cpuRatios),
                clientBare.empty() ? 0.0
                                   : *std::min_element(clientOurs.begin(), clientOurs.end()) /
                                         *std::min_element(clientBare.begin(), clientBare.end()));
    std::printf("write calls per collected file: collectionRun %.1f, the same FTP commands alone %.1f\n",
                median(writesOurs), median(writesBare));
    std::printf("ratio %.2f; last round: %d stored, %d left on the server; wget stored %d; peak memory %.1f MB "
                "during the collection runs (%.1f MB above the size at their start), %.1f MB over the whole bench\n",
                a / b, stored, leftOnServer, wgetFiles, runPeak, runGrowth, peakMegabytes());
    Figures fig;
    fig.msPerFile = a * 1000 / total;
    fig.ownCpuPerFile = median(clientOurs) * 1000 / total;
    fig.bareMsPerFile = median(bare) * 1000 / total;
    fig.bareCpuPerFile = median(clientBare) * 1000 / total;
    fig.listingsPerOffice = median(listings) / offices;
    fig.ok = stored == total && leftOnServer == 0 && wgetFiles == total;
    return fig;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QList<QByteArray> sizes = QByteArray(argc > 1 ? argv[1] : "200").split(',');
    const int files = argc > 2 ? std::atoi(argv[2]) : 5;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int history = argc > 4 ? std::atoi(argv[4]) : 0;
    std::vector<std::pair<int, Figures>> figures;
    bool ok = true;
    for (const QByteArray &size : sizes) {
        const int offices = size.toInt();
        figures.emplace_back(offices, benchCollection(offices, files, rounds, history));
        ok = ok && figures.back().second.ok;
        std::printf("\n");
    }
    if (figures.size() >= 2) {
        const auto &[small, s] = figures.front();
        const auto &[large, l] = figures.back();
        std::printf("per collected file at %d offices against %d: wall %.2fx (%.2f / %.2f ms), own CPU %.2fx (%.2f / "
                    "%.2f ms); the same FTP commands alone: wall %.2fx, own CPU %.2fx\n",
                    large, small, l.msPerFile / s.msPerFile, l.msPerFile, s.msPerFile,
                    l.ownCpuPerFile / s.ownCpuPerFile, l.ownCpuPerFile, s.ownCpuPerFile,
                    l.bareMsPerFile / s.bareMsPerFile, l.bareCpuPerFile / s.bareCpuPerFile);
        std::printf("collectionRun against the same FTP commands alone: %.2fx at %d offices, %.2fx at %d; folder "
                    "listings read per office and run: %.2f at %d, %.2f at %d\n",
                    s.msPerFile / s.bareMsPerFile, small, l.msPerFile / l.bareMsPerFile, large, s.listingsPerOffice,
                    small, l.listingsPerOffice, large);
    }
    return ok ? 0 : 1;
}
