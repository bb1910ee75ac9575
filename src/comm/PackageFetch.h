#pragma once
// Fetching one client's package from the server's tables folder with IdFTP1:
// the edit of the client settings page refreshes the settings file from it,
// and the save with fixed folders takes the client's tables from it.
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

// "Editar" on the client settings page: connects, fetches the package into
// the client folder as "Tarifas.zip", replaces the client's settings file with
// the package's "Telyarvo.tcp" and deletes the download. Messages go through
// the link's hooks. Returns false when the edit may not be saved (fixed
// folders and the fetch failed).
bool refreshSettingsFromServer(FtpLink &link, const QString &nnnn, const QString &clientFolder);

// "Grabar" on the client settings page with fixed folders: fetches the
// package into the working folder's "Temporal/Tarifas.zip". True when a
// package with content was fetched. FTP failures are silent.
bool fetchPackageToTemporal(FtpLink &link, const QString &nnnn);

}  // namespace yarvo::comm
