/*
 * Swaps the rate tables and firmware images in the client folders for the current ones, then
 * publishes. actualizar_tablas walks the office numbers and hands each folder that has a record to
 * updateClientTables, which deletes the old files, copies the new ones in as the record directs
 * and marks clients with a table code above 3. The closing subir call finds its clients by such
 * marks, so it has to come after the walk.
 */
#include "comm/TableUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/Publication.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo::comm {

namespace {

bool hasExtension(const QString &name, const QStringList &extensions) {
    for (const QString &e : extensions)
        if (name.endsWith(e, Qt::CaseInsensitive)) return true;
    return false;
}

QStringList filesOf(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

// Copies one file over a file of the same name (any case); failures ignored.
void copyOver(const QString &from, const QString &folder, const QString &name) {
    try {
        writeFileAtomic(resolveNoCase(folder, name), readWholeFile(from));
    } catch (const std::exception &) {
    }
}

}  // namespace

const QStringList &replacedTableExtensions() {
    static const QStringList e = {QStringLiteral(".TAB"), QStringLiteral(".COS"), QStringLiteral(".DAT"),
                                  QStringLiteral(".X19"), QStringLiteral(".TBL")};
    return e;
}

// Codes 1 to 3 and 4 to 6 pick the same sets in the same order: code 5 copies .DAT files just as
// code 2 does, but only the upper group is also marked for publication by updateClientTables.
QStringList tableExtensionsForCode(qint32 tableCode) {
    switch (tableCode) {
    case 1:
    case 4: return {QStringLiteral(".TAB"), QStringLiteral(".COS")};
    case 2:
    case 5: return {QStringLiteral(".DAT")};
    case 3:
    case 6: return {QStringLiteral(".TBL")};
    default: return {};
    }
}

// The name is joined to the TABLAS path, where a separator or ".." could lead out of that folder.
bool isSafeAcronymName(const QString &acronym) {
    if (acronym == QLatin1String(".") || acronym == QLatin1String("..")) return false;
    for (QChar c : acronym)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127) return false;
    return true;
}

bool updateClientTables(const QString &workingFolder, const QString &clientFolder) {
    const QString folder = withTrailingSlash(clientFolder);
    // The client's files change under its owner's lock: a publication builds
    // either before or after this copy, never from half of it.
    std::optional<ClientFolder> client;
    const int office = officeOfFolderName(QDir(folder).dirName());
    // Declared after client, so the lock is released before the ClientFolder it came from is
    // destroyed.
    std::unique_lock<std::recursive_mutex> held;
    if (office > 0) {
        client.emplace(workingFolder, office);
        held = client->lock();
    }
    // Read before anything is deleted: when this throws, the folder still has its old tables.
    ClientRecord rec = readClientRecord(folder);

    // Every replaced kind goes, whatever the present code: a client moved from code 1 to code 2
    // would otherwise keep .TAB and .COS files beside the new .DAT ones.
    for (const QString &name : filesOf(folder))
        if (hasExtension(name, replacedTableExtensions())) QFile::remove(folder + name);

    if (rec.EquipmentKind != QLatin1String("0")) {
        const QString upgrade = withTrailingSlash(resolveNoCase(workingFolder, QStringLiteral("UPGRADE")));
        QDir().mkpath(upgrade);
        for (const QString &name : filesOf(upgrade))
            if (hasExtension(name, {QStringLiteral(".X19")})) copyOver(upgrade + name, folder, name);
    }

    const QString tablas = withTrailingSlash(resolveNoCase(workingFolder, QStringLiteral("TABLAS")));
    const QString acronymFolder =
        isSafeAcronymName(rec.Acronym) ? withTrailingSlash(resolveNoCase(tablas, rec.Acronym)) : QString();
    if (acronymFolder.isEmpty() || !QFileInfo(acronymFolder).isDir()) {
        // The old tables are already gone here and none take their place. No publication mark is
        // made on this path, even for a table code above 3.
        rec.Acronym.clear();
        writeClientRecord(folder, rec);
        return false;
    }
    const QStringList wanted = tableExtensionsForCode(rec.TableCode);
    if (!wanted.isEmpty())
        for (const QString &name : filesOf(acronymFolder))
            if (hasExtension(name, wanted)) copyOver(acronymFolder + name, folder, name);

    if (rec.TableCode > 3) {
        // A stamp of its own: a publication that sent the tables before this
        // copy leaves this record for the next one.
        if (client)
            client->markTablesWaiting();
        else
            writeFileAtomic(resolveNoCase(folder, kMarkerUploadTablas), QByteArray());
        return true;
    }
    return false;
}

void actualizar_tablas(FtpLink &link, const TableUpdateHooks &hooks) {
    if (hooks.refreshAcronyms) hooks.refreshAcronyms();
    const QString working = link.workingFolder();
    const ClientFolderIndex index(working);
    for (int n = kFirstOffice; n <= kLastOffice; ++n) {
        if (!index.contains(n)) continue;
        const QString folder = index.folder(n);
        if (!clientRecordExists(folder)) continue;
        updateClientTables(working, folder);
    }
    // The walk may have cleared the acronym in the record on display, so this comes after it.
    if (hooks.showCurrentAgain) hooks.showCurrentAgain();
    subir(link, QString());
}

}  // namespace yarvo::comm
