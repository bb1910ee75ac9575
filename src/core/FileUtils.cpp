/*
 * Looks up file sizes, clears folder trees, runs programs and moves folders to the trash. Both
 * trash functions take the same path, the boolean one reducing the fuller result to moved or not.
 * A program's end arrives through a callback, which sounds the installed beep before passing on
 * the exit code.
 */
#include "core/FileUtils.h"

#include "platform/DirIndex.h"
#include "platform/Process.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yarvo {
namespace {
std::function<void()> g_beep;
}

void setBeepHook(std::function<void()> beep) { g_beep = std::move(beep); }

QString FileSizeText(const QString &path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return QStringLiteral("4294967295");
    const quint64 size = quint64(f.size()) & 0xFFFFFFFFull;  // low 32 bits, as the comparison expects
    return QString::number(size);
}

void DelTree(const QString &folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        // Must come before isDir(), which follows links: a link to a folder would otherwise be
        // entered and its target emptied.
        if (e.isSymLink()) {
            QFile::remove(e.absoluteFilePath());  // the link only, never its target
        } else if (e.isDir()) {
            DelTree(e.absoluteFilePath());
            // rmdir removes only an empty folder, so one that kept an entry stays.
            dir.rmdir(e.fileName());
        } else if (e.permissions() & QFileDevice::WriteOwner) {
            QFile::remove(e.absoluteFilePath());
        }
        // A read-only file is never removed: it stays, and so does its folder.
        if (const QFileInfo left(e.absoluteFilePath()); !left.exists() && !left.isSymLink())
            dirindex::noteRemoved(left.filePath());
    }
}

void RunAndWait(const QString &program, const QStringList &args, std::function<void(int exitCode)> ended) {
    // The callback is moved into the lambda because RunAndWait returns before the program ends.
    startFollowed(program, args, QCoreApplication::instance(), [ended = std::move(ended)](const ProgramEnd &end) {
        if (end.started && g_beep) g_beep();
        if (ended) ended(end.exitCode);
    });
}

TrashMove MoveFolderToRecycleBin(const QString &folder) {
    // Trailing slashes are dropped, so "/a/b//" becomes "/a/b", while "/" alone stays.
    QString f = folder;
    while (f.endsWith('/') && f.size() > 1) f.chop(1);
    if (!QFileInfo(f).isDir()) return {};
    return moveToTrashReporting(f);
}

bool DeleteFolderToRecycleBin(const QString &folder) {
    return MoveFolderToRecycleBin(folder).outcome == TrashMove::Moved;
}

}  // namespace yarvo
