#include "console/Replication.h"

#include "clients/ClientFolders.h"
#include "console/ClientSave.h"
#include "console/equipment/EquipmentFiles.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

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
enum PackageList { kTabList = 1, kSettingsList = 4 };

// One read of the client folder (it may hold years of traffic files) for
// both the table replacement and the package.
ZipWriter::FolderScan readPackageFiles(const QString &clientFolder) {
    ZipWriter::FolderScan scan;
    scan.files = listNoCaseEach(clientFolder, kPackageMasks, &scan.subfolders);
    return scan;
}

// The page's table kind replaces the client's rate tables: the new files are
// copied first, then the other table files go (".COS" stays). scan, read
// before, follows the changes.
void replaceTableFiles(const QString &workingFolder, const QString &clientFolder, const QString &acronym,
                       int tableKindIndex, ZipWriter::FolderScan &scan) {
    static const QStringList kKinds = {QStringLiteral("TAB"), QStringLiteral("DAT"), QStringLiteral("TBL")};
    const QString kind = tableKindIndex >= 0 && tableKindIndex < 3 ? kKinds[tableKindIndex] : QString();
    QSet<QString> copied;
    const QString from = resolvePathNoCase(workingFolder, QStringLiteral("TABLAS/") + acronym);
    if (!kind.isEmpty() && QFileInfo(from).isDir()) {
        for (const QString &name : listNoCase(from, QStringLiteral("*"))) {
            const QString source = withTrailingSlash(from) + name;
            if (!QFileInfo(source).isFile() || upperSuffix(name) != kind) continue;
            writeFileAtomic(resolveNoCase(clientFolder, name), readWholeFile(source));
            copied.insert(QFileInfo(resolveNoCase(clientFolder, name)).fileName());
        }
    }
    for (int k = 0; k < kKinds.size(); ++k) {
        QStringList &names = scan.files[size_t(kTabList + k)];
        QStringList kept;
        for (const QString &name : std::as_const(names))
            if (copied.contains(name))
                kept << name;
            else
                removeNoCase(clientFolder, name);
        for (const QString &name : std::as_const(copied))
            if (upperSuffix(name) == kKinds[k] && !kept.contains(name)) kept << name;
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

bool replicateToClient(int office, const ReplicationRequest &r, const ReplicationHooks &hooks) {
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
    if (hasServerSettings)
        writeFileAtomic(resolveNoCase(folder, kClientSettingsFileName), serverSettings, FileMode::OwnerOnly);

    SettingsSnapshot before;
    loadSettingsSnapshot(office, before);

    const SettingsPageValues &p = r.page;
    const auto write = [&](const QString &key, const QString &value) { SetClientSetting(key, value, nnnn); };
    {
        LogSeries series;
        const auto log = [&](const QString &text) { series.add(nnnn, QStringLiteral("M"), text); };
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
            log(QString::fromUtf8("Modificación Fin *.Daw = ") + snapshotDateText(p.dawEnd.date) +
                QStringLiteral(" => ") + before.dawEnd);
        }
        if (r.items[ReplDaysWithoutTelesupervision]) {
            const QString key = QStringLiteral("dias sin telesupervision");
            if (storedSetting(key, office) != p.daysWithoutTelesupervision) {
                write(key, p.daysWithoutTelesupervision);
                log(QString::fromUtf8("Modificaión Días sin telesupervisión = ") + p.daysWithoutTelesupervision +
                    QStringLiteral(" => ") + QString::number(before.daysWithoutTelesupervision));
            }
        }
        const auto dayItem = [&](const QString &key, const PickerValue &picker, const QString &label,
                                 const QString &oldDay, bool oldTicked) {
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
            dayItem(QStringLiteral("dia bloqueo equipo"), p.lockDay,
                    QString::fromUtf8("Modificaión Día bloqueo equipo = "), before.lockDay, before.lockDayTicked);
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
        series.close();
    }

    if (r.items[ReplTableKind] || r.items[ReplConnection] || r.items[ReplAcronym]) {
        if (clientRecordExists(folder)) {
            const ClientRecord rec = readClientRecord(folder);
            if (rec.Office == nnnn) {
                const ClientRecord changed = replicatedRecord(rec, r);
                if (changed.TableCode != rec.TableCode || changed.Acronym != rec.Acronym)
                    writeClientRecord(folder, changed);
            }
        }
    }
    if (r.items[ReplTableKind] || r.items[ReplAcronym])
        replaceTableFiles(session::workingFolder(), folder, r.acronym, r.tableKindIndex, scan);
    if (r.items[ReplRetries]) write(QStringLiteral("Cantidad_Reintento"), p.retries);
    if (r.items[ReplRetryInterval]) write(QStringLiteral("Tiempo_Reintento"), p.retryMinutes);
    // The settings file may have been made or replaced since the read.
    scan.files[kSettingsList] = listNoCase(folder, kPackageMasks[kSettingsList]);

    const QString package = rebuildClientPackage(folder, scan);
    if (hooks.uploadPackage) hooks.uploadPackage(office, nnnn, package);
    return true;
}

}  // namespace yarvo
