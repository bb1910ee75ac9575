#pragma once
// External programs: argument lists, never a shell string. Their end is
// followed through QProcess's signals: nothing waits in a nested event loop.
#include <QString>
#include <QStringList>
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

}  // namespace yarvo
