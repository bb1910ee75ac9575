#pragma once
// Folder listings kept in memory, so that finding a name without regard to
// case costs a hash lookup instead of a listing of the folder.
//
// A name with few letters ("LOC0012", "25012003100000.TRF") is found by
// trying its few spellings, with no listing at all; a kept listing of the
// folder that shows no spelling of it (bits of the names it leaves out)
// answers that it is not there without trying any. Other lookups read a
// folder once and keep the names that have many spellings (a client
// folder's years of traffic files are left out); the name lists read and
// keep every name. Every use stats the
// folder: a listing is read again when the folder's modification or change time,
// inode, device or size changed. A listing is trusted (used without reading
// it again) only once a later change could not keep that stamp: the stamp
// was seen unchanged over a full timestamp tick, or, on a local file system,
// the folder's last change lies a tick before the listing by this machine's
// clock. Until then every use reads it again. The program's own creates,
// renames and removals (the *ed functions below, or the note* ones) keep a
// listing up to date without reading it again. At most a fixed number of
// names is kept, whatever the number and size of the folders used: a trusted
// listing dropped for room leaves a few bytes behind (hashes of its names
// without regard to case), enough to answer that a name is not there while
// the folder's stamp stays the same, so the thousands of client folders of
// a collection run are not read again each run.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

namespace yarvo::dirindex {

// The real name of folder's entry whose name equals name without regard to
// case: the exact spelling when it exists, else the first such name in name
// order. Empty when there is none or folder does not exist.
QString find(const QString &folder, const QString &name);

// Every entry of folder whose name equals name without regard to case,
// sorted by name: its sub-folders when folders is true, every other entry
// otherwise. Found as find() finds one, with no listing of its own.
QStringList findAll(const QString &folder, const QString &name, bool folders);

// Entry names of folder, sorted by name (code-point order): its sub-folders
// when folders is true, every other entry otherwise. Symbolic links count as
// what they point to. Only names keep accepts, when given. Empty when folder
// does not exist.
QStringList names(const QString &folder, bool folders, const std::function<bool(const QString &)> &keep = {});

// One read of folder for a caller that needs every entry: visit sees each
// one's bytes and whether it is a folder (a symbolic link counts as what it
// points to). The same read renews the folder's kept listing, so the
// lookups that follow read nothing more. visit must not use this index.
// False when folder cannot be read.
bool readEach(const QString &folder, const std::function<void(QByteArrayView, bool isFolder)> &visit);

// The program's own change of one entry: op makes it (a single create,
// rename or removal) and returns whether it happened, which these return.
// A trusted listing of the folder stays trusted through it: only what op
// does lies between the looks at the folder before and after.
bool created(const QString &path, const std::function<bool()> &op);
bool removed(const QString &path, const std::function<bool()> &op);
bool renamed(const QString &from, const QString &to, const std::function<bool()> &op);

// The program created (or replaced) path, removed it, or renamed it, some
// time before: the names are noted, the folder is looked at again.
void noteCreated(const QString &path);
void noteRemoved(const QString &path);
void noteRenamed(const QString &from, const QString &to);

// How many folder listings have been read so far (tests and benches).
quint64 listingsRead();
// How many spellings of names have been tried one by one so far.
quint64 spellingsTried();
// How many names the kept listings hold together.
quint64 namesKept();
// Forgets every kept listing.
void clear();
// Tests: the steady clock (nanoseconds) that tells when a stamp has stood
// for a tick; empty restores the system's.
void setClockForTests(std::function<qint64()> steadyNs);

}  // namespace yarvo::dirindex
