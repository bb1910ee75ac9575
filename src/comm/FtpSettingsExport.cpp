/*
 * Gathers FTP settings from the user file in the working folder and writes them to a given path.
 * The list is matched to ftpSettingKeys() by position when an existing file is updated, so both
 * must keep the same order. The FixedFolders layout ignores the list and copies a prepared file
 * instead.
 */
#include "comm/FtpSettingsExport.h"

#include <QFileInfo>

#include "core/FtpSettings.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo::comm {

namespace {
QString withoutBlanks(QString text) {
    text.remove(QLatin1Char(' '));
    return text;
}
}  // namespace

// Turns "/datos" into "datos\", ready for a folder name to be appended; under two characters, a
// lone "/" included, the prefix is empty.
QString exportFolderPrefix(const QString &carpeta) {
    QString folder = carpeta;
    if (folder.size() < 2) return {};
    if (folder.startsWith(QLatin1Char('\\')) || folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
    if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('\\');
    return folder;
}

QStringList ftpExportValues(const QString &workingFolder) {
    const UserFileContents user = readUserFile(resolveNoCase(workingFolder, kUserFileName));
    const QString folder = exportFolderPrefix(withoutBlanks(user.ftpFolder));
    return {withoutBlanks(user.ftpAddress),
            withoutBlanks(user.ftpUser),
            withoutBlanks(user.ftpPassword),
            folder + QStringLiteral("tablas"),
            folder + QStringLiteral("trf"),
            folder + QStringLiteral("upg"),
            user.company};
}

void writeFtpExport(const QString &path, FtpLayout layout, const QString &workingFolder, const QStringList &values) {
    if (layout == FtpLayout::FixedFolders) {
        const QString prepared = resolveNoCase(workingFolder, kPreparedFtpFile);
        writeFileAtomic(path, readWholeFile(prepared), FileMode::OwnerOnly);
        return;
    }
    if (!QFileInfo::exists(path)) {
        writeFtpSettingsFile(path, values);
        return;
    }
    const QStringList &keys = ftpSettingKeys();
    // value(i) yields an empty string past the end of a short list, where values[i] would be out
    // of range.
    for (int i = 0; i < keys.size(); ++i) SetFtpSetting(path, keys[i], values.value(i));
}

}  // namespace yarvo::comm
