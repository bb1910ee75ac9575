#include "platform/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/types.h>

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

bool processGroupAlive(qint64 group) {
    if (group <= 0) return false;
    DIR *proc = ::opendir("/proc");
    if (!proc) return ::kill(-pid_t(group), 0) == 0 || errno == EPERM;
    bool alive = false;
    while (const dirent *e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        char path[sizeof(e->d_name) + 16];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE *f = std::fopen(path, "re");
        if (!f) continue;  // ended meanwhile
        char line[1024];
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything, even ")".
        const char *close = std::strrchr(line, ')');
        if (!close) continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3) continue;
        // An ended process waiting to be reaped runs nothing.
        if (pgrp == group && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

void endProcessGroup(qint64 group, int graceMs) {
    if (group <= 1) return;  // never the whole session or every process
    if (::kill(-pid_t(group), SIGTERM) != 0 && errno == ESRCH) return;
    // In short steps: most dial commands and their children end at once.
    for (int waited = 0; waited < graceMs && processGroupAlive(group); waited += 20) QThread::msleep(20);
    if (processGroupAlive(group)) ::kill(-pid_t(group), SIGKILL);
}

namespace {
void fileSizeSignalCaught(int) {}
}  // namespace

void ignoreFileSizeSignal() {
    // Caught by a handler that does nothing rather than set to SIG_IGN: the
    // write fails with EFBIG all the same, and the programs this one starts
    // (the telesupervision program, viewers, the dial command) get the
    // default back at their exec, as an ignored signal would not.
    struct sigaction action {};
    action.sa_handler = fileSizeSignalCaught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace yarvo
