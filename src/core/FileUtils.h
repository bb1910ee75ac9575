#pragma once
// Small file and process utilities shared by the subsystems.
#include "platform/Trash.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace yarvo {

// The size of a file as decimal text; "4294967295" when it cannot be opened
// (that value never equals a size the FTP server reports for the files compared).
QString FileSizeText(const QString &path);
// Empties a folder tree and leaves the folder itself. Entries that cannot be
// removed are left without a report. Symbolic links are removed as links,
// never followed out of the tree.
void DelTree(const QString &folder);
// Starts program with args and returns at once; once it has ended, the
// program's end beeps and ended gets its exit code (-1 when it could not be
// started or crashed; no beep when it could not be started). ended is called
// through the event loop of the window thread, never inside another command.
void RunAndWait(const QString &program, const QStringList &args, std::function<void(int exitCode)> ended = {});
// Moves the folder with its contents to the trash; true on success.
bool DeleteFolderToRecycleBin(const QString &folder);
// The same, telling where the folder's files are when the move failed: in
// place and whole, or (the trash on another disk, the original removed part
// way and not put back) whole only in the trash, the rest set aside under
// another name; the folder's own name is then free.
TrashMove MoveFolderToRecycleBin(const QString &folder);

// The windows layer installs the beep (logic never touches widgets).
void setBeepHook(std::function<void()> beep);

}  // namespace yarvo
