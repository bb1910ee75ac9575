#include "platform/InstanceLock.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace yarvo {

QString instanceLockFolder() {
    // Not the temporary folder: two starts with different TMPDIR would each
    // find their own lock free.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).absolutePath() + '/';
    return programFolder();
}

InstanceLock::InstanceLock(const QString &name)
    : path_(instanceLockFolder() + name + ".lock"), lock_(std::make_unique<QLockFile>(path_)) {
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::tryAcquire() {
    if (lock_->isLocked()) return true;
    if (lock_->tryLock(0)) return true;
    // A lock whose owner process is gone is stale; QLockFile removes it on retry.
    if (lock_->error() == QLockFile::LockFailedError && lock_->removeStaleLockFile()) return lock_->tryLock(0);
    return false;
}

void InstanceLock::release() {
    if (lock_ && lock_->isLocked()) lock_->unlock();
}

}  // namespace yarvo
