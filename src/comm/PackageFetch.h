#pragma once
// Fetching one client's package from the server's tables folder with IdFTP1:
// the edit of the client settings page refreshes the settings file from it,
// the save with fixed folders takes the client's tables from it, and
// replication takes the settings file before it rebuilds the package.
// A package that could not be fetched or read is never published over.
#include "clients/PackageFetchResult.h"
#include "comm/FtpLink.h"

#include <QString>

namespace yarvo::comm {

enum class FetchOutcome {
    Fetched,  // a package with content now lies at localZip
    Missing,  // the server has no package (size -1)
    Empty,    // the server's package is empty (size 0)
};

// In the tables folder of the layout: completes an upload that stopped
// before its rename, removes localZip, then fetches NNNN + "Tarifas.zip" into
// localZip when it is there and not empty, writing "download " + memoName to
// the memo. The connection must be up. Throws FtpError (or FileError) on a
// failed step; the caller quits the connection either way.
FetchOutcome fetchClientPackage(FtpLink &link, const QString &nnnn, const QString &localZip, const QString &memoName);
// The same into memory, for a caller that only reads an entry of the
// package; scratchZip (removed when present) is where an interrupted upload
// is checked. No SIZE is asked after the download. A download slower than
// minRate is cut and counts as failed (the collection's bound on a server
// that trickles).
FetchOutcome fetchClientPackageBytes(FtpLink &link, const QString &nnnn, const QString &scratchZip,
                                     const QString &memoName, QByteArray *package, FtpMinimumRate minRate = {});

// A save of the client still waits for its publication (a record "Upload"
// of any form lies in its folder) or is being written: what the operator
// saved here is the truth until it is published, so no work that fetches
// from the server replaces the client's settings. A fetch may ask this
// first; the client's owner asks again as it writes (takeServerSettings).
bool clientSaveWaits(const QString &clientFolder);

// What became of the settings file a client's package brought.
enum class ServerSettings {
    Taken,      // it stands in the client folder (or stood there byte for byte)
    SaveWaits,  // a save of the client waits: the local file stays
    Damaged,    // the program's reader refused it: the local file stays, a line says so
};

// The one way the settings file of office NNNN's package from the server
// enters its client folder, through the client's owner under its lock:
// never over a save that waits or is being written, only once the reader
// accepts it, in one atomic replacement (owner-only). A refused file is
// named in the memo and FTP.LOG. Throws FileError when the replacement
// cannot be written (the old file stays).
ServerSettings takeServerSettings(FtpLink &link, const QString &clientFolder, const QString &nnnn,
                                  const QByteArray &settings);

// The memo and FTP.LOG line of a settings file of NNNN + "Tarifas.zip" that
// the reader refused (size: its length in bytes).
QString damagedServerSettingsLine(const QString &nnnn, qsizetype size);

// The message of an edit whose package could not be fetched or read (user
// folder layout): the edit goes on locally and its save publishes nothing.
QString unreadPackageMessage(const QString &nnnn);

// The message of an edit that finds the client's earlier save still waiting
// for its publication (the "Upload" marker): nothing is fetched, the edit
// takes the local settings and its save publishes them.
QString pendingSaveMessage(const QString &nnnn);

// "Editar" on the client settings page: connects, fetches the package into
// the working folder's "Temporal" (never over the client's own package),
// replaces the client's settings file with the package's "Telyarvo.tcp"
// unless a save waits, and deletes the download. Messages go through
// the link's hooks. With fixed folders a failed fetch refuses the save; with
// the user folder a failed fetch, or a download that is no readable archive,
// is reported and leaves a save that publishes nothing.
EditFetch refreshSettingsFromServer(FtpLink &link, const QString &nnnn, const QString &clientFolder);

// "Grabar" on the client settings page with fixed folders: fetches the
// package into the working folder's "Temporal/Tarifas.zip". Failed when the
// server could not be reached or refused a step: the server's package is
// then unknown and must not be replaced.
ServerFetch fetchPackageToTemporal(FtpLink &link, const QString &nnnn);

// Replication: fetches NNNN + "Tarifas.zip" from the user folder's tables
// folder (whatever the layout) into the client folder as "Tarifas.zip".
// Absent when the server says it has no such file (or holds an empty one),
// under "Sin conexión", and for a client whose save waits (nothing is
// fetched: its own settings are the ones to publish); every other failure is
// Failed, a package whose settings file the reader refuses included (it is
// noted and removed, and the local file stays).
ServerFetch fetchReplicationPackage(FtpLink &link, const QString &nnnn, const QString &clientFolder);

}  // namespace yarvo::comm
