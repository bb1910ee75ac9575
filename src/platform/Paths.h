#pragma once
// Paths and names. The stored data treats file names without regard to case,
// Linux does not: every open, exists, copy and delete goes through resolveNoCase.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace yarvo {

// The existing entry of folder whose name equals name ignoring case (an exact
// match preferred), as a full path; folder + name when none exists.
QString resolveNoCase(const QString &folder, const QString &name);
// Resolves each "/"-separated component of relative below folder.
QString resolvePathNoCase(const QString &folder, const QString &relative);
bool existsNoCase(const QString &folder, const QString &name);
// Files of folder whose names match a mask such as "*.TAB" ignoring case, sorted by
// name (folders instead when folders is true). "*" takes the kept listing of
// platform/DirIndex.h; any other mask reads the folder afresh, keeping nothing.
QStringList listNoCase(const QString &folder, const QString &mask, bool folders = false);
// For each of masks, the files of folder that match it (as listNoCase
// lists them), from one read of the folder, which also gives its
// sub-folders, sorted, when subfolders is given.
std::vector<QStringList> listNoCaseEach(const QString &folder, const QStringList &masks,
                                        QStringList *subfolders = nullptr);
// Sub-folders of folder (a symbolic link counts as what it points to),
// sorted by name, read from the folder itself and not kept.
QStringList readSubfolders(const QString &folder);
// Names of folder's entries that are no folders (a symbolic link counts as
// what it points to), read from the folder itself, unsorted and not kept:
// only those whose bytes keep accepts become names. Empty when folder cannot
// be read.
QStringList listFileNames(const QString &folder, const std::function<bool(QByteArrayView)> &keep);

// "\" becomes "/" and a final "/" is added when missing.
QString normalizeFolder(const QString &folder);
QString withTrailingSlash(const QString &folder);

// The folder of the executable, or $YARVO_PROGRAM_FOLDER when set; ends with "/".
QString programFolder();
void setProgramFolderForTests(const QString &folder);

}  // namespace yarvo
