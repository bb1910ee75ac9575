/*
 * Replaces whole files by filling a temporary one beside the target and renaming it over, and adds
 * writes in place, text lines, byte-order helpers and the clean-up of temporaries left behind.
 * AtomicFile goes from open through write and sync to rename: until the rename the target is
 * untouched, and a failure on the way removes the temporary. KeptFile holds the old contents under
 * a second name so that they can be put back. Entry changes passed through dirindex keep its
 * listings in step. The read and write helpers throw FileError, while replaceFile and eraseFile
 * return false and leave the reason in errno.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/DirIndex.h"
#include "platform/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yarvo {

QByteArray readWholeFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, f.errorString()));
    // readAll hands back whatever it got before a failure, so only the error state checked next
    // tells a cut-off read from a short file.
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(path, f.errorString()));
    return data;
}

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(strerror(err)); }

FileError writeError(const QString &path, int err) {
    return FileError(QStringLiteral("Error de escritura en %1: %2").arg(path, systemReason(err)));
}

// Writes all of data at the descriptor's position (or at offset when >= 0),
// retrying short writes; returns 0 or the errno of the failure.
int writeAll(int fd, const char *data, qint64 size, qint64 offset = -1) {
    // Bytes written so far. With size 10 and a first write of 4, the next call starts at data + 4
    // and asks for 6.
    qint64 done = 0;
    while (done < size) {
        // pwrite leaves the descriptor's own position alone, so a caller giving an offset needs no
        // seek before or after.
        const ssize_t n = offset >= 0 ? ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done))
                                      : ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            // A signal came before anything was written: the same range is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no errno: reported as an I/O error, since going round again might never
        // end.
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

// The file a rewrite of path really replaces: a symbolic link's target.
QString replacedPath(const QString &path) {
    // Renaming over a symbolic link would replace the link itself and leave the file it points to
    // unchanged.
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// A fresh candidate for a temporary name beside target: ".NAME.<random>.tmp",
// the random part in base 36 (what isOwnTemporaryName recognises).
QByteArray temporaryNameFor(const QString &target) {
    // Placed in the target's own folder because rename cannot cross file systems. The 32-bit
    // random number takes at most 7 digits in base 36 (its maximum lies between 36^6 and 36^7),
    // the length the recognisers accept.
    const QFileInfo t(target);
    return QFile::encodeName(t.absolutePath() + QStringLiteral("/.") + t.fileName() + '.' +
                             QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp"));
}

}  // namespace

AtomicFile::AtomicFile(const QString &path, FileMode mode) : path_(path), target_(replacedPath(path)) {
    // The replaced file keeps its mode; files holding passwords are owner-only.
    struct stat old {};
    const bool hadOld = ::stat(QFile::encodeName(target_).constData(), &old) == 0;
    // Restricted from the very open, so an owner-only file is at no moment readable by others;
    // 0666 is still cut by the umask.
    const mode_t createMode = mode == FileMode::OwnerOnly ? 0600 : 0666;
    // Only a name already taken leads to another try, and after 102 taken names that too is an
    // error. Other failures throw at once.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const QByteArray name = temporaryNameFor(target_);
        int err = 0;
        dirindex::created(QFile::decodeName(name), [&] {
            fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            // Saved inside the operation, since the index's look at the folder afterwards may
            // overwrite errno.
            err = errno;
            return fd_ >= 0;
        });
        if (fd_ >= 0) {
            // Held until the file is closed: a running rewrite is told from
            // what a killed one left (removeLeftoverTemporaryCopies).
            ::flock(fd_, LOCK_EX | LOCK_NB);
            // Set only once the open succeeded: abort() unlinks whatever temp_ names, and a name
            // that was taken belongs to someone else.
            temp_ = QFile::decodeName(name);
        } else if (err != EEXIST || attempt > 100) {
            throw FileError(QStringLiteral("No se puede crear %1: %2").arg(path_, systemReason(err)));
        }
    }
    // Zero stands for leaving the mode as created. A replaced 0640 file gives 0640 through fchmod,
    // which ignores the umask; a new ordinary file keeps 0666 less the umask.
    const mode_t finalMode = mode == FileMode::OwnerOnly ? 0600 : hadOld ? (old.st_mode & 07777) : 0;
    // fail() cleans up by itself, which matters here: no destructor runs for an object whose
    // constructor throws.
    if (finalMode != 0 && ::fchmod(fd_, finalMode) != 0) fail(QStringLiteral("No se puede crear %1: %2"), errno);
}

// Discards a rewrite that was neither renamed nor kept; after either, temp_ is empty and nothing
// is removed.
AtomicFile::~AtomicFile() { abort(); }

void AtomicFile::abort() {
    // Can be called repeatedly: both members are reset, so a second call finds nothing to close or
    // unlink.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        dirindex::removed(temp_, [this] { return ::unlink(QFile::encodeName(temp_).constData()) == 0; });
    temp_.clear();
}

// err arrives by value, so the close and unlink in abort() cannot change the reason reported. The
// message names the caller's path, not the temporary.
void AtomicFile::fail(const QString &what, int err) {
    abort();
    throw FileError(what.arg(path_, systemReason(err)));
}

void AtomicFile::write(const char *data, qint64 size) {
    if (fd_ < 0) throw FileError(QStringLiteral("Error de escritura en %1: archivo cerrado").arg(path_));
    if (const int err = writeAll(fd_, data, size)) fail(QStringLiteral("Error de escritura en %1: %2"), err);
    // Counted only after the whole block went out; a failed block has already ended the rewrite.
    written_ += size;
}

void AtomicFile::sync() {
    if (fd_ < 0) {
        // With no descriptor left, temp_ tells the two cases apart: still set, the file is closed
        // and waits for its rename; empty, it was aborted or already moved.
        if (temp_.isEmpty()) throw FileError(QStringLiteral("Error de escritura en %1: archivo cerrado").arg(path_));
        return;
    }
    // The data must be on the disk before the name points at it: a full disk
    // or an I/O error shows here at the latest, while the old file is whole.
    if (::fsync(fd_) != 0) fail(QStringLiteral("Error de escritura en %1: %2"), errno);
    const int fd = fd_;
    // Forgotten before the close, because fail() calls abort(), and a second close of the same
    // number could hit a file opened meanwhile by another thread.
    fd_ = -1;
    if (::close(fd) != 0) fail(QStringLiteral("Error de escritura en %1: %2"), errno);
}

// Ends writing without flushing to the disk. Closing the descriptor also gives up the lock that
// marks the rewrite as running.
void AtomicFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(QStringLiteral("Error de escritura en %1: %2"), errno);
}

void AtomicFile::commit() {
    // The order matters: data to the disk first, then the name, then the folder that holds the
    // name.
    sync();
    rename();
    // Make the rename itself durable; a folder that cannot be synced is no error.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::rename() {
    // Does not sync, so a caller using rename() alone gets the whole old or whole new file under
    // the name while running, but no promise about a power cut.
    close();
    if (temp_.isEmpty()) throw FileError(QStringLiteral("Error de escritura en %1: archivo cerrado").arg(path_));
    int err = 0;
    if (!dirindex::renamed(temp_, target_, [&] {
            const bool done =
                ::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) == 0;
            err = errno;
            return done;
        }))
        fail(QStringLiteral("No se puede reemplazar %1: %2"), err);
    // The temporary name no longer exists; clearing it marks the rewrite as done, and later calls
    // to write(), sync() or rename() throw.
    temp_.clear();
}

// Moves the finished temporary to stagedPath instead of over the target, which stays as it was.
// From then on the staged file is no longer this object's to remove.
void AtomicFile::keepAs(const QString &stagedPath) {
    close();
    if (temp_.isEmpty()) throw FileError(QStringLiteral("Error de escritura en %1: archivo cerrado").arg(path_));
    if (!replaceFile(temp_, stagedPath)) fail(QStringLiteral("No se puede reemplazar %1: %2"), errno);
    temp_.clear();
}

// Keeps the present file by giving it a second hard link, which copies no data. This relies on the
// file being replaced by rename: a write in place would show through both names.
KeptFile::KeptFile(const QString &path) : path_(path), target_(replacedPath(path)) {
    const QByteArray target = QFile::encodeName(target_);
    struct stat st {};
    if (::stat(target.constData(), &st) != 0) {
        if (errno == ENOENT) return;  // nothing there: restore() removes what comes
        throw FileError(QStringLiteral("No se puede leer %1: %2").arg(path_, systemReason(errno)));
    }
    if (!S_ISREG(st.st_mode)) throw FileError(QStringLiteral("No se puede reemplazar %1: no es un archivo").arg(path_));
    // Tells restore() whether to put contents back or to delete what has appeared since.
    existed_ = true;
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = temporaryNameFor(target_);
        if (::link(target.constData(), name.constData()) == 0) {
            kept_ = QFile::decodeName(name);
            return;
        }
        // A taken name is tried again under another; any other error, or 102 taken names, falls
        // through to the copy below.
        if (errno != EEXIST || attempt > 100) break;
    }
    // A file system without hard links: a copy, put back by the same rename.
    const QByteArray data = readWholeFile(target_);
    for (int attempt = 0; kept_.isEmpty(); ++attempt) {
        const QByteArray name = temporaryNameFor(target_);
        // Owner-only while the contents go in; the original's mode is given just after.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            throw FileError(QStringLiteral("No se puede guardar una copia de %1: %2").arg(path_, systemReason(errno)));
        }
        kept_ = QFile::decodeName(name);
        // Each step runs only if those before it succeeded, except the close, which must happen
        // anyway; err keeps the first failure.
        int err = ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
        if (!err) err = writeAll(fd, data.constData(), data.size());
        if (!err && ::fsync(fd) != 0) err = errno;
        if (::close(fd) != 0 && !err) err = errno;
        if (err) {
            ::unlink(name.constData());
            // Throwing from the constructor skips the destructor, so the half-made copy is removed
            // here.
            kept_.clear();
            throw FileError(QStringLiteral("No se puede guardar una copia de %1: %2").arg(path_, systemReason(err)));
        }
    }
}

// Drops the backup if it is still held, which is the normal end when the new file is to stay.
KeptFile::~KeptFile() {
    if (!kept_.isEmpty()) ::unlink(QFile::encodeName(kept_).constData());
}

void KeptFile::restore() {
    const QByteArray target = QFile::encodeName(target_);
    if (!existed_) {
        // A file that is already gone is the wanted state, not an error.
        if (::unlink(target.constData()) != 0 && errno != ENOENT)
            throw FileError(QStringLiteral("No se puede borrar %1: %2").arg(path_, systemReason(errno)));
        dirindex::noteRemoved(path_);
        return;
    }
    // Also the way out after release(), when the backup belongs to the caller.
    if (kept_.isEmpty()) return;  // already put back
    const QByteArray kept = QFile::encodeName(kept_);
    // Nothing replaced it: the kept hard link is the file itself, and a
    // rename between two names of one file does nothing, leaving both.
    struct stat a {
    }, b{};
    // Device and inode together identify a file, so equal pairs mean two names of one file.
    // Removing the spare name is then all there is to do.
    if (::stat(kept.constData(), &a) == 0 && ::stat(target.constData(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
        ::unlink(kept.constData());
        kept_.clear();
        return;
    }
    if (::rename(kept.constData(), target.constData()) != 0)
        throw FileError(QStringLiteral("No se puede restaurar %1: %2").arg(path_, systemReason(errno)));
    kept_.clear();
    dirindex::noteCreated(path_);
}

// Hands the backup to the caller, and the destructor will no longer delete it. Empty when there
// was no file to keep or it was already put back.
QString KeptFile::release() {
    const QString where = kept_;
    kept_.clear();
    return where;
}

// Both patterns need the leading dot: ".A.TRF.k3f9.tmp" and ".A.TRF.part" match, "A.tmp" does not.
// The random part is lower case only, as QString::number writes it.
bool isOwnTemporaryName(const QString &fileName) {
    static const QRegularExpression kRewrite(QStringLiteral("^\\.[^/]+\\.[0-9a-z]{1,7}\\.tmp$"));
    static const QRegularExpression kDownload(QStringLiteral("^\\.[^/]+\\.part$"));
    return kRewrite.match(fileName).hasMatch() || kDownload.match(fileName).hasMatch();
}

// Has no random part, so a given path maps to one name every time: "/data/A.TRF" gives
// "/data/.A.TRF.part".
QString partialDownloadPath(const QString &path) {
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
}

void writePartialFile(const QString &path, const QByteArray &data) {
    const QByteArray name = QFile::encodeName(path);
    int fd = -1, err = 0;
    // Through the folder index: the folder's kept listing stays in step, so
    // the next lookup in a folder of years of traffic reads nothing.
    dirindex::created(path, [&] {
        // O_TRUNC instead of O_EXCL: a partial file from an earlier try is overwritten rather than
        // refused.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        err = errno;
        return fd >= 0;
    });
    if (fd < 0) throw FileError(QStringLiteral("No se puede crear %1: %2").arg(path, systemReason(err)));
    err = writeAll(fd, data.constData(), data.size());
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        // Half-written data is not left behind. The reason is already in err, so whatever this
        // removal does to errno is harmless.
        eraseFile(path);
        throw writeError(path, err);
    }
}

// Goes by name alone and tries no lock, unlike removeLeftoverTemporaryCopies, so call it only when
// no rewrite or download is under way in folder.
int removeOwnTemporaryFiles(const QString &folder, bool recursive) {
    int removed = 0;
    // Hidden is needed because the names looked for begin with a dot; symbolic links are passed
    // over.
    QDirIterator it(QDir::cleanPath(folder), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        if (!isOwnTemporaryName(it.fileName())) continue;
        if (::unlink(QFile::encodeName(it.filePath()).constData()) != 0) continue;
        dirindex::noteRemoved(it.filePath());
        ++removed;
    }
    return removed;
}

int removeLeftoverTemporaryCopies(const QString &path) {
    const QFileInfo target(replacedPath(path));
    const QByteArray folder = QFile::encodeName(target.absolutePath()) + '/';
    const QByteArray prefix = '.' + QFile::encodeName(target.fileName()) + '.';
    const QByteArray suffix = ".tmp";
    // The names temporaryNameFor gives: the prefix, 1 to 7 characters of base 36, the suffix.
    QList<QByteArray> names;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArrayView n(e->d_name);
            // For target A.TRF, ".A.TRF.k3f9.tmp" has 15 bytes, less 7 of prefix and 4 of suffix:
            // 4 random ones. A length of at least 1 also ensures that prefix and suffix do not
            // overlap.
            const qsizetype randomSize = n.size() - prefix.size() - suffix.size();
            if (randomSize < 1 || randomSize > 7 || !n.startsWith(prefix) || !n.endsWith(suffix)) continue;
            bool base36 = true;
            for (const char c : n.sliced(prefix.size(), randomSize))
                base36 = base36 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
            if (base36) names << n.toByteArray();
        }
        ::closedir(d);
    }
    int removed = 0;
    for (const QByteArray &name : names) {
        const QByteArray full = folder + name;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of that name from
        // blocking the open.
        const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A link count above 1 means the contents have another name too, as with KeptFile's hard
        // link. The lock fails while an AtomicFile still has the file open, even in this process,
        // since flock belongs to each separate open.
        const bool leftover = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                              st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Erased while the lock is still held; the close after it releases the lock.
        if (leftover && eraseFile(QFile::decodeName(full))) ++removed;
        ::close(fd);
    }
    return removed;
}

namespace {

// Covers the whole read, change and write of a list file, so that two threads cannot lose each
// other's lines. It does not reach other processes.
std::mutex g_notedMutex;

// The targets listFile names, a line each (UTF-8); none when it cannot be read.
QStringList notedTargets(const QString &listFile) {
    QFile f(listFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty()) out << QString::fromUtf8(line);
    return out;
}

void writeNotedTargets(const QString &listFile, const QStringList &targets) {
    try {
        // No targets means no list file, rather than an empty one.
        if (targets.isEmpty()) {
            eraseFile(listFile);
            return;
        }
        QByteArray data;
        for (const QString &t : targets) data += t.toUtf8() + '\n';
        // Whole or not at all, but not flushed: a note lost with the power
        // only leaves a copy for the next report into that folder to remove.
        AtomicFile f(listFile);
        f.write(data);
        f.rename();
    } catch (const FileError &) {
        // Only a leftover the start-up will not find.
    }
}

}  // namespace

// Notes the target before its rewrite begins, so a killed program leaves behind where to look. The
// path is made absolute because a later start may have another working folder.
NotedRewrite::NotedRewrite(const QString &listFile, const QString &target)
    : list_(listFile), target_(QFileInfo(target).absoluteFilePath()) {
    std::lock_guard lock(g_notedMutex);
    writeNotedTargets(list_, notedTargets(list_) << target_);
}

NotedRewrite::~NotedRewrite() {
    std::lock_guard lock(g_notedMutex);
    QStringList targets = notedTargets(list_);
    // Takes out one line only: two rewrites of the same target at once have a line each, and the
    // other's must stay.
    targets.removeOne(target_);
    writeNotedTargets(list_, targets);
}

// Removes what earlier runs left for the noted targets, then the whole list, whether or not each
// removal succeeded.
void removeNotedLeftovers(const QString &listFile) {
    std::lock_guard lock(g_notedMutex);
    for (const QString &target : notedTargets(listFile)) removeLeftoverTemporaryCopies(target);
    eraseFile(listFile);
}

// If write or commit throws, the local AtomicFile has already dropped its temporary and path keeps
// its old contents.
void writeFileAtomic(const QString &path, const QByteArray &data, FileMode mode) {
    AtomicFile f(path, mode);
    f.write(data);
    f.commit();
}

// Overwrites part of a file, or appends when offset is negative, without a temporary. The mode
// counts only when the file is created here.
void writeInPlace(const QString &path, qint64 offset, const QByteArray &data, FileMode mode) {
    int fd = -1, openError = 0;
    dirindex::created(path, [&] {
        // No O_TRUNC, since the bytes outside the written range must stay; reading is needed to
        // save those inside it.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                    mode == FileMode::OwnerOnly ? 0600 : 0666);
        openError = errno;
        return fd >= 0;
    });
    if (fd < 0) throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, systemReason(openError)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, systemReason(err)));
    }
    const qint64 oldSize = st.st_size;
    if (offset < 0) offset = oldSize;
    // Keep what is overwritten, to put it back when the write fails half-way.
    QByteArray old(qMax<qint64>(0, qMin(oldSize, offset + data.size()) - offset), '\0');
    for (qint64 got = 0; got < old.size();) {
        const ssize_t n = ::pread(fd, old.data() + got, size_t(old.size() - got), off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        // End of file inside a range that fstat said exists means the file shrank meanwhile.
        // Nothing has been written yet, so giving up here changes nothing.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(path, systemReason(err)));
        }
        got += n;
    }
    int err = writeAll(fd, data.constData(), data.size(), offset);
    if (err) {
        // Puts the saved bytes back, then cuts off whatever the write added beyond the old end.
        // The results are not reported: err keeps the failure of the write itself.
        writeAll(fd, old.constData(), old.size(), offset);
        while (::ftruncate(fd, off_t(oldSize)) != 0 && errno == EINTR) {
        }
    }
    if (::close(fd) != 0 && !err) err = errno;
    if (err) throw writeError(path, err);
}

void appendToFile(const QString &path, const QByteArray &data) { writeInPlace(path, -1, data); }

// Accepts CR, LF and CR LF endings, even mixed: "A\r\nB\n\nC" gives A, B, an empty line and C.
QStringList readTextLines(const QString &path) {
    QByteArray data = readWholeFile(path);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines << fromCp1252(data.constData() + start, i - start);
            // Steps over the LF of a pair, which would otherwise count as a further empty line.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A last line without an ending still counts, while an ending at the very end of the file adds
    // no empty line.
    if (start < data.size()) lines << fromCp1252(data.constData() + start, data.size() - start);
    return lines;
}

// Every line gets CR LF, the last one too, so readTextLines returns the same number of lines if
// none contains a line break. An empty list gives an empty file.
void writeTextLinesAtomic(const QString &path, const QStringList &lines, FileMode mode) {
    QByteArray out;
    for (const QString &l : lines) {
        out += toCp1252(l);
        out += "\r\n";
    }
    writeFileAtomic(path, out, mode);
}

// Flushes the entire file system that holds path, so one call can cover many files written there
// without their own fsync.
bool syncFileSystemOf(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool replaceFile(const QString &from, const QString &to) {
    int err = 0;
    const bool done = dirindex::renamed(from, to, [&] {
        const bool ok = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        err = errno;
        return ok;
    });
    // Set last so that callers such as keepAs can read the reason; it means something only after a
    // false return.
    errno = err;
    return done;
}

// A file that does not exist also gives false, with ENOENT in errno.
bool eraseFile(const QString &path) {
    int err = 0;
    const bool done = dirindex::removed(path, [&] {
        const bool ok = ::unlink(QFile::encodeName(path).constData()) == 0;
        err = errno;
        return ok;
    });
    errno = err;
    return done;
}

void appendTextLine(const QString &path, const QString &line) { appendToFile(path, toCp1252(line) + "\r\n"); }

// The caller must ensure that o + 4 bytes exist. Reading as unsigned char keeps bytes from 0x80 up
// from being sign-extended: 78 56 34 12 gives 0x12345678.
quint32 getLe32(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
// Overwrites four bytes that must already be there; the array is not meant to grow. The lowest
// byte goes first.
void putLe32(QByteArray &b, qsizetype o, quint32 v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * i)) & 0xFF);
}
quint16 getLe16(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint16(p[0] | p[1] << 8);
}
void putLe16(QByteArray &b, qsizetype o, quint16 v) {
    b[o] = char(v & 0xFF);
    b[o + 1] = char(v >> 8);
}
quint32 getBe32(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}
// The shift runs 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78.
void putBe32(QByteArray &b, qsizetype o, quint32 v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * (3 - i))) & 0xFF);
}
// The first byte is the high one: 12 34 gives 0x1234, where getLe16 would give 0x3412.
quint16 getBe16(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint16(p[1] | p[0] << 8);
}
void putBe16(QByteArray &b, qsizetype o, quint16 v) {
    b[o] = char(v >> 8);
    b[o + 1] = char(v & 0xFF);
}

}  // namespace yarvo
