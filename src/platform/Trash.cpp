#include "platform/Trash.h"

#include "platform/DirIndex.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace yarvo {
namespace {

namespace fs = std::filesystem;

std::function<void()> g_restoreHook;

// Puts back into original every entry of copy that original lacks (entries
// still there are left as they are). True when original again holds every
// entry of copy.
bool putBackFrom(const fs::path &copy, const fs::path &original) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(original, ec))) {
        if (!fs::create_directory(original, copy, ec)) return false;
    }
    fs::recursive_directory_iterator it(copy, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::path from = it->path();
        const fs::path to = original / from.lexically_relative(copy);
        const fs::file_status there = fs::symlink_status(to, ec);
        if (fs::exists(there)) {
            // A folder that stayed is searched further; anything else that stayed is kept.
            if (fs::is_directory(there) != fs::is_directory(it->symlink_status(ec))) return false;
            continue;
        }
        ec.clear();
        if (it->is_symlink(ec)) {
            fs::copy_symlink(from, to, ec);
        } else if (it->is_directory(ec)) {
            fs::create_directory(to, from, ec);
        } else {
            fs::copy_file(from, to, ec);
        }
        if (ec) return false;
    }
    return !ec;
}

// A name beside path that nothing uses: path + ".incompleta", else with
// ".2", ".3", ... after it.
QString freeNameBeside(const QString &path) {
    const QString base = path + QStringLiteral(".incompleta");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) name = base + '.' + QString::number(n);
    return name;
}

}  // namespace

void setTrashRestoreHookForTests(std::function<void()> hook) { g_restoreHook = std::move(hook); }

QString trashFolder() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
    return base + "/Trash";
}

namespace {

// The trash copy and its record go; false when part of the copy stays.
bool dropCopy(const QString &copyPath) {
    std::error_code ec;
    fs::remove_all(fs::path(copyPath.toStdString()), ec);
    if (ec) return false;
    const QString info = QFileInfo(copyPath).dir().absolutePath() + QStringLiteral("/../info/") +
                         QFileInfo(copyPath).fileName() + QStringLiteral(".trashinfo");
    QFile::remove(QDir::cleanPath(info));
    return true;
}

// The end of a move to another file system once the original has given up
// its name (to aside): aside is removed; when it cannot be removed entirely,
// what was removed is put back from the copy and the original takes its name
// again.
TrashMove removeAside(const QString &source, const QString &copyPath, const QString &aside) {
    const fs::path asidePath = aside.toStdString(), from = source.toStdString(), to = copyPath.toStdString();
    std::error_code ec;
    fs::remove_all(asidePath, ec);
    // Listings kept of the folder and beneath it are stale now.
    dirindex::noteRemoved(aside);
    if (!ec) return {TrashMove::Moved, copyPath, {}};

    // Removed part way (a file held open, a folder that may not go): the
    // original is made whole again from the copy and takes its name back.
    // The copy stays wherever it is the only whole one.
    if (g_restoreHook) g_restoreHook();
    const bool whole = putBackFrom(to, asidePath);
    if (QFileInfo::exists(aside)) dirindex::noteCreated(aside);
    if (whole && dirindex::renamed(aside, source, [&] {
            std::error_code back;
            fs::rename(asidePath, from, back);
            return !back;
        })) {
        dropCopy(copyPath);
        return {};
    }
    return {TrashMove::PartlyRemoved, copyPath, aside};
}

}  // namespace

TrashMove moveToTrashReporting(const QString &path, const std::function<void(const TrashMove &planned)> &before) {
    QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(source);
    if (!info.exists() && !info.isSymLink()) return {};
    const QString trash = trashFolder();
    if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info")) return {};

    // A free name: "name", "name.2", "name.3", ...
    const QString base = info.fileName();
    QString name = base;
    for (int n = 2;
         QFileInfo::exists(trash + "/files/" + name) || QFileInfo::exists(trash + "/info/" + name + ".trashinfo"); ++n)
        name = base + '.' + QString::number(n);
    const QString copyPath = trash + "/files/" + name;
    const QString aside = freeNameBeside(source);
    if (before) {
        try {
            before({TrashMove::NotMoved, copyPath, aside});
        } catch (...) {
            return {};
        }
    }

    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/") +
                              "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    const QString infoPath = trash + "/info/" + name + ".trashinfo";
    try {
        writeFileAtomic(infoPath, record);
    } catch (...) {
        return {};
    }
    const fs::path from = source.toStdString(), to = copyPath.toStdString();
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) {
        dirindex::noteRemoved(source);
        return {TrashMove::Moved, copyPath, {}};
    }
    // Another file system. The copy leaves the trash again whenever the
    // original stays whole in its place.
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        dropCopy(copyPath);
        return {};
    }
    // The original gives up its name in one step before anything of it is
    // removed: a removal that stops part way leaves the rest under a name
    // of its own, never a part under the original's name (where a client
    // folder would be taken for a client and written into).
    const fs::path asidePath = aside.toStdString();
    if (!dirindex::renamed(source, aside, [&] {
            fs::rename(from, asidePath, ec);
            return !ec;
        })) {
        dropCopy(copyPath);  // in use: it stays whole where it is
        return {};
    }
    return removeAside(source, copyPath, aside);
}

TrashMove finishMoveToTrash(const QString &path, const QString &trashCopy, const QString &leftOver) {
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(source);
    if (info.exists() || info.isSymLink()) {
        // The original never gave up its name, or took it back whole: what
        // lies in the trash under the planned name is a copy of no use.
        if (!trashCopy.isEmpty()) dropCopy(trashCopy);
        return {};
    }
    // The rename to the other name happened only after the copy was whole.
    if (!leftOver.isEmpty() && (QFileInfo::exists(leftOver) || QFileInfo(leftOver).isSymLink()))
        return removeAside(source, trashCopy, leftOver);
    return {TrashMove::Moved, trashCopy, {}};
}

PartlyRemovedRests partlyRemovedRests(const QString &path) {
    PartlyRemovedRests rests;
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(source);
    const QString rest = info.fileName() + QStringLiteral(".incompleta");
    for (const QString &name : dirindex::names(info.absolutePath(), true)) {
        if (!name.startsWith(rest, Qt::CaseInsensitive)) continue;
        const QString tail = name.mid(rest.size());
        bool number = tail.isEmpty();
        if (tail.size() > 1 && tail[0] == QLatin1Char('.')) tail.mid(1).toInt(&number);
        if (number) rests.leftOvers << info.absolutePath() + QLatin1Char('/') + name;
    }
    if (rests.leftOvers.isEmpty()) return rests;
    const QString trash = trashFolder();
    const QByteArray wanted = "Path=" + QUrl::toPercentEncoding(source, "/");
    const QDir infoDir(trash + QStringLiteral("/info"));
    for (const QString &record : infoDir.entryList({QStringLiteral("*.trashinfo")}, QDir::Files, QDir::Name)) {
        QFile f(infoDir.filePath(record));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString copy = trash + QStringLiteral("/files/") + record.chopped(QStringLiteral(".trashinfo").size());
        if (f.readAll().split('\n').contains(wanted) && QFileInfo(copy).exists()) rests.trashCopies << copy;
    }
    return rests;
}

bool moveToTrash(const QString &path) { return moveToTrashReporting(path).outcome == TrashMove::Moved; }

}  // namespace yarvo
