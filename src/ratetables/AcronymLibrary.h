#pragma once
// The library of rate-table sets: one folder per acronym under the working
// folder's "TABLAS", and the clients that name an acronym in DATO.TCP.
#include <QList>
#include <QString>

namespace yarvo::ratetables {

inline constexpr int kAcronymFieldOffset = 1010;  // in DATO.TCP: length byte + 20 characters
inline constexpr int kAcronymCapacity = 20;

// workingFolder + "TABLAS" (an existing folder of any case preferred), no final "/".
QString tablasFolder(const QString &workingFolder);
// The acronym's folder under TABLAS, found without regard to case.
QString acronymFolder(const QString &workingFolder, const QString &acronym);

// A typed acronym may only name a folder directly under TABLAS: no "/",
// "\", "..", control characters. Returns true when the name is usable.
bool isValidAcronymName(const QString &name);
// Why a typed acronym cannot be stored in a client record, or empty when it
// can: at most 20 characters, not blank, no blank at either end (the record
// would not give back the folder's name).
QString acronymNameFault(const QString &name);

struct AcronymOutcome {
    bool ok = false;
    QString warning;            // the warning to show when not ok
    QList<int> renamedClients;  // rename: offices whose record now holds the new name
};

// Creates TABLAS when missing and the acronym's folder, named as typed. A
// name with a fault of acronymNameFault is refused with the reason appended.
AcronymOutcome createAcronym(const QString &workingFolder, const QString &name);
// Moves the acronym's folder to the trash.
AcronymOutcome deleteAcronym(const QString &workingFolder, const QString &name);
// Renames the folder, then every client whose acronym equals oldName exactly
// gets newName in upper case. A new name with a fault of acronymNameFault
// (longer than the record's field, blank, blanks at an end) is refused rather
// than cut. A DATO.TCP that cannot be read or written throws
// FileError (clients before it keep the new name).
AcronymOutcome renameAcronym(const QString &workingFolder, const QString &oldName, const QString &newName);

// The acronym field of a DATO.TCP record, and its rewrite in place: only that
// field's bytes change, the file is replaced atomically.
QString clientAcronym(const QByteArray &record);
void rewriteAcronymField(const QString &datoTcpPath, const QString &acronym);

}  // namespace yarvo::ratetables
