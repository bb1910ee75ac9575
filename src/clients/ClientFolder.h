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

    // ---- Saves, the publication and the batch, the fetches, the table update ----

    // A save of this client under way on the window thread, from before its
    // first write until its mark. A question to the operator may come in
    // between, so it does not hold the lock; while one lasts, no fetch
    // replaces the client's settings, as if a record waited.
    class Saving {
    public:
        explicit Saving(const ClientFolder &client);
        ~Saving();
        Saving(const Saving &) = delete;
        Saving &operator=(const Saving &) = delete;

    private:
        int office_;
    };
    bool saving() const;

    // The end of a save that goes to the shop, under the lock: build (given
    // the folder's path) makes the package of what was saved, then the client
    // is marked waiting with a new stamp, which it returns. Without build,
    // any package of an earlier state goes and the next publication builds
    // one. When build throws, the record is written all the same without a
    // package (the next publication builds one) and the error goes on.
    QByteArray markSaved(const std::function<void(const QString &folder)> &build);

    // What became of a settings file the server's package brought.
    enum class FetchedSettings {
        Taken,      // it stands in the folder (or stood there byte for byte)
        SaveWaits,  // a record waits, or a save is under way: the local file stays
        Damaged,    // the program's reader refused it: the local file stays
    };
    // The one way a settings file from the server enters the folder (the
    // edit's fetch, the collection's refresh, the batch's rebuild for the
    // table update): the record is read under the lock at the moment of the
    // write, the file replaced in one atomic step (owner-only). Throws
    // FileError when it cannot be written (the old file stays).
    FetchedSettings takeServerSettings(const QByteArray &settings);

    // The record "Upload_Tablas": the table update replaced the client's
    // tables, which wait for the shop in a package rebuilt with the server's
    // settings file (never over a save that waits). Stamped as the record of
    // what waits; an old empty record reads as an empty stamp.
    std::optional<QByteArray> tablesWaiting() const;
    QByteArray markTablesWaiting();
    bool clearTablesWaitingIf(const QByteArray &stamp);

    // What one publication of the batch sends: the stamps of both records
    // and a copy of the package, taken together under the lock.
    struct Sending {
        std::optional<QByteArray> stamp;        // "Upload", when it waited
        std::optional<QByteArray> tablesStamp;  // "Upload_Tablas", when it waited
        QString package;                        // the copy's path; empty when nothing was built
    };
    // nullopt when neither record waits. Throws FileError.
    std::optional<Sending> snapshotSending(const QString &scratchPath) const;
    // After a confirmed publication of sending: each record still as it was
    // sent goes, and the package with the record it belonged to; a record
    // written since (a newer save, a newer table update) stays with its
    // package for the next publication.
    void sendingConfirmed(const Sending &sending);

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
