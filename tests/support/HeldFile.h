#pragma once
// A file whose reader waits until the test lets it go: a FIFO that the test
// holds open for writing. A report run that reaches it waits inside it, so
// the run is surely in its middle while the test acts.
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yarvo::test {

class HeldFile {
public:
    explicit HeldFile(const QString &path) : path_(path) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR);  // never waits for a reader
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool held() const { return fd_ >= 0; }
    // The name goes first, then the writing ends: a reader inside it reads an
    // empty file, and one that had not reached it yet finds no file.
    void release() {
        if (fd_ < 0) return;
        QFile::remove(path_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    QString path_;
    int fd_ = -1;
};

}  // namespace yarvo::test
