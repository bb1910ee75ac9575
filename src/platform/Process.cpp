#include "platform/Process.h"

#include <QCoreApplication>
#include <QProcess>

namespace yarvo {

bool startDetached(const QString &program, const QStringList &args) { return QProcess::startDetached(program, args); }

void startFollowed(const QString &program, const QStringList &args, QObject *context,
                   std::function<void(const ProgramEnd &)> done) {
    // Owned by the application, not a window: closing one must not kill a
    // browser's launcher, and one still running at the end is released.
    auto *p = new QProcess(QCoreApplication::instance());
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    QObject::connect(p, &QProcess::errorOccurred, context, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done(ProgramEnd{false, -1});
    });
    QObject::connect(p, &QProcess::finished, context, [done](int code, QProcess::ExitStatus status) {
        done(ProgramEnd{true, status == QProcess::NormalExit ? code : -1});
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) p->deleteLater();
    });
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(program, args);
}

}  // namespace yarvo
