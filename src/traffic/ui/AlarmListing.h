#pragma once
// The alarm reports' listings over every client folder (no window involved):
// days without traffic, minimum current balance, pending balance change.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace yarvo::traffic {

enum class AlarmKind { Days = 0, MinimumBalance = 1, BalanceChange = 2 };

struct AlarmListing {
    bool anyClient = false;   // a client folder with DATO.TCP was found; titles set
    QStringList titles;       // the column titles (7 or 8)
    QList<QStringList> rows;  // listed clients
    QList<int> folders;       // the client folder number of each row
};

// Follows the date of a client whose newest traffic file is named with an
// impossible date ("31/02/2004 12:00:00"): such a client is always listed.
inline const QString kBadDateMark = QStringLiteral(" (fecha inválida)");

// The clients come from one listing of the working folder, in office order.
// limitText: the days (a whole number) or the balance limit. today: the
// day the days count back from. Throws YarvoError for a limit or balance that
// is no number (the rows listed so far are lost with the error, as the
// listing is shown only when whole) and FileError for unreadable files.
AlarmListing buildAlarmListing(AlarmKind kind, const QString &limitText, const QDate &today);

// A money text as the client settings give it ("-.500" reads "-0.500"; empty "0").
QString normalisedAmountText(const QString &text);

// The saved or printed listing: first cell and its "|" left-padded with
// blanks to 8, the others to 25, each followed by "|". cells is padded in place.
QStringList alarmListingLines(QList<QStringList> &cells);

}  // namespace yarvo::traffic
