#include "comm/Collection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "console/ClientFolders.h"
#include "console/ClientRecord.h"
#include "console/TrafficFileName.h"
#include "core/DialSettings.h"
#include "core/FileUtils.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

namespace yarvo::comm {

namespace {

bool g_running = false;

struct RunningScope {
    RunningScope() { g_running = true; }
    ~RunningScope() { g_running = false; }
};

// The extension of a listing token: from its last "." on, unless a "\" or
// ":" follows that ".".
QString tokenExtension(const QString &token) {
    const qsizetype dot = token.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = token.mid(dot);
    if (ext.contains(QLatin1Char('\\')) || ext.contains(QLatin1Char(':')))
        return {};
    return ext;
}

void quitQuietly(FtpClient &c) {
    try {
        c.quit();
    } catch (const std::exception &) {
    }
}

void removeFile(const QString &path) {
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

// The central's own files in a client folder, never replaced by an archive's entry.
bool isCentralFile(const QString &base) {
    static const QStringList names = {
        QStringLiteral("DATO.TCP"),          QStringLiteral("TELYARVO.TCP"),  QStringLiteral("ANI.TXT"),
        QStringLiteral("CONFIGURACION"),     QStringLiteral("CONFIGURACION.NEW"),
        QStringLiteral("UPLOAD"),            QStringLiteral("UPLOAD_TABLAS"), QStringLiteral("TARIFAS.ZIP"),
        QStringLiteral("TELESUP.SCR")};
    static const QStringList extensions = {QStringLiteral(".TAB"), QStringLiteral(".COS"), QStringLiteral(".DAT"),
                                           QStringLiteral(".TBL"), QStringLiteral(".X19"), QStringLiteral(".DAZ")};
    const QString upper = base.toUpper();
    if (names.contains(upper))
        return true;
    for (const QString &e : extensions)
        if (upper.endsWith(e))
            return true;
    return false;
}

// Unpacks a traffic archive into its client folder; failures are left
// without a word (the archive stays for the reports and a later look).
void unpackTrafficArchive(const QString &archive, const QString &folder) {
    try {
        QStringList names;
        for (const ZipEntryInfo &e : listZip(archive)) {
            if (e.isFolder || !isUnpackableTrafficEntry(e.name))
                continue;
            const QString base = zipEntryBaseName(e.name);
            if (!names.contains(base, Qt::CaseInsensitive))
                names << base;
        }
        if (!names.isEmpty())
            extractZip(archive, folder, names);
    } catch (const std::exception &) {
    }
}

struct RunOptions {
    bool trf = false;
    bool daw = false;
};

// The package of one office, fetched with IdFTP1: its "Telyarvo.tcp" ends in
// Temporal. Returns false when the office's file must stay on the server.
bool fetchSettingsFromPackage(FtpLink &link, int office, const QString &temporal, bool *extracted) {
    *extracted = false;
    const QString tempZip = temporal + QStringLiteral("Tarifas.zip");
    const QString tempTcp = temporal + QStringLiteral("Telyarvo.tcp");
    FtpClient &c = link.ftp1();
    try {
        if (!c.isConnected())
            throw FtpError(QStringLiteral("Sin conexión FTP"));
        fetchClientPackage(link, serverBaseName(office), tempZip, serverBaseName(office));
        c.quit();
    } catch (const std::exception &) {
        quitQuietly(c);
        removeFile(tempZip);
        return false;
    }
    if (FileSizeText(tempZip) == QLatin1String("0"))
        removeFile(tempZip);
    try {
        writeFileAtomic(tempTcp, readZipEntry(tempZip, QStringLiteral("Telyarvo.tcp")), FileMode::OwnerOnly);
        removeFile(tempZip);
    } catch (const std::exception &) {
        // A missing, empty or unreadable package: the office is skipped.
        removeFile(tempZip);
        removeFile(tempTcp);
        return false;
    }
    *extracted = true;
    return true;
}

QStringList listTrafficFolder(FtpLink &link) {
    FtpClient &c = link.ftp2();
    try {
        if (!c.isConnected())
            return {};
        c.setImageType();
        const FtpAccount account = link.account();
        QString shown;
        if (account.layout == FtpLayout::FixedFolders) {
            c.cwd(link.FtpRootFolder[1] + account.dirTrafico);
            link.memo(QStringLiteral("change directory ") + account.dirTrafico);
            shown = account.dirTrafico;
        } else {
            changeToUserSubfolder(link, 1, account, QStringLiteral("trf"));
            shown = account.requireCarpeta() + QStringLiteral("trf");
        }
        link.memo(QStringLiteral("Listing ") + shown);
        return c.list(true);
    } catch (const std::exception &) {
        return {};
    }
}

// Downloads one traffic file into the client folder and deletes it on the
// server once the local copy has the server's size.
void takeTrafficFile(FtpLink &link, const QString &name, const QString &localPath) {
    FtpClient &c = link.ftp2();
    try {
        const qint64 s = link.LastRemoteSize = c.size(name);
        if (s == -1 || s == 0)
            return;
        c.download(name, localPath, true);
        link.memo(QStringLiteral("download ") + name);
        if (QFileInfo(localPath).size() == s)
            c.dele(name);
    } catch (const std::exception &) {
        // Left on the server: the next run takes it again.
    }
}

void endRun(FtpLink &link, const CollectionControl &control, bool quit) {
    if (quit)
        quitQuietly(link.ftp2());
    const int interval = control.timerInterval ? control.timerInterval() : 0;
    if (interval == 1000) {
        if (control.saveConnectionSettings)
            control.saveConnectionSettings();
        else
            saveConnectionSettingsNow();
    } else if (control.startTimer) {
        control.startTimer();
    }
}

}  // namespace

QString ParseListingLine(const QString &line) {
    if (line.startsWith(QLatin1Char('d')))
        return {};
    static const QStringList extensions = {QStringLiteral(".DAZ"), QStringLiteral(".ZIP"), QStringLiteral(".TRF"),
                                           QStringLiteral(".UPG")};
    const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        if (token == QLatin1String("<DIR>"))
            return {};
        if (token.size() == 12 && token.at(0).isDigit() && token.at(0).unicode() < 128)
            return token;
        if (extensions.contains(tokenExtension(token).toUpper()))
            return token;
    }
    return {};
}

bool takeTrafficName(const QString &name, bool trf, bool daw, int *office, QString *localName) {
    if (name.size() != 4 + kTrafficNameLength)
        return false;
    const QString prefix = name.left(4);
    for (QChar ch : prefix)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    const int n = prefix.toInt();
    if (n < kFirstOffice || n > kLastOffice)
        return false;
    const QString local = name.mid(4);
    if (!isWellFormedTrafficName(local))
        return false;
    const bool take = (trf && isTrafficFileOfKind(local, QStringLiteral("TRF"))) ||
                      (daw && isTrafficFileOfKind(local, QStringLiteral("DAZ")));
    if (!take)
        return false;
    if (office)
        *office = n;
    if (localName)
        *localName = local;
    return true;
}

bool isUnpackableTrafficEntry(const QString &entryName) {
    if (!isSafeZipEntryName(entryName))
        return false;
    const QString base = zipEntryBaseName(entryName);
    // Names are handed to the extractor as masks: no wildcard characters.
    for (QChar ch : base)
        if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('[') || ch == QLatin1Char(']'))
            return false;
    return !isCentralFile(base);
}

bool collectionRunning() { return g_running; }

bool collectionRun(FtpLink &link, const CollectionControl &control) {
    if (g_running || link.publishing)
        return false;
    if (link.noConnection() || link.ftp1().isConnected())
        return false;
    if (control.clientBusy && control.clientBusy())
        return false;
    RunningScope running;

    if (control.stopTimer)
        control.stopTimer();
    link.AbortRequested = false;

    subir(link, QString());
    link.ConnectFtp(kModeListarBajar);

    RunOptions opts;
    {
        const DialSettings live = liveDialSettings();
        opts.trf = control.collectTrf ? control.collectTrf() : live.collectTrf;
        opts.daw = control.collectDaw ? control.collectDaw() : live.collectDaw;
    }
    QStringList listing;
    if (opts.trf || opts.daw)
        listing = listTrafficFolder(link);

    const QString working = link.workingFolder();
    const QString temporal = withTrailingSlash(resolveNoCase(working, QStringLiteral("Temporal")));
    for (const QString &line : listing) {
        const QString name = ParseListingLine(line);
        int office = 0;
        QString localName;
        if (name.isEmpty() || !takeTrafficName(name, opts.trf, opts.daw, &office, &localName))
            continue;
        if (link.AbortRequested || (control.clientBusy && control.clientBusy())) {
            endRun(link, control, false);
            return true;
        }

        const QString folder = clientFolderPath(working, office);
        bool eligible = false;
        try {
            eligible = clientRecordExists(folder) && readClientRecord(folder).TableCode >= 4;
        } catch (const YarvoError &) {
            // A damaged record: its traffic waits on the server.
            eligible = false;
        }
        if (!eligible)
            continue;

        link.ConnectFtp(kModeBajarSubir);
        bool extracted = false;
        if (!link.noConnection()) {
            QDir().mkpath(temporal);
            if (!fetchSettingsFromPackage(link, office, temporal, &extracted))
                continue;
        }
        removeFile(temporal + QStringLiteral("Tarifas.zip"));
        if (extracted) {
            const QString tempTcp = temporal + QStringLiteral("Telyarvo.tcp");
            writeFileAtomic(resolveNoCase(folder, QStringLiteral("Telyarvo.TCP")), readWholeFile(tempTcp),
                            FileMode::OwnerOnly);
            removeFile(tempTcp);
        }

        const QString localPath = resolveNoCase(folder, localName);
        takeTrafficFile(link, name, localPath);
        if (opts.daw && isTrafficFileOfKind(localName, QStringLiteral("DAZ")) && QFileInfo(localPath).isFile())
            unpackTrafficArchive(localPath, folder);
    }

    endRun(link, control, true);
    return true;
}

}  // namespace yarvo::comm
