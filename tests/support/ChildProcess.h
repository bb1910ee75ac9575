#pragma once
// Saves run in a forked child: on a disk that fills up (a file size limit,
// SIGXFSZ ignored, makes write() fail with EFBIG as a full disk makes it fail
// with ENOSPC, without root).
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yarvo::test {

struct ChildOutcome {
    bool finished = false;  // the child ran the save to its end without crashing
    QString error;          // the error the save reported; empty: it reported success
};

// Everything the child pid writes to the pipe end fd until it closes it
// (fd closed then), and the child's wait status once it has ended.
inline QByteArray readToEndAndReap(int fd, pid_t pid, int &status) {
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got.append(buf, n);
    }
    ::close(fd);
    status = 0;
    ::waitpid(pid, &status, 0);
    return got;
}

// Runs save in a child process whose files may not grow beyond limit bytes.
// save returns the error it reports (or throws it); "" means success.
inline ChildOutcome runWithFileSizeLimit(qint64 limit, const std::function<QString()> &save) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        QByteArray out;
        int code = 0;
        try {
            out = save().toUtf8();
        } catch (const YarvoError &e) {
            out = e.message().toUtf8();
        } catch (...) {
            code = 3;
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0) break;
            done += n;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    int status = 0;
    const QByteArray got = readToEndAndReap(fds[0], pid, status);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, QString::fromUtf8(got)};
}

}  // namespace yarvo::test
