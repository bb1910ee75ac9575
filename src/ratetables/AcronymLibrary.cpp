/*
 * Keeps two stores in step: a folder on disk for each rate-table set and the acronym field inside
 * the clients' records. Creating, deleting and renaming check the name before they change its
 * folder, and report a refusal through AcronymOutcome instead of throwing. Only a rename touches
 * the records: it moves the folder, then rewrites the clients that name it. A record too short for
 * the field to be read throws FileError.
 */
#include "ratetables/AcronymLibrary.h"

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "core/FileUtils.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yarvo::ratetables {
namespace {

QString stripSlash(const QString &p) {
    // A path of just "/" keeps its slash, since without it the root would become an empty path.
    QString s = p;
    while (s.size() > 1 && s.endsWith('/')) s.chop(1);
    return s;
}

}  // namespace

QString tablasFolder(const QString &workingFolder) {
    return stripSlash(resolveNoCase(workingFolder, QStringLiteral("TABLAS")));
}

QString acronymFolder(const QString &workingFolder, const QString &acronym) {
    return stripSlash(resolveNoCase(tablasFolder(workingFolder), acronym));
}

bool isValidAcronymName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
    for (QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

QString acronymNameFault(const QString &name) {
    // Length is counted before any trimming, so 25 blanks are reported as too long, not as blank.
    if (name.size() > kAcronymCapacity)
        return QStringLiteral("el nombre tiene más de %1 caracteres").arg(kAcronymCapacity);
    if (name.trimmed().isEmpty()) return QStringLiteral("el nombre está en blanco");
    if (name.trimmed() != name) return QStringLiteral("el nombre empieza o termina con blancos");
    return {};
}

AcronymOutcome createAcronym(const QString &workingFolder, const QString &name) {
    AcronymOutcome out;
    const QString warning = QStringLiteral("no se pudo crear el acrónimo ") + name.toUpper();
    if (const QString fault = acronymNameFault(name); !fault.isEmpty()) {
        out.warning = warning + QStringLiteral(": ") + fault;
        return out;
    }
    const QString tablas = tablasFolder(workingFolder);
    QDir().mkpath(tablas);
    // An acronym that exists in any letter case is the same acronym.
    if (!isValidAcronymName(name) || existsNoCase(tablas, name) || !QDir(tablas).mkdir(name)) {
        out.warning = warning;
        return out;
    }
    out.ok = true;
    return out;
}

AcronymOutcome deleteAcronym(const QString &workingFolder, const QString &name) {
    AcronymOutcome out;
    const QString folder = acronymFolder(workingFolder, name);
    // The name test comes before the deletion, so an empty name or one with ".." never sends a
    // folder to the trash.
    if (isValidAcronymName(name) && QFileInfo(folder).isDir() && DeleteFolderToRecycleBin(folder)) {
        out.ok = true;
        return out;
    }
    out.warning = QStringLiteral("No se pudo eliminar el acrónimo ") + name;
    return out;
}

AcronymOutcome renameAcronym(const QString &workingFolder, const QString &oldName, const QString &newName) {
    AcronymOutcome out;
    if (const QString fault = acronymNameFault(newName); !fault.isEmpty()) {
        out.warning = QStringLiteral("No se pudo renombrar el acrónimo %1: %2").arg(newName, fault);
        return out;
    }
    const QString tablas = tablasFolder(workingFolder);
    const QString from = acronymFolder(workingFolder, oldName);
    const QString to = withTrailingSlash(tablas) + newName;
    // Going from "abc" to "ABC" would find the folder itself in existsNoCase, so the clash test is
    // left out when only the case changes.
    const bool caseOnly = oldName.compare(newName, Qt::CaseInsensitive) == 0;
    // The folder goes first: when its rename fails, no client record has been touched yet.
    if (!isValidAcronymName(oldName) || !isValidAcronymName(newName) || !QFileInfo(from).isDir() ||
        (!caseOnly && existsNoCase(tablas, newName)) || !QDir().rename(from, to)) {
        out.warning = QStringLiteral("No se pudo renombrar el acrónimo ");
        return out;
    }
    out.ok = true;

    const QString upper = newName.toUpper();
    forEachClientWithRecord(workingFolder, [&](int n, const QString &folder) {
        const QString dato = clientRecordPath(folder);
        if (clientAcronym(readWholeFile(dato)) != oldName) return;
        rewriteAcronymField(dato, upper);
        out.renamedClients << n;
    });
    return out;
}

QString clientAcronym(const QByteArray &record) {
    if (record.size() < kClientRecordSize)
        throw FileError(
            QStringLiteral("Registro de cliente incompleto: %1 bytes de %2").arg(record.size()).arg(kClientRecordSize));
    // The length byte is read unsigned and capped at the field's size: a byte of 200 gives 20
    // characters, not a negative length or a read into the next field.
    const int len = std::min<int>(static_cast<unsigned char>(record[kAcronymFieldOffset]), kAcronymCapacity);
    return fromCp1252(record.constData() + kAcronymFieldOffset + 1, len);
}

void rewriteAcronymField(const QString &datoTcpPath, const QString &acronym) {
    QByteArray bytes = readWholeFile(datoTcpPath);
    if (bytes.size() < kClientRecordSize)
        throw FileError(QStringLiteral("Registro de cliente incompleto en %1").arg(datoTcpPath));
    // The field counts bytes, so the limit is tested after the conversion and before anything is
    // written.
    const QByteArray text = toCp1252(acronym);
    if (text.size() > kAcronymCapacity)
        throw FileError(QStringLiteral("El acrónimo %1 tiene más de %2 caracteres").arg(acronym).arg(kAcronymCapacity));
    bytes[kAcronymFieldOffset] = char(text.size());
    // Bytes after the new text stay as they were, and the length byte hides them: "ABC" over
    // "TARIFA" leaves "IFA" behind it, but the field reads as "ABC".
    for (int i = 0; i < text.size(); ++i) bytes[kAcronymFieldOffset + 1 + i] = text[i];
    writeFileAtomic(datoTcpPath, bytes);
}

}  // namespace yarvo::ratetables
