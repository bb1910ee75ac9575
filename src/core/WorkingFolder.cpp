/*
 * Chooses the working folder from config.ini and falls back to the program folder. When the folder
 * named there is missing, the fallback is also written to the file, so the next start finds a
 * valid entry and reports nothing.
 */
#include "core/WorkingFolder.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace yarvo {

WorkingFolderResult resolveWorkingFolder(const QString &programFolder) {
    WorkingFolderResult r;
    const QString prog = normalizeFolder(programFolder);
    const QString iniPath = prog + "config.ini";
    r.folder = prog;
    if (!QFileInfo(iniPath).isFile()) return r;
    IniFile ini(iniPath);
    const QString value = ini.value("Directorio", "Dirbase");
    if (value.isEmpty()) return r;
    const QString folder = normalizeFolder(value);
    if (QFileInfo(folder).isDir()) {
        r.folder = folder;
        return r;
    }
    // Shows value as the file has it, not its normalised form.
    r.message << QStringLiteral("Directorio inexistente(") + value + ")"
              << QStringLiteral("Directorio actual(") + prog + ")";
    ini.setValue("Directorio", "Dirbase", prog);
    ini.save();
    r.wroteBack = true;
    return r;
}

}  // namespace yarvo
