/*
 * Hands downloaded files from the calling thread to one worker thread that writes them to disk.
 * store() queues a job, work() takes jobs from the front and appends a result for each to done,
 * and finished() collects those results. One mutex guards the shared state, and one condition
 * variable signals new work, freed room and the end, so each waiter tests its own condition again
 * on waking.
 */
#include "comm/TrafficStore.h"

#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo::comm {

QString downloadFailedLine(const QString &name, const QString &why) {
    return QStringLiteral("Descarga de ") + name + QStringLiteral(" fallida, queda en el servidor: ") + why;
}

// An empty result means success. On failure the partial file is erased, so no leftover stays
// beside the final name.
QString keepDownload(const QString &name, const QString &partial, const QString &localPath) {
    if (replaceFile(partial, localPath)) return {};
    eraseFile(partial);
    return QStringLiteral("Descarga de ") + name + QStringLiteral(" no guardada, queda en el servidor: ") + localPath;
}

QString storeTrafficFile(const QString &name, const QString &localPath, const QByteArray &bytes) {
    const QString partial = partialDownloadPath(QFileInfo(localPath).absoluteFilePath());
    try {
        writePartialFile(partial, bytes);
    } catch (const FileError &e) {
        return downloadFailedLine(name, e.message());
    }
    return keepDownload(name, partial, localPath);
}

struct TrafficStore::Impl {
    struct Job {
        QString name;
        QString folder;
        QString localName;
        QByteArray bytes;
    };

    const qint64 maxQueuedBytes;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    // Covers the queued jobs and the one being written, since it drops only after the write.
    qint64 queuedBytes = 0;
    bool busy = false;  // the worker holds a job taken from the queue
    bool ending = false;
    QList<Stored> done;
    std::thread worker;

    explicit Impl(qint64 max) : maxQueuedBytes(max) {}

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return ending || !queue.empty(); });
            // An empty queue here means ending is set. While jobs remain the loop goes on, which
            // is how the destructor gets them all written.
            if (queue.empty()) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            Stored s{job.name, {}, job.bytes.size(), {}};
            // An exception leaving the thread function would terminate the program, so it becomes
            // a failure line instead.
            try {
                s.localPath = resolveNoCase(job.folder, job.localName);
                s.failure = storeTrafficFile(job.name, s.localPath, job.bytes);
            } catch (const std::exception &e) {
                s.failure = downloadFailedLine(job.name, QString::fromUtf8(e.what()));
            }
            lock.lock();
            queuedBytes -= s.size;
            busy = false;
            done << s;
            changed.notify_all();
        }
    }
};

TrafficStore::TrafficStore(qint64 maxQueuedBytes) : d(std::make_unique<Impl>(maxQueuedBytes)) {}

TrafficStore::~TrafficStore() {
    {
        std::lock_guard lock(d->mutex);
        d->ending = true;
    }
    d->changed.notify_all();
    if (d->worker.joinable()) d->worker.join();
}

// With the default bound of 4 MiB, a 2 MiB file arriving while 3 MiB are pending waits until
// enough is written; a 6 MiB file waits until nothing is pending.
void TrafficStore::store(const QString &name, const QString &folder, const QString &localName, QByteArray bytes) {
    std::unique_lock lock(d->mutex);
    if (!d->worker.joinable()) d->worker = std::thread([this] { d->work(); });
    // One file larger than the bound still goes, alone.
    d->changed.wait(lock, [&] { return d->queuedBytes == 0 || d->queuedBytes + bytes.size() <= d->maxQueuedBytes; });
    // Counted before the move below, which takes the contents out of bytes.
    d->queuedBytes += bytes.size();
    d->queue.push_back({name, folder, localName, std::move(bytes)});
    d->changed.notify_all();
}

QList<TrafficStore::Stored> TrafficStore::finished(bool wait) {
    std::unique_lock lock(d->mutex);
    // The queue is already empty while the last job is being written, so busy has to be tested
    // too.
    if (wait) d->changed.wait(lock, [this] { return d->queue.empty() && !d->busy; });
    return std::exchange(d->done, {});
}

}  // namespace yarvo::comm
