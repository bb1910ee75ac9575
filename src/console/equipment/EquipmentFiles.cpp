/*
 * Fills the equipment pages from a client folder and writes them back to it. Showing loads the
 * carrier list first, then passes the image bytes through normaliseImage and decodeImage, and it
 * may write the rebuilt image back to disk. Saving runs the other way: the page values are encoded
 * and the acronym checked before any file changes, then old files are deleted, the new image is
 * written and table and firmware files are copied in. Refusals come back as a message in the
 * result, while failed folder creation or deletion throws FileError.
 */
#include "console/equipment/EquipmentFiles.h"

#include "console/equipment/EquipmentCodec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yarvo::equipment {

namespace {
QString upperSuffix(const QString &name) { return QFileInfo(name).suffix().toUpper(); }

QString joined(const QString &folder, const QString &name) { return withTrailingSlash(folder) + name; }

// Copies the files of `from` whose upper-cased extension is one of `exts`
// into `to`, overwriting; returns the names whose copy failed.
QStringList copyByExtension(const QString &from, const QString &to, const QStringList &exts) {
    QStringList failed;
    for (const QString &name : listNoCase(from, QStringLiteral("*"))) {
        if (!exts.contains(upperSuffix(name))) continue;
        const QString target = resolveNoCase(to, name);
        // QFile::copy does not overwrite, so an existing target has to go first. A target that
        // cannot be removed is reported and the loop goes on with the next file.
        if (QFileInfo::exists(target) && !QFile::remove(target)) {
            failed << name;
            continue;
        }
        if (!QFile::copy(joined(from, name), joined(to, name))) failed << name;
    }
    return failed;
}
}  // namespace

bool isSingleFolderName(const QString &name) {
    // Two dots are refused anywhere in the name, so "A..B" fails as well as "..".
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
    for (QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 32 || c.unicode() == 127) return false;
    return true;
}

EquipmentShowResult showEquipmentPages(const QString &clientFolder, int office, const EquipmentPageValues &previous,
                                       const QDate &today) {
    EquipmentShowResult r;
    r.carriers = loadCarrierList(clientFolder, today);
    if (r.carriers.status == CarrierTableStatus::ChecksumFailed || r.carriers.status == CarrierTableStatus::Damaged) {
        // The image is not read, but the pages must not keep another client's values.
        r.outcome = ShowOutcome::CarrierTableFailed;
        r.message = r.carriers.message;
        r.values = clearedPages();
        return r;
    }

    QString path;
    if (existsNoCase(clientFolder, kPreparedImageName))
        path = resolveNoCase(clientFolder, kPreparedImageName);
    else if (existsNoCase(clientFolder, kImageName))
        path = resolveNoCase(clientFolder, kImageName);
    // Without a file the bytes stay empty, which normaliseImage turns into an image of defaults.
    const QByteArray read = path.isEmpty() ? QByteArray() : readWholeFile(path);

    const NormalisedImage n = normaliseImage(read, office);
    if (n.damaged) {
        r.outcome = ShowOutcome::DamagedImage;
        r.message = QStringLiteral("La configuración del equipo está dañada (%1); no se modificó el archivo.")
                        .arg(QFileInfo(path).fileName());
        // The defaults come from an empty image, not from the damaged bytes. Returning here skips
        // the write below, so the file stays as found.
        r.values = decodeImage(normaliseImage({}, office).image, previous);
        r.imagePath = path;
        return r;
    }
    // An image already in its normal form is not written again. With no file the bytes read are
    // empty and differ from the rebuilt image, so CONFIGURACION is created.
    if (n.image != read) {
        if (path.isEmpty()) path = joined(clientFolder, kImageName);
        writeFileAtomic(path, n.image, FileMode::OwnerOnly);
        r.rewritten = true;
    }
    r.imagePath = path;
    r.values = decodeImage(n.image, previous);
    return r;
}

EquipmentSaveResult saveEquipmentPages(const EquipmentSaveRequest &q) {
    EquipmentSaveResult r;
    const EncodeResult enc = encodeEquipmentPages(q.values, q.office);
    if (!enc.ok) {
        r.message = enc.message;
        r.values = q.values;
        return r;
    }
    // The acronym becomes part of a path under TABLAS, so it is checked only when tables will be
    // copied, and before anything is deleted.
    const bool copyTables = q.layout == FtpLayout::UserFolder && !q.acronym.isEmpty();
    if (copyTables && !isSingleFolderName(q.acronym)) {
        r.message = QStringLiteral("Acrónimo no válido: ") + q.acronym;
        r.values = q.values;
        return r;
    }

    if (!QDir().mkpath(q.clientFolder))
        throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(q.clientFolder));

    // These extensions cover everything the copies below can bring in, so files of an earlier
    // table set do not remain beside the new ones. The deletion runs for every layout.
    static const QStringList kOldFiles = {"TAB", "COS", "DAT", "X19", "TBL"};
    for (const QString &name : listNoCase(q.clientFolder, QStringLiteral("*"))) {
        if (!kOldFiles.contains(upperSuffix(name))) continue;
        if (!QFile::remove(joined(q.clientFolder, name)))
            throw FileError(QStringLiteral("No se puede borrar %1").arg(joined(q.clientFolder, name)));
    }

    r.imagePath = resolveNoCase(q.clientFolder, kPreparedImageName);
    writeFileAtomic(r.imagePath, enc.image, FileMode::OwnerOnly);
    // The save counts as done once the image is written. Copies that fail later are only listed in
    // notCopied.
    r.saved = true;
    r.values = enc.values;

    if (q.layout != FtpLayout::UserFolder) return r;
    if (copyTables) {
        QStringList exts;
        // Any other index, such as the default -1, leaves the list empty and no table is copied.
        switch (q.tableKindIndex) {
        case 0: exts = {"TAB", "COS"}; break;
        case 1: exts = {"DAT"}; break;
        case 2: exts = {"TBL"}; break;
        default: break;
        }
        const QString acronymFolder = resolvePathNoCase(q.workingFolder, QStringLiteral("TABLAS/") + q.acronym);
        if (!exts.isEmpty()) r.notCopied += copyByExtension(acronymFolder, q.clientFolder, exts);
    }
    const QString upgrade = resolveNoCase(q.workingFolder, QStringLiteral("UPGRADE"));
    if (!QDir().mkpath(upgrade)) throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(upgrade));
    r.notCopied += copyByExtension(upgrade, q.clientFolder, {"X19"});
    return r;
}

}  // namespace yarvo::equipment
