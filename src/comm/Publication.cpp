#include "comm/Publication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "comm/PackageFetch.h"
#include "core/ClientSettings.h"
#include "core/Installation.h"
#include "platform/Cp1252.h"
#include "platform/DirIndex.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

namespace yarvo::comm {

namespace {

// A name that came from outside (a server manifest) used as a file name: no
// folder part, no control character.
bool isBareName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32 ||
            c.unicode() == 127)
            return false;
    }
    return true;
}

QString printable(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char('?');
    return out;
}

// Removes folder's entry of that name in any spelling, when there is one.
// Through the folder index: the folder's kept listing stays in step, so the
// lookups that follow in it read nothing.
void removeNoCase(const QString &folder, const QString &name) {
    const QString real = dirindex::find(folder, name);
    if (!real.isEmpty()) eraseFile(withTrailingSlash(folder) + real);
}

QString subFolder(const QString &workingFolder, const QString &name) {
    const QString path = resolveNoCase(workingFolder, name);
    QDir().mkpath(path);
    return withTrailingSlash(path);
}

// True when both files can be read and hold the same bytes.
bool sameFileContents(const QString &a, const QString &b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(64 * 1024);
        if (x.isEmpty() || x != fb.read(x.size())) return false;
    }
    return fb.atEnd();
}

qint64 localSize(const QString &path) {
    QFileInfo info(path);
    return info.exists() ? info.size() : -2;  // never a size the server answers
}

// Guard against a publication starting inside another one (a click or a
// timer handled while a transfer waits).
struct PublishingScope {
    explicit PublishingScope(FtpLink &l) : link(l) { link.publishing = true; }
    ~PublishingScope() { link.publishing = false; }
    FtpLink &link;
};

enum class Fetch { NotAttempted, Failed, ServerHasNone, Fetched };

void quitQuietly(FtpClient &c) {
    try {
        c.quit();
    } catch (const std::exception &) {
    }
}

// Where a publication keeps the copy of the package it sends: a name of the
// program's own in the working folder's scratch folder, which no other work
// reads and start-up removes when a kill left it.
QString sendingScratch(const QString &temporal, const QString &nnnn) {
    return temporal + QLatin1Char('.') + nnnn + QStringLiteral("Tarifas.zip.envio.tmp");
}

FtpLayout layoutOf(FtpLink &link) {
    try {
        return link.account().layout;
    } catch (const std::exception &) {
        return install::ftpLayout();
    }
}

bool publishMarkedClient(FtpLink &link, int office, const QString &temporal);

// The "vigente" publication: the client's save, as its record and package
// stand when it starts. A newer save leaves a newer record, which this one
// never clears; a refused upload leaves the record for the next publication.
void publishCurrentClient(FtpLink &link, const CurrentClientRef &current) {
    bool ok = false;
    const int n = current.numberText.trimmed().toInt(&ok);
    if (!ok) throw YarvoError(QStringLiteral("'%1' no es un número entero válido").arg(current.numberText));
    ClientFolder client(link.workingFolder(), n);
    const QString nnnn = current.office.trimmed();
    // Nothing waits: a batch has sent the save already.
    if (!client.waits()) return;

    link.ConnectFtp(kModeBajarSubir);
    const FtpLayout layout = link.noConnection() ? install::ftpLayout() : layoutOf(link);
    const QString temporal = subFolder(link.workingFolder(), QStringLiteral("Temporal"));
    const QString scratch = sendingScratch(temporal, nnnn);
    std::optional<ClientFolder::Snapshot> snap;
    {
        const auto held = client.lock();
        // A record with nothing built: built here and sent. With fixed
        // folders the package takes the server's tables first (the batch's
        // way, below).
        if (client.waits() && layout != FtpLayout::FixedFolders &&
            !QFileInfo(resolveNoCase(client.path(), kPackageName)).isFile())
            buildClientPackage(client.path());
        snap = client.snapshotPackage(scratch);
    }
    if (!snap) return;
    if (link.noConnection()) {
        // The package and the record wait for a later batch; the operator
        // who has just saved is told so.
        eraseFile(scratch);
        const QString line = publicationWaitsLine(nnnn);
        link.memo(line);
        link.showMessage(line);
        return;
    }
    if (snap->package.isEmpty()) {
        removeNoCase(temporal, QStringLiteral("Tarifas.zip"));
        removeNoCase(temporal, QStringLiteral("Telyarvo.tcp"));
        publishMarkedClient(link, n, temporal);
        quitQuietly(link.ftp1());
        return;
    }

    FtpClient &c = link.ftp1();
    bool confirmed = false;
    try {
        c.setImageType();
        const FtpAccount account = link.account();
        changeToTablesFolder(link, 0, account);
        confirmed = safeReplace(link, snap->package, nnnn, false, account.layout);
    } catch (const std::exception &) {
        // Refused or broken: the server keeps its package; ours stays marked.
    }
    quitQuietly(c);
    eraseFile(scratch);
    if (confirmed) client.publicationConfirmed(*snap);
}

// One client of the batch: what its records ask for is built under the
// client's lock and sent as it stood then. False when the run must end here.
bool publishMarkedClient(FtpLink &link, int office, const QString &temporal) {
    ClientFolder client(link.workingFolder(), office);
    const QString folder = withTrailingSlash(client.path());
    const QString nnnn = serverBaseName(office);
    const QString finalName = nnnn + QStringLiteral("Tarifas.zip");
    const QString tempZip = temporal + QStringLiteral("Tarifas.zip");
    const QString tempTcp = temporal + QStringLiteral("Telyarvo.tcp");
    const QString scratch = sendingScratch(temporal, nnnn);

    FtpClient &c = link.ftp1();
    link.ConnectFtp(kModeBajarSubir);
    const FtpLayout layout = layoutOf(link);

    // With the user-folder layout only "Upload_Tablas" uses the server's
    // package; an "Upload" alone sends the package lying in the folder.
    const bool tablasFirstLook = layout != FtpLayout::FixedFolders && client.tablesWaiting().has_value();
    const bool needsServerPackage = layout == FtpLayout::FixedFolders || tablasFirstLook;
    Fetch fetch = Fetch::NotAttempted;
    if (!link.noConnection() && needsServerPackage) {
        fetch = Fetch::Failed;
        bool extract = false;
        try {
            const FtpAccount account = link.account();
            changeToTablesFolder(link, 0, account);
            c.setImageType();
            qint64 a = link.LastRemoteSize = c.size(finalName);
            const qint64 b = c.size(nnnn);
            if (a == -1 && b != -1 && b != 0) {
                completeInterruptedUpload(link, nnnn, tempZip);
                a = link.LastRemoteSize = c.size(finalName);
            }
            if (a != -1 && a != 0) {
                link.memo(QStringLiteral("download ") + nnnn);
                c.download(finalName, tempZip, true, packageDownloadLimit(a));
                a = link.LastRemoteSize = c.size(finalName);
            }
            // The connection stays up for the upload and the next client:
            // one login serves the whole batch.
            extract = a != -1 && a != 0;
            fetch = extract ? Fetch::Fetched : Fetch::ServerHasNone;
        } catch (const std::exception &) {
            quitQuietly(c);
        }
        if (extract) {
            if (QFileInfo(tempZip).exists() && QFileInfo(tempZip).size() == 0) eraseFile(tempZip);
            try {
                writeFileAtomic(tempTcp, readZipEntry(tempZip, QStringLiteral("Telyarvo.tcp")));
            } catch (const YarvoError &) {
                eraseFile(tempZip);
                link.showMessage(kAbortedMessage);
                eraseFile(tempTcp);
                return false;
            }
        }
    }

    // The batch began with Temporal clean, and every client leaves it so:
    // only a fetch puts scratch files there.
    const bool scratchFiles = fetch != Fetch::NotAttempted;
    std::optional<ClientFolder::Sending> sending;
    {
        // From here to the snapshot nothing of the client changes but what
        // this publication builds: a save waits for it, and a save made
        // after it leaves a record this publication never clears.
        const auto held = client.lock();
        // Without a fetch nothing lay between the first look and this one.
        const bool tablasMarked = fetch == Fetch::NotAttempted && layout != FtpLayout::FixedFolders
                                      ? tablasFirstLook
                                      : client.tablesWaiting().has_value();
        if (scratchFiles && QFile::exists(tempTcp)) {
            if (layout == FtpLayout::UserFolder) eraseFile(tempZip);
            if (!tablasMarked) eraseFile(tempTcp);
        }

        if (layout == FtpLayout::FixedFolders) {
            if (fetch == Fetch::NotAttempted || fetch == Fetch::Failed) {
                // The server's tables could not be fetched: building now
                // would publish the package without them. Wait for the next run.
                if (link.noConnection()) link.memo(publicationWaitsLine(nnnn));
                eraseFile(tempZip);
                eraseFile(tempTcp);
                return true;
            }
            for (const QString &mask : {QStringLiteral("*.TAB"), QStringLiteral("*.COS"), QStringLiteral("*.DAT"),
                                        QStringLiteral("*.ZIP"), QStringLiteral("*.TBL")})
                for (const QString &name : listNoCase(folder, mask)) QFile::remove(folder + name);
            try {
                const ZipExtractResult r = extractZip(tempZip, folder, serverTableMasks());
                for (const QString &refused : r.refused)
                    link.memo(QStringLiteral("Entrada rechazada ") + printable(refused) + QStringLiteral(" de ") +
                              finalName);
            } catch (const YarvoError &) {
                eraseFile(tempZip);
                eraseFile(tempTcp);
            }
            buildClientPackage(folder);
        }
        if (scratchFiles) eraseFile(tempZip);

        // The server's settings file is kept only as the owner allows: never
        // over a save that waits, never a damaged one.
        if (tablasMarked) {
            if (scratchFiles && QFile::exists(tempTcp)) takeServerSettings(link, folder, nnnn, readWholeFile(tempTcp));
            buildClientPackage(folder);
        }
        if (scratchFiles) eraseFile(tempTcp);

        // A record with nothing built asks for a build, never for nothing.
        if (client.waits() && !QFileInfo(resolveNoCase(folder, kPackageName)).isFile()) buildClientPackage(folder);
        sending = client.snapshotSending(scratch);
        // A table update this publication did not look at waits for the next.
        if (sending && !tablasMarked) sending->tablesStamp.reset();
    }
    if (!sending || sending->package.isEmpty()) return true;

    link.ConnectFtp(kModeBajarSubir);
    if (link.noConnection()) {
        eraseFile(scratch);
        link.memo(publicationWaitsLine(nnnn));
        return true;  // records and package wait for a connection
    }
    bool confirmed = false;
    try {
        c.setImageType();
        const FtpAccount account = link.account();
        changeToTablesFolder(link, 0, account);
        confirmed = safeReplace(link, sending->package, nnnn, true, account.layout);
    } catch (const std::exception &) {
    }
    eraseFile(scratch);
    if (confirmed) client.sendingConfirmed(*sending);
    return true;
}

void publishBatch(FtpLink &link) {
    const ClientFolderIndex index(link.workingFolder());
    QString temporal;
    for (int n = kFirstOffice; n <= kLastOffice; ++n) {
        if (!index.contains(n)) continue;
        const ClientFolder client(link.workingFolder(), n);
        if (!client.waits() && !client.tablesWaiting()) continue;
        if (temporal.isEmpty()) {
            // Scratch files left by an interrupted run belong to another
            // client. Each client of the batch leaves the folder clean.
            temporal = subFolder(link.workingFolder(), QStringLiteral("Temporal"));
            removeNoCase(temporal, QStringLiteral("Tarifas.zip"));
            removeNoCase(temporal, QStringLiteral("Telyarvo.tcp"));
        }
        if (!publishMarkedClient(link, n, temporal)) return;
    }
    if (!link.noConnection()) quitQuietly(link.ftp1());
}

void deleteIfPresent(FtpClient &c, const QString &name) {
    if (c.size(name) != -1) c.dele(name);
}

// Uploads with IdFTP1 into its current folder. A failed upload is reported
// in a message and the memo, and what arrived of it is deleted on the
// server where that can be done (the connection is logged in again when
// the failure dropped it); then the failure goes on to the caller.
void uploadOrReport(FtpLink &link, const QString &localPath, const QString &remoteName) {
    FtpClient &c = link.ftp1();
    const QString folder = c.currentFolder();
    try {
        c.upload(localPath, remoteName, true);
    } catch (const std::exception &e) {
        const QString text =
            QStringLiteral("Error al subir ") + remoteName + QStringLiteral(": ") + QString::fromUtf8(e.what());
        link.report(text);
        // "Desconectar" stopped it: the operator knows, and nothing connects again.
        if (link.AbortRequested) throw;
        try {
            if (!c.isConnected()) {
                link.reconnect(0);
                if (!folder.isEmpty()) c.cwd(folder);
            }
            if (!folder.isEmpty() && c.currentFolder() == folder && c.size(remoteName) != -1) c.dele(remoteName);
        } catch (const std::exception &) {
            // Left for the next publication, which deletes it first.
        }
        throw;
    }
}

}  // namespace

qint64 packageDownloadLimit(qint64 announcedSize) {
    return downloadLimit(announcedSize, kPackageDownloadMargin, install::zipSizeLimit());
}

QString publicationWaitsLine(const QString &nnnn) {
    return QString::fromUtf8("Sin conexión: el paquete ") + nnnn +
           QString::fromUtf8("Tarifas.zip queda pendiente de publicación.");
}

QString droppedPublicationLine(const QString &nnnn) {
    return QString::fromUtf8("Se canceló la publicación del cliente ") + nnnn +
           QString::fromUtf8(": su grabación queda pendiente para la próxima publicación.");
}

void completeInterruptedUpload(FtpLink &link, const QString &nnnn, const QString &scratchZip) {
    FtpClient &c = link.ftp1();
    const QString finalName = nnnn + QStringLiteral("Tarifas.zip");
    // The temporary name may hold an upload cut short by a broken connection
    // that nobody could delete, or the upload of a client deleted or
    // renumbered since, whose number another client may now have. Only the
    // package still waiting in this client's folder, byte for byte, takes the
    // final name; anything else goes, and the client's package is sent again.
    const QFileInfo local(resolveNoCase(clientFolderPath(link.workingFolder(), nnnn.toInt()), kPackageName));
    const qint64 announced = link.LastRemoteSize = c.size(nnnn);
    bool current = false;
    if (local.isFile() && announced == local.size()) {
        c.download(nnnn, scratchZip, true, packageDownloadLimit(announced));
        current = sameFileContents(scratchZip, local.filePath());
        QFile::remove(scratchZip);
    }
    if (current)
        c.rename(nnnn, finalName);
    else
        c.dele(nnnn);
}

const QStringList &packageMasks() {
    static const QStringList masks = {QStringLiteral("*.cos"), QStringLiteral("*.tab"), QStringLiteral("*.dat"),
                                      QStringLiteral("*.tbl"), QStringLiteral("Telyarvo.tcp")};
    return masks;
}

const QStringList &serverTableMasks() {
    static const QStringList masks = {QStringLiteral("*.TBL"), QStringLiteral("*.TAB"), QStringLiteral("*.DAT"),
                                      QStringLiteral("*.COS")};
    return masks;
}

QString serverBaseName(int office) { return QString::number(office).rightJustified(4, QLatin1Char('0')); }

void buildClientPackage(const QString &clientFolder) {
    const QString folder = withTrailingSlash(clientFolder);
    ZipWriter zip(resolveNoCase(folder, kPackageName), folder);
    zip.addMasks(packageMasks(), true);
    // Reading a setting no longer creates the file, yet the shop has always
    // received one: a client without its own gets the defaults a new file
    // would hold, built here, the client folder left as it is.
    if (!QFileInfo(resolveNoCase(folder, kClientSettingsFileName)).isFile()) {
        const std::vector<quint32> words = defaultClientSettingsWords();
        QByteArray data(qsizetype(words.size()) * 4, '\0');
        for (size_t i = 0; i < words.size(); ++i) putLe32(data, qsizetype(i) * 4, words[i]);
        zip.addData(kClientSettingsFileName, data);
    }
    zip.commit();
}

bool safeReplace(FtpLink &link, const QString &localPackage, const QString &nnnn, bool batch, FtpLayout layout) {
    FtpClient &c = link.ftp1();
    const QString finalName = nnnn + QStringLiteral("Tarifas.zip");
    qint64 a = link.LastRemoteSize = c.size(nnnn);
    if (a != -1) c.dele(nnnn);  // the leftover of an earlier attempt
    uploadOrReport(link, localPackage, nnnn);
    a = link.LastRemoteSize = c.size(nnnn);
    if (a == localSize(localPackage)) {
        // The old package gives way only to the checked new one, in one
        // step where the server allows it: the shops never find it missing.
        c.renameOver(nnnn, finalName);
        link.memo(QStringLiteral("upload ") + (layout == FtpLayout::UserFolder ? finalName : nnnn));
        return true;
    }
    if (batch && a != -1) c.dele(nnnn);
    return false;
}

void subir(FtpLink &link, const QString &mode, const CurrentClientRef &current) {
    if (link.AbortRequested) return;
    // A publication is under way: a save's record waits for the next one; a
    // second batch would only repeat the first.
    if (link.publishing) return;
    PublishingScope scope(link);
    if (mode == kModeUpg ||
        existsNoCase(resolveNoCase(link.workingFolder(), QStringLiteral("UPGRADES")), kMarkerUploadUpg))
        publishUpgradeSet(link);
    if (mode == kModeVigente)
        publishCurrentClient(link, current);
    else
        publishBatch(link);
}

QStringList readManifestLines(const QString &path) {
    const QByteArray data = readWholeFile(path);
    QList<QByteArray> pieces = data.split('\n');
    if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
    QStringList lines;
    for (QByteArray p : pieces) {
        // Lines end with CR CR LF: both carriage returns go.
        while (p.endsWith('\r')) p.chop(1);
        if (!p.isEmpty()) lines.append(fromCp1252(p));
    }
    return lines;
}

QString manifestName(const QString &line) { return line.section(QLatin1Char(';'), 0, 0); }

void publishUpgradeSet(FtpLink &link) {
    link.ConnectFtp(kModeBajarSubir);
    FtpClient &c = link.ftp1();
    const QString upgrades = subFolder(link.workingFolder(), QStringLiteral("UPGRADES"));
    // A server manifest left from an interrupted run is never compared.
    removeNoCase(upgrades, QStringLiteral("UPG1.TXT"));
    try {
        if (!link.noConnection()) c.setImageType();
        const FtpAccount account = link.account();
        changeToUserSubfolder(link, 0, account, QStringLiteral("upg"));
        const QString manifest = QStringLiteral("UPG.TXT");
        qint64 s = c.size(manifest);
        if (s == 0) {
            c.dele(manifest);
            s = c.size(manifest);
        }
        if (s == -1) {
            // No manifest on the server: send the whole folder, the manifest
            // last, so the server never lists a package that is not there yet.
            QStringList names = listNoCase(upgrades, QStringLiteral("*"));
            QString localManifest;
            for (const QString &name : names) {
                if (name.toUpper() == kMarkerUploadUpg.toUpper() || isOwnTemporaryName(name)) continue;
                if (name.compare(manifest, Qt::CaseInsensitive) == 0) {
                    localManifest = name;
                    continue;
                }
                deleteIfPresent(c, name);
                uploadOrReport(link, upgrades + name, name);
            }
            if (!localManifest.isEmpty()) {
                deleteIfPresent(c, manifest);
                uploadOrReport(link, upgrades + localManifest, manifest);
            }
            removeNoCase(upgrades, kMarkerUploadUpg);
            return;
        }

        const QString scratch = upgrades + QStringLiteral("UPG1.TXT");
        link.LastRemoteSize = s;
        // A manifest that goes on past its size is cut: the marker stays.
        c.download(manifest, scratch, false, packageDownloadLimit(s));
        QStringList remote;
        try {
            remote = readManifestLines(scratch);
        } catch (...) {
            QFile::remove(scratch);
            throw;
        }
        QFile::remove(scratch);

        const QStringList local = readManifestLines(resolveNoCase(upgrades, manifest));
        for (const QString &line : local) {
            const qsizetype same = remote.indexOf(line);
            if (same >= 0) {
                remote.removeAt(same);
                continue;
            }
            const QString name = manifestName(line);
            if (!isBareName(name)) continue;
            deleteIfPresent(c, name);
            // The server's line of the same package, matched by its whole name.
            for (qsizetype i = 0; i < remote.size(); ++i) {
                if (manifestName(remote[i]) == name) {
                    remote.removeAt(i);
                    break;
                }
            }
            uploadOrReport(link, resolveNoCase(upgrades, name), name);
        }
        for (const QString &line : remote) {
            const QString name = manifestName(line);
            // Names from the server's manifest never reach outside its folder.
            if (!isBareName(name)) continue;
            try {
                c.dele(name);
            } catch (const FtpError &e) {
                // Already gone is what we want; anything else ends the run.
                if (e.replyCode() < 500) throw;
            }
        }
        c.dele(manifest);
        uploadOrReport(link, resolveNoCase(upgrades, manifest), manifest);
        removeNoCase(upgrades, kMarkerUploadUpg);
    } catch (const std::exception &) {
        // The marker stays: the next publication compares again from the start.
    }
}

}  // namespace yarvo::comm
