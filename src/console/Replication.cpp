#include "console/Replication.h"

#include "clients/ClientFolders.h"
#include "console/ClientSave.h"
#include "console/equipment/EquipmentFiles.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ModificationLog.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <memory>

namespace yarvo {

namespace {

const QString kPackage = QStringLiteral("tarifas.zip");
const QString kSi = QStringLiteral("Si");
const QString kNo = QStringLiteral("No");

QString siNo(bool on) { return on ? kSi : kNo; }

QString storedSetting(const QString &key, int office) {
    QString v;
    GetClientSetting(key, office, v);
    return v;
}

void removeNoCase(const QString &folder, const QString &name) {
    const QString path = resolveNoCase(folder, name);
    if (QFileInfo(path).isFile() && !eraseFile(path))
        throw FileError(QStringLiteral("No se puede borrar %1").arg(path));
}

QString upperSuffix(const QString &name) { return QFileInfo(name).suffix().toUpper(); }

// What a client's package holds, and where each mask's files sit in a read of the folder.
const QStringList kPackageMasks = {QStringLiteral("*.cos"), QStringLiteral("*.tab"), QStringLiteral("*.dat"),
                                   QStringLiteral("*.tbl"), QStringLiteral("Telyarvo.tcp")};
enum PackageList { kCosList = 0, kSettingsList = 4 };

// One read of the client folder (it may hold years of traffic files) for
// both the table replacement and the package.
ZipWriter::FolderScan readPackageFiles(const QString &clientFolder) {
    ZipWriter::FolderScan scan;
    scan.files = listNoCaseEach(clientFolder, kPackageMasks, &scan.subfolders);
    return scan;
}

// What one target's replication has changed so far, undone together when a
// later step fails: each replaced or removed file kept aside, each appended
// file's old size.
class ClientChanges {
public:
    ClientChanges() = default;
    ClientChanges(const ClientChanges &) = delete;
    ClientChanges &operator=(const ClientChanges &) = delete;
    // change replaces, creates or removes the file at path; undo() puts back
    // what it did. A change that failed left the file as it was.
    template <typename Change>
    void replace(const QString &path, Change change) {
        auto kept = std::make_unique<KeptFile>(path);
        change();
        kept_.push_back(std::move(kept));
    }
    // Before records of unit bytes are appended to path.
    void appending(const QString &path, qint64 unit = 1) {
        const QFileInfo info(path);
        appended_.push_back({path, info.isFile() ? info.size() : -1, unit});
    }
    // What was kept is dropped: the changes stand.
    void commit() {
        kept_.clear();
        appended_.clear();
    }
    // Puts everything back, last change first; returns what could not be.
    QStringList undo() {
        QStringList failed;
        for (auto it = appended_.rbegin(); it != appended_.rend(); ++it) {
            if (!QFileInfo(it->path).isFile()) continue;
            if (it->size < 0) {
                if (!eraseFile(it->path)) failed << QStringLiteral("No se puede borrar %1").arg(it->path);
                continue;
            }
            // A record cut by the failure goes too: the file ends on a whole one.
            QFile f(it->path);
            if (f.size() != it->size && !f.resize(it->size / it->unit * it->unit))
                failed << QStringLiteral("No se puede recortar %1: %2").arg(it->path, f.errorString());
        }
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            try {
                (*it)->restore();
            } catch (const YarvoError &e) {
                failed << e.message();
            }
        }
        commit();
        return failed;
    }

private:
    struct Appended {
        QString path;
        qint64 size;  // -1: the file did not exist
        qint64 unit;
    };
    std::vector<std::unique_ptr<KeptFile>> kept_;
    std::vector<Appended> appended_;
};

// What every target of a run shares, found once for the run: finding a
// name that the working folder lacks ("TABLAS" where there is none) may
// take a reading of the whole folder, thousands of client folders.
struct RunFolders {
    QString tableSource;  // the acronym's folder under "TABLAS", where the table files come from
    QString activityLog;  // Log.dat
};

RunFolders runFolders(const ReplicationRequest &r) {
    RunFolders f;
    const QString work = session::workingFolder();
    // An acronym that is no plain folder name is refused for each target.
    if ((r.items[ReplTableKind] || r.items[ReplAcronym]) &&
        (r.acronym.isEmpty() || equipment::isSingleFolderName(r.acronym)))
        f.tableSource = resolvePathNoCase(work, QStringLiteral("TABLAS/") + r.acronym);
    f.activityLog = resolveNoCase(work, kLogFile);
    return f;
}

// The page's table kind replaces the client's rate tables, a ".TAB" with its
// ".COS": the new files are copied first from the acronym's folder (from),
// then the other table files go. scan, read before, follows the changes.
void replaceTableFiles(const QString &from, const QString &clientFolder, int tableKindIndex,
                       ZipWriter::FolderScan &scan, ClientChanges &changes) {
    // The table lists of the scan, in the package's mask order.
    static const QStringList kTableKinds = {QStringLiteral("COS"), QStringLiteral("TAB"), QStringLiteral("DAT"),
                                            QStringLiteral("TBL")};
    static const QList<QStringList> kSets = {{QStringLiteral("TAB"), QStringLiteral("COS")},
                                             {QStringLiteral("DAT")},
                                             {QStringLiteral("TBL")}};
    const QStringList kinds = tableKindIndex >= 0 && tableKindIndex < 3 ? kSets[tableKindIndex] : QStringList();
    QSet<QString> copied;
    if (!kinds.isEmpty() && !from.isEmpty() && QFileInfo(from).isDir()) {
        for (const QString &name : listNoCase(from, QStringLiteral("*"))) {
            const QString source = withTrailingSlash(from) + name;
            if (!QFileInfo(source).isFile() || !kinds.contains(upperSuffix(name))) continue;
            const QString target = resolveNoCase(clientFolder, name);
            const QByteArray data = readWholeFile(source);
            changes.replace(target, [&] { writeFileAtomic(target, data); });
            copied.insert(QFileInfo(target).fileName());
        }
    }
    for (int k = 0; k < kTableKinds.size(); ++k) {
        QStringList &names = scan.files[size_t(kCosList + k)];
        QStringList kept;
        for (const QString &name : std::as_const(names)) {
            if (copied.contains(name)) {
                kept << name;
                continue;
            }
            const QString path = resolveNoCase(clientFolder, name);
            if (!QFileInfo(path).isFile()) continue;
            changes.replace(path, [&] {
                if (!eraseFile(path)) throw FileError(QStringLiteral("No se puede borrar %1").arg(path));
            });
        }
        for (const QString &name : std::as_const(copied))
            if (upperSuffix(name) == kTableKinds[k] && !kept.contains(name)) kept << name;
        std::sort(kept.begin(), kept.end());
        names = kept;
    }
}

// The package name a client folder gets ("tarifas.zip"), rebuilt from the
// folder's rate-table files and settings file. Returns its path.
QString rebuildClientPackage(const QString &clientFolder, const ZipWriter::FolderScan &scan) {
    // One spelling on disk: an older package of another case goes first.
    const QString existing = resolveNoCase(clientFolder, kPackage);
    const QString path = withTrailingSlash(clientFolder) + kPackage;
    if (existing != path) removeNoCase(clientFolder, kPackage);
    ZipWriter w(path, clientFolder);
    w.addMasks(kPackageMasks, true, scan);
    w.commit();
    return path;
}

}  // namespace

const QStringList &replicationItemNames() {
    static const QStringList names = {
        QStringLiteral("Password"),
        QStringLiteral("Inicio y Fin Daw"),
        QString::fromUtf8("Días sin telesupervisión"),
        QString::fromUtf8("Día que fuerza telesupervisión"),
        QString::fromUtf8("Día de bloqueo"),
        QString::fromUtf8("Cantidad de líneas bloqueadas"),
        QStringLiteral("Monto"),
        QStringLiteral("Tipo de tabla"),
        QString::fromUtf8("Conexión"),
        QStringLiteral("Acronimo"),
        QStringLiteral("Cantidad de reintentos"),
        QStringLiteral("Intervalo de Tiempo entre reintentos"),
    };
    return names;
}

QString replicationClientLine(const ClientRecord &rec) {
    return rec.Office + QLatin1Char('|') + rec.Denomination.leftJustified(50) + QLatin1Char('|') +
           rec.Address1.leftJustified(50);
}

std::vector<ReplicationClient> listReplicationClients(const QString &workingFolder, const QString &currentOffice) {
    std::vector<ReplicationClient> out;
    forEachClientWithRecord(workingFolder, [&](int office, const QString &folder) {
        const ClientRecord rec = readClientRecord(folder);
        if (rec.Office != currentOffice) out.push_back({office, replicationClientLine(rec)});
    });
    return out;
}

int officeOfReplicationLine(const QString &line) { return checkedOfficeNumber(line.left(4)); }

ClientRecord replicatedRecord(const ClientRecord &rec, const ReplicationRequest &r) {
    ClientRecord out = rec;
    if (r.items[ReplTableKind] && r.tableKindIndex >= 0 && r.tableKindIndex < 3)
        out.TableCode = r.tableKindIndex + 1 + (out.TableCode > 3 ? 3 : 0);
    if (r.items[ReplConnection]) {
        if (r.connection == QLatin1String("FTP") && out.TableCode <= 3)
            out.TableCode += 3;
        else if (r.connection == QLatin1String("MODEM") && out.TableCode > 3)
            out.TableCode -= 3;
    }
    if (r.items[ReplAcronym]) out.Acronym = r.acronym.left(20);
    return out;
}

QString replicationSkippedMessage(const QStringList &offices) {
    return QString::fromUtf8("No se replicó a estos clientes: no se pudo leer su paquete de FTP, que queda como "
                             "estaba.\r\n") +
           offices.join(QStringLiteral(", "));
}

namespace {

// The replication of one target; changes records what it changed so far.
bool replicateTo(int office, const ReplicationRequest &r, const ReplicationHooks &hooks, const RunFolders &run,
                 ClientChanges &changes) {
    if (office < kFirstOffice || office > kLastOffice)
        throw YarvoError(QStringLiteral("Número de cliente fuera de rango: %1").arg(office));
    const QString nnnn = officeText(office);
    const QString folder = clientFolderPath(office);
    if (!r.acronym.isEmpty() && !equipment::isSingleFolderName(r.acronym))
        throw YarvoError(QStringLiteral("Acrónimo no válido: ") + r.acronym);

    // The one read of the folder, while it is at rest: the table files and
    // sub-folders for the table replacement and the package, and the names
    // every lookup below finds, which then follow the replication's own
    // changes without a new listing.
    ZipWriter::FolderScan scan = readPackageFiles(folder);
    // A package left by an earlier run that did not upload it is not the
    // server's: only a package fetched now may replace the settings file.
    // Every spelling goes.
    for (const QString &stale : listNoCase(folder, kPackage)) removeNoCase(folder, stale);
    const ServerFetch fetch = hooks.fetchPackage ? hooks.fetchPackage(office, nnnn, folder) : ServerFetch::Absent;
    const QString fetched = resolveNoCase(folder, kPackage);
    // The rebuilt package replaces the server's: it must carry the settings
    // the field software left there, or the server's copy stays.
    bool readable = fetch != ServerFetch::Failed;
    bool hasServerSettings = false;  // a package without a settings file leaves the local one
    QByteArray serverSettings;
    if (fetch == ServerFetch::Fetched) {
        try {
            const QString entry = QStringLiteral("Telyarvo.tcp");
            if (!QFileInfo(fetched).isFile())
                readable = false;
            else if ((hasServerSettings = zipHasEntry(fetched, entry)))
                serverSettings = readZipEntry(fetched, entry);
        } catch (const ZipError &) {
            readable = false;
        }
    }
    removeNoCase(folder, kPackage);
    if (!readable) return false;
    const QString settingsFile = resolveNoCase(folder, kClientSettingsFileName);
    if (hasServerSettings)
        changes.replace(settingsFile, [&] { writeFileAtomic(settingsFile, serverSettings, FileMode::OwnerOnly); });

    SettingsSnapshot before;
    loadSettingsSnapshot(office, before);

    // Items 0 to 6 and the two retry items, gated on the values stored now,
    // with the activity-log texts of the first seven.
    const SettingsPageValues &p = r.page;
    std::vector<std::pair<QString, QString>> settings;
    QStringList entries;
    const auto write = [&](const QString &key, const QString &value) { settings.emplace_back(key, value); };
    const auto log = [&](const QString &text) { entries << text; };
    if (r.items[ReplPassword]) {
        const QString stored = storedSetting(QStringLiteral("password"), office).section(QLatin1Char(' '), 0, 0);
        if (stored != p.password) {
            write(QStringLiteral("password"), p.password);
            log(QString::fromUtf8("Modificación Password = "));
        }
    }
    if (r.items[ReplDaw]) {
        const bool ticked = p.dawStart.ticked;
        write(QStringLiteral("inicio *.daw"), QString::number(pickerDayNumber(p.dawStart.date, ticked, r.today)));
        log(QString::fromUtf8("Modificación inicio *.Daw = ") + snapshotDateText(p.dawStart.date) +
            QStringLiteral(" => ") + before.dawStart);
        log(QString::fromUtf8("Modificación Inicio/Fin Daw = ") + siNo(before.dawTicked) + QStringLiteral(" => ") +
            siNo(ticked));
        write(QStringLiteral("ultimo *.daw"), QString::number(pickerDayNumber(p.dawEnd.date, ticked, r.today)));
        log(QString::fromUtf8("Modificación Fin *.Daw = ") + snapshotDateText(p.dawEnd.date) + QStringLiteral(" => ") +
            before.dawEnd);
    }
    if (r.items[ReplDaysWithoutTelesupervision]) {
        const QString key = QStringLiteral("dias sin telesupervision");
        if (storedSetting(key, office) != p.daysWithoutTelesupervision) {
            write(key, p.daysWithoutTelesupervision);
            log(QString::fromUtf8("Modificaión Días sin telesupervisión = ") + p.daysWithoutTelesupervision +
                QStringLiteral(" => ") + QString::number(before.daysWithoutTelesupervision));
        }
    }
    const auto dayItem = [&](const QString &key, const PickerValue &picker, const QString &label, const QString &oldDay,
                             bool oldTicked) {
        const QString day = QString::number(pickerDayNumber(picker.date, picker.ticked, r.today));
        if (storedSetting(key, office) == day) return;
        write(key, day);
        log(label + snapshotDateText(picker.date) + QStringLiteral(" => ") + oldDay);
        log(label + siNo(oldTicked) + QStringLiteral(" => ") + siNo(picker.ticked));
    };
    if (r.items[ReplForcedDay])
        dayItem(QStringLiteral("dia que se fuerza telesupervision"), p.forcedDay,
                QString::fromUtf8("Modificaión Día que se fuerza telesupervisión = "), before.forcedDay,
                before.forcedDayTicked);
    if (r.items[ReplLockDay])
        dayItem(QStringLiteral("dia bloqueo equipo"), p.lockDay, QString::fromUtf8("Modificaión Día bloqueo equipo = "),
                before.lockDay, before.lockDayTicked);
    if (r.items[ReplLockedLines]) {
        const QString key = QStringLiteral("cantidad lineas bloqueadas");
        if (storedSetting(key, office) != p.lockedLines) {
            write(key, p.lockedLines);
            log(QString::fromUtf8("Modificaión cantidad líneas bloqueadas = ") + p.lockedLines +
                QStringLiteral(" => ") + QString::number(before.lockedLines));
        }
    }
    if (r.items[ReplAmount]) {
        const QString key = QStringLiteral("Saldo");
        if (storedSetting(key, office) != p.amount) {
            write(key, p.amount);
            const QString audit = hooks.askAudit ? hooks.askAudit(nnnn) : QString();
            log(QString::fromUtf8("Modificaión Monto = ") + p.amount + QStringLiteral(" => ") + before.amount +
                QStringLiteral(" [") + audit + QLatin1Char(']'));
        }
    }
    if (r.items[ReplRetries]) write(QStringLiteral("Cantidad_Reintento"), p.retries);
    if (r.items[ReplRetryInterval]) write(QStringLiteral("Tiempo_Reintento"), p.retryMinutes);

    // One rewrite of the settings file, then its control.win lines, then the
    // activity log: a failure in any of them undoes the others.
    if (!settings.empty()) {
        changes.appending(session::dataPath(kModificationLogName));
        ClientSettingsSave saved;
        changes.replace(settingsFile, [&] { saved = SetClientSettings(settings, nnnn); });
        if (!saved.logError.isEmpty()) throw FileError(saved.logError);
    }
    {
        changes.appending(run.activityLog, kLogEntrySize);
        LogSeries series(run.activityLog);
        for (const QString &text : std::as_const(entries)) series.add(nnnn, QStringLiteral("M"), text);
        series.close();
    }

    if (r.items[ReplTableKind] || r.items[ReplConnection] || r.items[ReplAcronym]) {
        if (clientRecordExists(folder)) {
            const ClientRecord rec = readClientRecord(folder);
            if (rec.Office == nnnn) {
                const ClientRecord changed = replicatedRecord(rec, r);
                if (changed.TableCode != rec.TableCode || changed.Acronym != rec.Acronym) {
                    changes.replace(clientRecordPath(folder), [&] { writeClientRecord(folder, changed); });
                }
            }
        }
    }
    if (r.items[ReplTableKind] || r.items[ReplAcronym])
        replaceTableFiles(run.tableSource, folder, r.tableKindIndex, scan, changes);
    // The settings file may have been made or replaced since the read.
    scan.files[kSettingsList] = listNoCase(folder, kPackageMasks[kSettingsList]);

    // Without its package the server would keep the old settings, and bring
    // them back at the next edit: the package belongs to the changes.
    const QString package = rebuildClientPackage(folder, scan);
    changes.commit();
    if (hooks.uploadPackage) hooks.uploadPackage(office, nnnn, package);
    return true;
}

[[noreturn]] void rethrowWith(const YarvoError &e, const QString &message) {
    if (dynamic_cast<const FileError *>(&e)) throw FileError(message, e.kind());
    if (dynamic_cast<const ZipError *>(&e)) throw ZipError(message, e.kind());
    throw YarvoError(message, e.kind());
}

QString officeList(const QStringList &offices) {
    return offices.isEmpty() ? QStringLiteral("ninguno") : offices.join(QStringLiteral(", "));
}

bool replicateOne(int office, const ReplicationRequest &r, const ReplicationHooks &hooks, const RunFolders &run) {
    ClientChanges changes;
    try {
        return replicateTo(office, r, hooks, run, changes);
    } catch (const YarvoError &e) {
        const QStringList notUndone = changes.undo();
        const QString nnnn = officeText(office);
        QString state;
        if (notUndone.isEmpty())
            state =
                QString::fromUtf8("El cliente %1 no recibió los cambios: sus archivos quedan como estaban.").arg(nnnn);
        else
            state =
                QString::fromUtf8("El cliente %1 no recibió todos los cambios y no se pudo deshacer lo grabado:\r\n")
                    .arg(nnnn) +
                notUndone.join(QStringLiteral("\r\n"));
        rethrowWith(e, e.message() + QStringLiteral("\r\n") + state);
    }
}

}  // namespace

bool replicateToClient(int office, const ReplicationRequest &r, const ReplicationHooks &hooks) {
    return replicateOne(office, r, hooks, runFolders(r));
}

ReplicationRun runReplication(const QList<int> &offices, const ReplicationRequest &r, const ReplicationHooks &hooks,
                              const std::function<bool()> &stop) {
    ReplicationRun run;
    const RunFolders folders = runFolders(r);
    for (qsizetype i = 0; i < offices.size(); ++i) {
        if (stop && stop()) break;
        try {
            if (replicateOne(offices[i], r, hooks, folders))
                run.replicated << officeText(offices[i]);
            else
                run.skipped << officeText(offices[i]);
        } catch (const YarvoError &e) {
            // The targets in list order that did not get the changes: those
            // left out before, this one and those not reached.
            QStringList missed;
            for (qsizetype k = 0; k < offices.size(); ++k) {
                const QString nnnn = officeText(offices[k]);
                if (k >= i || run.skipped.contains(nnnn)) missed << nnnn;
            }
            QString m = e.message() +
                        QString::fromUtf8("\r\nLa replicación se detuvo en el cliente %1.").arg(officeText(offices[i]));
            m += QString::fromUtf8("\r\nRecibieron los cambios: ") + officeList(run.replicated);
            m += QString::fromUtf8("\r\nNo recibieron los cambios: ") + officeList(missed);
            if (!run.skipped.isEmpty()) m += QStringLiteral("\r\n") + replicationSkippedMessage(run.skipped);
            rethrowWith(e, m);
        }
    }
    return run;
}

}  // namespace yarvo
