#pragma once
// External programs: argument lists, never a shell string. Waiting keeps the
// windows alive by processing pending events between short waits.
#include <QString>
#include <QStringList>

namespace yarvo {

// Starts program with args and waits for its end, processing events every
// pollMs. Returns its exit code, or -1 when it could not be started or crashed.
int runAndWait(const QString &program, const QStringList &args, int pollMs = 1000);
// Starts program detached; false when it could not be started.
bool startDetached(const QString &program, const QStringList &args);

}  // namespace yarvo
