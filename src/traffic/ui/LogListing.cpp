/*
 * Decides whether one activity-log entry passes a filter, and writes the listed ones as
 * TAB-separated lines in the column order of the header's titles.
 */
#include "traffic/ui/LogListing.h"

namespace yarvo::traffic {

QString paddedLogUser(const QString &user) { return user.leftJustified(20, ' '); }

bool logEntryListed(const LogEntry &e, const LogFilter &f) {
    // "05/03/2004" becomes "20040305" and "09:15:00" becomes "091500", so plain string comparison
    // orders them by time.
    const QString date = e.date.mid(6, 4) + e.date.mid(3, 2) + e.date.mid(0, 2);
    const QString time = e.time.mid(0, 2) + e.time.mid(3, 2) + e.time.mid(6, 2);
    if (date < f.startDate || date > f.endDate) return false;
    // The hours bind only on the first and last day; days between count whole.
    if (date == f.startDate && time < f.startTime) return false;
    if (date == f.endDate && time > f.endTime) return false;
    // Entries of office "0000" pass any client filter.
    if (f.client.size() == 4 && e.office != f.client && e.office != QLatin1String("0000")) return false;
    if (!f.user.isEmpty() && e.user != paddedLogUser(f.user)) return false;
    if (!f.text.isEmpty() && !e.text.contains(f.text, Qt::CaseInsensitive)) return false;
    return e.kind.size() == 1 && f.kinds.contains(e.kind);
}

QString logListingHeader() {
    return QStringLiteral("N\tT\t   Fecha  \t  Hora  \t       Usuario      \tCli.\t  Descripción");
}

QString logListingLine(const LogEntry &e) {
    return QString::number(e.sequence) + '\t' + e.kind + '\t' + e.date + '\t' + e.time + '\t' + e.user + '\t' +
           e.office + '\t' + e.text;
}

}  // namespace yarvo::traffic
