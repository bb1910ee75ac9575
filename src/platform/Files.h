#pragma once
// Whole-file reads and writes. Rewrites go to a temporary file in the same
// folder that is written, synced to disk and renamed over the old one, so a
// failure (a full disk included) leaves the old file byte for byte and is
// reported as a FileError naming the file and the system's reason.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace yarvo {

enum class FileMode { Normal, OwnerOnly /* 0600: files holding passwords */ };

QByteArray readWholeFile(const QString &path);  // throws FileError
// Normal keeps the mode of the file replaced (new files: 0666 less the umask).
void writeFileAtomic(const QString &path, const QByteArray &data, FileMode mode = FileMode::Normal);
// Appends; creates the file when missing. A failed or short write cuts the
// file back to its old size, so no half record is left behind.
void appendToFile(const QString &path, const QByteArray &data);
// Writes data at offset into an existing file (created, with mode, when
// missing). On failure the bytes overwritten and the old size are restored.
void writeInPlace(const QString &path, qint64 offset, const QByteArray &data, FileMode mode = FileMode::Normal);

// A whole-file rewrite written piece by piece (large or streamed contents).
// Nothing replaces the target before commit(); a failure, abort() or the
// destructor removes the temporary file. Every step throws FileError.
class AtomicFile {
public:
    explicit AtomicFile(const QString &path, FileMode mode = FileMode::Normal);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    void write(const char *data, qint64 size);
    void write(const QByteArray &data) { write(data.constData(), data.size()); }
    qint64 written() const { return written_; }
    // Flushes the contents to disk and closes the temporary file (no more
    // writes); commit() does it when not done yet.
    void sync();
    void commit();  // sync, then rename over the target
    void abort();
    // A batch of rewrites made durable together, one flush for all: close()
    // each without flushing, flush the file systems of their temporaryPath()
    // once, rename() each, then sync their folders once.
    void close();
    QString temporaryPath() const { return temp_; }
    void rename();  // over the target, nothing flushed
    // The closed, unflushed contents go to stagedPath (a name no reader
    // takes) instead of the target: work over several files prepares each
    // this way, flushes them together, then renames each in. Messages name
    // the target.
    void keepAs(const QString &stagedPath);
private:
    [[noreturn]] void fail(const QString &what, int err);
    QString path_;    // as given (named in messages)
    QString target_;  // the file really replaced (a symbolic link's target)
    QString temp_;
    int fd_ = -1;
    qint64 written_ = 0;
};

// The file at path as it is now, kept aside beside it (a hard link under a
// temporary name, or a copy where the file system refuses links) so that a
// group of replacements can be undone: restore() puts it back over whatever
// replaced it, or removes path again when no file was there. Whatever was
// kept is dropped by the destructor. Every step throws FileError.
class KeptFile {
public:
    explicit KeptFile(const QString &path);
    ~KeptFile();
    KeptFile(const KeptFile &) = delete;
    KeptFile &operator=(const KeptFile &) = delete;
    void restore();
    // Gives up what was kept without removing it; returns where it lies.
    QString release();
private:
    QString path_;    // as given (named in messages)
    QString target_;  // the file really replaced (a symbolic link's target)
    QString kept_;    // the hard link or the copy; empty when nothing is kept
    bool existed_ = false;
};

// The program's own temporary names: ".NAME.<random>.tmp" of the whole-file
// rewrites above and ".NAME.part" of downloads in progress. A file of such a
// name is never published, and one left by a killed run is removed at start-up.
bool isOwnTemporaryName(const QString &fileName);
// Where a download to path is written until it is whole (".NAME.part").
QString partialDownloadPath(const QString &path);
// Writes data as the whole contents of path, created or cut short, without
// flushing it to disk: for a partial download that nothing reads until it
// is renamed into place. On failure the file is removed. Throws FileError.
void writePartialFile(const QString &path, const QByteArray &data);
// Removes the files of folder (and of its sub-folders when recursive;
// symbolic links are not followed) whose names are the program's own
// temporary names. Only for when none of the program's writes is under way.
// Returns how many were removed.
int removeOwnTemporaryFiles(const QString &folder, bool recursive);
// Removes what rewrites of path killed before their end left beside it: the
// files named as AtomicFile names its temporary files for path, that are
// plain files of this user with no other name and that no running rewrite
// holds (an AtomicFile holds a lock on its temporary file while it is open).
// Safe while other writes are under way. Returns how many were removed.
int removeLeftoverTemporaryCopies(const QString &path);
// A rewrite whose target may lie in any folder (a report saved where the
// operator chose) names the target in listFile while it runs, from the
// constructor to the destructor, so that the next start-up removes what it
// left if it was killed (removeNotedLeftovers). Never throws: a rewrite whose
// target cannot be noted runs all the same.
class NotedRewrite {
public:
    NotedRewrite(const QString &listFile, const QString &target);
    ~NotedRewrite();
    NotedRewrite(const NotedRewrite &) = delete;
    NotedRewrite &operator=(const NotedRewrite &) = delete;
private:
    QString list_;
    QString target_;
};
// The list of the program folder the start-up reads.
inline constexpr char kNotedRewritesFile[] = "reescrituras.lst";
// removeLeftoverTemporaryCopies() for every target listFile names, then
// listFile itself goes. For the start-up, before any rewrite is noted.
void removeNotedLeftovers(const QString &listFile);

// Text files of the system: Windows-1252, lines ended by CR LF.
QStringList readTextLines(const QString &path);  // CR LF, LF or CR accepted
void writeTextLinesAtomic(const QString &path, const QStringList &lines, FileMode mode = FileMode::Normal);
void appendTextLine(const QString &path, const QString &line);
// Writes every file of the file system holding path to disk; false on failure.
bool syncFileSystemOf(const QString &path);
// Removes the file (or symbolic link) at path; false with errno set when it failed.
bool eraseFile(const QString &path);
// Renames from over to in one step (an old file at to is replaced only by
// the whole new one). False with errno set when it failed.
bool replaceFile(const QString &from, const QString &to);

// Little-endian and big-endian integers in byte arrays.
quint32 getLe32(const QByteArray &b, qsizetype offset);
void putLe32(QByteArray &b, qsizetype offset, quint32 v);
quint16 getLe16(const QByteArray &b, qsizetype offset);
void putLe16(QByteArray &b, qsizetype offset, quint16 v);
quint32 getBe32(const QByteArray &b, qsizetype offset);
void putBe32(QByteArray &b, qsizetype offset, quint32 v);
quint16 getBe16(const QByteArray &b, qsizetype offset);
void putBe16(QByteArray &b, qsizetype offset, quint16 v);

}  // namespace yarvo
