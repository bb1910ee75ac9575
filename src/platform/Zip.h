#pragma once
// ZIP archives (PKWARE format, Deflate at the fastest level, OEM code page
// names, no Zip64, no password). The only place that calls libzip.
//
// Archives are built in memory and written with a temporary file renamed over
// the target, so a failure leaves an older archive of that name whole.
// Entry names read from an archive never choose a path: extraction is flat,
// by base name, only for names matching the caller's masks, never outside the
// target folder and never over DATO.TCP. Failures throw ZipError.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace yarvo {

// Archives that claim too much are refused before anything is written: more
// than the size limit of uncompressed bytes declared in all, or an entry over
// 1 MiB claiming more than 1000 bytes for each compressed byte. While
// reading or extracting, the bytes really produced are counted against the
// same limit, whatever the headers say. Refusals throw ZipError
// ("... no es un archivo ZIP válido: ...").
inline constexpr qint64 kDefaultZipSizeLimit = qint64(256) << 20;
inline constexpr qint64 kZipRatioCheckedFrom = qint64(1) << 20;
inline constexpr qint64 kZipMaxRatio = 1000;
// Start-up sets the installation's value; 0 or less restores the default.
void setZipSizeLimit(qint64 bytes);
qint64 zipSizeLimit();

struct ZipEntryInfo {
    QString name;        // as stored, decoded (CP437 unless flagged UTF-8)
    qint64 size = 0;     // uncompressed
    QDateTime modified;  // local time of the entry
    bool isFolder = false;
};

// Builds one archive. Entries are added in call order; a name already added
// is not added again. Nothing is written until commit().
class ZipWriter {
public:
    // baseFolder: the folder that relative names and masks refer to.
    ZipWriter(const QString &archivePath, const QString &baseFolder);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Adds every file of the base folder whose name matches mask ignoring
    // case ("*.tab", "Telyarvo.tcp", "*.*"), sorted by name. With
    // includeSubfolders, sub-folders are searched too and each entry keeps
    // its path relative to the base folder ("SUB/FILE.EXE"). Returns how many
    // files were added. The archive being written is never added to itself.
    int addMask(const QString &mask, bool includeSubfolders = false);
    // addMask for each of masks in turn, each folder read once for all of them.
    int addMasks(const QStringList &masks, bool includeSubfolders = false);
    // The same, with the base folder's read given by a caller that has just
    // made it for work of its own: the files matching each of masks, and its
    // sub-folders, as listNoCaseEach gives them.
    struct FolderScan {
        std::vector<QStringList> files;
        QStringList subfolders;
    };
    int addMasks(const QStringList &masks, bool includeSubfolders, const FolderScan &base);
    // Adds one file of the base folder under its relative name.
    void addFile(const QString &relativeName);
    // Adds bytes under an entry name, dated now unless modified is given.
    void addData(const QString &entryName, const QByteArray &data, const QDateTime &modified = {});
    int entryCount() const;

    // Compresses and writes the archive atomically (an archive with no entry
    // is written as an empty ZIP). The writer is finished afterwards.
    void commit();
    // The same without the flush, the archive left at stagedPath (see
    // AtomicFile::keepAs); messages name the archive's path.
    void stage(const QString &stagedPath);
    // The base folder's file relativeName is added with the contents of
    // sourcePath: a new version of it prepared elsewhere. A folder read given
    // to addMasks may list the name before the folder holds it.
    void substitute(const QString &relativeName, const QString &sourcePath);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Creates archivePath from the files of baseFolder matching masks, in order.
// Returns the number of entries written.
int createZip(const QString &archivePath, const QString &baseFolder, const QStringList &masks,
              bool includeSubfolders = false);

// Entries of an archive, in archive order.
QList<ZipEntryInfo> listZip(const QString &archivePath);
QStringList zipEntryNames(const QString &archivePath);

// True when the archive holds an entry whose whole name equals entryName
// ignoring case.
bool zipHasEntry(const QString &archivePath, const QString &entryName);
// The content of the entry whose whole name equals entryName ignoring case
// (no path matching, no folder search). Throws ZipError when it is missing,
// damaged or fails its CRC check.
QByteArray readZipEntry(const QString &archivePath, const QString &entryName);
// The same for an archive held in memory; label names it in messages.
QByteArray readZipEntryFromBytes(const QByteArray &archive, const QString &label, const QString &entryName);

struct ZipExtractResult {
    QStringList extracted;  // base names written into the target folder
    QStringList refused;    // entry names refused (unsafe name or DATO.TCP), as stored
};

// Extracts the entries whose base name matches one of masks ignoring case
// ("*.TAB", "Telyarvo.tcp") into targetFolder under their base name, each
// replacing a file of that name. All or nothing: every entry is first
// written to a temporary file; only when all were read whole (CRC checked,
// within the size limit) do they replace the files, so a damaged or hostile
// archive throws ZipError and leaves the target folder as it was; so does a
// file that cannot be replaced (those replaced before it are put back).
// Entries with an absolute path, a drive letter, a ".." component or a
// control character, and entries named DATO.TCP, are never written and are
// listed in refused. When two entries
// give the same base name the later one wins.
ZipExtractResult extractZip(const QString &archivePath, const QString &targetFolder, const QStringList &masks);

// Tests: called with each target of extractZip just before it is replaced.
void setExtractReplaceHookForTests(std::function<void(const QString &)> hook);

struct ZipEachResult {
    QStringList extracted;  // base names written into the target folder
    QStringList failed;     // entry names not written, as stored
};

// Extracts every entry into targetFolder under its base name in one pass over
// the archive, each entry on its own: an entry that is refused (as extractZip
// refuses), damaged, or whose name a folder holds is listed in failed and
// costs only itself; the others replace their files one by one. An archive
// that cannot be opened, or that claims too much, throws ZipError before
// anything is written.
ZipEachResult extractZipEach(const QString &archivePath, const QString &targetFolder);

// True when a name read from an archive may be used as a flat file name:
// not absolute, no drive letter, no ".." component, no control character,
// non-empty base name. "\" counts as a separator.
bool isSafeZipEntryName(const QString &entryName);
// The part of an entry name after its last "/" or "\".
QString zipEntryBaseName(const QString &entryName);

// OEM code page 437, the code page of entry names without the UTF-8 flag.
QByteArray toCp437(const QString &text);  // unmapped characters become '_'
QString fromCp437(const QByteArray &bytes);

}  // namespace yarvo
