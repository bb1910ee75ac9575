// The port operations on a pseudo-terminal pair: opening, exclusive use,
// reads that take only what arrived, writes and their bounded wait.
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace yarvo::serial;

namespace {

struct Pty {
    Pty() {
        char name[256] = {};
        int slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        device = QString::fromLocal8Bit(name);
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
        ::close(master);
    }
    QByteArray readMaster(int waitMs = 200) {
        QByteArray out;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return out;
        char buf[8192];
        ssize_t r;
        while ((r = ::read(master, buf, sizeof buf)) > 0) out.append(buf, r);
        return out;
    }
    int master = -1;
    QString device;
};

QString readUntil(int port, qsizetype count, QByteArray *got) {
    QElapsedTimer t;
    t.start();
    while (got->size() < count && t.elapsed() < 2000) {
        const QString err = ComRead(port);
        if (!err.isEmpty()) return err;
        *got += ComReceived(port);
        ::usleep(2000);
    }
    return {};
}

}  // namespace

TEST(SerialPort, OpenTwiceMissingDeviceAndExclusiveUse) {
    Pty pty;
    EXPECT_EQ(ComOpen(1, pty.device, 9600, 0, 8, 0), "");
    EXPECT_TRUE(ComIsOpen(1));
    EXPECT_EQ(ComOpen(1, pty.device, 9600, 0, 8, 0), "ERROR, COM1 IS OPEN. ");
    // The same device under another port number: taken by the first.
    EXPECT_EQ(ComOpen(2, pty.device, 9600, 0, 8, 0), "ERROR, CAN NOT OPEN COM2. ");
    EXPECT_FALSE(ComIsOpen(2));
    EXPECT_EQ(ComOpen(3, "/dev/no-such-serial-device", 9600, 0, 8, 0), "ERROR, COM3 NOT FOUND. ");
    EXPECT_EQ(ComOpen(9, pty.device, 9600, 0, 8, 0), "ERROR, COM9 NOT FOUND. ");
    EXPECT_EQ(ComClose(1), "");
    EXPECT_EQ(ComClose(1), "");  // closing a closed port does nothing
    EXPECT_EQ(ComOpen(2, pty.device, 9600, 0, 8, 0), "");
}

TEST(SerialPort, LineSettingsRawAndModemLinesToleratedOnPty) {
    Pty pty;
    ASSERT_EQ(ComOpen(4, pty.device, 19200, 0, 8, 0), "");
    EXPECT_EQ(ComPurge(4), "");
    EXPECT_EQ(ComSetLines(4, SETRTS), "");
    EXPECT_EQ(ComSetLines(4, SETDTR), "");
    EXPECT_EQ(ComModemStatus(4), "");
    EXPECT_NE(ComCountWord(4) & MS_CTS_ON, 0u);
    // A closed port: the line functions do nothing, purge reports.
    EXPECT_EQ(ComSetLines(5, SETRTS), "");
    EXPECT_EQ(ComModemStatus(5), "");
    EXPECT_TRUE(ComPurge(5).startsWith("ERROR BORRANDO BUFFER DE ESCRITURA Y LECTURA DE COM5. "));
    // An unknown speed fails the line settings and leaves the port open.
    EXPECT_TRUE(ComOpen(6, "/dev/null", 9600, 0, 8, 0).startsWith("ERROR LEYENDO Principal_DCB de COM6. "));
    EXPECT_EQ(ComOpen(6, "/dev/null", 9600, 0, 8, 0), "ERROR, COM6 IS OPEN. ");
    ComClose(4);
    EXPECT_TRUE(ComOpen(4, pty.device, 12345, 0, 8, 0).startsWith("ERROR ESCRIBIENDO Principal_DCB DE COM4. 22: "));
}

TEST(SerialPort, ReadTakesWhatArrivedAndWriteReachesThePeer) {
    Pty pty;
    ASSERT_EQ(ComOpen(1, pty.device, 9600, 0, 8, 0), "");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ComRead(1), "");
    EXPECT_TRUE(ComReceived(1).isEmpty());
    EXPECT_LT(t.elapsed(), 50);

    // Raw 8-bit bytes both ways: CR, LF, XON/XOFF, DEL and 0xFF pass unchanged.
    const QByteArray bytes = QByteArray::fromHex("0d0a1113007fff06f9");
    ASSERT_EQ(::write(pty.master, bytes.constData(), size_t(bytes.size())), bytes.size());
    QByteArray got;
    EXPECT_EQ(readUntil(1, bytes.size(), &got), "");
    EXPECT_EQ(got.toHex(), bytes.toHex());

    EXPECT_EQ(ComWrite(1, bytes, false), "");
    EXPECT_EQ(ComCountWord(1), quint32(bytes.size()));
    EXPECT_EQ(pty.readMaster().toHex(), bytes.toHex());
    EXPECT_EQ(ComWrite(1, QByteArray(), false), "");
    EXPECT_EQ(ComWrite(1, bytes, true), "");  // no CTS line on a pty: counts as on

    ComClose(1);
    EXPECT_EQ(ComRead(1), "");
    EXPECT_TRUE(ComWrite(1, bytes, false).startsWith("ERROR ESCRIBIENDO PUERTO A. 9: "));
}

TEST(SerialPort, WriteThatCannotCompleteReportsTimeOut) {
    Pty pty;
    ASSERT_EQ(ComOpen(2, pty.device, 921600, 0, 8, 0), "");
    // Nobody reads the master: the line fills up and a write gives up after
    // its bound (4096 bytes at 921600: 53 ms).
    QString err;
    QElapsedTimer t;
    for (int i = 0; i < 200 && err.isEmpty(); ++i) {
        t.restart();
        err = ComWrite(2, QByteArray(4096, 'x'), false);
    }
    EXPECT_EQ(err, "ERROR, Write_time-out EN COM2. ");
    EXPECT_LT(t.elapsed(), 500);
}
