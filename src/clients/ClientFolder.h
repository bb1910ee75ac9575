#pragma once
// The one owner of a client folder. Every job that reads or changes a
// client's settings, record, tables, package or the record of what waits for
// the shop (a page save, replication, the publication and the batch, the
// edit's and the collection's fetches, delete, renumber, the table copies)
// goes through a ClientFolder, so the rules below live in one place:
//
// - What the operator saved here is the truth until it is published. A save
//   (or a replication, or a table copy) writes its files and then marks the
//   client as waiting: the record "Upload" in the folder, holding a stamp new
//   to every mark.
// - Only the publication that sent exactly the marked state removes the
//   record: it takes the stamp and the package together (snapshotPackage),
//   sends the snapshot, and clears the record only if the stamp is still the
//   same (clearWaitingIf). A newer save leaves a newer stamp, which the next
//   publication sends.
// - A record with no package built means "build it and send it", never done.
// - Changes of one client are serialised across the window and FTP threads
//   by its lock; a network transfer never runs under the lock.
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace yarvo {

// The name of the record that a client's state waits for the shop.
inline const QString kWaitingRecordName = QStringLiteral("Upload");
// The package a client folder holds while it waits.
inline const QString kClientPackageName = QStringLiteral("tarifas.zip");

class ClientFolder {
public:
    // Office n of the working folder; the folder need not exist yet.
    ClientFolder(const QString &workingFolder, int office);

    int office() const { return office_; }
    // The folder's path (an existing spelling preferred), ending with "/".
    QString path() const;
    QString workingFolder() const { return workingFolder_; }

    // Serialises every change of this office's files across threads. Held
    // while a job reads and changes the folder, never across a transfer.
    // Recursive, so a job may call the helpers below while holding it.
    std::unique_lock<std::recursive_mutex> lock() const;

    // The stamp of the waiting record; nullopt when nothing waits. A record
    // written by an older version (no stamp) reads as an empty stamp.
    std::optional<QByteArray> waiting() const;
    bool waits() const { return waiting().has_value(); }
    // Marks the client's present state as waiting for the shop with a new
    // stamp (written atomically) and returns it. Throws FileError.
    QByteArray markWaiting();
    // Removes the waiting record only when its stamp is still stamp: the
    // state that was sent is still the state that waits. True when removed.
    bool clearWaitingIf(const QByteArray &stamp);

    // What a publication sends: the stamp of the waiting record and a copy of
    // the package taken together under the lock (a hard link where the file
    // system allows, so a later rewrite of the package leaves it untouched).
    struct Snapshot {
        QByteArray stamp;
        QString package;  // the snapshot's path; empty when the folder has no package
    };
    // nullopt when nothing waits. scratchPath is where the copy is made
    // (replaced when present). Throws FileError.
    std::optional<Snapshot> snapshotPackage(const QString &scratchPath) const;
    // After a confirmed publication of snapshot: clears the waiting record
    // and removes the folder's package when both are still the ones sent.
    // False when a newer state waits (it is left for the next publication).
    bool publicationConfirmed(const Snapshot &snapshot);

    // ---- Replication: changes of several files flushed once ----
    // A new waiting record (a new stamp) written under stagedPath without a
    // flush, for a ClientFolderChange that renames it in with its files.
    QByteArray stageWaitingRecord(const QString &stagedPath);
    QString waitingRecordPath() const;

private:
    QString workingFolder_;
    int office_;
};

// Serialises two offices at once (renumber) without deadlock: the lower office
// first.
std::pair<std::unique_lock<std::recursive_mutex>, std::unique_lock<std::recursive_mutex>> lockTwoClients(
    const ClientFolder &a, const ClientFolder &b);

// A record of work over several files kept until the work is whole, so that
// start-up can finish or undo what a kill left. Records live in the working
// folder's "TRABAJOS" folder (no client-folder rule takes that name), one
// file each, written atomically and flushed before the work's first change.
struct WorkRecord {
    QString name;       // the record's file name (unique per piece of work)
    QStringList lines;  // what the work needs to be finished or undone
};
// Writes (or rewrites) the record. Throws FileError.
void beginWork(const QString &workingFolder, const WorkRecord &record);
// Removes the record once the work is whole (or undone).
void endWork(const QString &workingFolder, const QString &name);
// The records a killed run left, by name; names starting with prefix only.
std::vector<WorkRecord> pendingWork(const QString &workingFolder, const QString &prefix = {});

// ---- Replication: a change of several files of one client, whole or not
// done after a kill at any point, with one flush ----
// Each new file is prepared under a name no reader takes (its "staged"
// name), the appends to the working folder's logs are made, everything is
// flushed once (one syncfs), then the staged files are renamed in and the
// old ones removed. A work record written before the first file names every
// step, and is marked once the flush is done: start-up
// (finishInterruptedChanges) renames in what a kill left staged after that
// mark, and before it removes the staged files and cuts the appends off.
// The caller holds the folder's lock.
class ClientFolderChange {
public:
    ClientFolderChange(ClientFolder &folder, const QString &workName);
    ~ClientFolderChange();  // undoes a change not committed
    ClientFolderChange(const ClientFolderChange &) = delete;
    ClientFolderChange &operator=(const ClientFolderChange &) = delete;

    // Where target's new contents are prepared.
    static QString stagedPath(const QString &target);
    // target gets data at commit.
    void write(const QString &target, const QByteArray &data, FileMode mode = FileMode::Normal);
    // target gets what make writes at the staged path it is given (without a
    // flush), made at commit after the files given before.
    void writeWith(const QString &target, std::function<void(const QString &staged)> make);
    // path (a file of the folder) goes at commit.
    void remove(const QString &path);
    // bytes go at offset of path (-1: its end) at commit, before the flush.
    void append(const QString &path, const QByteArray &bytes, qint64 offset = -1);
    // The client is marked as waiting for the shop, with a new stamp.
    void markWaiting();
    // Makes the change whole. Throws YarvoError; before the flush nothing is
    // left changed, after it start-up completes what a failure left.
    void commit();
    // What could not be put back after a failure (messages); empty: all was.
    QStringList undoFailures() const { return undoFailures_; }

private:
    struct Staged {
        QString target;
        std::function<void(const QString &)> make;
    };
    struct Append {
        QString path;
        QByteArray bytes;
        qint64 offset;
        bool done = false;
    };
    void undo();
    WorkRecord record(bool flushed) const;
    ClientFolder &folder_;
    QString workName_;
    std::vector<Staged> staged_;
    QStringList removed_;
    std::vector<Append> appends_;
    bool recorded_ = false;
    bool finished_ = false;
    QStringList undoFailures_;
};

// Completes or undoes the changes a killed run left (names starting with
// prefix); once at start-up, before any work touches the clients. Returns
// how many were found.
int finishInterruptedChanges(const QString &workingFolder, const QString &prefix);

}  // namespace yarvo
