#pragma once
// Publication of client packages and of the upgrade set on the FTP server.
//
// A client package "tarifas.zip" (the client folder's rate-table files and
// Telyarvo.tcp) travels to the tables folder under the temporary name NNNN
// and takes its final name NNNN + "Tarifas.zip" only once the server reports
// the local size. Records in the client folder, kept by its owner
// (clients/ClientFolder.h), ask for a publication: "Upload" (send the
// package lying there, built first when there is none) and "Upload_Tablas"
// (rebuild it with the settings file of the server's package). A
// publication sends a copy taken together with the records' stamps, and a
// confirmed upload removes only the records still as they were sent: a save
// or a table update made meanwhile waits for the next publication.
#include <QString>
#include <QStringList>

#include "comm/FtpLink.h"

namespace yarvo::comm {

inline const QString kModeVigente = QStringLiteral("vigente");
inline const QString kModeUpg = QStringLiteral("UPG");
inline const QString kMarkerUpload = QStringLiteral("Upload");
inline const QString kMarkerUploadTablas = QStringLiteral("Upload_Tablas");
inline const QString kMarkerUploadUpg = QStringLiteral("Upload_Upg");
inline const QString kPackageName = QStringLiteral("tarifas.zip");
inline const QString kAbortedMessage = QStringLiteral("Proceso abortado [seguridad insuficiente]");

// The client shown in the main window, for the "vigente" publication.
struct CurrentClientRef {
    QString numberText;  // txtCliente as typed
    QString office;      // the office field of the CurrentClient record (four digits)
};

// The masks of a client package, in the order they are added.
const QStringList &packageMasks();
// The table masks taken from a server package under FixedFolders.
const QStringList &serverTableMasks();

// NNNN: the office left-padded with "0" to four digits.
QString serverBaseName(int office);

// Builds folder + "tarifas.zip" (replacing one of that name) from the
// folder's files matching packageMasks(), sub-folders included. Throws ZipError.
void buildClientPackage(const QString &clientFolder);

// Uploads localPackage as NNNN and renames it to NNNN + "Tarifas.zip" once
// SIZE answers the local size; the server's previous package is replaced
// only then. Returns true when the package took its final name. In a batch a
// short temporary file is deleted. Throws FtpError when a command fails.
bool safeReplace(FtpLink &link, const QString &localPackage, const QString &nnnn, bool batch, FtpLayout layout);

// The most a package download may bring: the server's SIZE answer plus a
// margin (a package replaced in between may have grown), never more than
// the archive size limit of the installation; the limit alone when the
// size is unknown. A download past it is cut and counts as failed, so a
// server that never ends the data can neither hang a pass nor fill the disk.
inline constexpr qint64 kPackageDownloadMargin = qint64(1) << 20;
qint64 packageDownloadLimit(qint64 announcedSize);

// A package built under "Sin conexión" that waits for a publication with a
// connection (memo line, and the message of an interactive save).
QString publicationWaitsLine(const QString &nnnn);

// A client's publication dropped or stopped before it sent the save
// ("Desconectar", a change of user, "Salir"): the save waits for the next
// publication (memo and FTP.LOG).
QString droppedPublicationLine(const QString &nnnn);

// The server holds the temporary name NNNN of a package but no final name:
// an upload that stopped between its transfer and its rename. IdFTP1, in the
// tables folder, renames it to NNNN + "Tarifas.zip" only when it is the
// package "tarifas.zip" still waiting in the client folder of NNNN (the same
// size, then the same bytes, fetched into scratchZip), and deletes it
// otherwise. Throws FtpError.
void completeInterruptedUpload(FtpLink &link, const QString &nnnn, const QString &scratchZip);

// The one publication routine: "vigente" (the current client's waiting
// save; nothing when nothing waits), "" (every marked client) or "UPG" (the
// upgrade set, then every marked client). Takes
// up a pending upgrade set first. Does nothing when AbortRequested is set.
// Raises only a failed dial-up, a client number that is not a number, and
// local file and archive errors.
void subir(FtpLink &link, const QString &mode, const CurrentClientRef &current = {});

// Mirrors the local UPGRADES folder into the server's "carpeta" + "upg"
// against the server's UPG.TXT. Its failures stay inside it (the marker
// "Upload_Upg" then stays); only a failed dial-up raises.
void publishUpgradeSet(FtpLink &link);

// Manifest lines as read back: split at LF, the carriage returns before it
// dropped (lines end with CR CR LF), empty lines ignored.
QStringList readManifestLines(const QString &path);
// The package name of a manifest line: its text before the first ";".
QString manifestName(const QString &line);

}  // namespace yarvo::comm
