#pragma once
// Upgrade packages: files staged in "Zip_Temp" under their target folder on
// the field side ("C:\TELESUP\" + folder), packed into ZIP archives in
// "UPGRADES", and the manifest UPG.TXT that lists that folder for the
// publication of the upgrade set.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "comm/FtpLink.h"

namespace yarvo::comm {

inline const QString kUpgradeManifest = QStringLiteral("UPG.TXT");
inline const QString kUpgradeManifestNew = QStringLiteral("UPG1.TXT");
inline const QString kFieldTelesupPrefix = QStringLiteral("C:\\TELESUP\\");

// Working folder + "UPGRADES/" and + "Zip_Temp/" (existing spelling of any case).
QString upgradesFolder(const QString &workingFolder);
QString stagingFolder(const QString &workingFolder);

// The last-write time packed as an MS-DOS date (high 16 bits) and time (low
// 16 bits), read as a signed 32-bit number.
qint32 packDosDateTime(const QDateTime &local);

// The files of the upgrades folder the manifest lists, sorted by name: every
// file but UPG.TXT, UPG1.TXT and the marker "Upload_Upg".
QStringList upgradeListing(const QString &upgrades);
// The manifest bytes: per file name + ";" + packed time, then CR CR LF.
QByteArray manifestText(const QString &upgrades);
// The packages shown by the upgrade window: upper-cased names of the folder
// without the marker and without ".TXT" files.
QStringList existingUpgradePackages(const QString &upgrades);

// The target folder typed for a staged file, as given on the field side
// ("A" or "A\B", "\" appended) or empty. Throws YarvoError when it holds "..",
// a drive, a "/" or a control character (it must stay below Zip_Temp).
QString upgradeTargetFolder(const QString &typed);
// The list item of a staged file: "C:\TELESUP\" + target folder + file name.
QString stagedItem(const QString &targetFolder, const QString &fileName);

// Stages a picked file: returns false when the item was listed already.
// Otherwise the file is copied into Zip_Temp + target folder (every missing
// level created) and the item appended to items. A failed copy throws
// FileError and lists nothing.
bool stageUpgradeFile(const QString &workingFolder, const QString &pickedFile, const QString &targetFolder,
                      QStringList &items);
// "Quitar" of a staged item: its file removed from Zip_Temp, and the folder
// that held it when it is empty now.
void unstageUpgradeItem(const QString &workingFolder, const QString &item);
// "Quitar" of a package of the upgrades folder.
void removeUpgradePackage(const QString &workingFolder, const QString &packageName);

// "Aceptar": "upgrades/Yarvotel.exe" renamed to "Yarvotel.new" first, then
// one package ddMMyyyy + ".upg" for every client (offices empty) or one
// ddMMyyyy + NNNN per office, from every file of the staging tree. Returns
// the package paths. Throws ZipError.
QStringList buildUpgradePackages(const QString &workingFolder, const QDate &date, const QList<int> &offices);

// The close of the upgrade window: the manifest compared and written, the
// set marked and published with subir(link, "UPG") when it changed or a
// marker is pending. Without a link the marker keeps the publication pending.
// Returns true when the set is marked for publication.
bool closeUpgradeWindow(const QString &workingFolder, FtpLink *link);
bool closeUpgradeWindow(FtpLink &link);

// The client list of the add-file dialog: office, blank, denomination, cut
// to 55 characters, for each client folder holding a readable DATO.TCP.
QStringList upgradeClientItems(const QString &workingFolder);

}  // namespace yarvo::comm
