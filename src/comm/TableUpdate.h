#pragma once
// The table update of every client folder: old rate-table files and firmware
// images out, the client's table set (by its table code) in from its acronym
// folder, firmware images in for dedicated controllers, and the clients served
// through the FTP server marked "Upload_Tablas"; then the marked clients are
// published.
#include <QString>
#include <QStringList>
#include <functional>

#include "comm/FtpLink.h"

namespace yarvo::comm {

// The window's part of the update. Every member may be left empty.
struct TableUpdateHooks {
    std::function<void()> refreshAcronyms;   // ver_acronimo
    std::function<void()> showCurrentAgain;  // Limpiar and mostrar
};

// Extensions removed from a client folder before its tables are copied.
const QStringList &replacedTableExtensions();
// Extensions copied from the acronym folder for a table code (empty for others).
QStringList tableExtensionsForCode(qint32 tableCode);
// An acronym usable as one folder name below TABLAS (an empty acronym
// names TABLAS itself).
bool isSafeAcronymName(const QString &acronym);

// Updates one client folder from the working folder's TABLAS and UPGRADE.
// Returns true when the client was marked for publication. Throws FileError
// when its DATO.TCP cannot be read or rewritten.
bool updateClientTables(const QString &workingFolder, const QString &clientFolder);

// actualizar_tablas. File errors of a client's record end the pass there
// (nothing shown again, nothing published) and are raised.
void actualizar_tablas(FtpLink &link, const TableUpdateHooks &hooks = {});

}  // namespace yarvo::comm
