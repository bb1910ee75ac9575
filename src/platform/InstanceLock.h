#pragma once
// Single running instance: a lock file in the temporary folder; a lock left
// by a dead process counts as free.
#include <QString>
#include <memory>

class QLockFile;

namespace yarvo {

class InstanceLock {
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    bool tryAcquire();  // false when another live instance holds it
    void release();
private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace yarvo
