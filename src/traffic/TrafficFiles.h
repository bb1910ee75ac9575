#pragma once
// Choosing a client folder's traffic files and writing the report's scratch lines.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace yarvo {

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

// Appends text and CR LF (Windows-1252) to fileName, creating it when missing.
// Throws FileError when the line cannot be written.
void AppendLine(const QString &text, const QString &fileName);

// Appends lines to one scratch file like AppendLine, a block at a time, so long
// listings do not reopen the file for every line. Whatever was appended reaches
// the file by flush() or destruction, also when a run ends with an error.
class ReportTextFile {
public:
    explicit ReportTextFile(QString path) : path_(std::move(path)) {}
    ~ReportTextFile();
    ReportTextFile(const ReportTextFile &) = delete;
    ReportTextFile &operator=(const ReportTextFile &) = delete;

    const QString &path() const { return path_; }
    void appendLine(const QString &text);      // converted to Windows-1252
    void appendBytes(const QByteArray &line);  // already Windows-1252, without CR LF
    void flush();                              // throws FileError

private:
    QString path_;
    QByteArray pending_;
};

}  // namespace yarvo
