#pragma once
// The desktop trash (the freedesktop.org layout under $XDG_DATA_HOME/Trash):
// a file or folder moved there can be restored by the file manager.
#include <QString>
#include <functional>

namespace yarvo {

// What a move to the trash did with the path.
struct TrashMove {
    enum Outcome {
        Moved,     // the whole path is in the trash and gone from its place
        NotMoved,  // the path is where it was, whole; nothing of it stays in the trash
        // A trash on another file system: the original lost part of its files
        // and could not be put back whole. The one whole copy is trashCopy.
        PartlyRemoved,
    };
    Outcome outcome = NotMoved;
    QString trashCopy;  // the copy in the trash (Moved and PartlyRemoved)
};

// Moves path into the user's trash. A trash on another file system takes a
// whole copy first; when the original then cannot be removed entirely, what
// was removed is put back from that copy (and the copy leaves the trash).
TrashMove moveToTrashReporting(const QString &path);
// Moves path into the user's trash; false when it does not exist or cannot be
// moved (the outcome is then NotMoved or PartlyRemoved).
bool moveToTrash(const QString &path);
// The trash folder used ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
QString trashFolder();

// Tests only: runs after the original failed to go and before it is put back
// (a test makes its file system refuse writes there).
void setTrashRestoreHookForTests(std::function<void()> hook);

}  // namespace yarvo
