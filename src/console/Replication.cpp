#include "console/Replication.h"

#include "clients/ClientFolder.h"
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

#include <QDir>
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

// What every target of a run shares, found once for the run: finding a
// name that the working folder lacks ("TABLAS" where there is none) may
// take a reading of the whole folder, thousands of client folders.
struct RunFolders {
    QString tableSource;  // the acronym's folder under "TABLAS", where the table files come from
    QString activityLog;  // Log.dat
    QString scratch;      // where a package is fetched to, away from the client's own
    // Why the table items are refused for every target (the acronym's folder
    // has no table of the kind chosen); empty: they are not.
    QString tablesRefused;
};

// The table kinds of the page's index: a ".TAB" with its ".COS".
const QList<QStringList> kTableSets = {{QStringLiteral("TAB"), QStringLiteral("COS")},
                                       {QStringLiteral("DAT")},
                                       {QStringLiteral("TBL")}};
const QStringList kTableMasks = {QStringLiteral("*.TAB"), QStringLiteral("*.DAT"), QStringLiteral("*.TBL")};

RunFolders runFolders(const ReplicationRequest &r) {
    RunFolders f;
    const QString work = session::workingFolder();
    // An acronym that is no plain folder name is refused for each target.
    if ((r.items[ReplTableKind] || r.items[ReplAcronym]) &&
        (r.acronym.isEmpty() || equipment::isSingleFolderName(r.acronym)))
        f.tableSource = resolvePathNoCase(work, QStringLiteral("TABLAS/") + r.acronym);
    f.activityLog = resolveNoCase(work, kLogFile);
    f.scratch = resolveNoCase(work, QStringLiteral("Temporal")) + QStringLiteral("/Replicacion/");
    // Without a table of the kind chosen the client would be left with none:
    // its tables and table code stay, and the run says why.
    if (r.items[ReplTableKind] || r.items[ReplAcronym]) {
        const QString where = QStringLiteral("TABLAS/") + r.acronym;
        if (r.tableKindIndex < 0 || r.tableKindIndex > 2)
            f.tablesRefused = QString::fromUtf8("no se eligió un tipo de tabla");
        else if (f.tableSource.isEmpty() || !QFileInfo(f.tableSource).isDir())
            f.tablesRefused = QString::fromUtf8("no existe la carpeta %1").arg(where);
        else if (listNoCase(f.tableSource, kTableMasks[r.tableKindIndex]).isEmpty())
            f.tablesRefused =
                QString::fromUtf8("la carpeta %1 no tiene tablas %2").arg(where, kTableMasks[r.tableKindIndex]);
    }
    return f;
}

// The page's table kind replaces the client's rate tables, a ".TAB" with its
// ".COS": the new files come from the acronym's folder (from), the other
// table files go. scan, read before, follows the change.
void replaceTableFiles(const QString &from, const QString &clientFolder, int tableKindIndex,
                       ZipWriter::FolderScan &scan, ClientFolderChange &change) {
    // The table lists of the scan, in the package's mask order.
    static const QStringList kTableKinds = {QStringLiteral("COS"), QStringLiteral("TAB"), QStringLiteral("DAT"),
                                            QStringLiteral("TBL")};
    const QStringList kinds = kTableSets[tableKindIndex];
    QSet<QString> copied;
    for (const QString &name : listNoCase(from, QStringLiteral("*"))) {
        const QString source = withTrailingSlash(from) + name;
        if (!QFileInfo(source).isFile() || !kinds.contains(upperSuffix(name))) continue;
        const QString target = resolveNoCase(clientFolder, name);
        change.write(target, readWholeFile(source));
        copied.insert(QFileInfo(target).fileName());
    }
    for (int k = 0; k < kTableKinds.size(); ++k) {
        QStringList &names = scan.files[size_t(kCosList + k)];
        QStringList kept;
        for (const QString &name : std::as_const(names)) {
            if (copied.contains(name))
                kept << name;
            else
                change.remove(resolveNoCase(clientFolder, name));
        }
        for (const QString &name : std::as_const(copied))
            if (upperSuffix(name) == kTableKinds[k] && !kept.contains(name)) kept << name;
        std::sort(kept.begin(), kept.end());
        names = kept;
    }
}

// The package ("tarifas.zip") rebuilt from the folder's rate-table files and
// settings file as the change leaves them: each new file from where it is
// prepared. One spelling on disk: an older package of another case goes.
void rebuildClientPackage(const QString &clientFolder, const ZipWriter::FolderScan &scan, const QStringList &changed,
                          ClientFolderChange &change) {
    const QString path = withTrailingSlash(clientFolder) + kPackage;
    for (const QString &other : listNoCase(clientFolder, kPackage))
        if (other != kPackage) change.remove(withTrailingSlash(clientFolder) + other);
    change.writeWith(path, [path, clientFolder, scan, changed](const QString &staged) {
        ZipWriter w(path, clientFolder);
        for (const QString &target : changed)
            w.substitute(QFileInfo(target).fileName(), ClientFolderChange::stagedPath(target));
        w.addMasks(kPackageMasks, true, scan);
        w.stage(staged);
    });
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

// What a target's settings start from: the server's package when nothing
// waits here. Fetched into the run's scratch folder, never over the client's
// own package (a save that waits keeps it). False: the package could not be
// fetched or read, and the target is left as it is.
struct ServerSettings {
    bool readable = true;
    bool present = false;  // a package without a settings file leaves the local one
    QByteArray bytes;
};
ServerSettings fetchServerSettings(int office, const QString &nnnn, const ReplicationHooks &hooks,
                                   const RunFolders &run) {
    ServerSettings out;
    if (!hooks.fetchPackage) return out;
    if (!QDir().mkpath(run.scratch))
        throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(run.scratch));
    for (const QString &old : listNoCase(run.scratch, kPackage)) removeNoCase(run.scratch, old);
    const ServerFetch fetch = hooks.fetchPackage(office, nnnn, run.scratch);
    const QString fetched = resolveNoCase(run.scratch, kPackage);
    out.readable = fetch != ServerFetch::Failed;
    if (fetch == ServerFetch::Fetched) {
        try {
            const QString entry = QStringLiteral("Telyarvo.tcp");
            if (!QFileInfo(fetched).isFile())
                out.readable = false;
            else if ((out.present = zipHasEntry(fetched, entry)))
                out.bytes = readZipEntry(fetched, entry);
        } catch (const ZipError &) {
            out.readable = false;
        }
    }
    for (const QString &left : listNoCase(run.scratch, kPackage)) removeNoCase(run.scratch, left);
    return out;
}

const QString kWorkPrefix = QStringLiteral("replicacion-");

// The replication of one target. kept holds the settings file while the
// server's copy replaces it, put back when the change fails.
bool replicateTo(int office, const ReplicationRequest &r, const ReplicationHooks &hooks, const RunFolders &run,
                 std::unique_ptr<KeptFile> &kept, QStringList &tablesRefusedFor) {
    if (office < kFirstOffice || office > kLastOffice)
        throw YarvoError(QStringLiteral("Número de cliente fuera de rango: %1").arg(office));
    const QString nnnn = officeText(office);
    if (!r.acronym.isEmpty() && !equipment::isSingleFolderName(r.acronym))
        throw YarvoError(QStringLiteral("Acrónimo no válido: ") + r.acronym);
    ClientFolder client(session::workingFolder(), office);
    const QString folder = client.path();

    // The server's settings, fetched without holding the client (no lock
    // across a transfer); a save that waits here keeps its own.
    ServerSettings server;
    if (!client.waits()) server = fetchServerSettings(office, nnnn, hooks, run);
    if (!server.readable) return false;

    const auto held = client.lock();
    // The one read of the folder, while it is at rest: the table files and
    // sub-folders for the table replacement and the package, and the names
    // every lookup below finds, which then follow the change without a new
    // listing.
    ZipWriter::FolderScan scan = readPackageFiles(folder);
    const QString settingsFile = resolveNoCase(folder, kClientSettingsFileName);
    if (server.present && !client.waits()) {
        kept = std::make_unique<KeptFile>(settingsFile);
        writeFileAtomic(settingsFile, server.bytes, FileMode::OwnerOnly);
    }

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

    // Everything the client gets, made whole together: the settings file, its
    // control.win lines, the Log.dat entries, the record, the table files, the
    // package and the record that it waits for the shop (whatever the
    // connection: the batch sends it when this run could not).
    ClientFolderChange change(client, kWorkPrefix + nnnn);
    QStringList packed;  // the new files the package carries
    if (!settings.empty()) {
        const ClientSettingsRewrite rewrite = prepareClientSettings(settingsFile, settings, nnnn);
        change.write(settingsFile, rewrite.bytes, FileMode::OwnerOnly);
        packed << settingsFile;
        change.append(session::dataPath(kModificationLogName), modificationLogBytes(rewrite.logTexts, r.controlUser));
    }
    if (!entries.isEmpty()) {
        const LogEntriesWrite logged =
            prepareLogEntries(run.activityLog, nnnn, QStringLiteral("M"), entries, r.activityUser);
        change.append(run.activityLog, logged.bytes, logged.offset);
    }

    ReplicationRequest recordRequest = r;
    const bool tableItems = r.items[ReplTableKind] || r.items[ReplAcronym];
    const bool tablesRefused = tableItems && !run.tablesRefused.isEmpty();
    if (tablesRefused) recordRequest.items[ReplTableKind] = recordRequest.items[ReplAcronym] = false;
    if (r.items[ReplTableKind] || r.items[ReplConnection] || r.items[ReplAcronym]) {
        if (clientRecordExists(folder)) {
            const ClientRecord rec = readClientRecord(folder);
            if (rec.Office == nnnn) {
                const ClientRecord changed = replicatedRecord(rec, recordRequest);
                if (changed.TableCode != rec.TableCode || changed.Acronym != rec.Acronym)
                    change.write(clientRecordPath(folder), encodeClientRecord(changed));
            }
        }
    }
    if (tableItems && run.tablesRefused.isEmpty()) {
        replaceTableFiles(run.tableSource, folder, r.tableKindIndex, scan, change);
        for (int k = kCosList; k < kSettingsList; ++k)
            for (const QString &name : scan.files[size_t(k)]) packed << withTrailingSlash(folder) + name;
    }
    // A settings file made by the change, or taken from the server, is packed too.
    if ((!settings.empty() || kept) && scan.files[kSettingsList].isEmpty())
        scan.files[kSettingsList] << QFileInfo(settingsFile).fileName();

    // Without its package the server would keep the old settings, and bring
    // them back at the next edit: the package belongs to the change.
    rebuildClientPackage(folder, scan, packed, change);
    change.markWaiting();
    change.commit();
    kept.reset();
    if (tablesRefused) tablesRefusedFor << nnnn;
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

bool replicateOne(int office, const ReplicationRequest &r, const ReplicationHooks &hooks, const RunFolders &run,
                  QStringList &tablesRefusedFor) {
    std::unique_ptr<KeptFile> kept;
    bool replicated = false;
    try {
        replicated = replicateTo(office, r, hooks, run, kept, tablesRefusedFor);
    } catch (const YarvoError &e) {
        // The change undid itself; the server's settings file goes back too.
        QStringList notUndone;
        try {
            if (kept) kept->restore();
        } catch (const YarvoError &k) {
            notUndone << k.message();
        }
        for (const WorkRecord &left : pendingWork(session::workingFolder(), kWorkPrefix + officeText(office)))
            notUndone << QString::fromUtf8("El cambio queda registrado en TRABAJOS/%1 y se completará al iniciar el "
                                           "programa.")
                             .arg(left.name);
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
    // The upload follows the change, the client no longer held: only a
    // confirmed upload of the state marked clears the mark.
    if (replicated && hooks.uploadPackage)
        hooks.uploadPackage(office, officeText(office), withTrailingSlash(clientFolderPath(office)) + kPackage);
    return replicated;
}

}  // namespace

bool replicateToClient(int office, const ReplicationRequest &r, const ReplicationHooks &hooks) {
    QStringList refused;
    return replicateOne(office, r, hooks, runFolders(r), refused);
}

int finishInterruptedReplications(const QString &workingFolder) {
    // A start-up that found no working folder has nothing to finish.
    if (workingFolder.isEmpty()) return 0;
    return finishInterruptedChanges(workingFolder, kWorkPrefix);
}

QString replicationTablesRefusedMessage(const ReplicationRun &run) {
    if (run.tablesRefused.isEmpty()) return {};
    return QString::fromUtf8("No recibieron las tablas: %1\r\nSus tablas y su tipo de tabla quedan como estaban: %2.")
        .arg(run.tablesRefused.join(QStringLiteral(", ")), run.tablesRefusedWhy);
}

namespace {
QString whoGotTheChanges(const ReplicationRun &run, const QList<int> &offices) {
    QStringList missed;
    for (const int office : offices) {
        const QString nnnn = officeText(office);
        if (!run.replicated.contains(nnnn)) missed << nnnn;
    }
    return QString::fromUtf8("Recibieron los cambios: ") + officeList(run.replicated) +
           QString::fromUtf8("\r\nNo recibieron los cambios: ") + officeList(missed);
}
}  // namespace

QString replicationStoppedMessage(const ReplicationRun &run, const QList<int> &offices) {
    return QString::fromUtf8("La replicación se detuvo antes de terminar.\r\n") + whoGotTheChanges(run, offices);
}

QString replicationFinishedMessage(const ReplicationRun &run, const QList<int> &offices) {
    return QString::fromUtf8("Terminó la replicación iniciada por el usuario anterior.\r\n") +
           whoGotTheChanges(run, offices);
}

ReplicationRun runReplication(const QList<int> &offices, const ReplicationRequest &r, const ReplicationHooks &hooks,
                              const std::function<bool()> &stop) {
    ReplicationRun run;
    const RunFolders folders = runFolders(r);
    run.tablesRefusedWhy = folders.tablesRefused;
    for (qsizetype i = 0; i < offices.size(); ++i) {
        if (stop && stop()) {
            run.stopped = true;
            break;
        }
        try {
            if (replicateOne(offices[i], r, hooks, folders, run.tablesRefused))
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
            if (!run.tablesRefused.isEmpty()) m += QStringLiteral("\r\n") + replicationTablesRefusedMessage(run);
            rethrowWith(e, m);
        }
    }
    return run;
}

}  // namespace yarvo
