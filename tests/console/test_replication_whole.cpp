// A client's replication is whole or not done: a waiting save keeps its
// package through a failed replication, a replication without a connection
// leaves the client marked as waiting, table items without tables are
// refused, and a kill at any write leaves each client wholly old or wholly
// new once start-up has finished what it found.
#include "clients/ClientFolder.h"
#include "clients/ClientRecord.h"
#include "console/Replication.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ModificationLog.h"
#include "core/Startup.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "support/ChildProcess.h"
#include "support/ClientState.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace yarvo;

// Every change a process makes to a file goes through one of these calls;
// a child that arms the count kills itself just before change number
// g_killAt, as a kill from outside at that point would leave the disk.
namespace {
std::atomic<long> g_killAt{0};
std::atomic<long> g_changes{0};
void countChange() {
    if (g_killAt.load() > 0 && ++g_changes >= g_killAt.load()) ::raise(SIGKILL);
}
template <typename F>
F real(const char *name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
ssize_t write(int fd, const void *buf, size_t n) {
    static const auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    countChange();
    return next(fd, buf, n);
}
ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t at) {
    static const auto next = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    countChange();
    return next(fd, buf, n, at);
}
int rename(const char *from, const char *to) {
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    countChange();
    return next(from, to);
}
int unlink(const char *path) {
    static const auto next = real<int (*)(const char *)>("unlink");
    countChange();
    return next(path);
}
int ftruncate64(int fd, off64_t size) {
    static const auto next = real<int (*)(int, off64_t)>("ftruncate64");
    countChange();
    return next(fd, size);
}
}

namespace {

QString folderOf(int office) { return QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0')); }

struct Whole {
    Whole() {
        r.today = QDate(2024, 3, 5);
        r.page.password = "4321";
        r.page.daysWithoutTelesupervision = "9";
        r.page.lockedLines = "3";
        r.page.amount = "0.000";
        r.page.retries = "2";
        r.acronym = "NUEVO";
        r.tableKindIndex = 0;  // *.TAB
        r.connection = "MODEM";
    }
    QString work(const QString &relative = {}) const { return env.workingFolder() + relative; }
    void client(int office) const {
        ClientRecord rec = BlankClientRecord(office);
        rec.TableCode = 1;
        rec.Acronym = "VIEJO";
        env.writeFile("work/" + folderOf(office) + "DATO.TCP", encodeClientRecord(rec));
        env.writeFile("work/" + folderOf(office) + "old.tab", "old-tab");
        env.writeFile("work/" + folderOf(office) + "old.cos", "old-cos");
        SetClientSetting("dias sin telesupervision", "0", officeText(office));
    }
    // A save of the client that waits for the shop: its package and its record.
    void waitingSave(int office) const {
        createZip(work(folderOf(office) + "tarifas.zip"), work(folderOf(office)), {"Telyarvo.tcp"});
        env.writeFile("work/" + folderOf(office) + "Upload", "guardado\r\n");
    }
    QString setting(const QString &key, int office) const {
        QString v;
        EXPECT_TRUE(GetClientSetting(key, office, v));
        return v;
    }
    test::TempEnv env;
    ReplicationRequest r;
    ReplicationHooks hooks;
};

using test::ClientState;
ClientState stateOf(const Whole &t, int office) { return test::clientStateOf(t.work(), office); }

}  // namespace

// A save waits (its package and "Upload"); a replication that fails on a
// full disk leaves every file of the client byte for byte, the package and
// the record included; one that succeeds builds on the saved settings (the
// server's are not fetched over them) and marks the client afresh.
TEST(ReplicationWhole, AFailedReplicationKeepsAWaitingSave) {
    Whole t;
    t.client(7);
    SetClientSetting("cantidad lineas bloqueadas", "6", "0007");  // saved, not yet published
    t.waitingSave(7);
    t.env.writeFile("work/Log.dat", QByteArray(19 * kLogEntrySize, '\0'));
    t.r.items[ReplDaysWithoutTelesupervision] = true;
    int fetches = 0;
    t.hooks.fetchPackage = [&](int, const QString &, const QString &folder) {
        ++fetches;
        t.env.writeFile("server.zip", "");
        QFile::copy(t.env.path("server.zip"), folder + "Tarifas.zip");
        return ServerFetch::Fetched;
    };
    const ClientState before = stateOf(t, 7);

    const test::ChildOutcome r = test::runWithFileSizeLimit(6000, [&] {
        (void)runReplication({7}, t.r, t.hooks);
        return QString();
    });
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.error.contains(
        QString::fromUtf8("El cliente 0007 no recibió los cambios: sus archivos quedan como estaban.")))
        << r.error.toStdString();
    EXPECT_TRUE(stateOf(t, 7) == before) << stateOf(t, 7).text() << " was " << before.text();

    QFile::remove(t.work("Log.dat"));
    ASSERT_EQ(runReplication({7}, t.r, t.hooks).replicated, QStringList({"0007"}));
    EXPECT_EQ(fetches, 0) << "a waiting save is not replaced by the server's settings";
    EXPECT_EQ(t.setting("dias sin telesupervision", 7), "9");
    EXPECT_EQ(t.setting("cantidad lineas bloqueadas", 7), "6");
    const std::optional<QByteArray> stamp = ClientFolder(t.work(), 7).waiting();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_NE(*stamp, "guardado");
    EXPECT_EQ(readZipEntry(t.work("LOC07/tarifas.zip"), "Telyarvo.tcp"), readWholeFile(t.work("LOC07/Telyarvo.TCP")));
}

// Without a connection nothing is uploaded: the client is marked as waiting
// with the package of its new settings, so the batch sends it and the next
// edit's fetch does not bring the shop's old value back.
TEST(ReplicationWhole, ARunWithoutConnectionLeavesTheClientWaiting) {
    Whole t;
    t.client(12);
    t.r.items[ReplDaysWithoutTelesupervision] = true;
    t.hooks.fetchPackage = [](int, const QString &, const QString &) { return ServerFetch::Absent; };
    ASSERT_TRUE(replicateToClient(12, t.r, t.hooks));
    EXPECT_TRUE(ClientFolder(t.work(), 12).waits());
    const QString settings = t.work("LOC12/Telyarvo.TCP");
    EXPECT_EQ(readZipEntry(t.work("LOC12/tarifas.zip"), "Telyarvo.tcp"), readWholeFile(settings));
    EXPECT_EQ(t.setting("dias sin telesupervision", 12), "9");
}

// "Tipo de tabla" and "Acrónimo" with no table of the kind chosen under the
// acronym's folder: the client keeps its tables, table code and acronym, gets
// the other items, and the run says which clients did not get the tables and why.
TEST(ReplicationWhole, TableItemsWithoutTablesAreRefused) {
    const struct {
        const char *what;
        int item;
        int kind;
        QStringList tables;  // under TABLAS/NUEVO; none: no folder
        QString why;
    } cases[] = {
        {"no folder", ReplAcronym, 0, {}, "no existe la carpeta TABLAS/NUEVO"},
        {"no .TAB", ReplTableKind, 0, {"A.DAT", "A.COS"}, "la carpeta TABLAS/NUEVO no tiene tablas *.TAB"},
        {"no .DAT", ReplTableKind, 1, {"A.TAB"}, "la carpeta TABLAS/NUEVO no tiene tablas *.DAT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Whole t;
        t.client(2);
        for (const QString &name : c.tables) t.env.writeFile("work/TABLAS/NUEVO/" + name, "new");
        t.r.items[c.item] = true;
        t.r.items[ReplRetries] = true;
        t.r.tableKindIndex = c.kind;
        const ReplicationRun run = runReplication({2}, t.r, t.hooks);
        EXPECT_EQ(run.replicated, QStringList({"0002"}));
        EXPECT_EQ(run.tablesRefused, QStringList({"0002"}));
        EXPECT_EQ(replicationTablesRefusedMessage(run),
                  QString::fromUtf8("No recibieron las tablas: 0002\r\nSus tablas y su tipo de tabla quedan como "
                                    "estaban: ") +
                      c.why + ".");
        const ClientRecord rec = readClientRecord(t.work("LOC02"));
        EXPECT_EQ(rec.TableCode, 1);
        EXPECT_EQ(rec.Acronym, "VIEJO");
        EXPECT_EQ(t.env.readFile("work/LOC02/old.tab"), "old-tab");
        EXPECT_EQ(t.env.readFile("work/LOC02/old.cos"), "old-cos");
        EXPECT_EQ(t.setting("Cantidad_Reintento", 2), "2");
        QStringList entries = zipEntryNames(t.work("LOC02/tarifas.zip"));
        entries.sort();
        EXPECT_EQ(entries, QStringList({"Telyarvo.TCP", "old.cos", "old.tab"}));
    }
}

// A run over three clients killed at each of its changes to a file in turn,
// then start-up: each client is wholly old or wholly new (files, record,
// tables, package and mark, and its control.win lines and Log.dat entries),
// and a waiting save's package survives on a client left old.
TEST(ReplicationWhole, AKillAtAnyWriteLeavesEachClientWholeAfterStartup) {
    const QList<int> offices = {2, 3, 4};
    int kills = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        Whole t;
        for (int office : offices) t.client(office);
        t.waitingSave(3);
        t.env.writeFile("work/TABLAS/NUEVO/NEW.TAB", "new-tab");
        t.env.writeFile("work/TABLAS/NUEVO/NEW.COS", "new-cos");
        for (int item :
             {ReplPassword, ReplDaysWithoutTelesupervision, ReplLockedLines, ReplRetries, ReplTableKind, ReplAcronym})
            t.r.items[item] = true;
        std::map<int, ClientState> before;
        for (int office : offices) before[office] = stateOf(t, office);

        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_changes = 0;
            g_killAt = k;
            try {
                (void)runReplication(offices, t.r, t.hooks);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        if (killed) {
            ++kills;
            removeLeftoverTemporaryFiles(t.work());
            finishInterruptedReplications(t.work());
        }
        EXPECT_TRUE(QDir(t.work("TRABAJOS")).entryList(QDir::Files).isEmpty());
        for (int office : offices) {
            SCOPED_TRACE(office);
            const ClientState now = stateOf(t, office);
            if (now == before[office]) continue;  // wholly old
            const QString f = folderOf(office);
            QStringList names;
            for (const auto &[name, bytes] : now.files) names << name;
            EXPECT_EQ(names, QStringList({"DATO.TCP", "NEW.COS", "NEW.TAB", "Telyarvo.TCP", "Upload", "tarifas.zip"}))
                << "not wholly old nor wholly new: " << now.text();
            EXPECT_EQ(readClientRecord(t.work(f)).Acronym, "NUEVO");
            EXPECT_EQ(t.setting("dias sin telesupervision", office), "9");
            EXPECT_EQ(now.controlLines, before[office].controlLines + 4);
            EXPECT_EQ(now.logEntries, before[office].logEntries + 3);
            EXPECT_NE(now.files.at("Upload"),
                      before[office].files.count("Upload") ? before[office].files.at("Upload") : QByteArray());
            if (now.files.count("tarifas.zip")) {
                QStringList entries = zipEntryNames(t.work(f + "tarifas.zip"));
                EXPECT_EQ(entries, QStringList({"NEW.COS", "NEW.TAB", "Telyarvo.TCP"}));
                EXPECT_EQ(readZipEntry(t.work(f + "tarifas.zip"), "Telyarvo.tcp"), now.files.at("Telyarvo.TCP"));
            }
        }
        if (!killed) break;
        if (HasFailure()) break;
    }
    EXPECT_GT(kills, 20);
}

// A run keeps the name of the user who asked for it in both logs, whoever
// is signed in when it reaches a client (it goes on through a change of user).
TEST(ReplicationWhole, TheLogsNameTheUserWhoAskedForTheRun) {
    Whole t;
    t.client(12);
    t.r.items[ReplDaysWithoutTelesupervision] = true;
    t.r.activityUser = "ANA";
    t.r.controlUser = "ANA";
    t.hooks.fetchPackage = [](int, const QString &, const QString &) { return ServerFetch::Absent; };
    const qsizetype before = readTextLines(t.work("control.win")).size();
    setLogUserSource([] { return QStringLiteral("PEPE"); });
    setModificationLogUser([] { return QStringLiteral("PEPE"); });
    const bool done = replicateToClient(12, t.r, t.hooks);
    setLogUserSource({});
    setModificationLogUser({});
    ASSERT_TRUE(done);
    const auto entries = readLogEntries(t.work("Log.dat"));
    ASSERT_FALSE(entries.empty());
    for (const LogEntry &e : entries) EXPECT_EQ(e.user, "ANA");
    const QStringList lines = readTextLines(t.work("control.win")).mid(before);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        EXPECT_TRUE(line.contains("ANA")) << line.toStdString();
        EXPECT_FALSE(line.contains("PEPE")) << line.toStdString();
    }
}
