#include "comm/PackageFetch.h"

#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"

#include "comm/Publication.h"
#include "core/ClientSettings.h"
#include "core/FileUtils.h"
#include "core/FtpSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace yarvo::comm {
namespace {

const QString kFetchedName = QStringLiteral("Tarifas.zip");
const QString kSettingsEntry = QStringLiteral("Telyarvo.tcp");

void removeNoCase(const QString &folder, const QString &name) {
    const QString path = resolveNoCase(folder, name);
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

// The server's answer to a transfer of a file it does not have.
constexpr int kNoSuchFile = 550;

}  // namespace

namespace {

// The steps both forms share; fetch(finalName, limit) downloads the package.
FetchOutcome fetchPackage(FtpLink &link, const QString &nnnn, const QString &scratchZip, const QString &memoName,
                          const std::function<void(const QString &, qint64)> &fetch) {
    FtpClient &c = link.ftp1();
    const FtpAccount account = link.account();
    changeToTablesFolder(link, 0, account);
    c.setImageType();
    const QString finalName = nnnn + QStringLiteral("Tarifas.zip");
    const qint64 finalSize = c.size(finalName);
    if (finalSize == -1) {
        const qint64 bare = c.size(nnnn);
        if (bare != -1 && bare != 0) completeInterruptedUpload(link, nnnn, scratchZip + QStringLiteral(".part"));
    }
    if (QFileInfo::exists(scratchZip)) QFile::remove(scratchZip);
    // Asked again only when a rename may have given the final name.
    link.LastRemoteSize = finalSize == -1 ? c.size(finalName) : finalSize;
    if (link.LastRemoteSize == -1) return FetchOutcome::Missing;
    if (link.LastRemoteSize == 0) return FetchOutcome::Empty;
    link.memo(QStringLiteral("download ") + memoName);
    fetch(finalName, packageDownloadLimit(link.LastRemoteSize));
    return FetchOutcome::Fetched;
}

}  // namespace

FetchOutcome fetchClientPackage(FtpLink &link, const QString &nnnn, const QString &localZip, const QString &memoName) {
    FtpClient &c = link.ftp1();
    const FetchOutcome outcome =
        fetchPackage(link, nnnn, localZip, memoName, [&](const QString &finalName, qint64 limit) {
            c.download(finalName, localZip, true, limit);
            link.LastRemoteSize = c.size(finalName);
        });
    return outcome;
}

FetchOutcome fetchClientPackageBytes(FtpLink &link, const QString &nnnn, const QString &scratchZip,
                                     const QString &memoName, QByteArray *package, FtpMinimumRate minRate) {
    package->clear();
    QBuffer buffer(package);
    buffer.open(QIODevice::WriteOnly);
    return fetchPackage(link, nnnn, scratchZip, memoName, [&](const QString &finalName, qint64 limit) {
        link.ftp1().download(finalName, buffer, limit, minRate);
    });
}

bool clientSaveWaits(const QString &clientFolder) {
    const QString folder = QDir::cleanPath(clientFolder);
    const int office = officeOfFolderName(QFileInfo(folder).fileName());
    if (office <= 0) return existsNoCase(clientFolder, kMarkerUpload);
    const ClientFolder client(QFileInfo(folder).path(), office);
    return client.waits() || client.saving();
}

namespace {
// fault: what clientSettingsFileFault found ("14 bytes", "M_intDecimal = 7").
QString refusedServerSettingsLine(const QString &nnnn, const QString &fault) {
    return QStringLiteral("Oficina ") + nnnn + QStringLiteral(": Telyarvo.tcp de ") + nnnn + kFetchedName +
           QString::fromUtf8(" dañado (%1), se conserva la copia local").arg(fault);
}
}  // namespace

QString damagedServerSettingsLine(const QString &nnnn, qsizetype size) {
    return refusedServerSettingsLine(nnnn, QStringLiteral("%1 bytes").arg(size));
}

ServerSettings takeServerSettings(FtpLink &link, const QString &clientFolder, const QString &nnnn,
                                  const QByteArray &settings) {
    // The client's owner reads its record under its lock as it writes: a save
    // made at any moment before is never undone. Only a file whose values
    // some writer could have left replaces the local one: one of the right
    // length full of garbage would read as nonsense balances and decimals.
    ClientFolder client(link.workingFolder(), nnnn.toInt());
    (void)clientFolder;  // the owner's own spelling of it
    switch (client.takeServerSettings(settings)) {
    case ClientFolder::FetchedSettings::SaveWaits: return ServerSettings::SaveWaits;
    case ClientFolder::FetchedSettings::Damaged:
        link.note(refusedServerSettingsLine(nnnn, clientSettingsFileFault(settings)));
        return ServerSettings::Damaged;
    case ClientFolder::FetchedSettings::Taken: break;
    }
    return ServerSettings::Taken;
}

QString unreadPackageMessage(const QString &nnnn) {
    return QStringLiteral("No se pudo leer el archivo ") + nnnn +
           QString::fromUtf8("Tarifas.zip de FTP.\r\nSe edita la configuración local; al grabar no se publicará.");
}

EditFetch refreshSettingsFromServer(FtpLink &link, const QString &nnnn, const QString &clientFolder) {
    const FtpAccount account = link.account();
    const bool fixed = account.layout == FtpLayout::FixedFolders;
    const QString folder = withTrailingSlash(clientFolder);
    // Fetched beside the working folder's scratch files, never over the
    // package that a save of the client may leave in its folder.
    const QString temporal = withTrailingSlash(resolveNoCase(link.workingFolder(), QStringLiteral("Temporal")));
    QDir().mkpath(temporal);
    const QString localZip = temporal + nnnn + kFetchedName;
    EditFetch result = EditFetch::MayPublish;
    bool unread = false;
    // A save still waiting for its publication holds the newest settings and
    // its package: the server's older copy must not replace them. Asked
    // again by the owner when the settings file is written.
    const ClientFolder client(link.workingFolder(), nnnn.toInt());
    if (client.waits() || client.saving()) {
        link.ftp1().quit();
        link.showInformation(pendingSaveMessage(nnnn));
        return result;
    }
    QFile::remove(localZip);
    try {
        if (!link.ftp1().isConnected()) throw FtpError(QStringLiteral("Sin conexión FTP"));
        const FetchOutcome outcome =
            fetchClientPackage(link, nnnn, localZip, fixed ? nnnn : nnnn + QStringLiteral("Tarifas.zip"));
        if (outcome == FetchOutcome::Missing)
            link.showInformation(QStringLiteral("El archivo ") + nnnn + QStringLiteral("Tarifas.zip no existe en FTP"));
        else if (outcome == FetchOutcome::Empty)
            link.showInformation(QStringLiteral("El archivo ") + nnnn + QStringLiteral("Tarifas.zip tiene 0 MB"));
    } catch (const YarvoError &) {
        unread = true;
        if (fixed) {
            QString company;
            GetFtpSetting(QStringLiteral("denominacion"), company);
            link.showMessage(QStringLiteral("Cliente no creado por \r\n") + company);
            result = EditFetch::SaveRefused;
        }
    }
    link.ftp1().quit();
    if (FileSizeText(localZip) == QLatin1String("0")) QFile::remove(localZip);
    // The package's settings file replaces the local one. A package without
    // one leaves the local file; one that cannot be read leaves it too, but
    // then the server holds something this edit has not seen. A damaged one
    // is noted and the local file kept: there is nothing in it to keep.
    try {
        if (QFileInfo(localZip).isFile() && zipHasEntry(localZip, kSettingsEntry))
            takeServerSettings(link, folder, nnnn, readZipEntry(localZip, kSettingsEntry));
    } catch (const YarvoError &) {
        unread = true;
    }
    if (QFileInfo::exists(localZip)) QFile::remove(localZip);
    // With fixed folders the save fetches the package again and stops on one
    // it cannot open.
    if (unread && !fixed) {
        link.showMessage(unreadPackageMessage(nnnn));
        result = EditFetch::SaveLocally;
    }
    return result;
}

QString pendingSaveMessage(const QString &nnnn) {
    return QStringLiteral("El cliente ") + nnnn +
           QStringLiteral(
               " tiene una grabación que aún espera su publicación: se editan los valores grabados en esta central");
}

ServerFetch fetchPackageToTemporal(FtpLink &link, const QString &nnnn) {
    const QString temporal = withTrailingSlash(resolveNoCase(link.workingFolder(), QStringLiteral("Temporal")));
    QDir().mkpath(temporal);
    const QString localZip = temporal + kFetchedName;
    ServerFetch result = ServerFetch::Failed;
    try {
        if (!link.ftp1().isConnected()) throw FtpError(QStringLiteral("Sin conexión FTP"));
        result = fetchClientPackage(link, nnnn, localZip, nnnn) == FetchOutcome::Fetched ? ServerFetch::Fetched
                                                                                         : ServerFetch::Absent;
    } catch (const YarvoError &) {
        result = ServerFetch::Failed;
    }
    link.ftp1().quit();
    // The server announced content: a download that brought none failed.
    if (result == ServerFetch::Fetched && QFileInfo(localZip).size() <= 0) result = ServerFetch::Failed;
    if (result != ServerFetch::Fetched) QFile::remove(localZip);
    return result;
}

ServerFetch fetchReplicationPackage(FtpLink &link, const QString &nnnn, const QString &clientFolder) {
    const QString folder = withTrailingSlash(clientFolder);
    const QString localZip = folder + kFetchedName;
    removeNoCase(folder, kFetchedName);
    if (link.noConnection()) return ServerFetch::Absent;  // nothing fetched, nothing will be uploaded
    // The client's own settings, saved and not yet published, are the ones
    // the rebuilt package must carry.
    if (clientSaveWaits(folder)) return ServerFetch::Absent;
    ServerFetch result = ServerFetch::Failed;
    qint64 size = -1;
    bool retrieving = false;
    try {
        const FtpAccount account = link.account();
        link.ConnectFtp(kModeBajarSubir);
        changeToUserSubfolder(link, 0, account, QStringLiteral("tablas"));
        FtpClient &ftp = link.ftp1();
        ftp.setImageType();
        const QString remote = nnnn + QStringLiteral("Tarifas.zip");
        size = link.LastRemoteSize = ftp.size(remote);
        retrieving = true;
        ftp.download(remote, localZip, true, packageDownloadLimit(size));
        link.memo(QStringLiteral("download Tarifas.zip"));
        result = ServerFetch::Fetched;
    } catch (const FtpError &e) {
        // Only the server's own "no such file" to the download means there
        // is no package; a refusal of a file it reported a size for, or no
        // answer at all, is a failure.
        if (retrieving && e.replyCode() == kNoSuchFile && size == -1) result = ServerFetch::Absent;
    } catch (const YarvoError &) {
    }
    link.ftp1().quit();
    if (result == ServerFetch::Fetched && QFileInfo(localZip).size() == 0)
        result = size == 0 ? ServerFetch::Absent : ServerFetch::Failed;
    // Its settings file is to replace the local one: a damaged one leaves
    // the client out, its files as they are. An archive that cannot be read
    // is the caller's to find.
    if (result == ServerFetch::Fetched) {
        try {
            if (zipHasEntry(localZip, kSettingsEntry)) {
                const QByteArray settings = readZipEntry(localZip, kSettingsEntry);
                if (const QString fault = clientSettingsFileFault(settings); !fault.isEmpty()) {
                    link.note(refusedServerSettingsLine(nnnn, fault));
                    result = ServerFetch::Failed;
                }
            }
        } catch (const YarvoError &) {
        }
    }
    if (result != ServerFetch::Fetched) QFile::remove(localZip);
    return result;
}

}  // namespace yarvo::comm
