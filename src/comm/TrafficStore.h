#pragma once
// Downloaded traffic files are written into their client folders on a thread
// of their own while the next file is fetched, so the FTP server never waits
// for the local disk. Files are stored in the order they are given, each
// beside its final name first and then moved over it, as a download written
// in place would be.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace yarvo::comm {

class TrafficStore {
public:
    struct Stored {
        QString name;       // the server's name
        QString localPath;  // where it went, or was to go
        qint64 size = 0;
        QString failure;  // why nothing was kept: a line for the memo and FTP.LOG
    };

    // At most maxQueuedBytes wait to be written; store() waits beyond that.
    explicit TrafficStore(qint64 maxQueuedBytes = 4 << 20);
    // Stores whatever is still queued before it returns.
    ~TrafficStore();
    TrafficStore(const TrafficStore &) = delete;
    TrafficStore &operator=(const TrafficStore &) = delete;

    // Queues the whole download of server file name for folder/localName
    // (the name found there without regard to case).
    void store(const QString &name, const QString &folder, const QString &localName, QByteArray bytes);
    // The files dealt with since the last call, in order; with wait, only
    // once every queued file is.
    QList<Stored> finished(bool wait);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Lines for the memo and FTP.LOG on a traffic file that stays on the server.
QString downloadFailedLine(const QString &name, const QString &why);

// Moves the whole download in partial over localPath: an older copy is
// replaced only by the whole new one. The failure line, or empty when the
// file is in place.
QString keepDownload(const QString &name, const QString &partial, const QString &localPath);

// Writes bytes beside localPath, then keeps them as keepDownload does.
QString storeTrafficFile(const QString &name, const QString &localPath, const QByteArray &bytes);

}  // namespace yarvo::comm
