#pragma once
// The alarm reports' listings over every client folder (no window involved):
// days without traffic, minimum current balance, pending balance change.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace yarvo::traffic {

enum class AlarmKind { Days = 0, MinimumBalance = 1, BalanceChange = 2 };

// A client folder left out of a listing: its record or settings could not be read.
struct UnreadableFolder {
    QString folder;  // the folder's name, e.g. "LOC07"
    QString reason;  // the read error, naming the file
};

struct AlarmListing {
    bool anyClient = false;              // a client folder with DATO.TCP was found; titles set
    QStringList titles;                  // the column titles (7 or 8)
    QList<QStringList> rows;             // listed clients
    QList<int> folders;                  // the client folder number of each row
    QList<UnreadableFolder> unreadable;  // in office order
};

// Follows the date of a client whose newest traffic file is named with an
// impossible date ("31/02/2004 12:00:00"): such a client is always listed.
inline const QString kBadDateMark = QStringLiteral(" (fecha inválida)");

// The clients come from one listing of the working folder, in office order;
// each folder is judged by its own files (record, traffic, settings), not by
// the office its record names. limitText: the days (a whole number) or the
// balance limit. today: the day the days count back from. Throws YarvoError
// for a limit that is no number. A folder whose record or settings cannot be
// read (a damaged DATO.TCP) is left out and named in unreadable; the other
// clients are listed. Reading never creates a missing settings file.
AlarmListing buildAlarmListing(AlarmKind kind, const QString &limitText, const QDate &today);

// What the operator is told of the folders a listing left out, one line each
// ("LOC07: " and the reason); empty when none.
QString unreadableFoldersMessage(const QList<UnreadableFolder> &folders);

// A money text as the client settings give it ("-.500" reads "-0.500"; empty "0").
QString normalisedAmountText(const QString &text);

// The saved or printed listing: first cell and its "|" left-padded with
// blanks to 8, the others to 25, each followed by "|". cells is padded in place.
QStringList alarmListingLines(QList<QStringList> &cells);

}  // namespace yarvo::traffic
