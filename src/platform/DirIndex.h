#pragma once
// Folder listings kept in memory, so that finding a name without regard to
// case costs a hash lookup instead of a listing of the folder.
//
// A folder is listed once and its listing kept (folded name -> real names).
// Every use stats the folder: a listing is read again when the folder's
// modification time, inode or device changed, and also while that time lies
// so close to the moment the listing was read that a later change in the same
// timestamp tick could go unnoticed. The program's own creates, renames and
// deletes are noted at once (note*), whatever the timestamps say.
#include <QString>
#include <QStringList>

namespace yarvo::dirindex {

// The real name of folder's entry whose name equals name without regard to
// case: the exact spelling when it exists, else the first such name in name
// order. Empty when there is none or folder does not exist.
QString find(const QString &folder, const QString &name);

// Entry names of folder, sorted by name (code-point order): its sub-folders
// when folders is true, every other entry otherwise. Symbolic links count as
// what they point to. Empty when folder does not exist.
QStringList names(const QString &folder, bool folders);

// The program created (or replaced) path, removed it, or renamed it.
void noteCreated(const QString &path);
void noteRemoved(const QString &path);
void noteRenamed(const QString &from, const QString &to);

// How many folder listings have been read so far (tests and benches).
quint64 listingsRead();
// Forgets every kept listing.
void clear();

}  // namespace yarvo::dirindex
