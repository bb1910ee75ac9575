#pragma once
// The three rate-table file kinds (".dat" shifted text, ".tab" and ".COS" ZIP
// archives holding the plain text) and the grid dump ".inc".
//
// Scratch work of each save or load lives in a private folder under the
// working folder's "Temporal", removed when the operation ends, so a file left
// there by another operation is never taken for the table in hand. Table
// files are replaced atomically: a failed copy keeps the old table.
#include "ratetables/RateTableText.h"

#include <QDate>
#include <QString>
#include <functional>

namespace yarvo::ratetables {

enum class TableKind { Cos, Tab, Dat };

// "ddMMyyyy" of the date: always eight digits.
QString tableDateName(const QDate &date);
// D + ".dat", ".tab" or ".COS".
QString tableFileName(TableKind kind, const QString &dateName);
// The file list's mask of a kind: "*.cos;*.inc", "*.tab;*.inc", "*.dat;*.inc".
QString kindMask(TableKind kind);
// The archive entry holding the text: "paramet.dat" (.tab) or "paramet.COS" (.COS).
QString archiveEntryName(TableKind kind);
QString overwriteQuestion(TableKind kind);
// "¡¡SE HA CREADO CORRECTAMENTE " + the path of the file as written + " !!"
QString successMessage(const QString &writtenPath);
// A folder path without its trailing "/" ("/" itself becomes "").
QString withoutTrailingSlash(const QString &folder);

struct WriteOutcome {
    enum Status { Written, Declined, CopyFailed } status = Written;
    QString finalPath;
    QString message;  // success message, or the copy failure to report
};

// Writes the text as a table file of kind into editorFolder, asking
// askOverwrite(question) first when a file of that name (any case) is there.
// Scratch files go to a private folder under workingFolder + "Temporal".
// Errors building the file throw (FileError/ZipError); a failed copy into the
// editor folder is returned as CopyFailed, the old table left whole.
WriteOutcome writeTableFile(TableKind kind, const QByteArray &text, const QString &editorFolder,
                            const QString &dateName, const QString &workingFolder,
                            const std::function<bool(const QString &)> &askOverwrite);

// Brings a ".COS", ".TAB" or ".DAT" file (by its extension, any case) to the
// plain text, through "paramet.dat" in a private scratch folder, and parses
// it. Archives are read by entry name only ("paramet.dat", else
// "paramet.COS"). Throws FileError/ZipError when the file is missing, of
// another kind, or holds no table entry.
ParseResult loadTableFile(const QString &path, const QString &workingFolder, SectionTexts &out);

// A rate package waiting in a folder ("tarifas.zip" in any case): every
// entry is extracted flat into the folder, and the package is deleted only
// when all of them were; otherwise it stays, so no table is lost, and
// message names the entries that failed.
struct PackageOutcome {
    bool found = false;    // a package was there
    bool deleted = false;  // every entry extracted and the package deleted
    QStringList failed;    // entries not extracted, as stored in the archive
    QString message;       // what to tell the operator; empty when all went well
};
PackageOutcome unpackWaitingPackage(const QString &folder, const QString &packageName);

// Grid dump: seven blocks (header, column count, row count, cells column by
// column from row 1), lines in Windows-1252 ending CR LF.
QStringList gridDumpLines(const TableSet &set);
void writeGridDump(const QString &path, const TableSet &set);
// Reads a dump into the seven visible grids (counts as declared, titles kept;
// a block declaring no data row still leaves one empty row numbered "1").
// A count that is no decimal number, or absurdly large, throws FileError;
// missing cell lines read as empty.
void readGridDump(const QString &path, TableSet &set);

}  // namespace yarvo::ratetables
