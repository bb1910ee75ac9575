#pragma once
// The data side of start-up: working folder, user file and scratch folders.
#include "core/UserFile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace yarvo {

struct StartupData {
    QString workingFolder;
    QStringList folderMessage;                                 // the two lines about a missing "Dirbase" folder, if any
    std::optional<std::array<UserAccount, kUserSlots>> users;  // empty when loading failed
};

// Step 7: the working folder (sets the session's working folder).
StartupData resolveStartupFolder(const QString &programFolder);
// Removes the temporary files that a run killed while writing left in the
// folders the program writes (working folder, its sub-folders, the whole
// upgrade staging tree, the program folder) and beside the reports noted as
// under way (NotedRewrite): only the program's own names.
void removeLeftoverTemporaryFiles(const QString &workingFolder);
// Steps 8-11, after removing those leftovers: creates PASSWORD.TCP when
// missing, loads the users, writes the start-up mark, creates "Temporal" and
// "UPGRADE". Throws on an I/O error; the caller reports it and logins then fail.
std::array<UserAccount, kUserSlots> prepareWorkingFolder(const QString &workingFolder);

// The small-screen message, or empty when the screen is large enough.
QString screenCheckMessage(int width, int height);

}  // namespace yarvo
