#pragma once
// A real FTP server for the tests: pyftpdlib on 127.0.0.1 and a free port,
// serving a temporary root folder with one writable account. startOdd() runs
// the same server with a handler that misbehaves on orders (odd_ftpd.py).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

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
        QStringList args{QStringLiteral(YARVO_SOURCE_DIR "/tests/comm/odd_ftpd.py"),
                         QStringLiteral("0"),
                         rootPath(),
                         QString::fromLatin1(kUser),
                         QString::fromLatin1(kPassword),
                         ordersPath_};
        if (!commandLog.isEmpty()) args << commandLog;
        launch(args, ownLog());
    }
    void setOrders(const QByteArray &ordersJson) const {
        QFile f(ordersPath_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the server's orders");
        f.write(ordersJson);
    }

    // Starts the server; throws, with what the server said, when it ends or
    // does not listen.
    void start() {
        // YARVO_FTP_TEST_LOG names a file for the server's debug log.
        const QString log = qEnvironmentVariable("YARVO_FTP_TEST_LOG");
        QStringList args{QStringLiteral("-m"), QStringLiteral("pyftpdlib"),
                         QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"), QStringLiteral("0"),
                         QStringLiteral("-d"), rootPath(),
                         QStringLiteral("-u"), QString::fromLatin1(kUser),
                         QStringLiteral("-P"), QString::fromLatin1(kPassword),
                         QStringLiteral("-w")};
        if (!log.isEmpty()) args << QStringLiteral("-D");
        launch(args, log.isEmpty() ? ownLog() : log);
    }

    // Runs the server on port 0: the kernel gives it a free port, so tests
    // side by side never race for one. pyftpdlib logs the port it listens on
    // (with its pid, as several servers may share a log file) once listen()
    // is done, so that line also tells it accepts connections. The output
    // goes to a file, never a pipe nobody reads: a full pipe would stop the
    // server. No time limit short enough to be hit on a busy machine.
    void launch(const QStringList &args, const QString &output) {
        QFile log(output);
        const qint64 from = log.exists() ? log.size() : 0;
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setStandardOutputFile(output, QIODevice::Append);
        process_->start(QStringLiteral("/usr/bin/python3"), args);
        if (!process_->waitForStarted(-1))
            throw std::runtime_error("python3 does not start: " + process_->errorString().toStdString());
        const QRegularExpression listening(
            QStringLiteral(">>> starting FTP server on 127\\.0\\.0\\.1:(\\d+), pid=%1 <<<").arg(process_->processId()));
        QElapsedTimer t;
        t.start();
        for (;;) {
            // Without an event loop state() never learns of the end by itself.
            const bool ended = process_->waitForFinished(20) || process_->state() == QProcess::NotRunning;
            QByteArray said;
            if (log.open(QIODevice::ReadOnly) && log.seek(from)) said = log.readAll();
            log.close();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(said));
            if (m.hasMatch()) {
                port_ = m.captured(1).toInt();
                return;
            }
            if (ended)
                throw std::runtime_error("the FTP test server ended before listening; it said:\n" + said.toStdString());
            if (t.elapsed() > 600000)
                throw std::runtime_error("the FTP test server does not listen after 600 s; it said:\n" +
                                         said.toStdString());
        }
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
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write server file");
        f.write(data);
    }
    QStringList entries(const QString &relative = {}) const {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QString ownLog() const { return orders_.path() + QStringLiteral("/server.log"); }

    std::unique_ptr<QTemporaryDir> root_;
    QTemporaryDir orders_;
    QString ordersPath_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

}  // namespace yarvo::test
