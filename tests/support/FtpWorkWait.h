#pragma once
// Window tests drive commands whose FTP work runs on the program's FTP
// thread: these wait for it, processing the window events its results need.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "comm/FtpService.h"
#include "support/EventWait.h"

namespace yarvo::test {

// Until no FTP work runs or waits and what it sent back has been handled.
// False when it was still busy after a very generous bound.
inline bool waitForFtpWork(int boundMs = 300000) {
    comm::FtpService &service = comm::ftpService();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!service.isBusy()) break;
        if (clock.elapsed() > boundMs) return false;
        QThread::msleep(2);
    }
    // Work that ended queued its results before it counted as ended.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

// Between tests: nothing left running, both connections closed and the
// choices a test put in the link's hooks gone, so each test starts from a
// link as the program starts it.
inline void resetFtpWork() {
    comm::FtpService &service = comm::ftpService();
    service.disconnectAll();
    waitForFtpWork();
    service.setOfficeInEdit(0);
    service.restoreHooks();
}

}  // namespace yarvo::test
