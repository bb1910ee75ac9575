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
    failure_.clear();
    if (lock_->isLocked()) return true;
    if (lock_->tryLock(0)) return true;
    // A lock whose owner process is gone is stale; QLockFile removes it on retry.
    if (lock_->error() == QLockFile::LockFailedError && lock_->removeStaleLockFile() && lock_->tryLock(0)) return true;
    if (lock_->error() == QLockFile::LockFailedError) return false;
    const QString folder = QFileInfo(path_).absolutePath();
    failure_ = lock_->error() == QLockFile::PermissionError
                   ? QStringLiteral("no hay permiso para crear archivos en la carpeta %1").arg(folder)
                   : QStringLiteral("no se pudo crear el archivo en la carpeta %1").arg(folder);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        failure_ += QStringLiteral(" (XDG_RUNTIME_DIR no está definida)");
    return false;
}

void InstanceLock::release() {
    if (lock_ && lock_->isLocked()) lock_->unlock();
}

}  // namespace yarvo
