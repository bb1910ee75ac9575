#pragma once
// Which activity-log entries the log window lists, and their output lines
// (no window involved).
#include <QString>
#include <QStringList>

#include "core/ActivityLog.h"

namespace yarvo::traffic {

struct LogFilter {
    QString startDate, endDate;  // yyyymmdd
    QString startTime, endTime;  // hhmmss
    QString client;              // four digits filter; anything else filters nothing
    QString user;                // without blanks; empty filters nothing
    QString text;                // contained, case ignored; empty filters nothing
    QString kinds;               // the letters listed: S, C, T, L, M
};

bool logEntryListed(const LogEntry &e, const LogFilter &f);
// The user filter as compared: padded with blanks to 20 characters.
QString paddedLogUser(const QString &user);
QString logListingHeader();  // TAB-separated titles
QString logListingLine(const LogEntry &e);

}  // namespace yarvo::traffic
