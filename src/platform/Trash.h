#pragma once
// The desktop trash (the freedesktop.org layout under $XDG_DATA_HOME/Trash):
// a file or folder moved there can be restored by the file manager.
#include <QString>
#include <QStringList>
#include <functional>

namespace yarvo {

// What a move to the trash did with the path.
struct TrashMove {
    enum Outcome {
        Moved,     // the whole path is in the trash and gone from its place
        NotMoved,  // the path is where it was, whole; nothing of it stays in the trash
        // A trash on another file system: the original lost part of its files
        // and could not be put back whole. The one whole copy is trashCopy;
        // path no longer exists, and what is left of it is leftOver.
        PartlyRemoved,
    };
    Outcome outcome = NotMoved;
    QString trashCopy;  // the copy in the trash (Moved and PartlyRemoved)
    // PartlyRemoved: the rest of the original, under a name of its own beside
    // path (path + ".incompleta"), so that nothing finds it by path's name
    // and path stays free for the whole copy to come back.
    QString leftOver;
};

// Moves path into the user's trash. A trash on another file system takes a
// whole copy first; then the original leaves its name in one step (renamed
// beside it, to leftOver's name) and is removed under that name. When it
// cannot be removed entirely, what was removed is put back from the copy and
// the original takes its name again (the copy leaves the trash). An original
// that cannot be renamed (in use) is left whole where it is.
// before, when given, is told where the copy and the rest will go
// (trashCopy, leftOver) before anything is written, so that a record of the
// work can name them; the move does not happen when it throws.
TrashMove moveToTrashReporting(const QString &path, const std::function<void(const TrashMove &planned)> &before = {});
// Ends a move of path that a killed run left, given the names before was
// told: the original still in its place stays (a copy begun in the trash
// goes); an original that gave up its name is removed as the move would
// have removed it. Safe to call again on what it left.
TrashMove finishMoveToTrash(const QString &path, const QString &trashCopy, const QString &leftOver);
// Moves path into the user's trash; false when it does not exist or cannot be
// moved (the outcome is then NotMoved or PartlyRemoved).
bool moveToTrash(const QString &path);
// What moves of path to the trash that were removed part way left: the rests
// beside it (path + ".incompleta", ".incompleta.2", ...) and the whole copies
// in the trash whose record names path.
struct PartlyRemovedRests {
    QStringList leftOvers;
    QStringList trashCopies;
    bool empty() const { return leftOvers.isEmpty(); }
};
PartlyRemovedRests partlyRemovedRests(const QString &path);
// The trash folder used ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
QString trashFolder();

// Tests only: runs after the original failed to go and before it is put back
// (a test makes part of it refuse writes).
void setTrashRestoreHookForTests(std::function<void()> hook);

}  // namespace yarvo
