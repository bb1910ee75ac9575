/*
 * Wraps one file descriptor for sequential reading. Both public opens run through openAs, which
 * first closes what was open, then opens and checks the new path; fd_ is set only once the checks
 * pass, so a failed open leaves the object closed.
 */
#include "platform/ReadOnlyFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yarvo {

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept {
    if (this != &other) {
        close();
        // The descriptor has one owner: the source is set to -1 below, so its destructor does not
        // close it.
        fd_ = other.fd_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

bool ReadOnlyFile::open(const QString &path) { return openAs(path, false); }

bool ReadOnlyFile::openRegular(const QString &path) { return openAs(path, true); }

bool ReadOnlyFile::openAs(const QString &path, bool regularOnly) {
    close();
    path_ = path;
    error_.clear();
    notRegular_ = false;
    // Without O_NONBLOCK the open of a pipe waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        const int err = errno;
        // ENXIO is what opening a socket's path gives.
        notRegular_ = err == ENOENT || err == ENOTDIR || err == ENXIO;
        error_ = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    struct stat st {};
    // Like any file open, a folder cannot be read as a file.
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        // errno is taken before the close below can change it.
        const int err = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        notRegular_ = statted;
        error_ = QString::fromLocal8Bit(std::strerror(err));
        ::close(fd);
        return false;
    }
    // O_NONBLOCK stays: it changes nothing in the reads of a regular file.
    fd_ = fd;
    size_ = st.st_size;
    return true;
}

qint64 ReadOnlyFile::read(char *data, qint64 max) {
    if (fd_ < 0) {
        error_ = QStringLiteral("archivo no abierto");
        return -1;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, data, size_t(max));
        // May be fewer bytes than max. A read interrupted by a signal is tried again, not
        // reported.
        if (got >= 0) return got;
        if (errno != EINTR) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
    }
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace yarvo
