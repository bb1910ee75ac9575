#pragma once
// Tests follow work that ends through the event loop (a program's end, a
// report's worker): this runs the loop until the condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace yarvo::test {

// Processes events until done() holds; false when it still did not after a
// very generous bound (a hang, never a slow machine).
inline bool waitUntil(const std::function<bool()> &done, int boundMs = 300000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace yarvo::test
