#include "comm/Collection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "clients/TrafficFileName.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/TrafficStore.h"
#include "core/DialSettings.h"
#include "core/FileUtils.h"
#include "core/Installation.h"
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
    if (dot < 0) return {};
    const QString ext = token.mid(dot);
    if (ext.contains(QLatin1Char('\\')) || ext.contains(QLatin1Char(':'))) return {};
    return ext;
}

void quitQuietly(FtpClient &c) {
    try {
        c.quit();
    } catch (const std::exception &) {
    }
}

void removeFile(const QString &path) {
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

// The central's own files in a client folder, never replaced by an archive's entry.
bool isCentralFile(const QString &base) {
    static const QStringList names = {QStringLiteral("DATO.TCP"),          QStringLiteral("TELYARVO.TCP"),
                                      QStringLiteral("ANI.TXT"),           QStringLiteral("CONFIGURACION"),
                                      QStringLiteral("CONFIGURACION.NEW"), QStringLiteral("UPLOAD"),
                                      QStringLiteral("UPLOAD_TABLAS"),     QStringLiteral("TARIFAS.ZIP"),
                                      QStringLiteral("TELESUP.SCR")};
    static const QStringList extensions = {QStringLiteral(".TAB"), QStringLiteral(".COS"), QStringLiteral(".DAT"),
                                           QStringLiteral(".TBL"), QStringLiteral(".X19"), QStringLiteral(".DAZ")};
    const QString upper = base.toUpper();
    if (names.contains(upper)) return true;
    for (const QString &e : extensions)
        if (upper.endsWith(e)) return true;
    return false;
}

// Unpacks a traffic archive into its client folder; failures are left
// without a word (the archive stays for the reports and a later look).
void unpackTrafficArchive(const QString &archive, const QString &folder) {
    try {
        QStringList names;
        for (const ZipEntryInfo &e : listZip(archive)) {
            if (e.isFolder || !isUnpackableTrafficEntry(e.name)) continue;
            const QString base = zipEntryBaseName(e.name);
            if (!names.contains(base, Qt::CaseInsensitive)) names << base;
        }
        if (!names.isEmpty()) extractZip(archive, folder, names);
    } catch (const std::exception &) {
    }
}

struct RunOptions {
    bool trf = false;
    bool daw = false;
};

// A line in the memo and FTP.LOG; the memo alone when the log cannot be written.
void noteQuietly(FtpLink &link, const QString &line) {
    try {
        link.note(line);
    } catch (const std::exception &) {
        link.memo(line);
    }
}

// Why the traffic of an office stays on the server run after run, until the
// operator acts: said once a run, one line for each reason.
enum class Stays { NoClient, NotFtp, DamagedRecord, NoPackage, UnreadablePackage, Count };

// The package of one office, fetched with IdFTP1 into memory: its
// "Telyarvo.tcp" ends in *settings. The connection stays up for the next
// office of the run. Returns false when the office's files must stay on the
// server; *stays then says why when the next runs will find the same.
bool fetchSettingsFromPackage(FtpLink &link, int office, const QString &temporal, FtpMinimumRate minRate,
                              QByteArray *settings, bool *extracted, std::optional<Stays> *stays) {
    *extracted = false;
    FtpClient &c = link.ftp1();
    QByteArray package;
    FetchOutcome outcome = FetchOutcome::Missing;
    try {
        if (!c.isConnected()) throw FtpError(QStringLiteral("Sin conexión FTP"));
        outcome = fetchClientPackageBytes(link, serverBaseName(office), temporal + QStringLiteral("Tarifas.zip"),
                                          serverBaseName(office), &package, minRate);
    } catch (const std::exception &e) {
        // A download refused, cut by its bounds or by a dropped connection:
        // the operator learns why the office's traffic waits.
        quitQuietly(c);
        noteQuietly(link, QStringLiteral("Oficina ") + serverBaseName(office) +
                              QStringLiteral(" omitida, su tráfico queda en el servidor: ") +
                              QString::fromUtf8(e.what()));
        return false;
    }
    try {
        *settings = readZipEntryFromBytes(package, serverBaseName(office) + QStringLiteral("Tarifas.zip"),
                                          QStringLiteral("Telyarvo.tcp"));
    } catch (const std::exception &) {
        // A missing, empty or unreadable package: the office is skipped.
        *stays = outcome == FetchOutcome::Fetched ? Stays::UnreadablePackage : Stays::NoPackage;
        return false;
    }
    *extracted = true;
    return true;
}

// IdFTP2 into the traffic folder; the memo shows the folder as configured.
QString changeToTrafficFolder(FtpLink &link) {
    FtpClient &c = link.ftp2();
    c.setImageType();
    const FtpAccount account = link.account();
    if (account.layout == FtpLayout::FixedFolders) {
        c.cwd(link.FtpRootFolder[1] + account.dirTrafico);
        link.memo(QStringLiteral("change directory ") + account.dirTrafico);
        return account.dirTrafico;
    }
    changeToUserSubfolder(link, 1, account, QStringLiteral("trf"));
    return account.requireCarpeta() + QStringLiteral("trf");
}

// The traffic folder was refused: the line that names the folder the server
// lacks (the account's own folder, or its "trf" inside it), found by entering
// the account's folder.
QString refusedTrafficFolderLine(FtpLink &link, const FtpError &refusal) {
    QString folder;
    try {
        const FtpAccount account = link.account();
        if (account.layout == FtpLayout::FixedFolders) {
            folder = account.dirTrafico;
        } else {
            const QString own = carpetaWithoutLast(account.requireCarpeta());
            folder = own + QStringLiteral("/trf");
            try {
                link.ftp2().cwd(link.FtpRootFolder[1] + own);
            } catch (const FtpError &e) {
                if (e.replyCode() >= 500) folder = own;
            }
        }
    } catch (const std::exception &) {
        return {};
    }
    return QStringLiteral("El servidor FTP no tiene la carpeta ") + folder + QStringLiteral(", no se buscó tráfico: ") +
           refusal.message();
}

// A ".TRF" name of an office with 16 characters after it: stored under that
// name it would be read by no report, which take 18, so it stays on the server.
bool isShortTrfName(const QString &name) {
    if (name.size() != 20 || !name.endsWith(QStringLiteral(".TRF"), Qt::CaseInsensitive)) return false;
    for (QChar ch : name.left(4))
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return name.left(4).toInt() >= kFirstOffice && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':'));
}

QString shortTrfNamesLine(int count, const QString &example) {
    if (count == 1)
        return QStringLiteral("Queda en el servidor 1 archivo .TRF de 20 caracteres (") + example +
               QStringLiteral("): no se toma porque en la carpeta del cliente su nombre tendría 16 caracteres y "
                              "los reportes solo leen los de 18");
    return QStringLiteral("Quedan en el servidor %1 archivos .TRF de 20 caracteres (por ejemplo ").arg(count) +
           example +
           QStringLiteral("): no se toman porque en la carpeta del cliente sus nombres tendrían 16 caracteres y "
                          "los reportes solo leen los de 18");
}

// "0003", "0003 y 0012", "0001, 0002, ... 0010 y 5 más": offices in order,
// at most ten named.
QString officeList(const QList<int> &offices) {
    constexpr qsizetype kNamed = 10;
    QStringList names;
    for (qsizetype i = 0; i < offices.size() && i < kNamed; ++i) names << serverBaseName(offices[i]);
    if (offices.size() > kNamed)
        return names.join(QStringLiteral(", ")) + QStringLiteral(" y %1 más").arg(offices.size() - kNamed);
    if (names.size() == 1) return names.first();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + names.last();
}

// One line for the offices whose traffic stays for one reason, as a failed
// package fetch says it for its office.
QString staysLine(Stays why, const QList<int> &offices) {
    const bool one = offices.size() == 1;
    const QString nnnn = serverBaseName(offices.first());
    QString reason;
    switch (why) {
    case Stays::NoClient:
        reason = one ? QStringLiteral("no tiene carpeta de cliente (con DATO.TCP) en esta central")
                     : QStringLiteral("no tienen carpeta de cliente (con DATO.TCP) en esta central");
        break;
    case Stays::NotFtp:
        reason = one ? QStringLiteral("su cliente no tiene conexión FTP")
                     : QStringLiteral("sus clientes no tienen conexión FTP");
        break;
    case Stays::DamagedRecord:
        reason = one ? QStringLiteral("el DATO.TCP de su carpeta de cliente no se puede leer")
                     : QStringLiteral("el DATO.TCP de sus carpetas de cliente no se puede leer");
        break;
    case Stays::NoPackage:
        reason = one ? QStringLiteral("su paquete ") + nnnn +
                           QStringLiteral("Tarifas.zip no está en el servidor o está vacío (cliente sin publicar); "
                                          "se recoge cuando se publique el cliente")
                     : QStringLiteral("los paquetes Tarifas.zip de sus clientes no están en el servidor o están vacíos "
                                      "(clientes sin publicar); se recoge cuando se publiquen los clientes");
        break;
    case Stays::UnreadablePackage:
        reason =
            one ? QStringLiteral("su paquete ") + nnnn +
                      QStringLiteral("Tarifas.zip no se puede leer o no trae Telyarvo.tcp")
                : QStringLiteral("los paquetes Tarifas.zip de sus clientes no se pueden leer o no traen Telyarvo.tcp");
        break;
    case Stays::Count: break;
    }
    return (one ? QStringLiteral("Oficina ") + nnnn + QStringLiteral(" omitida")
                : QStringLiteral("Oficinas ") + officeList(offices) + QStringLiteral(" omitidas")) +
           QStringLiteral(", su tráfico queda en el servidor: ") + reason;
}

// The line of a listing cut at ListadoMaxBytes, once the run knows whether it
// took anything of its whole lines. A run that took nothing leaves the same
// files first in the next listing: nothing past them is ever seen until the
// bound is raised, and the line says so.
QString cutListingLine(const QString &shown, qint64 maxBytes, qsizetype lines, int kept,
                       const QList<int> &leftOffices) {
    const QString head = QStringLiteral("Listado de ") + shown +
                         QStringLiteral(" cortado en %1 bytes (ListadoMaxBytes en config.ini): ").arg(maxBytes);
    if (kept > 0)
        return head + QStringLiteral("se toman sus %1 líneas completas, el resto queda en el servidor para la "
                                     "próxima comprobación")
                          .arg(lines);
    QString line = head + QStringLiteral("no se tomó ningún archivo de sus %1 líneas completas y el resto del "
                                         "listado no se verá mientras esos archivos sigan en el servidor; suba "
                                         "ListadoMaxBytes en config.ini")
                              .arg(lines);
    if (leftOffices.size() == 1)
        line += QStringLiteral("; quedan en el servidor los archivos de la oficina ") + officeList(leftOffices);
    else if (!leftOffices.isEmpty())
        line += QStringLiteral("; quedan en el servidor los archivos de las oficinas ") + officeList(leftOffices);
    return line;
}

struct Listing {
    QStringList lines;
    QString stopped;   // why a listing was cut off; nothing is taken then
    bool cut = false;  // cut at its size bound: the files of its whole lines are taken
    QString shown;     // the folder as the memo names it
};

FtpMinimumRate minimumRate(const CollectionLimits &limits) { return {limits.minBytesPerSecond, limits.minRateSeconds}; }

Listing listTrafficFolder(FtpLink &link, const CollectionLimits &limits) {
    FtpClient &c = link.ftp2();
    Listing result;
    QString shown;
    try {
        if (!c.isConnected()) return {};
        shown = changeToTrafficFolder(link);
        link.memo(QStringLiteral("Listing ") + shown);
    } catch (const FtpError &e) {
        // Refused run after run: the operator is told which folder is missing.
        if (e.replyCode() >= 500)
            if (const QString line = refusedTrafficFolderLine(link, e); !line.isEmpty()) noteQuietly(link, line);
        return {};
    } catch (const std::exception &) {
        return {};
    }
    try {
        bool cut = false;
        result.lines = c.list(true, limits.listingMaxBytes, limits.listingMaxMs, minimumRate(limits), &cut);
        // A folder too large for one listing (a backlog after a long outage)
        // is taken a piece each run: nothing is deleted that was not taken
        // whole, and the files taken leave room for the rest next time.
        result.cut = cut;
        result.shown = shown;
    } catch (const FtpError &e) {
        // Only our own bound drops the connection; a refused LIST is a plain
        // empty listing.
        if (!c.isConnected())
            result.stopped = QStringLiteral("Listado de ") + shown +
                             QStringLiteral(" interrumpido, no se bajó nada: ") + e.message();
    } catch (const std::exception &) {
    }
    return result;
}

// Files stored whole whose server copies wait for their DELE: they are made
// durable together (one flush of the file system instead of one per file)
// before any of them is deleted on the server.
constexpr qsizetype kDeleteBatch = 256;

// A server file stored whole, with the size it had when it was checked.
struct Taken {
    QString name;
    qint64 size = 0;
};

// Deletes the server copies of a batch, each only while the server still
// gives the size that was stored: a shop may append to a file after its
// download. libcurl sends a request's commands without looking at their
// answers, so one exchange asks SIZE of every file and the next sends DELE
// for those that matched; the window left is that of one round trip. A file
// that changed stays on the server, and the next run takes it whole under
// the same name over the shorter local copy.
void deleteTaken(FtpLink &link, QList<Taken> &taken) {
    if (taken.isEmpty()) return;
    QList<Taken> batch = std::exchange(taken, {});
    // The log's lines of these downloads are written before the file system
    // is flushed: no server copy goes while its lines are only in memory.
    link.flushLog();
    // Not known to be on disk: the server copies stay for the next run.
    if (!syncFileSystemOf(link.workingFolder())) return;
    FtpClient &c = link.ftp2();
    // When the connection fails part way, log in again and check again the
    // files that got no answer. A refused DELE leaves the file for the next
    // run, which takes it again over the local copy.
    int fruitless = 0;
    while (!batch.isEmpty()) {
        if (!c.isConnected()) {
            if (link.AbortRequested) return;
            try {
                link.reconnect(1);
                if (!c.isConnected()) return;
                changeToTrafficFolder(link);
            } catch (const std::exception &) {
                return;
            }
        }
        QStringList names;
        for (const Taken &t : batch) names << t.name;
        QList<qint64> sizes;
        QList<int> codes;
        QList<Taken> same;
        QList<Taken> unanswered;
        try {
            sizes = c.sizes(names);
            for (qsizetype i = 0; i < batch.size(); ++i) {
                const qint64 now = i < sizes.size() ? sizes[i] : kNoSizeReply;
                if (now == kNoSizeReply)
                    unanswered << batch[i];
                else if (now == batch[i].size)
                    same << batch[i];
                else
                    link.note(QStringLiteral("Borrado de ") + batch[i].name +
                              QStringLiteral(" omitido: tamaño %1 en el servidor, %2 guardado; "
                                             "se baja de nuevo en la próxima comprobación")
                                  .arg(now)
                                  .arg(batch[i].size));
            }
            if (!same.isEmpty() && c.isConnected()) {
                names.clear();
                for (const Taken &t : same) names << t.name;
                link.flushLog();
                codes = c.deleteNames(names);
                link.flushLog();
            }
        } catch (const std::exception &) {
            return;
        }
        for (qsizetype i = 0; i < same.size(); ++i)
            if (i >= codes.size() || codes[i] == 0) unanswered << same[i];
        // Nothing came back twice in a row: the rest waits for the next run.
        if (unanswered.size() == batch.size() && ++fruitless > 1) return;
        if (unanswered.size() < batch.size()) fruitless = 0;
        batch = unanswered;
    }
}

// Files that the run took or failed to take, and the store that writes them.
struct Taking {
    QList<Taken> toDelete;
    TrafficStore store;
    int kept = 0;  // files of this run in place in their client folders
};

// Files up to this size are downloaded into memory and written by the
// store's thread while the next one is fetched; larger ones are written as
// they arrive.
constexpr qint64 kStoreBehindMax = 1 << 20;

// What the store did since the last look: each file in place is shown in
// the memo and waits for its DELE; one that is not stays on the server.
void reportStored(FtpLink &link, Taking &taking, bool wait) {
    for (const TrafficStore::Stored &s : taking.store.finished(wait)) {
        if (!s.failure.isEmpty()) {
            link.note(s.failure);
            continue;
        }
        link.memo(QStringLiteral("download ") + s.name);
        ++taking.kept;
        taking.toDelete << Taken{s.name, s.size};
        if (taking.toDelete.size() >= kDeleteBatch) deleteTaken(link, taking.toDelete);
    }
}

// A download is whole when it brought exactly the SIZE answered before it.
bool isWhole(FtpLink &link, const QString &name, qint64 announced, qint64 received) {
    if (received == announced) return true;
    link.note(QStringLiteral("Descarga de ") + name +
              QStringLiteral(" incompleta, queda en el servidor: tamaño %1, %2 bytes recibidos")
                  .arg(announced)
                  .arg(received));
    return false;
}

// Downloads one traffic file and keeps it only when it is whole: the
// server itself ended the data and confirmed it, and the bytes received
// equal the SIZE answered before the download. Otherwise nothing local is
// kept, the server copy stays for the next run and the memo and FTP.LOG say
// why. The server copy is deleted once the file is in place (reportStored,
// deleteTaken); a file that changes on the server after its download is
// caught by the check before its DELE, which is why no SIZE follows the
// transfer.
void takeTrafficFile(FtpLink &link, const QString &name, const QString &folder, const QString &localName,
                     const CollectionLimits &limits, Taking &taking) {
    FtpClient &c = link.ftp2();
    qint64 before = -1;
    try {
        before = link.LastRemoteSize = c.size(name);
    } catch (const std::exception &) {
        return;
    }
    if (before == -1 || before == 0) return;
    const qint64 limit = downloadLimit(before, limits.fileMargin, limits.fileMaxBytes);
    if (before <= kStoreBehindMax) {
        QByteArray bytes;
        bytes.reserve(before);
        try {
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            c.download(name, out, limit, minimumRate(limits));
        } catch (const std::exception &e) {
            link.note(downloadFailedLine(name, QString::fromUtf8(e.what())));
            return;
        }
        if (!isWhole(link, name, before, bytes.size())) return;
        taking.store.store(name, folder, localName, std::move(bytes));
        return;
    }

    // After the files queued before it, so they land in order.
    reportStored(link, taking, true);
    const QString localPath = resolveNoCase(folder, localName);
    const QString partial = partialDownloadPath(QFileInfo(localPath).absoluteFilePath());
    qint64 stored = 0;
    try {
        QFile out(partial);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QStringLiteral("No se puede crear ") + partial + QStringLiteral(": ") + out.errorString());
        c.download(name, out, limit, minimumRate(limits));
        if (!out.flush())
            throw FileError(QStringLiteral("No se puede escribir ") + partial + QStringLiteral(": ") +
                            out.errorString());
        stored = out.pos();
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("No se puede escribir ") + partial + QStringLiteral(": ") +
                            out.errorString());
    } catch (const std::exception &e) {
        removeFile(partial);
        link.note(downloadFailedLine(name, QString::fromUtf8(e.what())));
        return;
    }
    if (!isWhole(link, name, before, stored)) {
        removeFile(partial);
        return;
    }
    if (const QString failure = keepDownload(name, partial, localPath); !failure.isEmpty()) {
        link.note(failure);
        return;
    }
    link.memo(QStringLiteral("download ") + name);
    ++taking.kept;
    taking.toDelete << Taken{name, stored};
    if (taking.toDelete.size() >= kDeleteBatch) deleteTaken(link, taking.toDelete);
    return;
}

CollectionLimits resolved(CollectionLimits l) {
    auto setting = [](const char *key, qint64 fallback) {
        const qint64 v = install::value(QString::fromLatin1(key)).trimmed().toLongLong();
        return v > 0 ? v : fallback;
    };
    if (l.listingMaxBytes < 0) l.listingMaxBytes = setting("ListadoMaxBytes", 16 << 20);
    if (l.listingMaxMs < 0) l.listingMaxMs = int(std::min<qint64>(setting("ListadoMaxSegundos", 120), 86400) * 1000);
    if (l.fileMaxBytes < 0) l.fileMaxBytes = setting("TraficoMaxBytes", 64 << 20);
    if (l.fileMargin < 0) l.fileMargin = 0;
    if (l.minBytesPerSecond < 0) l.minBytesPerSecond = std::min<qint64>(setting("VelocidadMinBytes", 256), 1 << 30);
    if (l.minRateSeconds < 0) l.minRateSeconds = int(std::min<qint64>(setting("VelocidadMinSegundos", 60), 86400));
    return l;
}

void endRun(FtpLink &link, const CollectionControl &control, bool quit) {
    if (quit) quitQuietly(link.ftp2());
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

// The run between its guards and its end (TFMain.Timer2Timer). An office
// that fails is skipped with a line in the memo and FTP.LOG, and the run goes
// on with the others. False when the run ends without quitting IdFTP2
// ("Desconectar").
bool collectTraffic(FtpLink &link, const CollectionControl &control, const CollectionLimits &limits) {
    try {
        subir(link, QString());
    } catch (const std::exception &e) {
        // The marked clients stay marked for the next run; the traffic is
        // collected all the same.
        quitQuietly(link.ftp1());
        noteQuietly(link, QStringLiteral("Publicación fallida, los clientes siguen marcados: ") +
                              QString::fromUtf8(e.what()));
    }
    // A batch ended by "Proceso abortado" leaves the interactive client
    // connected, and ConnectFtp would then leave the collection client down:
    // no run would list anything while that client stays marked.
    if (link.ftp1().isConnected()) quitQuietly(link.ftp1());
    // FTP.LOG a batch at a time, a dozen lines per file taken; deleteTaken
    // writes the batch before any DELE.
    FtpLink::LogBatch logBatch(link);
    link.ConnectFtp(kModeListarBajar);

    RunOptions opts;
    {
        const DialSettings live = liveDialSettings();
        opts.trf = control.collectTrf ? control.collectTrf() : live.collectTrf;
        opts.daw = control.collectDaw ? control.collectDaw() : live.collectDaw;
    }
    Listing listing;
    if (opts.trf || opts.daw) listing = listTrafficFolder(link, limits);
    if (!listing.stopped.isEmpty()) {
        link.note(listing.stopped);
        return true;
    }

    // What each office gave in this run: its package is fetched once, for
    // its first file, and only when it has a file to take.
    enum class Office { Ready, Skipped };
    QHash<int, Office> offices;
    Taking taking;
    struct {
        int count = 0;
        QString example;
    } shortTrf;
    // Offices whose traffic stays: by the reason that holds it there for
    // good, and all of them (for a cut listing).
    QList<int> stays[int(Stays::Count)];
    std::set<int> leftOffices;

    const QString working = link.workingFolder();
    const QString temporal = withTrailingSlash(resolveNoCase(working, QStringLiteral("Temporal")));
    QDir().mkpath(temporal);
    for (const QString &line : listing.lines) {
        const QString name = ParseListingLine(line);
        int office = 0;
        QString localName;
        if (name.isEmpty()) continue;
        if (!takeTrafficName(name, opts.trf, opts.daw, &office, &localName)) {
            if (opts.trf && isShortTrfName(name) && shortTrf.count++ == 0) shortTrf.example = name;
            continue;
        }
        if (link.AbortRequested) {
            reportStored(link, taking, true);
            deleteTaken(link, taking.toDelete);
            return false;
        }
        // The client in edit owns its folder: its files wait for the next run.
        if (control.officeInEdit && control.officeInEdit() == office) {
            leftOffices.insert(office);
            continue;
        }

        const QString folder = clientFolderPath(working, office);
        const auto known = offices.constFind(office);
        if (known == offices.cend()) {
            bool eligible = false;
            Stays why = Stays::NoClient;
            try {
                if (clientRecordExists(folder)) {
                    why = Stays::NotFtp;
                    eligible = readClientRecord(folder).TableCode >= 4;
                }
            } catch (const YarvoError &) {
                // A damaged record: its traffic waits on the server.
                why = Stays::DamagedRecord;
                eligible = false;
            }
            if (!eligible) {
                offices.insert(office, Office::Skipped);
                stays[int(why)] << office;
                leftOffices.insert(office);
                continue;
            }
            try {
                link.ConnectFtp(kModeBajarSubir);
                bool extracted = false;
                QByteArray settings;
                if (!link.noConnection()) {
                    std::optional<Stays> packageStays;
                    if (!fetchSettingsFromPackage(link, office, temporal, minimumRate(limits), &settings, &extracted,
                                                  &packageStays)) {
                        offices.insert(office, Office::Skipped);
                        if (packageStays) stays[int(*packageStays)] << office;
                        leftOffices.insert(office);
                        continue;
                    }
                }
                // Not over a save that waits, nor when the file is damaged.
                if (extracted) takeServerSettings(link, folder, serverBaseName(office), settings);
            } catch (const std::exception &e) {
                // A failed dial-up, a settings file that cannot be written
                // (full disk, a folder in its place): the office waits.
                quitQuietly(link.ftp1());
                noteQuietly(link, QStringLiteral("Oficina ") + serverBaseName(office) +
                                      QStringLiteral(" omitida, su tráfico queda en el servidor: ") +
                                      QString::fromUtf8(e.what()));
                offices.insert(office, Office::Skipped);
                leftOffices.insert(office);
                continue;
            }
            offices.insert(office, Office::Ready);
        } else if (*known == Office::Skipped) {
            continue;
        }

        // A failed file dropped or upset the connection: log in again and go on.
        FtpClient &c = link.ftp2();
        if (!c.isConnected()) {
            try {
                link.reconnect(1);
                if (!c.isConnected()) continue;
                changeToTrafficFolder(link);
            } catch (const std::exception &e) {
                quitQuietly(c);
                noteQuietly(link, name + QStringLiteral(" queda en el servidor, sin conexión: ") +
                                      QString::fromUtf8(e.what()));
                continue;
            }
        }
        takeTrafficFile(link, name, folder, localName, limits, taking);
        if (opts.daw && isTrafficFileOfKind(localName, QStringLiteral("DAZ"))) {
            // An archive is unpacked once it is in place.
            reportStored(link, taking, true);
            const QString localPath = resolveNoCase(folder, localName);
            if (QFileInfo(localPath).isFile()) unpackTrafficArchive(localPath, folder);
        } else {
            reportStored(link, taking, false);
        }
    }

    reportStored(link, taking, true);
    deleteTaken(link, taking.toDelete);
    // What stays on the server for good is said in every run, once.
    for (int why = 0; why < int(Stays::Count); ++why) {
        QList<int> &named = stays[why];
        if (named.isEmpty()) continue;
        std::sort(named.begin(), named.end());
        noteQuietly(link, staysLine(Stays(why), named));
    }
    if (shortTrf.count > 0) noteQuietly(link, shortTrfNamesLine(shortTrf.count, shortTrf.example));
    if (listing.cut)
        noteQuietly(link, cutListingLine(listing.shown, limits.listingMaxBytes, listing.lines.size(), taking.kept,
                                         QList<int>(leftOffices.begin(), leftOffices.end())));
    quitQuietly(link.ftp1());
    return true;
}

}  // namespace

QString ParseListingLine(const QString &line) {
    if (line.startsWith(QLatin1Char('d'))) return {};
    static const QStringList extensions = {QStringLiteral(".DAZ"), QStringLiteral(".ZIP"), QStringLiteral(".TRF"),
                                           QStringLiteral(".UPG")};
    const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        if (token == QLatin1String("<DIR>")) return {};
        if (token.size() == 12 && token.at(0).isDigit() && token.at(0).unicode() < 128) return token;
        if (extensions.contains(tokenExtension(token).toUpper())) return token;
    }
    return {};
}

bool takeTrafficName(const QString &name, bool trf, bool daw, int *office, QString *localName) {
    if (name.size() != 4 + kTrafficNameLength) return false;
    const QString prefix = name.left(4);
    for (QChar ch : prefix)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    const int n = prefix.toInt();
    if (n < kFirstOffice || n > kLastOffice) return false;
    const QString local = name.mid(4);
    if (!isWellFormedTrafficName(local)) return false;
    const bool take = (trf && isTrafficFileOfKind(local, QStringLiteral("TRF"))) ||
                      (daw && isTrafficFileOfKind(local, QStringLiteral("DAZ")));
    if (!take) return false;
    if (office) *office = n;
    if (localName) *localName = local;
    return true;
}

bool isUnpackableTrafficEntry(const QString &entryName) {
    if (!isSafeZipEntryName(entryName)) return false;
    const QString base = zipEntryBaseName(entryName);
    // Names are handed to the extractor as masks: no wildcard characters.
    for (QChar ch : base)
        if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('[') || ch == QLatin1Char(']'))
            return false;
    return !isCentralFile(base);
}

bool collectionRunning() { return g_running; }

bool collectionRun(FtpLink &link, const CollectionControl &control, CollectionLimits limits) {
    if (g_running || link.publishing) return false;
    if (link.noConnection() || link.ftp1().isConnected()) return false;
    RunningScope running;
    limits = resolved(limits);

    if (control.stopTimer) control.stopTimer();
    link.AbortRequested = false;

    // Whatever escapes the run, its connections end and the timer goes on:
    // one failure must not switch the periodic collection off.
    bool quit = true;
    try {
        quit = collectTraffic(link, control, limits);
    } catch (const std::exception &e) {
        quitQuietly(link.ftp1());
        quitQuietly(link.ftp2());
        noteQuietly(link, QStringLiteral("Comprobación de archivos terminada antes de tiempo: ") +
                              QString::fromUtf8(e.what()));
    } catch (...) {
        quitQuietly(link.ftp1());
        quitQuietly(link.ftp2());
        endRun(link, control, true);
        throw;
    }
    endRun(link, control, quit);
    return true;
}

}  // namespace yarvo::comm
