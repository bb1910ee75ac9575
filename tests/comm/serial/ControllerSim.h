#pragma once
// A dedicated controller of our own on the master side of a pseudo-terminal
// pair; the call under test opens the slave side as its COM port.
#include "comm/serial/SerialWire.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace yarvo::test {

class ControllerSim {
public:
    ControllerSim() {
        int slave = -1;
        char name[256] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&master_, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
        slaveName_ = QString::fromLocal8Bit(name);
        // The slave stays open here too so the master never sees a hang-up
        // between the call's close and reopen.
        slave_ = slave;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~ControllerSim() {
        ::close(master_);
        ::close(slave_);
    }
    QString device() const { return slaveName_; }

    void write(const QByteArray &bytes) {
        const int before = slaveQueued();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (w > 0)
                done += w;
            else if (errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("write");
        }
        // Let the bytes cross to the slave side before the next step looks.
        waitForSlave(before + int(bytes.size()));
    }
    // What the call sent since the last take.
    QByteArray take() {
        drain();
        QByteArray out = inbox_;
        inbox_.clear();
        return out;
    }
    QByteArray &inbox() {
        drain();
        return inbox_;
    }
    // Waits up to ms for the call's bytes to reach this side; the line
    // discipline hands them over asynchronously, later on a busy machine.
    void waitForCall(int ms) {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, ms);
    }
    void drain() {
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r > 0)
                inbox_.append(buf, r);
            else
                break;
        }
    }

private:
    // The line discipline hands bytes over asynchronously, later still on a
    // busy machine: wait until the slave side holds them all. The bound is
    // in time, not in tries (poll returns at once while earlier bytes wait),
    // and generous: it only stops a broken test.
    void waitForSlave(int queued) {
        QElapsedTimer t;
        t.start();
        while (slaveQueued() < queued && t.elapsed() < 60000) ::usleep(1000);
    }
    int slaveQueued() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
    QByteArray inbox_;
};

inline QByteArray loginPacket(const QByteArray &controllerId, quint8 number = 1) {
    return serial::fileBlock(number, "AB12/0007/" + controllerId + "/x");
}

inline QByteArray firmwareId(quint8 version, const QByteArray &date, quint8 variant) {
    QByteArray id = "E";
    id += char(version);
    id += "V" + date + "M";
    id += char(variant);
    return id;
}

}  // namespace yarvo::test
