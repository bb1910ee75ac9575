#include "platform/Process.h"

#include <QCoreApplication>
#include <QProcess>

namespace yarvo {

int runAndWait(const QString &program, const QStringList &args, int pollMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    while (!p.waitForFinished(pollMs)) {
        if (p.state() == QProcess::NotRunning) break;
        QCoreApplication::processEvents();
    }
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

bool startDetached(const QString &program, const QStringList &args) {
    return QProcess::startDetached(program, args);
}

}  // namespace yarvo
