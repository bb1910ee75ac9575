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
};
struct ReplicationHooks {
    // Brings "Tarifas.zip" from the server into the client folder. Absent:
    // the server has none (or nothing is fetched); Failed: the server's
    // package is unknown. Empty: nothing fetched.
    std::function<ServerFetch(int office, const QString &nnnn, const QString &clientFolder)> fetchPackage;
    // Uploads the rebuilt package lying at packagePath. Empty: nothing uploaded.
    std::function<void(int office, const QString &nnnn, const QString &packagePath)> uploadPackage;
    // The audit text of a changed amount (empty when cancelled).
    std::function<QString(const QString &nnnn)> askAudit;
};

// One target: a stale package left from an earlier run is removed, the
// package fetched, its settings file taken, the items written, the package
// rebuilt and handed to the upload. The settings go in one rewrite of
// Telyarvo.TCP, then their control.win lines, then their Log.dat entries,
// then the record and the table files, then the package: the target gets
// all of them or, when one fails, none (what was done is undone and the
// error, a YarvoError of the failure's kind, says so). False, with nothing
// written, when the fetch failed or brought a package that cannot be read:
// the server's package stays as it is.
bool replicateToClient(int office, const ReplicationRequest &request, const ReplicationHooks &hooks);

// A run over the targets in order. stop, asked before each target, ends the
// run quietly. The first target that fails ends the run with an error whose
// message adds which targets got the changes and which did not.
struct ReplicationRun {
    QStringList replicated;  // four-digit numbers
    QStringList skipped;     // their package could not be fetched or read
};
ReplicationRun runReplication(const QList<int> &offices, const ReplicationRequest &request,
                              const ReplicationHooks &hooks, const std::function<bool()> &stop = {});

// The message after a run that left clients out because their package on
// the server could not be fetched or read (four-digit numbers).
QString replicationSkippedMessage(const QStringList &offices);

// The record change of items 7..9 for a record held so far; unchanged when
// none applies.
ClientRecord replicatedRecord(const ClientRecord &rec, const ReplicationRequest &request);

}  // namespace yarvo
