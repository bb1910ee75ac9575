// Settings replication without windows: items, record codes, table files,
// the fetched package and the rebuilt one.
#include "clients/ClientRecord.h"
#include "console/Replication.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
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

#include <cstring>
#include <map>
#include <sys/inotify.h>
#include <unistd.h>

using namespace yarvo;

namespace {

// Common ground for the replication tests: a temporary working folder, a request whose page holds
// neutral values, and hooks that stay unset until a test needs them. Tests tick items in r, run
// the replication and read the result back through the small readers below.
struct Replica {
    Replica() {
        // A fixed day keeps results that fall back on "today" the same whenever the tests run.
        r.today = QDate(2024, 3, 5);
        r.page.password = "1234";
        r.page.daysWithoutTelesupervision = "0";
        r.page.lockedLines = "0";
        r.page.amount = "0.000";
    }
    // Writes a client with the old acronym "VIEJO", so a replaced one is easy to tell.
    // storedOffice makes the record name an office other than its folder's.
    void client(int office, int tableCode, const QString &storedOffice = QString()) const {
        ClientRecord rec = BlankClientRecord(office);
        if (!storedOffice.isEmpty()) rec.Office = storedOffice;
        rec.TableCode = tableCode;
        rec.Acronym = "VIEJO";
        env.writeFile(QStringLiteral("work/LOC%1/DATO.TCP").arg(office, 2, 10, QLatin1Char('0')),
                      encodeClientRecord(rec));
    }
    QString work(const QString &relative) const { return env.workingFolder() + relative; }
    // A file of the working folder; empty when there is none.
    QByteArray workFile(const QString &relative) const {
        // A missing file and an empty one look the same here, which lets before and after be
        // compared when neither exists.
        return QFileInfo::exists(work(relative)) ? readWholeFile(work(relative)) : QByteArray();
    }
    QStringList logTexts() const {
        QStringList out;
        if (!QFileInfo::exists(work("Log.dat"))) return out;
        for (const LogEntry &e : readLogEntries(work("Log.dat"))) out << e.text;
        return out;
    }
    QString setting(const QString &key, int office) const {
        QString v;
        // A missing key fails the test at once, so an empty result isn't mistaken for a stored
        // empty value.
        EXPECT_TRUE(GetClientSetting(key, office, v));
        return v;
    }
    test::TempEnv env;
    ReplicationRequest r;
    ReplicationHooks hooks;
};

// The rate-table files a client folder holds, by name.
QStringList tableFiles(const QString &folder) {
    QStringList out;
    // Sorted by name and matched without regard to case, so the list compares directly with a
    // literal one and "old.tab" counts as a table.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (QStringList({"TAB", "COS", "DAT", "TBL"}).contains(QFileInfo(name).suffix().toUpper())) out << name;
    return out;
}

}  // namespace

// A run over many targets finds the tables folder once: without a TABLAS
// folder, finding it takes a reading of the whole working folder (thousands
// of client folders) whenever the folder changed, and work elsewhere in it
// between targets (here an entry made and removed by each fetch) changes it.
// inotify counts how often the working folder itself is opened for reading.
TEST(Replication, ARunReadsTheWorkingFolderOnceForAllTargets) {
    Replica t;
    QList<int> offices;
    for (int n = 1; n <= 8; ++n) {
        t.client(n, 2);
        offices << n;
    }
    // If the run had to create the log, that alone would change the working folder and could cause
    // another reading.
    t.env.writeFile("work/Log.dat", "");  // the activity log, there from the first login
    t.r.items[ReplTableKind] = true;
    t.r.items[ReplAcronym] = true;
    // No folder of this acronym is made, so the lookup fails for all eight clients and has to stay
    // cheap even then.
    t.r.acronym = "NUEVO";
    t.r.tableKindIndex = 2;
    t.hooks.fetchPackage = [&](int, const QString &, const QString &) {
        QDir(t.env.workingFolder()).mkdir("FTP.tmp");
        QDir(t.env.workingFolder()).rmdir("FTP.tmp");
        // Absent tells the replication that the server holds no package, so it goes on with the
        // local files.
        return ServerFetch::Absent;
    };
    // Non-blocking, so the read loop below ends when the queue is empty; a blocking read would
    // wait forever.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watched only once the setup is done, so opens made while writing the clients aren't counted.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(t.env.workingFolder()).constData(), IN_OPEN), 0);
    const ReplicationRun run = runReplication(offices, t.r, t.hooks);
    int folderOpens = 0;
    // One read returns several events of varying length, and the buffer is cast to their type, so
    // it needs that type's alignment.
    alignas(inotify_event) char buf[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            if (e->len == 0 && (e->mask & IN_ISDIR)) ++folderOpens;  // the folder itself, not an entry
            // The step is the header plus len, the size of the name field with its padding; a
            // fixed step would land in the middle of an event.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    EXPECT_EQ(run.replicated.size(), offices.size());
    EXPECT_LE(folderOpens, 1);
    // No tables of the acronym: the table items are refused for each.
    EXPECT_EQ(run.tablesRefused.size(), offices.size());
    EXPECT_EQ(readClientRecord(t.work("LOC08")).Acronym, "VIEJO");
}

// Codes 1 to 3 go with MODEM and 4 to 6 with FTP, ordered by table kind within each three.
// Changing the kind stays within the three: 5 becomes 6 for kind 2. Changing the connection keeps
// the kind: 6 becomes 3. An item that isn't ticked has no say, so 6 with kind 0 becomes 4 although
// the request says MODEM.
TEST(Replication, RecordCodesOfTableKindConnectionAndAcronym) {
    struct Case {
        int item;
        int kind;
        const char *connection;
        int before;
        int after;
    } cases[] = {
        {ReplTableKind, 2, "FTP", 2, 3},    {ReplTableKind, 2, "FTP", 5, 6},  {ReplTableKind, 0, "MODEM", 6, 4},
        {ReplConnection, 0, "FTP", 1, 4},   {ReplConnection, 0, "FTP", 4, 4}, {ReplConnection, 0, "MODEM", 6, 3},
        {ReplConnection, 0, "MODEM", 2, 2},
    };
    for (const Case &c : cases) {
        ReplicationRequest r;
        r.items[c.item] = true;
        r.tableKindIndex = c.kind;
        r.connection = c.connection;
        ClientRecord rec;
        rec.TableCode = c.before;
        EXPECT_EQ(replicatedRecord(rec, r).TableCode, c.after) << c.item << " " << c.before;
    }
    ReplicationRequest r;
    r.items[ReplAcronym] = true;
    // The acronym is cut to 20 characters, without an error.
    r.acronym = QString(25, 'A');
    EXPECT_EQ(replicatedRecord(ClientRecord(), r).Acronym, QString(20, 'A'));
}

TEST(Replication, GatedItemsWriteAndLogOnlyWhatDiffers) {
    Replica t;
    t.client(2, 1);
    // The same password as the page's default, so this ticked item must neither be written nor
    // logged.
    SetClientSetting("password", "1234", "0002");
    t.r.items[ReplPassword] = true;
    t.r.items[ReplLockedLines] = true;
    t.r.items[ReplAmount] = true;
    t.r.page.lockedLines = "3";
    t.r.page.amount = "12.500";
    QStringList asked;
    // Records who is asked about: the amount alone needs an auditor's name, and that name ends up
    // in brackets in its log entry.
    t.hooks.askAudit = [&](const QString &nnnn) {
        asked << nnnn;
        return QString("auditado");
    };
    replicateToClient(2, t.r, t.hooks);
    EXPECT_EQ(t.setting("cantidad lineas bloqueadas", 2), "3");
    EXPECT_EQ(t.setting("Saldo", 2), "12.500");
    EXPECT_EQ(asked, QStringList({"0002"}));
    // The entries put the new value first: 3 replaces an unset count, which is shown as 0.
    EXPECT_EQ(t.logTexts(), QStringList({QString::fromUtf8("Modificaión cantidad líneas bloqueadas = 3 => 0"),
                                         QString::fromUtf8("Modificaión Monto = 12.500 => 0.000 [auditado]")}));

    // A different password is written; the log names the field only.
    t.r.items = {};
    t.r.items[ReplPassword] = true;
    t.r.page.password = "9876";
    replicateToClient(2, t.r, t.hooks);
    EXPECT_TRUE(t.setting("password", 2).startsWith("9876"));
    EXPECT_EQ(t.logTexts().last(), QString::fromUtf8("Modificación Password = "));
    EXPECT_TRUE(t.logTexts().filter("9876").isEmpty());
}

TEST(Replication, DawAndDayItems) {
    Replica t;
    t.client(2, 1);
    t.r.items[ReplDaw] = true;
    t.r.items[ReplLockDay] = true;
    // The date and its tick travel together. One unticked end switches off both, even though the
    // other is ticked.
    t.r.page.dawStart = {QDate(2024, 1, 10), false};  // unticked: both written as 0
    t.r.page.dawEnd = {QDate(2024, 2, 10), true};
    t.r.page.lockDay = {QDate(1970, 1, 1), true};  // before 1982: today
    replicateToClient(2, t.r, t.hooks);
    EXPECT_EQ(t.setting("inicio *.daw", 2), "0");
    EXPECT_EQ(t.setting("ultimo *.daw", 2), "0");
    // The stored day is today's, while the log below still quotes the date on the page, 01/01/70.
    EXPECT_EQ(t.setting("dia bloqueo equipo", 2), QString::number(dateToDayNumber(QDate(2024, 3, 5))));
    const QStringList log = t.logTexts();
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[0].startsWith(QString::fromUtf8("Modificación inicio *.Daw = 10/01/24 => ")));
    EXPECT_TRUE(log[1].startsWith(QString::fromUtf8("Modificación Inicio/Fin Daw = ")));
    EXPECT_TRUE(log[1].endsWith(" => No"));
    EXPECT_TRUE(log[2].startsWith(QString::fromUtf8("Modificación Fin *.Daw = 10/02/24 => ")));
    EXPECT_TRUE(log[3].startsWith(QString::fromUtf8("Modificaión Día bloqueo equipo = 01/01/70 => ")));
    EXPECT_EQ(log[4], QString::fromUtf8("Modificaión Día bloqueo equipo = No => Si"));

    // Unchanged DAW still writes its three entries; an unchanged day none.
    replicateToClient(2, t.r, t.hooks);
    // Five entries from the first run plus the three of DAW make eight.
    EXPECT_EQ(t.logTexts().size(), 8);
}

TEST(Replication, TableFilesAndRecordOfTheTarget) {
    Replica t;
    t.client(2, 5);
    t.client(3, 1, "0099");  // a record that names another office
    t.env.writeFile("work/TABLAS/NUEVO/A.TBL", "new-tbl");
    t.env.writeFile("work/TABLAS/NUEVO/B.DAT", "new-dat");
    // Both folders start alike, with an old table, a cost file and a file that shares its name
    // with a new one, so removal and overwriting are both seen.
    for (const QString &f : {QString("LOC02"), QString("LOC03")}) {
        t.env.writeFile("work/" + f + "/viejo.tab", "t");
        t.env.writeFile("work/" + f + "/costo.cos", "c");
        t.env.writeFile("work/" + f + "/A.TBL", "old-tbl");
    }
    t.r.items[ReplTableKind] = true;
    t.r.items[ReplAcronym] = true;
    t.r.acronym = "NUEVO";
    t.r.tableKindIndex = 2;  // *.TBL
    t.r.connection = "FTP";
    replicateToClient(2, t.r, t.hooks);
    replicateToClient(3, t.r, t.hooks);

    const ClientRecord r2 = readClientRecord(t.work("LOC02"));
    // From 5 to 6: the kind changes and the FTP half of the codes is kept.
    EXPECT_EQ(r2.TableCode, 6);
    EXPECT_EQ(r2.Acronym, "NUEVO");
    const ClientRecord r3 = readClientRecord(t.work("LOC03"));
    EXPECT_EQ(r3.TableCode, 1) << "a record of another office is left alone";
    EXPECT_EQ(r3.Acronym, "VIEJO");
    // The files are replaced in both folders, even where the record was left alone. B.DAT isn't
    // copied, because only the chosen kind travels.
    for (const QString &f : {QString("LOC02/"), QString("LOC03/")}) {
        EXPECT_EQ(t.env.readFile("work/" + f + "A.TBL"), "new-tbl");
        EXPECT_FALSE(QFileInfo::exists(t.work(f + "viejo.tab")));
        EXPECT_FALSE(QFileInfo::exists(t.work(f + "B.DAT")));
        EXPECT_FALSE(QFileInfo::exists(t.work(f + "costo.cos"))) << "a cost file goes with the old tables";
    }
    // No setting was written: no settings file is made up for the package.
    EXPECT_EQ(zipEntryNames(t.work("LOC02/tarifas.zip")), QStringList({"A.TBL"}));
    EXPECT_FALSE(QFileInfo::exists(t.work("LOC02/Telyarvo.TCP")));

    // An acronym that would leave the tables folder stops before anything is touched.
    t.r.acronym = "../LOC02";
    EXPECT_THROW(replicateToClient(3, t.r, t.hooks), YarvoError);
    EXPECT_TRUE(QFileInfo::exists(t.work("LOC03/A.TBL")));
}

// A ".TAB" is priced by the ".COS" beside it: the new acronym's pair
// replaces the old pair, in the folder and in the package, and another table
// kind leaves no cost file behind.
TEST(Replication, ATabTravelsWithItsCostFile) {
    Replica t;
    t.client(2, 4);
    t.env.writeFile("work/TABLAS/NUEVO/NEW.TAB", "new-tab");
    t.env.writeFile("work/TABLAS/NUEVO/NEW.COS", "new-cos");
    t.env.writeFile("work/TABLAS/NUEVO/NEW.DAT", "new-dat");
    t.env.writeFile("work/LOC02/old.tab", "old-tab");
    t.env.writeFile("work/LOC02/old.cos", "old-cos");
    t.r.acronym = "NUEVO";
    t.r.connection = "FTP";
    // The retries are ticked to have a setting written, which is what brings Telyarvo.TCP into the
    // packages expected below.
    t.r.items[ReplRetries] = true;
    t.r.page.retries = "2";
    QStringList uploaded;
    // The entries are listed at the moment of the upload, so the check is on what the server would
    // receive and not on what the folder holds later.
    t.hooks.uploadPackage = [&](int, const QString &, const QString &package) { uploaded = zipEntryNames(package); };
    // The cases run in order on one client, each starting from the files the last one left: the
    // second must clear away NEW.TAB and NEW.COS, and the third must bring them back without
    // NEW.DAT.
    const struct {
        int item;
        int kind;
        QStringList folder;   // the table files the client folder ends with
        QStringList package;  // the entries of the package uploaded
    } cases[] = {
        {ReplAcronym, 0, {"NEW.COS", "NEW.TAB"}, {"NEW.COS", "NEW.TAB", "Telyarvo.TCP"}},
        {ReplTableKind, 1, {"NEW.DAT"}, {"NEW.DAT", "Telyarvo.TCP"}},
        {ReplTableKind, 0, {"NEW.COS", "NEW.TAB"}, {"NEW.COS", "NEW.TAB", "Telyarvo.TCP"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Exactly one of the two items is ticked in each round, to show that either alone is
        // enough to exchange the files.
        t.r.items[ReplAcronym] = c.item == ReplAcronym;
        t.r.items[ReplTableKind] = c.item == ReplTableKind;
        t.r.tableKindIndex = c.kind;
        ASSERT_TRUE(replicateToClient(2, t.r, t.hooks));
        EXPECT_EQ(tableFiles(t.work("LOC02")), c.folder);
        EXPECT_EQ(uploaded, c.package);
        EXPECT_EQ(zipEntryNames(t.work("LOC02/tarifas.zip")), c.package);
    }
    EXPECT_EQ(t.env.readFile("work/LOC02/NEW.COS"), "new-cos");
}

// The package is built from the folder as the replication left it: tables
// copied under names the folder did not hold, the old ones gone, and a
// settings file the replication itself made, whatever the folder's history.
TEST(Replication, ThePackageHoldsWhatTheReplicationLeftInTheFolder) {
    Replica t;
    t.client(2, 5);
    t.env.writeFile("work/TABLAS/NUEVO/NEW.TBL", "new-tbl");
    t.env.writeFile("work/LOC02/old.tbl", "old-tbl");
    // A cost file in a subfolder is not among the tables being replaced: it stays and is packed
    // under its relative path.
    t.env.writeFile("work/LOC02/Sub/x.cos", "sub");
    // Forty call files fill the folder and must not get into the package.
    for (int k = 0; k < 40; ++k)
        t.env.writeFile(QStringLiteral("work/LOC02/%1.TRF").arg(25012003100000LL + k), "calls");
    t.r.items[ReplAcronym] = true;
    t.r.items[ReplRetries] = true;
    t.r.acronym = "NUEVO";
    // The files follow this index even though ReplTableKind isn't ticked here.
    t.r.tableKindIndex = 2;  // *.TBL
    t.r.page.retries = "3";
    ASSERT_TRUE(replicateToClient(2, t.r, t.hooks));

    EXPECT_FALSE(QFileInfo::exists(t.work("LOC02/old.tbl")));
    QStringList entries = zipEntryNames(t.work("LOC02/tarifas.zip"));
    // Sorted first, since the order of the entries isn't what is being checked.
    entries.sort();
    EXPECT_EQ(entries, QStringList({"NEW.TBL", "Sub/x.cos", "Telyarvo.TCP"}));
}

TEST(Replication, FetchedPackageGivesTheSettingsAndTheRebuiltOneIsUploaded) {
    Replica t;
    t.client(2, 4);
    t.client(8, 4);
    // Client 8 serves only as a source: its settings file becomes the server's package, with a
    // value that client 2 doesn't have.
    SetClientSetting("dias sin telesupervision", "5", "0008");
    createZip(t.env.path("server.zip"), t.work("LOC08"), {"Telyarvo.tcp"});
    QStringList calls;
    // Stands in for the server. The download is named Tarifas.zip with a capital, so it is a
    // different file from the local tarifas.zip, which must already be gone by then.
    t.hooks.fetchPackage = [&](int office, const QString &nnnn, const QString &folder) {
        calls << "fetch " + nnnn;
        EXPECT_EQ(office, 2);
        EXPECT_FALSE(QFileInfo::exists(folder + "tarifas.zip")) << "a stale package is gone first";
        QFile::copy(t.env.path("server.zip"), folder + "Tarifas.zip");
        return ServerFetch::Fetched;
    };
    t.hooks.uploadPackage = [&](int, const QString &nnnn, const QString &package) {
        calls << "upload " + nnnn;
        EXPECT_TRUE(zipHasEntry(package, "Telyarvo.tcp"));
    };
    t.env.writeFile("work/LOC02/tarifas.zip", "stale");
    // Even with nothing ticked the client goes through the whole round: fetch, take over the
    // settings, rebuild, upload.
    EXPECT_TRUE(replicateToClient(2, t.r, t.hooks));  // no item ticked
    EXPECT_EQ(calls, QStringList({"fetch 0002", "upload 0002"}));
    EXPECT_EQ(t.setting("dias sin telesupervision", 2), "5");
    // The download is removed once it has been read, and the package that remains is the rebuilt
    // one.
    EXPECT_FALSE(QFileInfo::exists(t.work("LOC02/Tarifas.zip")));
    EXPECT_TRUE(QFileInfo::exists(t.work("LOC02/tarifas.zip")));
    // Settings taken over from the server are not changes made by the user, so they leave no log
    // entry.
    EXPECT_TRUE(t.logTexts().isEmpty());

    // A download that is no archive leaves the local settings.
    t.hooks.fetchPackage = [&](int, const QString &, const QString &folder) {
        QFile f(folder + "Tarifas.zip");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip");
        return ServerFetch::Fetched;
    };
    replicateToClient(2, t.r, t.hooks);
    EXPECT_EQ(t.setting("dias sin telesupervision", 2), "5");
}

// Uploading over a package that couldn't be read would destroy the shop's values. The replication
// therefore goes ahead only if the server has no package at all, and in the other three cases
// returns false and touches nothing.
TEST(Replication, OnlyAReadPackageOrNoneAtAllIsReplacedOnTheServer) {
    Replica t;
    t.client(2, 4);
    SetClientSetting("Saldo", "111.000", "0002");  // stale: the shop's value is on the server
    t.r.items[ReplAmount] = true;
    t.r.page.amount = "50.000";
    struct Case {
        const char *what;
        ServerFetch fetch;
        // Empty means that no file is written, which tells "Fetched but nothing there" from a
        // download that isn't an archive.
        QByteArray download;  // left in the client folder by the fetch
        bool replicated;
    } cases[] = {
        {"fetch failed", ServerFetch::Failed, {}, false},
        {"no archive", ServerFetch::Fetched, "not a zip", false},
        {"nothing downloaded", ServerFetch::Fetched, {}, false},
        {"no package on the server", ServerFetch::Absent, {}, true},
    };
    for (const Case &c : cases) {
        // Set again for each case, so that a case which writes 50.000 can't influence the next
        // one; the log is removed for the same reason.
        SetClientSetting("Saldo", "111.000", "0002");
        QFile::remove(t.work("Log.dat"));
        QStringList uploads;
        t.hooks.fetchPackage = [&](int, const QString &, const QString &folder) {
            if (!c.download.isEmpty()) {
                QFile f(folder + "Tarifas.zip");
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(c.download);
            }
            return c.fetch;
        };
        t.hooks.uploadPackage = [&](int, const QString &nnnn, const QString &) { uploads << nnnn; };
        t.hooks.askAudit = [](const QString &) { return QString("a"); };
        // The result, the upload, the setting and the log have to agree: all of them happen or
        // none does. The download is gone either way.
        EXPECT_EQ(replicateToClient(2, t.r, t.hooks), c.replicated) << c.what;
        EXPECT_EQ(uploads, c.replicated ? QStringList{"0002"} : QStringList{}) << c.what;
        EXPECT_EQ(t.setting("Saldo", 2), c.replicated ? "50.000" : "111.000") << c.what;
        EXPECT_EQ(t.logTexts().size(), c.replicated ? 1 : 0) << c.what;
        EXPECT_FALSE(QFileInfo::exists(t.work("LOC02/Tarifas.zip"))) << c.what;
    }
    EXPECT_EQ(replicationSkippedMessage({"0002", "0015"}),
              QString::fromUtf8("No se replicó a estos clientes: no se pudo leer su paquete de FTP, que queda como "
                                "estaba.\r\n0002, 0015"));
}

TEST(Replication, ClientListAndLines) {
    Replica t;
    t.client(1, 1);
    t.client(12, 1);
    t.client(30, 1);
    t.env.writeFile("work/LOC7/DATO.TCP", encodeClientRecord(BlankClientRecord(7)));  // not a client folder name
    // The office given here is the one replicated from and is left out, so of 1, 12 and 30 two
    // remain.
    const auto list = listReplicationClients(t.env.workingFolder(), "0012");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].office, 1);
    EXPECT_EQ(list[1].office, 30);
    // The number, two fields of 50 and two separators make 106 characters. The fixed width lets
    // officeOfReplicationLine read the number back from the line's start.
    EXPECT_EQ(list[1].line.size(), 4 + 1 + 50 + 1 + 50);
    EXPECT_EQ(officeOfReplicationLine(list[1].line), 30);
    EXPECT_THROW(officeOfReplicationLine("abcd|x"), YarvoError);
    // Zero is numeric but no office, so it throws just as letters do.
    EXPECT_THROW(officeOfReplicationLine("0000|x"), YarvoError);
}

// A disk that fills up at each step of a client's replication: the client
// gets every item (settings, their control.win lines and Log.dat entries,
// record, tables and package) or none, and the message says which clients
// got the changes, which did not, and what failed.
TEST(Replication, AFullDiskLeavesEachClientWholeOldOrWholeNew) {
    Replica t;
    const QString w = t.env.workingFolder();
    // The full disk is imitated by a limit on file size, which fails with EFBIG. The text is taken
    // from the system because it varies with the locale.
    const QString efbig = QString::fromLocal8Bit(strerror(EFBIG));
    const QList<int> offices = {2, 3, 4};
    for (int office : offices) {
        t.client(office, 1);
        const QString f = QStringLiteral("work/LOC%1/").arg(office, 2, 10, QLatin1Char('0'));
        t.env.writeFile(f + "old.tab", "old-tab");
        t.env.writeFile(f + "old.cos", "old-cos");
    }
    t.r.items[ReplPassword] = true;
    t.r.items[ReplDaysWithoutTelesupervision] = true;
    t.r.items[ReplLockedLines] = true;
    t.r.items[ReplRetries] = true;
    t.r.items[ReplTableKind] = true;
    t.r.items[ReplAcronym] = true;
    t.r.page.password = "4321";
    t.r.page.daysWithoutTelesupervision = "9";
    t.r.page.lockedLines = "3";
    t.r.page.retries = "2";
    t.r.acronym = "NUEVO";
    t.r.tableKindIndex = 0;  // *.TAB
    t.r.connection = "MODEM";

    using test::ClientState;
    const auto stateOf = [&](int office) { return test::clientStateOf(w, office); };
    // Whole-new: every item written, logged and packed.
    const auto replicated = [&](int office) {
        const ClientState s = stateOf(office);
        EXPECT_EQ(t.setting("dias sin telesupervision", office), "9");
        EXPECT_EQ(t.setting("cantidad lineas bloqueadas", office), "3");
        EXPECT_EQ(t.setting("Cantidad_Reintento", office), "2");
        EXPECT_TRUE(t.setting("password", office).startsWith("4321"));
        EXPECT_EQ(s.controlLines, 4);
        EXPECT_EQ(s.logEntries, 3);
        EXPECT_EQ(readClientRecord(t.work(QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0')))).Acronym,
                  "NUEVO");
        QStringList names;
        for (const auto &[name, bytes] : s.files) names << name;
        // The old pair is gone, the new one is there, and the package and the Upload file show
        // that the client went all the way through.
        EXPECT_EQ(names, QStringList({"DATO.TCP", "NEW.COS", "NEW.TAB", "Telyarvo.TCP", "Upload", "tarifas.zip"}));
    };

    // Each case lets the run get further before a file outgrows the limit. In control.win 5990
    // bytes leave room for 10. In Log.dat a 19th record fits into 6000 bytes and a 20th doesn't.
    // Tables of 5000 bytes each fit by themselves, but not packed together.
    const struct {
        const char *name;
        qint64 limit;           // the largest file the disk still takes
        qint64 controlWinSize;  // control.win holds this much first
        qint64 logRecords;      // Log.dat holds this many records first
        qint64 tableSize;       // the size of the new .TAB and .COS (incompressible)
        int settingsGrownTo;    // client 3's Telyarvo.TCP grown to this size first (0: as made)
        int replicatedCount;    // clients whole-new at the end, in order
        QString message;
    } cases[] = {
        {"no room for Telyarvo.TCP", 3000, 0, 0, 10, 0, 0,
         "Error de escritura en " + w + "LOC02/Telyarvo.TCP: " + efbig},
        {"no room for the control.win lines", 6000, 5990, 0, 10, 0, 0,
         "Error de escritura en " + w + "control.win: " + efbig},
        {"no room for the second Log.dat entry", 6000, 0, 18, 10, 0, 0,
         "Error de escritura en " + w + "Log.dat: " + efbig},
        {"no room for the package", 6000, 0, 0, 5000, 0, 0,
         "Error al crear el archivo ZIP " + w + "LOC02/tarifas.zip: Error de escritura en " + w +
             "LOC02/tarifas.zip: " + efbig},
        {"no room for the second client's settings", 6000, 0, 0, 10, 7000, 1,
         "Error de escritura en " + w + "LOC03/Telyarvo.TCP: " + efbig},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every client as it was: old tables, days without telesupervision 5, empty logs.
        for (int office : offices) {
            const QString f = QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0'));
            // All but the record is cleared, hidden leftovers included; client() then writes
            // DATO.TCP anew, because an earlier case may have changed it.
            for (const QString &name : QDir(t.work(f)).entryList(QDir::Files | QDir::Hidden))
                if (name != "DATO.TCP") QFile::remove(t.work(f + name));
            t.client(office, 1);
            t.env.writeFile("work/" + f + "old.tab", "old-tab");
            t.env.writeFile("work/" + f + "old.cos", "old-cos");
            SetClientSetting("dias sin telesupervision", "5", officeText(office));
            // At 7000 bytes this file is past the 6000 limit, so client 2 gets through and client
            // 3 fails at its first write.
            if (office == 3 && c.settingsGrownTo)
                writeFileAtomic(t.work(f + "Telyarvo.TCP"),
                                readWholeFile(t.work(f + "Telyarvo.TCP")).leftJustified(c.settingsGrownTo, '\0'));
        }
        // Removed after the settings are made, so that whatever this setup wrote there doesn't
        // count as the run's.
        QFile::remove(w + "control.win");
        QFile::remove(w + "Log.dat");
        if (c.controlWinSize) t.env.writeFile("work/control.win", QByteArray(c.controlWinSize, 'x'));
        if (c.logRecords) t.env.writeFile("work/Log.dat", QByteArray(c.logRecords * kLogEntrySize, '\0'));
        QByteArray table;
        // Pseudo-random bytes from a fixed seed: the same in each run, and zip can't shrink them,
        // so the package really exceeds the limit. Unsigned arithmetic wraps by definition, and
        // the higher bits are used because the low ones of such a generator repeat quickly.
        for (quint32 x = 12345; table.size() < c.tableSize; x = x * 1103515245u + 12345u) table += char(x >> 16);
        t.env.writeFile("work/TABLAS/NUEVO/NEW.TAB", table);
        t.env.writeFile("work/TABLAS/NUEVO/NEW.COS", table + "c");
        // Taken after all of the setup and before the run, so a difference found later is the
        // run's doing.
        std::map<int, ClientState> before;
        for (int office : offices) before[office] = stateOf(office);
        const QByteArray controlBefore = t.workFile("control.win");
        const QByteArray logBefore = t.workFile("Log.dat");

        // The limit applies to a whole process, so the replication runs in a child, and its error
        // comes back as text to be compared here.
        const test::ChildOutcome r = test::runWithFileSizeLimit(c.limit, [&] {
            (void)runReplication(offices, t.r, t.hooks);
            return QString();
        });
        ASSERT_TRUE(r.finished);
        QStringList got, missed;
        // Clients are handled in order, so the first replicatedCount have the changes and the rest
        // don't. With at most one of three done, missed is never empty.
        for (int k = 0; k < offices.size(); ++k) (k < c.replicatedCount ? got : missed) << officeText(offices[k]);
        const QString failed = missed.first();
        // All three texts go into one arg call, which fills both %1 places and doesn't look for
        // markers in the inserted text.
        const QString tail = QString::fromUtf8("\r\nEl cliente %1 no recibió los cambios: sus archivos quedan como "
                                               "estaban.\r\nLa replicación se detuvo en el cliente %1.\r\n"
                                               "Recibieron los cambios: %2\r\nNo recibieron los cambios: %3")
                                 .arg(failed, got.isEmpty() ? "ninguno" : got.join(", "), missed.join(", "));
        EXPECT_EQ(r.error.toStdString(), (c.message + tail).toStdString());

        for (int k = 0; k < offices.size(); ++k) {
            SCOPED_TRACE(offices[k]);
            if (k < c.replicatedCount)
                replicated(offices[k]);
            else
                EXPECT_TRUE(stateOf(offices[k]) == before[offices[k]])
                    << "not whole-old: " << stateOf(offices[k]).text() << " was " << before[offices[k]].text();
        }
        // These two files are shared by all clients, so they can be compared byte for byte only if
        // no client was completed. In the Log.dat case the first entry had room, and equality
        // means that it doesn't stay behind.
        if (c.replicatedCount == 0) {
            EXPECT_EQ(t.workFile("control.win"), controlBefore);
            EXPECT_EQ(t.workFile("Log.dat"), logBefore);
        }
    }
}
