// Renumbering and deleting a client killed at each of their changes to the
// file system, then start-up: the client is in exactly one place, whole,
// with its record and its waiting record, and the log tells what stands.
#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "console/ClientSave.h"
#include "core/ActivityLog.h"
#include "platform/DirIndex.h"
#include "platform/Trash.h"
#include "support/KillAtWrite.h"
#include "support/Mounts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace yarvo;

namespace {

// Given to renumberClientFolder as its log text and compared verbatim with the single entry read
// back, so both sides change together.
const QString kRenumberText = QString::fromUtf8("Modificación cliente N° = 0012 => 0016");

// A client of a few dozen files, waiting for its publication; the trash on
// this disk or on another one (a tmpfs). Where mounts are allowed the whole
// lies on a tmpfs of its own, whose flushes cost nothing: hundreds of runs.
struct KilledClientWork : ::testing::Test {
    test::TempEnv env;
    // disk holds the working folder and the trash; otherDisk is mounted later inside it, over the
    // xdg folder.
    test::Mount disk, otherDisk;
    void SetUp() override {
        // The mount comes before mkpath: mounted afterwards, it would hide the working folder just
        // made. Its result isn't checked, so where mounts are refused the same paths lie on the
        // ordinary disk.
        disk.tmpfs(env.path("disk"), "64m");
        QDir().mkpath(wf());
        // Points the user's trash at disk/xdg/Trash, so the test reads its own trash and, until
        // otherDisk is mounted, one on the same file system as the clients.
        qputenv("XDG_DATA_HOME", env.path("disk/xdg").toUtf8());
    }
    void TearDown() override {
        // otherDisk lies beneath disk, so it is released first; a file system that still carries
        // another mount is busy.
        otherDisk.release();
        disk.release();
        qunsetenv("XDG_DATA_HOME");
    }
    QString wf() const { return env.path("disk/work/"); }
    QString work(const QString &rel) const { return wf() + rel; }

    // A fresh working folder holding client office; returns its files.
    QMap<QString, QByteArray> freshClient(int office) {
        // Cleared before the tree is rebuilt by hand, so nothing kept from the previous round can
        // stand for the new files.
        dirindex::clear();
        // Hidden entries are swept too, since a killed run may leave temporary ones. Log.dat goes
        // with the rest, so the log counts below are for one round.
        for (const QString &name : QDir(wf()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (QFileInfo(work(name)).isDir())
                QDir(work(name)).removeRecursively();
            else
                QFile::remove(work(name));
        // Only the two subfolders go, because disk/xdg itself may be the mount point of the other
        // disk.
        for (const QString &sub : {QStringLiteral("files"), QStringLiteral("info")})
            QDir(env.path("disk/xdg/Trash/" + sub)).removeRecursively();
        const QString folder = clientFolderName(office) + "/";
        ClientRecord r = BlankClientRecord(office);
        r.Denomination = QStringLiteral("Cliente");
        env.writeFile("disk/work/" + folder + "DATO.TCP", encodeClientRecord(r));
        // F00.TAB to F23.TAB have 100 to 123 bytes, filled with "a" to "x". No two are alike, so a
        // cut or swapped copy shows when the trees are compared.
        for (int i = 0; i < 24; ++i)
            env.writeFile("disk/work/" + folder + QStringLiteral("F%1.TAB").arg(i, 2, 10, QLatin1Char('0')),
                          QByteArray(100 + i, char('a' + i % 26)));
        env.writeFile("disk/work/" + folder + "sub/nota.txt", "n");
        env.writeFile("disk/work/" + folder + "tarifas.zip", "PK package");
        // Marked before the tree is read, so the returned map includes the waiting record and a
        // client that loses it no longer matches.
        ClientFolder(wf(), office).markWaiting();
        return test::treeContents(work(clientFolderName(office)));
    }
    std::vector<LogEntry> log() const {
        const QString path = work("Log.dat");
        return QFileInfo::exists(path) ? readLogEntries(path) : std::vector<LogEntry>{};
    }
    QStringList trashFiles() const {
        return QDir(env.path("disk/xdg/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // Every entry of the trash's records, temporary files included.
    QStringList trashRecords() const {
        return QDir(env.path("disk/xdg/Trash/info")).entryList(QDir::Files | QDir::Hidden);
    }
    // Every entry of the working folder but the log and the records of work.
    QStringList entries() const {
        QStringList out = QDir(wf()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // These two may rightly remain after the work. The tests look at unfinished work through
        // pendingWork and at the log through log().
        out.removeAll("Log.dat");
        out.removeAll("TRABAJOS");
        return out;
    }
    // With the trash on its own file system a folder can't simply be renamed into it: it has to be
    // copied and then removed, which adds many points to be killed at. False means the mount was
    // refused, and the callers skip that pass.
    bool trashOnOtherDisk() { return otherDisk.tmpfs(env.path("disk/xdg"), "16m"); }
};

}  // namespace

// Round k kills the renumbering at its k-th change, then runs the start-up recovery and accepts
// just two results: LOC12 as it was, or LOC16 complete. k grows until a run gets through without
// being killed, so no number of changes is written down here.
TEST_F(KilledClientWork, RenumberingIsWholeOrNotDoneAfterAKillAtAnyPoint) {
    // The same-disk pass has to come first: once mounted, otherDisk stays until TearDown.
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "trash on another disk" : "trash on the same disk");
        if (other && !trashOnOtherDisk()) {
            std::cout << "[  SKIPPED ] trash on another disk: " << otherDisk.error().toStdString() << "\n";
            continue;
        }
        int kills = 0, stayed = 0, moved = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(k);
            const auto before = freshClient(12);
            ClientRecord rec = readClientRecord(work("LOC12"));
            // Two fields change, so the expected DATO.TCP differs from the old one by more than
            // the number, and a record merely renumbered would fail.
            rec.Office = "0016";
            rec.Fax = "11-22";
            const test::KilledRun run =
                test::runKilledAtChange(k, [&] { renumberClientFolder(wf(), 12, 16, rec, kRenumberText); });
            // A run neither killed nor finished failed with its own error; without this check the
            // loop would take it for the last round.
            ASSERT_TRUE(run.killed || run.finished) << "the renumbering failed by itself";
            // Stands for the next start of the program: the index must not answer from before the
            // run, and the recovery then settles whatever the kill left.
            dirindex::clear();
            finishInterruptedClientWork(wf());

            EXPECT_TRUE(pendingWork(wf()).empty());
            const auto entries_ = entries();
            ASSERT_EQ(entries_.size(), 1) << entries_.join(' ').toStdString();
            const auto entriesLog = log();
            if (entries_[0] == "LOC12") {
                ++stayed;
                // A run that finished must have moved the client, so staying is right only after a
                // kill.
                EXPECT_TRUE(run.killed);
                EXPECT_EQ(test::treeContents(work("LOC12")), before) << "the client stays whole, untouched";
                EXPECT_TRUE(entriesLog.empty());
                EXPECT_TRUE(trashFiles().isEmpty()) << "nothing of a whole folder stays in the trash";
                EXPECT_TRUE(trashRecords().isEmpty());
            } else {
                ASSERT_EQ(entries_[0], "LOC16");
                ++moved;
                // Only DATO.TCP may differ from the old tree; the trash must still hold LOC12 with
                // its old record.
                auto expected = before;
                expected["DATO.TCP"] = encodeClientRecord(rec);
                EXPECT_EQ(test::treeContents(work("LOC16")), expected)
                    << "every file, the waiting record included, with the new record";
                ASSERT_EQ(entriesLog.size(), 1u) << "logged once";
                EXPECT_EQ(entriesLog[0].text, kRenumberText);
                EXPECT_EQ(entriesLog[0].office, "0016");
                EXPECT_EQ(trashFiles(), QStringList{"LOC12"});
                EXPECT_EQ(test::treeContents(env.path("disk/xdg/Trash/files/LOC12")), before);
                EXPECT_EQ(trashRecords(), QStringList{"LOC12.trashinfo"});
            }
            // Left after the checks, so the finished run is checked too.
            if (!run.killed) break;
            ++kills;
        }
        // freshClient writes 27 files itself, so two changes a file would give 54; passing 60
        // shows the kills reach inside the copying.
        EXPECT_GT(kills, 60) << "every file copied is a point of the kill";
        EXPECT_GT(stayed, 0);
        // The last, unkilled round accounts for one move. A second one proves that recovery
        // completed at least one killed renumbering.
        EXPECT_GT(moved, 1);
    }
}

// Works like the renumbering test, but the complete result is an empty working folder, the whole
// client in the trash and one log entry. An entry for a client that is still there counts as a
// failure, as does a partial copy left in the trash.
TEST_F(KilledClientWork, DeleteIsWholeOrNotDoneAfterAKillAtAnyPoint) {
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "trash on another disk" : "trash on the same disk");
        if (other && !trashOnOtherDisk()) {
            std::cout << "[  SKIPPED ] trash on another disk: " << otherDisk.error().toStdString() << "\n";
            continue;
        }
        int kills = 0, stayed = 0, gone = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(k);
            const auto before = freshClient(4);
            const test::KilledRun run = test::runKilledAtChange(k, [&] { deleteClientFolder(wf(), 4); });
            ASSERT_TRUE(run.killed || run.finished) << "the delete failed by itself";
            dirindex::clear();
            finishInterruptedClientWork(wf());

            EXPECT_TRUE(pendingWork(wf()).empty());
            const auto entries_ = entries();
            const auto entriesLog = log();
            if (!entries_.isEmpty()) {
                ++stayed;
                EXPECT_EQ(entries_, QStringList{"LOC04"});
                EXPECT_EQ(test::treeContents(work("LOC04")), before);
                EXPECT_TRUE(entriesLog.empty()) << "no \"Baja del cliente\" for a client that stays";
                EXPECT_TRUE(trashFiles().isEmpty());
                EXPECT_TRUE(trashRecords().isEmpty());
            } else {
                ++gone;
                EXPECT_EQ(trashFiles(), QStringList{"LOC04"});
                EXPECT_EQ(test::treeContents(env.path("disk/xdg/Trash/files/LOC04")), before);
                ASSERT_EQ(entriesLog.size(), 1u) << "\"Baja del cliente\" once";
                EXPECT_EQ(entriesLog[0].text, "Baja del cliente");
                EXPECT_EQ(entriesLog[0].office, "0004");
            }
            if (!run.killed) break;
            ++kills;
        }
        EXPECT_GT(stayed, 0);
        // One is the unkilled last round, so a second means start-up carried a killed delete
        // through.
        EXPECT_GT(gone, 1);
        // Asked only of the other disk: on the same one the folder can reach the trash by
        // renaming, with few changes to be killed at.
        if (other) {
            EXPECT_GT(kills, 60) << "every file copied to the trash is a point of the kill";
        }
    }
}
