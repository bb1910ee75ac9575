#pragma once
// What a client holds after a replication: every file of its folder, and
// what the modification log and the activity log say of it.
#include <QDir>
#include <QFileInfo>

#include <map>
#include <string>

#include "clients/ClientRecord.h"
#include "core/ActivityLog.h"
#include "platform/Files.h"

namespace yarvo::test {

struct ClientState {
    std::map<QString, QByteArray> files;
    int controlLines = 0;
    int logEntries = 0;
    bool operator==(const ClientState &) const = default;
    std::string text() const {
        QString out;
        for (const auto &[name, bytes] : files) out += name + QStringLiteral("(%1) ").arg(bytes.size());
        return (out + QStringLiteral("control.win %1, Log.dat %2").arg(controlLines).arg(logEntries)).toStdString();
    }
};

// The state of the client of office in the working folder work (ending in '/').
inline ClientState clientStateOf(const QString &work, int office) {
    ClientState s;
    const QString folder = work + QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0'));
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        s.files[name] = readWholeFile(folder + name);
    const QString nnnn = officeText(office);
    if (QFileInfo::exists(work + "control.win"))
        for (const QString &line : readTextLines(work + "control.win"))
            s.controlLines += line.contains("Modificación del cliente " + nnnn) ? 1 : 0;
    if (QFileInfo::exists(work + "Log.dat"))
        for (const LogEntry &e : readLogEntries(work + "Log.dat")) s.logEntries += e.office == nnnn ? 1 : 0;
    return s;
}

}  // namespace yarvo::test
