#include "platform/InstanceLock.h"

#include <QDir>
#include <QLockFile>

namespace yarvo {

InstanceLock::InstanceLock(const QString &name)
    : lock_(std::make_unique<QLockFile>(QDir::temp().filePath(name + ".lock"))) {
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
