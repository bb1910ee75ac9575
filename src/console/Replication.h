#pragma once
// Copying chosen settings of the client shown to other clients: the client
// list, the twelve items written into each target's settings file, record
// and table files, and the rebuilt package. The FTP fetch and upload of the
// package are the window's, given as callbacks.
#include "clients/ClientRecord.h"
#include "console/settings/ClientSettingsPage.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace yarvo {

inline constexpr int kReplicationItems = 12;
enum ReplicationItem {
    ReplPassword = 0,
    ReplDaw,
    ReplDaysWithoutTelesupervision,
    ReplForcedDay,
    ReplLockDay,
    ReplLockedLines,
    ReplAmount,
    ReplTableKind,
    ReplConnection,
    ReplAcronym,
    ReplRetries,
    ReplRetryInterval,
};
const QStringList &replicationItemNames();

// A line of the client list: office | denomination (50) | first address (50).
QString replicationClientLine(const ClientRecord &rec);
struct ReplicationClient {
    int office;
    QString line;
};
// Clients 1..9999 with DATO.TCP, the one whose stored office equals
// currentOffice left out. An unreadable record throws.
std::vector<ReplicationClient> listReplicationClients(const QString &workingFolder, const QString &currentOffice);

// The office number a client line starts with (checked 1..9999); throws.
int officeOfReplicationLine(const QString &line);

struct ReplicationRequest {
    std::array<bool, kReplicationItems> items{};
    SettingsPageValues page;  // the settings page as shown
    QString acronym;          // CBTabla
    int tableKindIndex = -1;  // CBTipoTabla: 0 "*.TAB", 1 "*.DAT", 2 "*.TBL"
    QString connection;       // CBConexion: "FTP" or "MODEM"
    QDate today;
    // The user who asked for the run, as its log lines name them: a run that
    // goes on after a change of user still writes in that user's name.
    std::optional<QString> activityUser, controlUser;
};
struct ReplicationHooks {
    // Brings "Tarifas.zip" from the server into the folder given (a scratch
    // folder of the run, never the client's: its package stays). Asked only
    // when no save of the client waits. Absent:
    // the server has none (or nothing is fetched); Failed: the server's
    // package is unknown. Empty: nothing fetched.
    std::function<ServerFetch(int office, const QString &nnnn, const QString &intoFolder)> fetchPackage;
    // Uploads the rebuilt package lying at packagePath, after the client was
    // marked as waiting; only a confirmed upload of that state clears the
    // mark. Empty: nothing uploaded (the batch sends it).
    std::function<void(int office, const QString &nnnn, const QString &packagePath)> uploadPackage;
    // The audit text of a changed amount (empty when cancelled).
    std::function<QString(const QString &nnnn)> askAudit;
};

// One target: the server's package fetched (when no save of the client
// waits) for its settings file, the items written, the package rebuilt and
// the client marked as waiting for the shop, then the package handed to the
// upload. The settings file, its control.win lines, the Log.dat entries, the
// record, the table files, the package and the mark are one change: the
// target gets all of them or, when one fails, none (every file byte for
// byte, and the error, a YarvoError of the failure's kind, says so), and a
// kill at any point leaves it whole-old or whole-new once start-up has run
// finishInterruptedReplications. False, with nothing written, when the fetch
// failed or brought a package that cannot be read: the server's package
// stays as it is. The table items ("Tipo de tabla", "Acrónimo") are refused
// when the acronym's folder holds no table of the kind chosen: the target
// keeps its tables and table code, and gets the other items.
bool replicateToClient(int office, const ReplicationRequest &request, const ReplicationHooks &hooks);

// A run over the targets in order. stop, asked before each target, ends the
// run quietly. The first target that fails ends the run with an error whose
// message adds which targets got the changes and which did not.
struct ReplicationRun {
    QStringList replicated;     // four-digit numbers
    QStringList skipped;        // their package could not be fetched or read
    QStringList tablesRefused;  // replicated without the table items
    QString tablesRefusedWhy;   // why ("no existe la carpeta TABLAS/X")
    bool stopped = false;       // stop ended it before its last target
};
ReplicationRun runReplication(const QList<int> &offices, const ReplicationRequest &request,
                              const ReplicationHooks &hooks, const std::function<bool()> &stop = {});

// The message after a run that left clients out because their package on
// the server could not be fetched or read (four-digit numbers).
QString replicationSkippedMessage(const QStringList &offices);

// The lines after a run that refused the table items, empty when none was.
QString replicationTablesRefusedMessage(const ReplicationRun &run);
// The lines after a run stopped before its end: who got the changes and who
// did not, of offices (the run's targets).
QString replicationStoppedMessage(const ReplicationRun &run, const QList<int> &offices);

// The lines after a run that went on to its end after a change of user.
QString replicationFinishedMessage(const ReplicationRun &run, const QList<int> &offices);

// Completes or undoes each client's replication a killed run left: once at
// start-up, before any work touches the clients. Returns how many it found.
int finishInterruptedReplications(const QString &workingFolder);

// The record change of items 7..9 for a record held so far; unchanged when
// none applies.
ClientRecord replicatedRecord(const ClientRecord &rec, const ReplicationRequest &request);

}  // namespace yarvo
