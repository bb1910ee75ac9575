/*
 * Drives serial lines through termios, with each port's state kept in a table under its number.
 * The Com functions that act on a port return an empty string or an error text; their results are
 * left in the table, where ComReceived, ComCountWord and ComQueueCount fetch them. ComOpen comes
 * first, and ComRead refreshes the queue count itself before it reads. The count word is shared by
 * reads, writes and modem status, so it must be fetched before the next call replaces it.
 */
#include "platform/SerialPort.h"

#include <QElapsedTimer>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace yarvo::serial {
namespace {

struct PortState {
    int fd = -1;
    // Kept after opening because ComWrite works out its time limit from it.
    int speed = 9600;
    int queueCount = 0;
    // Bytes moved by the last read or write, or the MS_ bits of the last modem status.
    quint32 countWord = 0;
    QByteArray received;
};

// Indexed by the port number itself, hence the extra element. Check the number with validPort
// before indexing.
std::array<PortState, kLastPort + 1> g_ports;

bool validPort(int port) { return port >= kFirstPort && port <= kLastPort; }

QString n(int port) { return QString::number(port); }

QString systemText(int code) { return QString::number(code) + ": " + QString::fromLocal8Bit(std::strerror(code)); }

// prefix + port + ". " + code + ": " + message + ". "
QString errorText(const char *prefix, int port, int code) {
    return QString::fromUtf8(prefix) + n(port) + ". " + systemText(code) + ". ";
}

// Pseudo-terminals and some adapters have no modem lines: their refusal is
// not a fault of the link.
bool modemLinesMissing(int code) { return code == ENOTTY || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// termios takes B constants, not plain numbers. A speed outside the table, such as 14400, gives
// false and leaves out untouched.
bool speedConstant(int speed, speed_t *out) {
    static const struct {
        int value;
        speed_t constant;
    } kSpeeds[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto &s : kSpeeds)
        if (s.value == speed) {
            *out = s.constant;
            return true;
        }
    return false;
}

// Gives -1 for a closed port and for a number out of range alike; a system call on it then fails
// with EBADF.
int fdOf(int port) { return validPort(port) ? g_ports[port].fd : -1; }

}  // namespace

QString ComOpen(int port, const QString &device, int speed, int parity, int dataBits, int stopBits) {
    if (!validPort(port)) return "ERROR, COM" + n(port) + " NOT FOUND. ";
    PortState &p = g_ports[port];
    if (p.fd >= 0) return "ERROR, COM" + n(port) + " IS OPEN. ";

    const QByteArray path = device.toLocal8Bit();
    // With O_NONBLOCK the open does not wait for a carrier, and a full output buffer gives EAGAIN,
    // which ComWrite relies on to keep its time limit. O_NOCTTY keeps the line from becoming the
    // controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return "ERROR, COM" + n(port) + " NOT FOUND. ";
        return "ERROR, CAN NOT OPEN COM" + n(port) + ". ";
    }
    // Exclusive use: another program (or another port of ours) on the same device.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return "ERROR, CAN NOT OPEN COM" + n(port) + ". ";
    }
    p.fd = fd;
    p.speed = speed;
    p.queueCount = 0;
    p.received.clear();

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return errorText("ERROR LEYENDO Principal_DCB de COM", port, errno);
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    // The size bits must be cleared before the switch sets them, as cfmakeraw leaves CS8 there.
    // Without HUPCL, closing the port does not drop the modem lines.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    // 1 is odd, 2 is even, anything else is none. So dataBits 7, parity 2 and stopBits 0 give CS7
    // with PARENB and one stop bit.
    if (parity == 1) tio.c_cflag |= PARENB | PARODD;
    if (parity == 2) tio.c_cflag |= PARENB;
    if (stopBits != 0) tio.c_cflag |= CSTOPB;
    // Both at zero: a read takes what has arrived and does not wait for more.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    speed_t constant;
    if (speed <= 0 || !speedConstant(speed, &constant))
        return errorText("ERROR ESCRIBIENDO Principal_DCB DE COM", port, EINVAL);
    ::cfsetispeed(&tio, constant);
    ::cfsetospeed(&tio, constant);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return errorText("ERROR ESCRIBIENDO Principal_DCB DE COM", port, errno);
    return {};
}

// Closing a closed or unknown port is no error. The bytes last received stay available until the
// next open or read.
QString ComClose(int port) {
    if (!validPort(port)) return {};
    PortState &p = g_ports[port];
    if (p.fd >= 0) {
        ::flock(p.fd, LOCK_UN);
        ::close(p.fd);
    }
    p.fd = -1;
    p.queueCount = 0;
    return {};
}

QString ComPurge(int port) {
    // Drops both unsent output and unread input. On a closed port this reports an error, where
    // ComSetLines quietly does nothing.
    if (::tcflush(fdOf(port), TCIOFLUSH) != 0)
        return errorText("ERROR BORRANDO BUFFER DE ESCRITURA Y LECTURA DE COM", port, errno);
    return {};
}

QString ComSetLines(int port, int function) {
    const int fd = fdOf(port);
    if (fd < 0) return {};
    int bits = 0;
    // TIOCMBIS raises and TIOCMBIC lowers just the bits given, so changing RTS leaves DTR as it
    // was.
    unsigned long request = TIOCMBIS;
    switch (function) {
    case SETRTS: bits = TIOCM_RTS; break;
    case CLRRTS:
        bits = TIOCM_RTS;
        request = TIOCMBIC;
        break;
    case SETDTR: bits = TIOCM_DTR; break;
    case CLRDTR:
        bits = TIOCM_DTR;
        request = TIOCMBIC;
        break;
    default: return errorText("ERROR DE Windows.EscapeCommFunction DE COM", port, EINVAL);
    }
    if (::ioctl(fd, request, &bits) != 0 && !modemLinesMissing(errno))
        return errorText("ERROR DE Windows.EscapeCommFunction DE COM", port, errno);
    return {};
}

QString ComClearError(int port) {
    const int fd = fdOf(port);
    int count = 0;
    // A port out of range has descriptor -1 and fails here, so the table is not indexed with it.
    if (::ioctl(fd, FIONREAD, &count) != 0)
        return errorText("ERROR BORRANDO ERROR DE COMUNICACION DE COM", port, errno);
    g_ports[port].queueCount = count;
    return {};
}

QString ComModemStatus(int port) {
    const int fd = fdOf(port);
    if (fd < 0) return {};
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
        if (!modemLinesMissing(errno)) return errorText("ERROR LEYENDO ESTADO DEL MODEM EN COM", port, errno);
        // No modem lines to read: the peer counts as present and ready.
        g_ports[port].countWord = MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON;
        return {};
    }
    quint32 status = 0;
    if (bits & TIOCM_CTS) status |= MS_CTS_ON;
    if (bits & TIOCM_DSR) status |= MS_DSR_ON;
    if (bits & TIOCM_RNG) status |= MS_RING_ON;
    if (bits & TIOCM_CAR) status |= MS_RLSD_ON;
    g_ports[port].countWord = status;
    return {};
}

QString ComWrite(int port, const QByteArray &bytes, bool checkCts) {
    if (bytes.isEmpty()) return {};
    if (checkCts && validPort(port)) {
        // Only a status that was read and shows CTS off stops the write; if reading it fails, the
        // write goes ahead.
        if (ComModemStatus(port).isEmpty() && (g_ports[port].countWord & MS_CTS_ON) == 0)
            return "ERROR, CTS OFF EN COM" + n(port) + ". ";
    }
    const int fd = fdOf(port);
    const int speed = validPort(port) && g_ports[port].speed > 0 ? g_ports[port].speed : 9600;
    // 12 bit times per byte, whole milliseconds.
    const qint64 bound = qint64(bytes.size()) * 12 * 1000 / speed;
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return "ERROR ESCRIBIENDO PUERTO A. " + systemText(errno) + ". ";
        // The limit is checked only when the driver takes nothing; while bytes are accepted the
        // loop goes on.
        const qint64 left = bound - clock.elapsed();
        if (left <= 0) break;
        // The result of poll is not needed: the next write shows whether there is room, even after
        // the wait has run out.
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, int(left));
    }
    // Set on a time-out too, so the caller can see how much the driver accepted.
    if (validPort(port)) g_ports[port].countWord = quint32(done);
    if (done < bytes.size()) return "ERROR, Write_time-out EN COM" + n(port) + ". ";
    return {};
}

QString ComRead(int port) {
    // Must come before the read, as it sets the queueCount that sizes the buffer. Its message is
    // dropped: a closed port reads as one with nothing waiting.
    ComClearError(port);
    if (!validPort(port)) return {};
    PortState &p = g_ports[port];
    p.received.clear();
    const int count = p.fd >= 0 ? p.queueCount : 0;
    // Nothing waiting is no error: received is empty, and countWord keeps its earlier value.
    if (count <= 0) return {};
    QByteArray buffer(count, '\0');
    ssize_t got = -1;
    do {
        got = ::read(p.fd, buffer.data(), size_t(count));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return "ERROR, Read_time-out EN COM" + n(port) + ". ";
        return "ERROR LEYENDO COM" + n(port) + ". " + systemText(errno) + ". ";
    }
    // The read may give fewer bytes than were counted; the zero filling beyond them must not pass
    // as data.
    buffer.truncate(got);
    p.countWord = quint32(got);
    p.received = buffer;
    return {};
}

// These getters only look at the table, and give empty or 0 for a port out of range.
QByteArray ComReceived(int port) { return validPort(port) ? g_ports[port].received : QByteArray(); }
quint32 ComCountWord(int port) { return validPort(port) ? g_ports[port].countWord : 0; }
int ComQueueCount(int port) { return validPort(port) ? g_ports[port].queueCount : 0; }
bool ComIsOpen(int port) { return fdOf(port) >= 0; }

}  // namespace yarvo::serial
