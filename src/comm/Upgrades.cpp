/*
 * Stages picked files, packs them into dated archives and decides whether the upgrade set must be
 * published again. A picked file is copied below the staging folder and listed under its
 * field-side path; building turns the staging tree into one archive or one per office. Closing the
 * window compares a fresh listing of the upgrades folder with the stored manifest. A marker file
 * carries the pending publication from one close to the next, so the state lives on disk and the
 * functions share no variables. Names are looked up without regard to case, since both folders may
 * hold any spelling.
 */
#include "comm/Upgrades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/Publication.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

namespace yarvo::comm {

namespace {

// The manifests and the marker describe the package set, so they must stay out of the listing. If
// they were listed, writing them would itself change the next manifest.
bool isManifestOrMarker(const QString &name) {
    const QString upper = name.toUpper();
    return upper == kUpgradeManifest || upper == kUpgradeManifestNew || upper == kMarkerUploadUpg.toUpper();
}

// Drops the line breaks so that two manifests compare equal by their entries alone, however their
// lines end.
QString joinedLines(const QString &path) {
    QString text = fromCp1252(readWholeFile(path));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The staging-side path of an item ("C:\TELESUP\" + relative), or empty
// when the item does not name a file below the staging folder.
QString stagedRelative(const QString &item) {
    // An item such as "C:\TELESUP\A\B.EXE" gives "A/B.EXE". The prefix may be in any case.
    if (!item.startsWith(kFieldTelesupPrefix, Qt::CaseInsensitive)) return {};
    QString rel = item.mid(kFieldTelesupPrefix.size());
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty, "." or ".." part rejects the whole item, because the result is used to delete a
    // file and must stay below the staging folder.
    for (const QString &part : rel.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    }
    return rel;
}

}  // namespace

QString upgradesFolder(const QString &workingFolder) {
    return withTrailingSlash(resolveNoCase(withTrailingSlash(workingFolder), QStringLiteral("UPGRADES")));
}

QString stagingFolder(const QString &workingFolder) {
    return withTrailingSlash(resolveNoCase(withTrailingSlash(workingFolder), QStringLiteral("Zip_Temp")));
}

// Years count from 1980 and seconds are halved, so times one second apart can pack alike. For 15
// March 2024 13:45:30 the date is 44<<9 | 3<<5 | 15 = 22639 and the time 13<<11 | 45<<5 | 15 =
// 28079, together 1483697583. From 2044 the top bit is set and the number turns negative.
qint32 packDosDateTime(const QDateTime &local) {
    const QDate d = local.date();
    const QTime t = local.time();
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day()) & 0xFFFF;
    const quint32 time = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2) & 0xFFFF;
    return qint32((date << 16) | time);
}

QStringList upgradeListing(const QString &upgrades) {
    QStringList names;
    // The name order keeps the manifest text stable, so that an unchanged folder yields the same
    // text at the next close.
    for (const QString &name : QDir(upgrades).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (!isManifestOrMarker(name) && !isOwnTemporaryName(name)) names << name;
    return names;
}

QByteArray manifestText(const QString &upgrades) {
    QByteArray out;
    for (const QString &name : upgradeListing(upgrades)) {
        // Local time is packed, so the entry follows the wall clock of this machine's time zone.
        const QDateTime modified = QFileInfo(withTrailingSlash(upgrades) + name).lastModified().toLocalTime();
        out += toCp1252(name + QLatin1Char(';') + QString::number(packDosDateTime(modified)));
        out += "\r\r\n";
    }
    return out;
}

// Subfolders are listed too. The upper-cased names still reach their files, because
// removeUpgradePackage looks them up without regard to case.
QStringList existingUpgradePackages(const QString &upgrades) {
    QStringList names;
    for (const QString &name :
         QDir(upgrades).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QString upper = name.toUpper();
        if (upper == kMarkerUploadUpg.toUpper() || upper.endsWith(QLatin1String(".TXT")) || isOwnTemporaryName(name))
            continue;
        names << upper;
    }
    return names;
}

QString upgradeTargetFolder(const QString &typed) {
    QString folder = typed.trimmed();
    // Empty is a valid answer: the file then goes directly below "C:\TELESUP\".
    if (folder.isEmpty()) return {};
    for (QChar c : folder)
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('/') || c == QLatin1Char(':'))
            throw YarvoError(QStringLiteral("Carpeta no válida: ") + typed);
    if (folder.startsWith(QLatin1Char('\\'))) throw YarvoError(QStringLiteral("Carpeta no válida: ") + typed);
    if (!folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('\\');
    // The closing backslash is cut before the split, or the last part would be empty and "A\B\"
    // would be refused. "A\\B" does hold an empty part and is refused.
    const QStringList parts = folder.left(folder.size() - 1).split(QLatin1Char('\\'));
    for (const QString &part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            throw YarvoError(QStringLiteral("Carpeta no válida: ") + typed);
    return folder;
}

// The target folder must be empty or end with a backslash, as upgradeTargetFolder returns it,
// because the parts are joined without a separator.
QString stagedItem(const QString &targetFolder, const QString &fileName) {
    return kFieldTelesupPrefix + targetFolder + fileName;
}

bool stageUpgradeFile(const QString &workingFolder, const QString &pickedFile, const QString &targetFolder,
                      QStringList &items) {
    const QString fileName = QFileInfo(pickedFile).fileName();
    const QString item = stagedItem(targetFolder, fileName);
    if (items.contains(item)) return false;
    const QString staging = stagingFolder(workingFolder);
    QString rel = targetFolder;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Every level of the target folder: the package's entry names carry the
    // whole path, and the field side unpacks them below C:\TELESUP\.
    const QString target = resolvePathNoCase(staging, rel);
    QDir().mkpath(target);
    try {
        writeFileAtomic(resolveNoCase(withTrailingSlash(target), fileName), readWholeFile(pickedFile));
    } catch (const YarvoError &e) {
        // A file listed but not staged would be missing from the package.
        throw FileError(QStringLiteral("No se pudo agregar ") + fileName + QStringLiteral(" al upgrade: ") +
                        e.message());
    }
    // Listed after the copy has succeeded, so a failed copy leaves the list as it was.
    items << item;
    return true;
}

void unstageUpgradeItem(const QString &workingFolder, const QString &item) {
    const QString rel = stagedRelative(item);
    // An item outside the staging tree deletes nothing.
    if (rel.isEmpty()) return;
    const QString path = resolvePathNoCase(stagingFolder(workingFolder), rel);
    QFile::remove(path);
    const QString holder = QFileInfo(path).absolutePath();
    // For a file directly in the staging folder this can remove that folder itself; staging and
    // building create it again. With "A\B\", B may go but A stays.
    QDir().rmdir(holder);  // only when empty
}

void removeUpgradePackage(const QString &workingFolder, const QString &packageName) {
    // Path separators and dot names are refused so that the deletion cannot leave the upgrades
    // folder.
    if (packageName.isEmpty() || packageName.contains(QLatin1Char('/')) || packageName.contains(QLatin1Char('\\')) ||
        packageName == QLatin1String("..") || packageName == QLatin1String("."))
        return;
    QFile::remove(resolveNoCase(upgradesFolder(workingFolder), packageName));
}

QStringList buildUpgradePackages(const QString &workingFolder, const QDate &date, const QList<int> &offices) {
    const QString upgrades = upgradesFolder(workingFolder);
    QDir().mkpath(upgrades);
    // The rename is skipped when a "Yarvotel.new" is already there, and that file stays as it is.
    if (existsNoCase(upgrades, QStringLiteral("Yarvotel.exe")) &&
        !existsNoCase(upgrades, QStringLiteral("Yarvotel.new")))
        QFile::rename(resolveNoCase(upgrades, QStringLiteral("Yarvotel.exe")),
                      upgrades + QStringLiteral("Yarvotel.new"));
    // 5 March 2024 gives "05032024", so the list for all clients is "05032024.upg". Building again
    // on the same day arrives at the same paths.
    const QString d = date.toString(QStringLiteral("ddMMyyyy"));
    const QString staging = stagingFolder(workingFolder);
    QDir().mkpath(staging);
    QStringList built;
    if (offices.isEmpty()) {
        built << upgrades + d + QStringLiteral(".upg");
    } else {
        for (int office : offices) built << upgrades + d + serverBaseName(office);
    }
    // Each archive is made from the same staging tree, so the office changes the name and not the
    // content. An error midway leaves the archives already made on disk.
    for (const QString &path : built) createZip(path, staging, {QStringLiteral("*")}, true);
    return built;
}

bool closeUpgradeWindow(FtpLink &link) { return closeUpgradeWindow(link.workingFolder(), &link); }

bool closeUpgradeWindow(const QString &workingFolder, FtpLink *link) {
    const QString upgrades = upgradesFolder(workingFolder);
    // A missing or empty folder has nothing to publish, and no manifest is created in it.
    if (!QFileInfo(upgrades).isDir() ||
        QDir(upgrades).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        return false;
    const QString manifest = resolveNoCase(upgrades, kUpgradeManifest);
    const QString marker = resolveNoCase(upgrades, kMarkerUploadUpg);
    // Without an earlier manifest there is nothing to compare with, so the whole set counts as
    // changed.
    if (!QFileInfo(manifest).isFile()) {
        writeFileAtomic(manifest, manifestText(upgrades));
        writeFileAtomic(marker, QByteArray());
        if (link) subir(*link, kModeUpg);
        return true;
    }
    const QString fresh = resolveNoCase(upgrades, kUpgradeManifestNew);
    writeFileAtomic(fresh, manifestText(upgrades));
    // Equal listings leave an older marker alone, so a publication still pending from an earlier
    // close goes ahead below.
    if (joinedLines(manifest).compare(joinedLines(fresh), Qt::CaseInsensitive) == 0)
        QFile::remove(fresh);
    else
        writeFileAtomic(marker, QByteArray());
    // The marker alone decides from here on, whether it was written just now or left by an earlier
    // close.
    if (!QFileInfo(marker).isFile()) return false;
    // The new listing replaces the old one after the marker exists. If the work stops in between,
    // the difference or the marker still shows at the next close.
    if (QFileInfo(fresh).isFile()) {
        writeFileAtomic(manifest, readWholeFile(fresh));
        QFile::remove(fresh);
    }
    if (link) subir(*link, kModeUpg);
    return true;
}

QStringList upgradeClientItems(const QString &workingFolder) {
    QStringList items;
    forEachClientWithRecord(withTrailingSlash(workingFolder), [&](int, const QString &folder) {
        // The error is caught per client, so one bad record does not end the walk over the others.
        try {
            const ClientRecord rec = readClientRecord(folder);
            items << (rec.Office + QLatin1Char(' ') + rec.Denomination).left(55);
        } catch (const YarvoError &) {
            // An unreadable record is not offered.
        }
    });
    return items;
}

}  // namespace yarvo::comm
