/*
 * Prepares folders and user file for a run. resolveStartupFolder comes first and puts the folder
 * it finds into the session; prepareWorkingFolder then clears leftovers, makes sure the user file
 * exists, reads it and creates the scratch folders.
 */
#include "core/Startup.h"

#include "core/Session.h"
#include "core/WorkingFolder.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace yarvo {

StartupData resolveStartupFolder(const QString &programFolder) {
    StartupData d;
    // d.users is left unset here; only the folder and its message are known at this step.
    const WorkingFolderResult r = resolveWorkingFolder(programFolder);
    d.workingFolder = r.folder;
    d.folderMessage = r.message;
    session::setWorkingFolder(r.folder);
    return d;
}

void removeLeftoverTemporaryFiles(const QString &workingFolder) {
    const QString folder = withTrailingSlash(workingFolder);
    removeOwnTemporaryFiles(folder, false);
    // The client folders and the scratch folders; the upgrade staging keeps
    // the field's folder tree, so all of it.
    for (const QString &sub : listNoCase(folder, QStringLiteral("*"), true))
        removeOwnTemporaryFiles(folder + sub, sub.compare(QLatin1String("Zip_Temp"), Qt::CaseInsensitive) == 0);
    removeOwnTemporaryFiles(programFolder(), false);
    // Reports saved outside these folders by runs that were killed.
    removeNotedLeftovers(programFolder() + kNotedRewritesFile);
}

std::array<UserAccount, kUserSlots> prepareWorkingFolder(const QString &workingFolder) {
    removeLeftoverTemporaryFiles(workingFolder);
    const QString path = resolveNoCase(workingFolder, kUserFileName);
    // A new file is written first and then read back below, so new and existing files take the
    // same path.
    if (!QFileInfo(path).isFile()) createUserFile(path, true);
    const UserFileContents c = readUserFile(path);
    // The read stops at word 275, so the mark in word 276 is not among the contents returned.
    writeStartupMark(path);
    for (const char *name : {"Temporal", "UPGRADE"}) {
        const QString folder = resolveNoCase(workingFolder, QLatin1String(name));
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw FileError(QStringLiteral("No se puede crear la carpeta ") + folder);
    }
    return c.users;
}

QString screenCheckMessage(int width, int height) {
    // Both sides must reach the minimum: 1024 X 500 gives the message because of its height.
    if (width >= 800 && height >= 600) return {};
    return QStringLiteral("El programa necesita una resolución mínima de 800 X 600\n"
                          "Resolución actual = %1 X %2\n"
                          "La aplicación se cerrará")
        .arg(width)
        .arg(height);
}

}  // namespace yarvo
