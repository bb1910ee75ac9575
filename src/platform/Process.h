#pragma once
// External programs: argument lists, never a shell string. Their end is
// followed through QProcess's signals: nothing waits in a nested event loop.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QObject;

namespace yarvo {

// Starts program detached; false when it could not be started.
bool startDetached(const QString &program, const QStringList &args);

// How a program started with startFollowed ended.
struct ProgramEnd {
    bool started = false;  // false: it could not be run (missing, not executable)
    int exitCode = -1;     // -1 when it crashed
    bool succeeded() const { return started && exitCode == 0; }
};
// Starts program with args without waiting for it; once it has ended, done is
// called through the event loop, in context's thread, unless context is gone
// by then. The program is never killed by this, whatever happens to context.
void startFollowed(const QString &program, const QStringList &args, QObject *context,
                   std::function<void(const ProgramEnd &)> done);

// True while a process of the group is alive (one that has ended but is not
// yet reaped counts as gone).
bool processGroupAlive(qint64 group);
// Ends every process of the group: SIGTERM, then SIGKILL to what is still
// alive after graceMs. Blocks its thread up to graceMs.
void endProcessGroup(qint64 group, int graceMs);

// At start-up: a write beyond the file size limit (ulimit -f) must fail with
// EFBIG and be told as a full disk is, not kill the program with SIGXFSZ.
// Programs started afterwards keep the default action.
void ignoreFileSizeSignal();

}  // namespace yarvo
