#pragma once
// Small tools shared by the FTP benches: medians, lines of the server's
// command log, the CPU time the server process has used, and a wait for the
// machine's disk and closed connections to settle between timed phases.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace yarvo::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline qint64 lineCount(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
}

// CPU seconds a process has used so far (user + system), from /proc.
inline double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// TCP connections of this machine in TIME-WAIT. Every transfer leaves one
// behind for a minute, and while tens of thousands linger the kernel takes
// longer to find a free port for the next data connection: a phase timed
// after another would pay for the connections of the one before.
inline int timeWaitCount() {
    int n = 0;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            n += fields.size() > 3 && fields[3] == "06";
        }
    }
    return n;
}

// Writes out what earlier phases left for the disk, so a phase that flushes
// its own files does not also pay for theirs. Then waits, at most 90 s (or
// $BENCH_QUIET_WAIT_S: a machine shared with other work may never be quiet),
// until the connections of the previous phase have left TIME-WAIT, so every
// timed phase starts from the same state.
inline void waitForQuietNetwork() {
    ::sync();
    const QByteArray bound = qgetenv("BENCH_QUIET_WAIT_S");
    const qint64 limitMs = (bound.isEmpty() ? 90 : bound.toLongLong()) * 1000;
    QElapsedTimer t;
    t.start();
    while (timeWaitCount() > 200 && t.elapsed() < limitMs) QThread::msleep(500);
}

}  // namespace yarvo::bench
