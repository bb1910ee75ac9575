// The FTP client against a real server (pyftpdlib on 127.0.0.1).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include <functional>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/FtpTestServer.h"
#include "platform/Errors.h"
#include "platform/FtpClient.h"

using namespace yarvo;
using yarvo::test::FtpTestServer;

namespace {

// Limits far above what a healthy loopback server needs, so a busy machine
// never trips them; the tests of the limits themselves set their own.
FtpOptions quick() {
    FtpOptions o;
    o.connectTimeoutMs = 30000;
    o.responseTimeoutMs = 30000;
    return o;
}

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.start();
        client.events().protocolLine = [this](const QString &l) { lines << l; };
        client.events().status = [this](const QString &s) { statuses << s; };
        client.events().connected = [this] { ++connects; };
        client.events().disconnected = [this] { ++disconnects; };
    }
    void login() {
        client.connectAndLogin(QStringLiteral("127.0.0.1"), server.port(), FtpTestServer::kUser,
                               FtpTestServer::kPassword);
    }
    QString local(const QString &name) const { return tmp.path() + QLatin1Char('/') + name; }
    void writeLocal(const QString &name, const QByteArray &data) {
        QFile f(local(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray readLocal(const QString &name) {
        QFile f(local(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool sent(const QString &prefix) const {
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("Sent: ") + prefix)) return true;
        return false;
    }

    FtpTestServer server;
    FtpClient client{quick()};
    QTemporaryDir tmp;
    QStringList lines, statuses;
    int connects = 0, disconnects = 0;
};

TEST_F(FtpClientTest, SessionCommandsTransfersAndProtocolLines) {
    login();
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.pwd(), "/");
    client.mkd(QStringLiteral("tablas"));
    EXPECT_TRUE(server.exists("tablas"));
    EXPECT_THROW(client.mkd(QStringLiteral("tablas")), FtpError);  // exists: refused

    // A refused CWD reports the server's reply and keeps the connection.
    try {
        client.cwd(QStringLiteral("/tablas\\"));
        FAIL() << "CWD to a missing folder must be refused";
    } catch (const FtpError &e) {
        EXPECT_EQ(e.replyCode(), 550);
    }
    EXPECT_TRUE(client.isConnected());
    client.cwd(QStringLiteral("/tablas"));

    EXPECT_EQ(client.size(QStringLiteral("0007")), -1);
    const QByteArray payload(300000, 'x');
    writeLocal("pkg.zip", payload);
    QList<qint64> begins, progress;
    int ends = 0;
    client.events().workBegin = [&](qint64 n) { begins << n; };
    client.events().work = [&](qint64 n) { progress << n; };
    client.events().workEnd = [&] { ++ends; };
    client.upload(local("pkg.zip"), QStringLiteral("0007"), true);
    EXPECT_TRUE(sent("APPE 0007"));
    EXPECT_TRUE(sent("PORT "));  // active data connection by default
    EXPECT_EQ(server.read("tablas/0007"), payload);
    EXPECT_EQ(client.size(QStringLiteral("0007")), payload.size());
    ASSERT_EQ(begins.size(), 1);
    EXPECT_EQ(begins[0], payload.size());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), payload.size());
    EXPECT_EQ(ends, 1);

    client.rename(QStringLiteral("0007"), QStringLiteral("0007Tarifas.zip"));
    EXPECT_TRUE(server.exists("tablas/0007Tarifas.zip"));
    EXPECT_FALSE(server.exists("tablas/0007"));

    client.download(QStringLiteral("0007Tarifas.zip"), local("got.zip"), true);
    EXPECT_EQ(readLocal("got.zip"), payload);
    // Without overwrite an existing local file refuses the download untouched.
    writeLocal("keep.txt", "old");
    EXPECT_THROW(client.download(QStringLiteral("0007Tarifas.zip"), local("keep.txt"), false), FtpError);
    EXPECT_EQ(readLocal("keep.txt"), "old");
    // A failed download leaves the old local file whole.
    EXPECT_THROW(client.download(QStringLiteral("missing"), local("keep.txt"), true), FtpError);
    EXPECT_EQ(readLocal("keep.txt"), "old");
    EXPECT_TRUE(client.isConnected());

    server.write("tablas/00122501200312000000.TRF", "t");
    const QStringList passive = client.list(true);
    EXPECT_TRUE(sent("EPSV") || sent("PASV"));
    EXPECT_EQ(passive.size(), 2);
    EXPECT_TRUE(passive.join('\n').contains("00122501200312000000.TRF"));
    // After a listing the image type is back for SIZE.
    EXPECT_EQ(client.size(QStringLiteral("0007Tarifas.zip")), payload.size());
    EXPECT_EQ(client.list(false).size(), 2);

    client.dele(QStringLiteral("0007Tarifas.zip"));
    EXPECT_FALSE(server.exists("tablas/0007Tarifas.zip"));
    EXPECT_THROW(client.dele(QStringLiteral("0007Tarifas.zip")), FtpError);

    client.quit(true);
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(sent("ABOR"));
    EXPECT_TRUE(sent("QUIT"));
    EXPECT_THROW(client.pwd(), FtpError);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 1);

    EXPECT_EQ(lines.first(), "Connected.");
    EXPECT_EQ(lines.last(), "Disconnected.");
    EXPECT_TRUE(lines.contains("Sent: USER central"));
    EXPECT_TRUE(lines.contains("Sent: PASS ***"));
    EXPECT_TRUE(lines.contains("Sent: TYPE I"));
    for (const QString &l : lines) EXPECT_FALSE(l.contains(FtpTestServer::kPassword)) << l.toStdString();
    EXPECT_EQ(statuses, QStringList({"Resolving hostname 127.0.0.1.", "Connecting to 127.0.0.1.", "Connected.",
                                     "Disconnecting from 127.0.0.1.", "Not connected."}));
}

// A refusal reads as the server gave it, never behind a line of libcurl's own.
TEST_F(FtpClientTest, RefusalTextIsTheServersReply) {
    login();
    writeLocal("pkg.zip", "package");
    const struct {
        const char *step;
        std::function<void()> call;
    } cases[] = {
        {"upload", [&] { client.upload(local("pkg.zip"), QStringLiteral("missing/0012"), true); }},
        {"download", [&] { client.download(QStringLiteral("missing.zip"), local("got.zip"), true); }},
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.step << " must be refused";
        } catch (const FtpError &e) {
            EXPECT_EQ(e.replyCode(), 550) << c.step;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("550 "))) << c.step << ": " << e.what();
        }
    }
}

TEST(FtpDownloadLimit, ServerSizesNeverOverflowTheCap) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const struct {
        qint64 announced, margin, cap, limit;
    } cases[] = {
        {100, 10, 1000, 110},
        {-1, 10, 1000, 1000},
        {995, 10, 1000, 1000},
        {1000, 10, 1000, 1000},
        {kMax, 1 << 20, 1 << 20, 1 << 20},
        {kMax - 5, 1 << 20, kMax, kMax},
        {std::numeric_limits<qint64>::min(), 10, 1000, 1000},
        {0, 10, 5, 5},
        {100, -5, 1000, 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloadLimit(c.announced, c.margin, c.cap), c.limit) << c.announced << " + " << c.margin;
}

TEST_F(FtpClientTest, RefusedLoginLeavesTheClientDown) {
    // The server answers a bad password after 3 s, within the limits above.
    try {
        client.connectAndLogin(QStringLiteral("127.0.0.1"), server.port(), FtpTestServer::kUser,
                               QStringLiteral("wrong-password"));
        FAIL() << "login must be refused";
    } catch (const FtpError &e) {
        EXPECT_EQ(e.replyCode(), 530) << e.message().toStdString();
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(connects, disconnects);
    EXPECT_TRUE(lines.contains("Sent: PASS ***"));
    for (const QString &l : lines) EXPECT_FALSE(l.contains("wrong-password"));
    // A later login works.
    login();
    EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, UnsafeNamesNeverReachTheServer) {
    login();
    lines.clear();
    for (const QString &name : {QStringLiteral("a\r\nDELE x"), QStringLiteral("a\nb"), QString()}) {
        EXPECT_THROW(client.size(name), FtpError);
        EXPECT_THROW(client.dele(name), FtpError);
        EXPECT_THROW(client.cwd(name), FtpError);
    }
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, ServerGoneIsNoticedAndUnreachableServerFailsFast) {
    login();
    server.stop();
    QElapsedTimer t;
    t.start();
    while (client.isConnected() && t.elapsed() < 30000) QThread::msleep(10);
    EXPECT_FALSE(client.isConnected());
    EXPECT_THROW(client.size(QStringLiteral("x")), FtpError);
    EXPECT_EQ(disconnects, 1);

    t.restart();
    EXPECT_THROW(login(), FtpError);  // nothing listens there now
    EXPECT_LT(t.elapsed(), 20000);    // refused at once, not at the 30 s connect limit
    EXPECT_FALSE(client.isConnected());
}

// A server that accepts the connection and never says a word.
TEST(FtpClientTimeouts, SilentServerTimesOut) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    FtpOptions o;
    o.connectTimeoutMs = 1000;
    o.responseTimeoutMs = 1000;
    FtpClient c(o);
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(c.connectAndLogin(QStringLiteral("127.0.0.1"), ntohs(a.sin_port), "u", "p"), FtpError);
    // The limit ends the wait; far above it on a busy machine, never unbounded.
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_FALSE(c.isConnected());
    ::close(s);
}

// The program runs transfers off the window thread; a stop comes from the
// window thread while the transfer runs.
TEST_F(FtpClientTest, AbortFromAnotherThreadStopsTheRunningTransfer) {
    FtpOptions slow = quick();
    slow.maxSendBytesPerSecond = 1024 * 1024;  // about 4 s for the file below
    client.setOptions(slow);
    login();
    writeLocal("big.bin", QByteArray(4 * 1024 * 1024, 'z'));
    std::atomic<bool> stop{false};
    // Stops the upload once its first bytes are on the server.
    std::thread stopper([&] {
        while (!stop && QFileInfo(server.path("big")).size() == 0) QThread::msleep(5);
        client.abortTransfer();
    });
    EXPECT_THROW(client.upload(local("big.bin"), QStringLiteral("big"), true), FtpError);
    stop = true;
    stopper.join();
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(disconnects, 1);
    EXPECT_LT(server.read("big").size(), 4 * 1024 * 1024);

    // Cancelled: nothing is sent until the cancel is lifted.
    client.setCancelled(true);
    EXPECT_THROW(login(), FtpError);
    client.setCancelled(false);
    login();
    EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, HandlerErrorInsideATransferFailsThatTransferOnly) {
    login();
    writeLocal("f.bin", QByteArray(100000, 'a'));
    client.events().work = [](qint64) { throw FileError(QStringLiteral("disk full")); };
    try {
        client.upload(local("f.bin"), QStringLiteral("f"), true);
        FAIL();
    } catch (const FileError &e) {
        EXPECT_EQ(e.message(), "disk full");
    }
    client.events().work = nullptr;
    // The connection was dropped with the transfer; a new login works.
    EXPECT_FALSE(client.isConnected());
    login();
    EXPECT_EQ(client.size(QStringLiteral("missing")), -1);
}

TEST(FtpPwdReply, QuotedFolderIsExtracted) {
    EXPECT_EQ(parsePwdReply(QStringLiteral("257 \"/\" is the current directory.")), "/");
    EXPECT_EQ(parsePwdReply(QStringLiteral("257 \"/home/tel\" is current")), "/home/tel");
    EXPECT_EQ(parsePwdReply(QStringLiteral("257 \"/a \"\"b\"\"\" ok")), "/a \"b\"");
    EXPECT_EQ(parsePwdReply(QStringLiteral("257 \"\"")), "");
}

// Uploads to a server that reads slowly (50 KB/s, in bursts about a second
// apart): the upload waits for the server's final reply, and a transfer that
// still moves is not cut by the response limit, however long it takes (here
// twice that limit).
TEST(FtpClientSlowServer, SlowUploadWaitsForTheFinalReplyAndIsNotCutWhileMoving) {
    FtpTestServer server;
    // The server holds the upload's final reply until the test, seeing every
    // byte arrived, lets it go: the upload ends only after that release.
    server.startOdd(R"({"upload_rate": 50000, "hold_upload_reply": true})");
    FtpOptions o;
    o.connectTimeoutMs = 5000;
    o.responseTimeoutMs = 5000;
    FtpClient client(o);
    client.connectAndLogin(QStringLiteral("127.0.0.1"), server.port(), FtpTestServer::kUser, FtpTestServer::kPassword);
    QTemporaryDir tmp;
    const qint64 total = 512 * 1024;
    QByteArray data(total, 0);
    for (qint64 i = 0; i < total; ++i) data[i] = char(i * 7919 % 251);
    const QString path = tmp.path() + QStringLiteral("/big.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();

    std::atomic<bool> released{false}, stop{false};
    std::thread releaser([&] {
        while (!stop && QFileInfo(server.path("big.bin")).size() != total) QThread::msleep(20);
        if (stop) return;
        released = true;
        server.setOrders(R"({"hold_upload_reply": true, "release_upload_reply": true})");
    });
    try {
        client.upload(path, QStringLiteral("big.bin"), true);
    } catch (...) {
        stop = true;
        releaser.join();
        throw;
    }
    stop = true;
    releaser.join();

    EXPECT_TRUE(released) << "the upload ended before the server's final reply";
    EXPECT_EQ(server.read("big.bin"), data);
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.size(QStringLiteral("big.bin")), total);
}

// A listing cut at its size bound, when the caller takes what came: the
// lines that ended within the bound, never the piece of one that did not
// (a name cut short, or a whole name whose line end had not come).
TEST_F(FtpClientTest, ListingCutAtItsBoundGivesTheLinesEndedWithinIt) {
    for (int i = 0; i < 20; ++i) server.write(QStringLiteral("0012250120031200%1.TRF").arg(i, 2, 10, QChar('0')), "t");
    login();
    const QStringList all = client.list(true);
    ASSERT_EQ(all.size(), 20);
    // Where each line ends in the listing as it is handed over: an ASCII
    // transfer, whose CR LF line ends libcurl makes LF.
    QList<qint64> ends;
    qint64 at = 0;
    for (const QString &line : all) ends << (at += line.size() + 1);
    const struct {
        const char *where;
        qint64 maxBytes;
        qsizetype lines;
    } cases[] = {
        {"at the end of line 5", ends[4], 5},
        {"before the line end of line 6", ends[5] - 1, 5},
        {"inside the name of line 6", ends[5] - 8, 5},
        {"inside line 1", 10, 0},
        {"nothing", 0, 0},
    };
    for (const auto &c : cases) {
        if (!client.isConnected()) login();
        bool cut = false;
        const QStringList got = client.list(true, c.maxBytes, -1, {}, &cut);
        EXPECT_TRUE(cut) << c.where;
        EXPECT_EQ(got, all.mid(0, c.lines)) << c.where;
        EXPECT_FALSE(client.isConnected()) << c.where;
    }
    // A listing within the bound is whole and not cut; without the caller
    // taking a cut listing, it fails as before.
    login();
    bool cut = true;
    EXPECT_EQ(client.list(true, ends.last(), -1, {}, &cut), all);
    EXPECT_FALSE(cut);
    EXPECT_THROW(client.list(true, ends[4]), FtpError);
}

}  // namespace
