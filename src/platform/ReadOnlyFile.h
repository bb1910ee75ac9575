#pragma once
// A file opened for reading with one open and one status call, for readers
// that go through many small files and would pay for every extra call.
#include <QString>
#include <QtGlobal>
#include <utility>

namespace yarvo {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(ReadOnlyFile &&other) noexcept { *this = std::move(other); }
    ReadOnlyFile &operator=(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // False when path cannot be opened or is a folder; errorString() says why.
    bool open(const QString &path);
    // Like open, for a regular file only: a pipe or device of that name is
    // neither waited on nor taken. notRegular() then tells a path that names
    // no regular file (absent, a folder, a pipe) from one that failed to open.
    bool openRegular(const QString &path);
    bool notRegular() const { return notRegular_; }
    bool isOpen() const { return fd_ >= 0; }
    const QString &fileName() const { return path_; }
    qint64 size() const { return size_; }  // as found when opened
    // Up to max bytes; 0 at the end, -1 on failure (errorString() says why).
    qint64 read(char *data, qint64 max);
    QString errorString() const { return error_; }
    void close();

private:
    bool openAs(const QString &path, bool regularOnly);

    int fd_ = -1;
    bool notRegular_ = false;
    qint64 size_ = 0;
    QString path_;
    QString error_;
};

}  // namespace yarvo
