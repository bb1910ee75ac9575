#pragma once
// Mounts for tests that need a second file system (a small tmpfs) or a
// folder or file that cannot be removed (bound onto itself: removing a mount
// point fails with EBUSY, as a file held open on a share does). Mounting
// needs root (CAP_SYS_ADMIN); ok() is false and error() says why otherwise.
// Each mount is detached when its object goes, before the folders holding it,
// wherever a rename of a folder above it has taken it meanwhile.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace yarvo::test {

class Mount {
public:
    Mount() = default;
    ~Mount() { release(); }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    // A tmpfs of the given size (e.g. "8m") on the folder at (created when missing).
    bool tmpfs(const QString &at, const char *size) {
        QDir().mkpath(at);
        const QByteArray opts = QByteArray("size=") + size;
        return done(at, ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, opts.constData()));
    }
    // path (a folder or a file) bound onto itself, writable.
    bool bindOntoItself(const QString &path) {
        const QByteArray p = QFile::encodeName(path);
        return done(path, ::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr));
    }
    // The bound path refuses every write from now on (EROFS).
    bool makeReadOnly() {
        return ::mount(nullptr, where().constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool ok() const { return mounted_; }
    QString error() const { return error_; }
    void release() {
        if (mounted_) ::umount2(where().constData(), MNT_DETACH);
        if (root_ >= 0) ::close(root_);
        root_ = -1;
        mounted_ = false;
    }

private:
    bool done(const QString &at, int rc) {
        at_ = at;
        mounted_ = rc == 0;
        if (!mounted_)
            error_ =
                QStringLiteral("mount on %1: %2 (needs root)").arg(at, QString::fromLocal8Bit(std::strerror(errno)));
        else
            root_ = ::open(QFile::encodeName(at).constData(), O_PATH | O_CLOEXEC);
        return mounted_;
    }
    // The mount's path now: the kernel follows renames of the folders above it.
    QByteArray where() const {
        if (root_ >= 0) {
            char buf[PATH_MAX];
            const QByteArray link = "/proc/self/fd/" + QByteArray::number(root_);
            const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
            if (n > 0 && size_t(n) < sizeof buf) return QByteArray(buf, n);
        }
        return QFile::encodeName(at_);
    }
    QString at_, error_;
    bool mounted_ = false;
    int root_ = -1;  // the mounted root, opened for its path only
};

// Everything beneath folder: relative path -> contents ("dir", "link:" + target, or the file's bytes).
inline QMap<QString, QByteArray> treeContents(const QString &folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString rel = QDir(folder).relativeFilePath(f.filePath());
        if (f.isSymLink()) {
            out[rel] =
                "link:" + QByteArray::fromStdString(
                              std::filesystem::read_symlink(QFile::encodeName(f.filePath()).toStdString()).string());
        } else if (f.isDir()) {
            out[rel] = "dir";
        } else {
            QFile file(f.filePath());
            out[rel] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
    }
    return out;
}

}  // namespace yarvo::test
