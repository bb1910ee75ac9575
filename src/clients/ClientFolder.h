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
#include "platform/Trash.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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

    // ---- Renumber and delete
    // Whether the client's folder is there.
    bool exists() const;
    // Where a renumbering to this office builds the folder until it is whole
    // ("LOC16.nuevo"): a name that no client-folder rule takes, so nothing
    // reads the folder before it is renamed in.
    QString buildPath() const;
    // What a removal of this client's folder that stopped part way left (a
    // trash on another disk). While a rest is there the number is not free:
    // its whole copy is to come back to this folder.
    PartlyRemovedRests partlyRemoved() const;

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

}  // namespace yarvo
