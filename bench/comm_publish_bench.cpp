// Publication of client packages to a loopback FTP server, timed side by
// side with curl uploading the same package files. Run by hand through
// bench/comm_publish_bench.sh; never part of the tests.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "comm/FtpLink.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "comm/Publication.h"
#include "console/ClientFolders.h"
#include "core/Session.h"
#include "platform/Files.h"

using namespace yarvo;

namespace {

QByteArray tableText(int office, int kind) {
    QByteArray t;
    for (int row = 0; row < 400; ++row)
        t += QByteArray::number(office) + ";" + QByteArray::number(kind) + ";" + QByteArray::number(row * 37 % 1000) +
             ";0,0" + QByteArray::number(row % 97) + ";TARIFA NORMAL\r\n";
    return t;
}

void makeClients(const QString &work, int count, const QString &marker) {
    for (int n = 1; n <= count; ++n) {
        const QString folder = work + clientFolderName(n) + QLatin1Char('/');
        QDir().mkpath(folder);
        writeFileAtomic(folder + "01012004.TAB", tableText(n, 1));
        writeFileAtomic(folder + "01012004.COS", tableText(n, 2));
        writeFileAtomic(folder + "01012004.DAT", tableText(n, 3));
        writeFileAtomic(folder + "Telyarvo.TCP", QByteArray(2048, char('A' + n % 26)));
        writeFileAtomic(folder + marker, marker == QLatin1String("Upload") ? "\r\n" : "");
        if (marker == QLatin1String("Upload"))
            comm::buildClientPackage(folder);
    }
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

qint64 lineCount(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
}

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
    test::FtpTestServer server;
    server.startOdd("{}", commandLog);
    QDir().mkpath(server.path("oficinas"));

    FtpOptions options;
    FtpClient ftp1(options), ftp2(options);
    comm::FtpHooks hooks;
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
    QStringList curlArgs{QStringLiteral("-s"), QStringLiteral("--ftp-port"), QStringLiteral("-"),
                         QStringLiteral("--disable-eprt"), QStringLiteral("-u"),
                         QString::fromLatin1(test::FtpTestServer::kUser) + ":" + test::FtpTestServer::kPassword};
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/oficinas/curl/").arg(server.port());
    for (int n = 1; n <= count; ++n) {
        const QString name = comm::serverBaseName(n) + "Tarifas.zip";
        QFile::copy(work + clientFolderName(n) + "/tarifas.zip", staging + name);
        bytes += QFileInfo(staging + name).size();
        curlArgs << QStringLiteral("-T") << staging + name << base + name;
    }
    curlArgs.insert(0, QStringLiteral("--ftp-create-dirs"));

    qint64 mark = lineCount(commandLog);
    QElapsedTimer t;
    t.start();
    comm::subir(link, QString());
    const double uploadOnly = seconds(t);
    const double uploadCommands = double(lineCount(commandLog) - mark) / count;

    // 2. "Upload_Tablas" with the server's packages present: each is fetched,
    //    its settings file kept, the package rebuilt and uploaded.
    makeClients(work, count, QStringLiteral("Upload_Tablas"));
    mark = lineCount(commandLog);
    t.restart();
    comm::subir(link, QString());
    const double rebuild = seconds(t);
    const double rebuildCommands = double(lineCount(commandLog) - mark) / count;

    // 3. curl -T, one process for all files (one connection).
    mark = lineCount(commandLog);
    t.restart();
    const int rc = QProcess::execute(QStringLiteral("curl"), curlArgs);
    const double curlOne = seconds(t);
    const double curlCommands = double(lineCount(commandLog) - mark) / count;

    // 4. curl -T, one process per file.
    t.restart();
    int failures = rc != 0;
    for (int n = 1; n <= count; ++n) {
        const QString name = comm::serverBaseName(n) + "Tarifas.zip";
        QStringList args{QStringLiteral("-s"), QStringLiteral("--ftp-port"), QStringLiteral("-"),
                         QStringLiteral("--disable-eprt"), QStringLiteral("-u"),
                         QString::fromLatin1(test::FtpTestServer::kUser) + ":" + test::FtpTestServer::kPassword,
                         QStringLiteral("-T"), staging + name, base + name};
        failures += QProcess::execute(QStringLiteral("curl"), args) != 0;
    }
    const double curlEach = seconds(t);

    int published = 0;
    for (int n = 1; n <= count; ++n)
        published += QFile::exists(server.path("oficinas/tablas/" + comm::serverBaseName(n) + "Tarifas.zip"));

    std::printf("client packages: %d, %.1f KiB each on average\n", count, double(bytes) / count / 1024.0);
    std::printf("%-62s %8.2f s  %6.1f ms/package  %4.1f commands/package\n",
                "subir(\"\") with \"Upload\" (safe replace of each package)", uploadOnly, uploadOnly * 1000 / count,
                uploadCommands);
    std::printf("%-62s %8.2f s  %6.1f ms/package  %4.1f commands/package\n",
                "subir(\"\") with \"Upload_Tablas\" (fetch, rebuild, safe replace)", rebuild, rebuild * 1000 / count,
                rebuildCommands);
    std::printf("%-62s %8.2f s  %6.1f ms/file     %4.1f commands/file\n", "curl -T, one process, all files", curlOne,
                curlOne * 1000 / count, curlCommands);
    std::printf("%-62s %8.2f s  %6.1f ms/file\n", "curl -T, one process per file", curlEach,
                curlEach * 1000 / count);
    std::printf("\"Upload\" against one curl -T process: %.2fx\n", uploadOnly / curlOne);
    std::printf("packages under their final name: %d of %d; curl failures: %d\n", published, count, failures);
    return published == count && failures == 0 ? 0 : 1;
}
