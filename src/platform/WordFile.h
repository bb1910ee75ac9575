#pragma once
// A file of 32-bit little-endian words addressed by index, opened, used and
// closed within one operation.
#include <QByteArray>
#include <QString>
#include <vector>

namespace yarvo {

class WordFile {
public:
    explicit WordFile(QString path) : path_(std::move(path)) {}
    const QString &path() const { return path_; }
    bool exists() const;
    // Reads count words from index; throws FileError when the file is shorter.
    std::vector<quint32> read(int index, int count) const;
    quint32 readWord(int index) const { return read(index, 1)[0]; }
    // Writes words at index in place (the file is extended, or created
    // owner-only, when needed); throws FileError and leaves the file as it was
    // when the write fails.
    void write(int index, const std::vector<quint32> &words) const;
    void writeWord(int index, quint32 w) const { write(index, {w}); }
    // Replaces the whole file atomically, owner read/write only.
    void writeAllAtomic(const std::vector<quint32> &words) const;
    std::vector<quint32> readAll() const;
private:
    QString path_;
};

}  // namespace yarvo
