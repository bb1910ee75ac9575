#include "platform/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace yarvo {

bool startDetached(const QString &program, const QStringList &args) { return QProcess::startDetached(program, args); }

void startFollowed(const QString &program, const QStringList &args, QObject *context,
                   std::function<void(const ProgramEnd &)> done) {
    // A program that is not there is told at once, as a failed start: the
    // waiting shell below would only report it as its exit code.
    const QFileInfo named(program);
    const bool found = program.contains('/') ? named.isFile() && named.isExecutable()
                                             : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found) {
        QMetaObject::invokeMethod(
            context,
            [done] {
                done(ProgramEnd{false, -1});
            },
            Qt::QueuedConnection);
        return;
    }
    // Owned by the application, not a window: closing one must not kill a
    // browser's launcher. At the end of the program a QProcess still running
    // is killed; what it runs is a shell that waits for the program and hands
    // on its exit code, so only that shell goes and the program (a viewer,
    // the telesupervision program in a call) runs on. The program and its
    // arguments reach the shell as its parameters, never as text it parses.
    auto *p = new QProcess(QCoreApplication::instance());
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    QObject::connect(p, &QProcess::errorOccurred, context, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done(ProgramEnd{false, -1});
    });
    QObject::connect(p, &QProcess::finished, context, [done](int code, QProcess::ExitStatus status) {
        // The shell ends with 128 + the signal's number when the program was killed.
        done(ProgramEnd{true, status == QProcess::NormalExit && code <= 128 ? code : -1});
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) p->deleteLater();
    });
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(QStringLiteral("/bin/sh"),
             QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\"; exit $?"), program} + args);
}

}  // namespace yarvo
