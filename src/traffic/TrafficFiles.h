#pragma once
// Choosing a client folder's traffic files and writing the report's scratch lines.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/Files.h"
#include "platform/ReadOnlyFile.h"

namespace yarvo {

// A traffic file opened once for a report: its size and its first block, for
// the checks made before it is read; its reader then goes on from there.
struct OpenedTrafficFile {
    static constexpr qsizetype kBlockSize = 44 * 1489;  // about 64 KB of whole TRF records
    ReadOnlyFile file;                                  // not open when it could not be opened or read
    qint64 size = 0;
    QByteArray first;    // up to kBlockSize bytes from the start
    bool whole = false;  // first holds the whole file: nothing more to read
    // Never throws: a file that cannot be opened or read gives a closed file.
    static OpenedTrafficFile open(const QString &path);
};

// Sorted keys (YYYYMMDDhhmmss, compared without regard to case, each once) of
// the folder's 18-character files of kind ("TRF" or "TRB"). A missing folder
// gives an empty list.
QStringList CollectTrafficFileKeys(const QString &folder, const QString &kind);

struct TrafficFileEntry {
    QString key;
    QString name;  // as the folder spells it
};
// The same selection with the name each key was found under.
QList<TrafficFileEntry> CollectTrafficFiles(const QString &folder, const QString &kind);

// One listing of an office folder: its traffic files of one kind as
// CollectTrafficFiles gives them and the name its ANI.TXT has (any case).
struct OfficeFolderListing {
    bool folderFound = false;
    QList<TrafficFileEntry> files;
    QString aniName;  // empty when there is none
};
OfficeFolderListing listOfficeFolder(const QString &folder, const QString &kind);

// Appends text and CR LF (Windows-1252) to fileName, creating it when missing.
// Throws FileError when the line cannot be written.
void AppendLine(const QString &text, const QString &fileName);

// Appends lines to one scratch file like AppendLine, a block at a time, so long
// listings do not reopen the file for every line. Whatever was appended reaches
// the file by flush() or destruction, also when a run ends with an error.
class ReportTextFile {
public:
    explicit ReportTextFile(QString path);
    ~ReportTextFile();
    ReportTextFile(const ReportTextFile &) = delete;
    ReportTextFile &operator=(const ReportTextFile &) = delete;

    const QString &path() const { return path_; }
    void appendLine(const QString &text);      // converted to Windows-1252
    void appendBytes(const QByteArray &line);  // already Windows-1252, without CR LF
    // A line built in place: room for at most max bytes and FieldWriter::kSlack
    // more at the returned address; lineDone() with the end of the line ends it.
    char *lineRoom(qsizetype max) {
        if (capacity_ - used_ < max + kLineSlack) makeRoom(max);
        return buffer_.get() + used_;
    }
    void lineDone(char *end) {
        end[0] = '\r';
        end[1] = '\n';
        used_ = end + 2 - buffer_.get();
        if (used_ >= kFlushSize) flush();
    }
    // Every block written to this file from now on goes to copy as well.
    void copyTo(AtomicFile *copy) { copies_.push_back(copy); }
    // The blocks written from now on go to this file alone.
    void dropCopies() { copies_.clear(); }
    void flush();  // throws FileError
    // A write of this file or of a copy failed: what follows would lack a block.
    bool failed() const { return failed_; }

private:
    static constexpr qsizetype kFlushSize = 1 << 16;
    static constexpr qsizetype kLineSlack = 2 + 64;  // CR LF and the field writer's steps
    void makeRoom(qsizetype max);
    QString path_;
    QFile file_;  // opened for appending at the first flush, kept open
    std::unique_ptr<char[]> buffer_;
    qsizetype capacity_ = 0;
    qsizetype used_ = 0;
    std::vector<AtomicFile *> copies_;
    bool failed_ = false;
};

}  // namespace yarvo
