#include "comm/PackageFetch.h"

#include "comm/Publication.h"
#include "core/FileUtils.h"
#include "core/FtpSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yarvo::comm {
namespace {

void removeNoCase(const QString &folder, const QString &name) {
    const QString path = resolveNoCase(folder, name);
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

}  // namespace

FetchOutcome fetchClientPackage(FtpLink &link, const QString &nnnn, const QString &localZip, const QString &memoName) {
    FtpClient &c = link.ftp1();
    const FtpAccount account = link.account();
    changeToTablesFolder(link, 0, account);
    c.setImageType();
    const QString finalName = nnnn + QStringLiteral("Tarifas.zip");
    const qint64 finalSize = c.size(finalName);
    if (finalSize == -1) {
        const qint64 bare = c.size(nnnn);
        if (bare != -1 && bare != 0) completeInterruptedUpload(link, nnnn, localZip + QStringLiteral(".part"));
    }
    if (QFileInfo::exists(localZip)) QFile::remove(localZip);
    // Asked again only when a rename may have given the final name.
    link.LastRemoteSize = finalSize == -1 ? c.size(finalName) : finalSize;
    if (link.LastRemoteSize == -1) return FetchOutcome::Missing;
    if (link.LastRemoteSize == 0) return FetchOutcome::Empty;
    link.memo(QStringLiteral("download ") + memoName);
    c.download(finalName, localZip, true);
    link.LastRemoteSize = c.size(finalName);
    return FetchOutcome::Fetched;
}

bool refreshSettingsFromServer(FtpLink &link, const QString &nnnn, const QString &clientFolder) {
    const FtpAccount account = link.account();
    const bool fixed = account.layout == FtpLayout::FixedFolders;
    const QString folder = withTrailingSlash(clientFolder);
    const QString localZip = folder + QStringLiteral("Tarifas.zip");
    bool mayBeSaved = true;
    removeNoCase(folder, QStringLiteral("Tarifas.zip"));
    try {
        if (!link.ftp1().isConnected()) throw FtpError(QStringLiteral("Sin conexión FTP"));
        const FetchOutcome outcome =
            fetchClientPackage(link, nnnn, localZip, fixed ? nnnn : nnnn + QStringLiteral("Tarifas.zip"));
        if (outcome == FetchOutcome::Missing)
            link.showInformation(QStringLiteral("El archivo ") + nnnn + QStringLiteral("Tarifas.zip no existe en FTP"));
        else if (outcome == FetchOutcome::Empty)
            link.showInformation(QStringLiteral("El archivo ") + nnnn + QStringLiteral("Tarifas.zip tiene 0 MB"));
    } catch (const YarvoError &) {
        if (fixed) {
            QString company;
            GetFtpSetting(QStringLiteral("denominacion"), company);
            link.showMessage(QStringLiteral("Cliente no creado por \r\n") + company);
            mayBeSaved = false;
        }
    }
    link.ftp1().quit();
    if (FileSizeText(localZip) == QLatin1String("0")) QFile::remove(localZip);
    // The package's settings file replaces the local one; anything unreadable
    // leaves the local file as it was, without a word.
    try {
        if (QFileInfo(localZip).isFile()) {
            const QByteArray settings = readZipEntry(localZip, QStringLiteral("Telyarvo.tcp"));
            writeFileAtomic(resolveNoCase(folder, QStringLiteral("Telyarvo.TCP")), settings, FileMode::OwnerOnly);
        }
    } catch (const YarvoError &) {
    }
    if (QFileInfo::exists(localZip)) QFile::remove(localZip);
    return mayBeSaved;
}

bool fetchPackageToTemporal(FtpLink &link, const QString &nnnn) {
    const QString temporal = withTrailingSlash(resolveNoCase(link.workingFolder(), QStringLiteral("Temporal")));
    QDir().mkpath(temporal);
    const QString localZip = temporal + QStringLiteral("Tarifas.zip");
    bool fetched = false;
    try {
        if (link.ftp1().isConnected())
            fetched = fetchClientPackage(link, nnnn, localZip, nnnn) == FetchOutcome::Fetched &&
                      link.LastRemoteSize != -1 && link.LastRemoteSize != 0;
    } catch (const YarvoError &) {
        fetched = false;
    }
    link.ftp1().quit();
    return fetched && QFileInfo(localZip).isFile();
}

}  // namespace yarvo::comm
