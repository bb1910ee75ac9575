#pragma once
// Single running instance: a lock file in one per-user place, the same for
// every start whatever its temporary folder: the user's runtime folder
// ($XDG_RUNTIME_DIR), else the program folder. A lock left by a dead process
// counts as free.
#include <QString>
#include <memory>

class QLockFile;

namespace yarvo {

// The folder that holds the lock files.
QString instanceLockFolder();

class InstanceLock {
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    // false when another live instance holds it, or when the lock file
    // cannot be made at all (failure() then says why).
    bool tryAcquire();
    void release();
    QString path() const { return path_; }
    // Why the last tryAcquire could not take the lock when no other instance
    // holds it (a folder that cannot be written, ...); empty otherwise.
    QString failure() const { return failure_; }
private:
    QString path_;
    QString failure_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace yarvo
