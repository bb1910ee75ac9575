#pragma once
// The desktop trash (the freedesktop.org layout under $XDG_DATA_HOME/Trash):
// a file or folder moved there can be restored by the file manager.
#include <QString>

namespace yarvo {

// Moves path into the user's trash; false when it does not exist or cannot be moved.
bool moveToTrash(const QString &path);
// The trash folder used ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
QString trashFolder();

}  // namespace yarvo
