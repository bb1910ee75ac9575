#pragma once
// A real FTP server for the tests: pyftpdlib on 127.0.0.1 and a free port,
// serving a temporary root folder with one writable account. startOdd() runs
// the same server with a handler that misbehaves on orders (odd_ftpd.py).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace yarvo::test {

class FtpTestServer {
public:
    static constexpr const char *kUser = "central";
    static constexpr const char *kPassword = "s3cr3t-Pw";

    FtpTestServer() : root_(std::make_unique<QTemporaryDir>()) {}
    ~FtpTestServer() { stop(); }

    // Starts the server with the misbehaving handler; orders (JSON, see
    // odd_ftpd.py) can be changed while it runs. commandLog receives every
    // command the server gets.
    void startOdd(const QByteArray &ordersJson = "{}", const QString &commandLog = {}) {
        ordersPath_ = orders_.path() + QStringLiteral("/orders.json");
        setOrders(ordersJson);
        launch([&] {
            process_ = std::make_unique<QProcess>();
            process_->setProcessChannelMode(QProcess::MergedChannels);
            process_->setStandardOutputFile(QProcess::nullDevice());
            QStringList args{QStringLiteral(YARVO_SOURCE_DIR "/tests/comm/odd_ftpd.py"), QString::number(port_), rootPath(),
                             QString::fromLatin1(kUser), QString::fromLatin1(kPassword), ordersPath_};
            if (!commandLog.isEmpty())
                args << commandLog;
            process_->start(QStringLiteral("/usr/bin/python3"), args);
        });
    }
    void setOrders(const QByteArray &ordersJson) const {
        QFile f(ordersPath_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the server's orders");
        f.write(ordersJson);
    }

    // Starts the server; throws when it does not accept connections in time.
    void start() {
        launch([&] {
            process_ = std::make_unique<QProcess>();
            process_->setProcessChannelMode(QProcess::MergedChannels);
            // YARVO_FTP_TEST_LOG names a file for the server's debug log.
            const QString log = qEnvironmentVariable("YARVO_FTP_TEST_LOG");
            process_->setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
            QStringList debug;
            if (!log.isEmpty())
                debug << QStringLiteral("-D");
            process_->start(QStringLiteral("/usr/bin/python3"),
                            QStringList{QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                             QStringLiteral("-d"), rootPath(), QStringLiteral("-u"), QString::fromLatin1(kUser),
                             QStringLiteral("-P"), QString::fromLatin1(kPassword), QStringLiteral("-w")} + debug);
        });
    }

    // Picks a free port and runs startProcess until the server accepts. Tests
    // run side by side: a port taken by another test between the pick and the
    // bind ends the server at once, and the next try takes another port. The
    // bounds are generous, for a busy machine.
    void launch(const std::function<void()> &startProcess) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            port_ = freePort();
            startProcess();
            if (!process_->waitForStarted(60000))
                throw std::runtime_error("pyftpdlib did not start");
            QElapsedTimer t;
            t.start();
            while (!accepts(port_) && process_->state() != QProcess::NotRunning) {
                if (t.elapsed() > 60000)
                    throw std::runtime_error("pyftpdlib does not accept connections");
                QThread::msleep(20);
            }
            if (process_->state() != QProcess::NotRunning) return;
        }
        throw std::runtime_error("pyftpdlib does not accept connections");
    }

    // Stops the server at once (the connections drop).
    void stop() {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    qint64 processId() const { return process_ ? process_->processId() : 0; }

    int port() const { return port_; }
    // The server's root folder on disk, ending with "/".
    QString rootPath() const { return root_->path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return rootPath() + relative; }
    bool exists(const QString &relative) const { return QFile::exists(path(relative)); }
    QByteArray read(const QString &relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString &relative, const QByteArray &data) const {
        const QString full = path(relative);
        QDir().mkpath(full.left(full.lastIndexOf(QLatin1Char('/'))));
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write server file");
        f.write(data);
    }
    QStringList entries(const QString &relative = {}) const {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        const int port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }
    static bool accepts(int port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    std::unique_ptr<QTemporaryDir> root_;
    QTemporaryDir orders_;
    QString ordersPath_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

}  // namespace yarvo::test
