// The collection run against a real FTP server: traffic files of FTP-served
// clients are taken, everything else stays on the server.
#include "comm/CommTestSupport.h"

#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Zip.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;
using yarvo::test::soundSettings;

namespace {

class CollectionTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        control.collectTrf = [this] { return trf; };
        control.collectDaw = [this] { return daw; };
        control.officeInEdit = [this] { return inEdit; };
        control.timerInterval = [this] { return interval; };
        control.stopTimer = [this] { timerOn = false; };
        control.startTimer = [this] {
            timerOn = true;
            ++starts;
        };
        control.saveConnectionSettings = [this] {
            ++saves;
            timerOn = false;
        };
    }

    void makeClient(int office, qint32 tableCode, const QByteArray &settings = "old settings") {
        ClientRecord rec = BlankClientRecord(office);
        rec.TableCode = tableCode;
        rec.EquipmentKind = QStringLiteral("0");
        const QString folder = work(QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        writeClientRecord(folder, rec);
        writeWork(QStringLiteral("LOC%1/Telyarvo.TCP").arg(office, 2, 10, QLatin1Char('0')), settings);
    }
    // A zip built by Python so entry names stay as given (hostile ones too);
    // the contents travel in hexadecimal, any byte included.
    QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/z.zip");
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                        "for i in range(2, len(sys.argv), 2):\n"
                                        "    z.writestr(zipfile.ZipInfo(sys.argv[i]), bytes.fromhex(sys.argv[i+1]))\n"
                                        "z.close()\n"),
                         path};
        for (const auto &e : entries) args << e.first << QString::fromLatin1(e.second.toHex());
        EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), args), 0);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString trfPath(const QString &name) const { return QStringLiteral("oficinas/trf/") + name; }

    CollectionControl control;
    bool trf = true, daw = true, timerOn = true;
    int interval = 1000, starts = 0, saves = 0, inEdit = 0;
};

TEST_F(CollectionTest, ListingLinesGiveFileNames) {
    const struct {
        const char *line;
        const char *name;
    } cases[] = {
        {"drwxr-xr-x   2 owner group      4096 Jan 25 12:00 0012250120031200.TRF", ""},
        {"-rw-r--r--   1 owner group       120 Jan 25 12:00 001225012003120000.TRF", "001225012003120000.TRF"},
        {"-rw-r--r--   1 owner group       120 Jan 25 12:00 0012250120031200.daz", "0012250120031200.daz"},
        {"01-25-03  12:00PM       <DIR>          0012.TRF", ""},
        {"01-25-03  12:00PM                  120 Paquete.UPG", "Paquete.UPG"},
        {"01-25-03  12:00PM                  120 123456789012", "123456789012"},
        {"-rw-r--r--   1 owner group       120 Jan 25 12:00 notes.txt", ""},
        {"-rw-r--r--   1 owner group       120 Jan 25 12:00 a.TRF\\x   ", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseListingLine(QString::fromLatin1(c.line)), QString::fromLatin1(c.name)) << c.line;

    // Only an office and a well-formed traffic name of a ticked kind is taken.
    int office = 0;
    QString local;
    EXPECT_TRUE(takeTrafficName("001225012003120000.TRF", true, false, &office, &local));
    EXPECT_EQ(office, 12);
    EXPECT_EQ(local, "25012003120000.TRF");
    EXPECT_FALSE(takeTrafficName("001225012003120000.TRF", false, true));
    EXPECT_TRUE(takeTrafficName("001225012003120000.daz", false, true));
    for (const char *bad : {"0012250120031200.TRF", "00122501200312000.DAZ", "0012250120031200000.DAZ",
                            "0000250120031200.TRF", "0000250120031200.TRF", "00x225012003120000.TRF",
                            "0012..\\..\\03120000.TRF", "0012/5012003120000.TRF", "001225012003120000.TRB"})
        EXPECT_FALSE(takeTrafficName(QString::fromLatin1(bad), true, true)) << bad;

    EXPECT_TRUE(isUnpackableTrafficEntry("25012003.DAW"));
    for (const char *bad : {"../x.DAW", "/etc/x.DAW", "DATO.TCP", "telyarvo.tcp", "Upload", "01012003.TAB", "a*.DAW"})
        EXPECT_FALSE(isUnpackableTrafficEntry(QString::fromLatin1(bad))) << bad;
}

TEST_F(CollectionTest, RunTakesTrafficOfServedClientsAndLeavesTheRest) {
    makeClient(12, 4);
    makeClient(13, 2);  // modem client: its traffic stays
    // A marked client published first.
    makeClient(20, 5);
    writeWork("LOC20/01012003.DAT", "tables");
    writeWork("LOC20/Upload_Tablas", "");

    server.write("oficinas/tablas/0012Tarifas.zip",
                 zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}, {"01012003.TAB", "tab"}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    server.write(trfPath("001225012003130000.DAZ"), zipOf({{"25012003.DAW", "daw records"},
                                                           {"../escaped.DAW", "outside"},
                                                           {"DATO.TCP", "hostile record"},
                                                           {"Telyarvo.tcp", "hostile settings"}}));
    server.write(trfPath("001325012003120000.TRF"), "modem traffic");
    server.write(trfPath("009925012003120000.TRF"), "no client folder");
    server.write(trfPath("0012250120031200.TRF"), "short name");
    server.write(trfPath("0012..\\5012003120000.TRF"), "hostile name");
    server.write(trfPath("001226012003120000.TRF"), "");  // empty: neither taken nor deleted
    const QByteArray record12 = readWork("LOC12/DATO.TCP");

    ASSERT_TRUE(collectionRun(*link, control));

    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "trf records");
    EXPECT_TRUE(existsWork("LOC12/25012003130000.DAZ"));
    EXPECT_EQ(readWork("LOC12/25012003.DAW"), "daw records");
    EXPECT_EQ(readWork("LOC12/DATO.TCP"), record12);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh settings"));
    EXPECT_FALSE(QFile::exists(work("escaped.DAW")));
    EXPECT_FALSE(existsWork("LOC12/escaped.DAW"));
    EXPECT_FALSE(existsWork("LOC12/26012003120000.TRF"));
    EXPECT_EQ(readWork("LOC13/Telyarvo.TCP"), "old settings");

    EXPECT_EQ(server.entries("oficinas/trf"),
              QStringList({"0012..\\5012003120000.TRF", "0012250120031200.TRF", "001226012003120000.TRF",
                           "001325012003120000.TRF", "009925012003120000.TRF"}));
    EXPECT_TRUE(server.exists("oficinas/tablas/0020Tarifas.zip"));
    EXPECT_FALSE(existsWork("LOC20/Upload_Tablas"));
    EXPECT_TRUE(memo.contains("Listing oficinas\\trf"));
    EXPECT_TRUE(memo.contains("download 001225012003120000.TRF"));
    EXPECT_TRUE(sent("PASV") || sent("EPSV"));
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_FALSE(ftp2.isConnected());
    // A one-off run ends with "Guardar Configuración".
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(starts, 0);
}

TEST_F(CollectionTest, GuardsLeaveTheTimerAndKindsFollowTheOptions) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    server.write(trfPath("001225012003130000.DAZ"), zipOf({{"25012003.DAW", "daw"}}));

    noConnection = true;
    EXPECT_FALSE(collectionRun(*link, control));
    noConnection = false;
    EXPECT_TRUE(timerOn);
    EXPECT_TRUE(wire.isEmpty());

    // Only "*.TRF" ticked, periodic timer: the archive stays, the timer restarts.
    daw = false;
    interval = 60000;
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_TRUE(existsWork("LOC12/25012003120000.TRF"));
    EXPECT_FALSE(existsWork("LOC12/25012003130000.DAZ"));
    EXPECT_TRUE(server.exists(trfPath("001225012003130000.DAZ")));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(saves, 0);

    // Neither kind: nothing listed, the connection still opened and closed.
    trf = false;
    wire.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(sentCount("LIST"), 0);
    EXPECT_TRUE(server.exists(trfPath("001225012003130000.DAZ")));

    // "Desconectar" during a run stops it before its next file.
    trf = true;
    daw = true;
    bool nested = true;
    link->hooks().memo = [&, this](const QString &l) {
        memo << l;
        if (!l.startsWith("Listing")) return;
        // A tick inside the run (the options re-armed the timer) does nothing.
        nested = collectionRun(*link, control);
        link->AbortRequested = true;
    };
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_FALSE(nested);
    EXPECT_TRUE(server.exists(trfPath("001225012003130000.DAZ")));
    EXPECT_EQ(starts, 3);
}

TEST_F(CollectionTest, FixedFoldersUseTheFoldersOfTheSettingsFile) {
    account.layout = FtpLayout::FixedFolders;
    makeClient(12, 4);
    server.write("Tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    server.write("Trafico/001225012003120000.TRF", "trf records");
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "trf records");
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh settings"));
    EXPECT_FALSE(server.exists("Trafico/001225012003120000.TRF"));
    EXPECT_TRUE(memo.contains("Listing Trafico"));
}

TEST_F(CollectionTest, OneLoginPerClientAndOnePackagePerOfficeInARun) {
    makeClient(12, 4);
    makeClient(13, 2);  // not served by FTP: no package fetched for it
    makeClient(14, 4);
    makeClient(15, 4);  // in edit: its file waits, the others are taken
    inEdit = 15;
    for (int office : {12, 14, 15})
        server.write(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(office, 4, 10, QLatin1Char('0')),
                     zipOf({{"Telyarvo.tcp", soundSettings("fresh " + QByteArray::number(office))}}));
    QStringList names;
    for (int office : {12, 13, 14, 15})
        for (int hour = 10; hour < 13; ++hour) {
            const QString name = QStringLiteral("%1").arg(office, 4, 10, QLatin1Char('0')) + "25012003" +
                                 QString::number(hour) + "0000.TRF";
            server.write(trfPath(name), "records " + name.toLatin1());
            names << name;
        }

    ASSERT_TRUE(collectionRun(*link, control));

    for (const QString &name : names) {
        const bool taken = name.startsWith("0012") || name.startsWith("0014");
        EXPECT_EQ(server.exists(trfPath(name)), !taken) << name.toStdString();
        const QString local = QStringLiteral("LOC%1/").arg(name.mid(2, 2)) + name.mid(4);
        EXPECT_EQ(readWork(local), taken ? "records " + name.toLatin1() : QByteArray()) << name.toStdString();
    }
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh 12"));
    EXPECT_EQ(readWork("LOC14/Telyarvo.TCP"), soundSettings("fresh 14"));
    EXPECT_EQ(readWork("LOC15/Telyarvo.TCP"), "old settings");
    EXPECT_EQ(sentCount("USER"), 2);  // one login for each client
    EXPECT_EQ(sentCount("RETR 0012Tarifas.zip"), 1);
    EXPECT_EQ(sentCount("RETR 0014Tarifas.zip"), 1);
    EXPECT_EQ(sentCount("RETR 0013Tarifas.zip") + sentCount("RETR 0015Tarifas.zip"), 0);
    EXPECT_EQ(sentCount("DELE"), 6);
    // Each taken file: SIZE, PORT, RETR, then SIZE and DELE in the batch;
    // each office's package about as many again; two logins and the listing
    // on top.
    for (const QString &name : names) {
        const int taken = name.startsWith("0012") || name.startsWith("0014");
        EXPECT_EQ(sentCount("SIZE " + name), 2 * taken) << name.toStdString();
        EXPECT_EQ(sentCount("RETR " + name), taken) << name.toStdString();
    }
    EXPECT_LE(sentCount(""), 30 + 8 * 6) << wire.filter("Sent: ").join('\n').toStdString();
    EXPECT_EQ(memo.filter(QRegularExpression("^download 00[0-9]{16}\\.TRF$")).size(), 6);
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_FALSE(ftp2.isConnected());
}

// The collection against a server that misbehaves on orders.
class OddServerCollectionTest : public CollectionTest {
protected:
    void startServer() override { server.startOdd(); }
    QString ftpLog() const { return fromCp1252(readWork("FTP.LOG")); }
};

TEST_F(OddServerCollectionTest, OnlyWholeFilesAreDeletedAndABadFileDoesNotStopTheRun) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    const QByteArray records(120, 'r');
    const QString shortSize = "001225012003100000.TRF", cut = "001225012003110000.TRF",
                  endless = "001225012003120000.TRF", good = "001225012003130000.TRF";
    for (const QString &name : {shortSize, cut, endless, good}) server.write(trfPath(name), records + name.toLatin1());
    server.setOrders(QStringLiteral(R"({"size": {"%1": 50}, "cut": {"%2": 10}, "endless": ["%3"]})")
                         .arg(shortSize, cut, endless)
                         .toLatin1());
    CollectionLimits limits;
    limits.fileMargin = 64 * 1024;  // the endless file is stopped past SIZE + 64 KiB

    ASSERT_TRUE(collectionRun(*link, control, limits));

    // The good file after the bad ones is taken; the bad ones stay whole on
    // the server and nothing of them is kept.
    EXPECT_EQ(readWork("LOC12/25012003130000.TRF"), records + good.toLatin1());
    EXPECT_FALSE(server.exists(trfPath(good)));
    for (const QString &bad : {shortSize, cut, endless}) {
        EXPECT_EQ(server.read(trfPath(bad)), records + bad.toLatin1()) << bad.toStdString();
        EXPECT_FALSE(existsWork("LOC12/" + bad.mid(4))) << bad.toStdString();
        EXPECT_EQ(memo.filter("Descarga de " + bad).size(), 1) << memo.join('\n').toStdString();
        EXPECT_TRUE(ftpLog().contains("Descarga de " + bad)) << bad.toStdString();
    }
    EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
    EXPECT_EQ(sentCount("DELE"), 1);
    EXPECT_GE(sentCount("USER"), 3);  // the endless file dropped the connection: logged in again

    // Once the server behaves, the next run takes them whole.
    server.setOrders("{}");
    ASSERT_TRUE(collectionRun(*link, control, limits));
    for (const QString &bad : {shortSize, cut, endless}) {
        EXPECT_FALSE(server.exists(trfPath(bad)));
        EXPECT_EQ(readWork("LOC12/" + bad.mid(4)), records + bad.toLatin1());
    }
}

TEST_F(OddServerCollectionTest, DeletesGoOnPastARefusalAndAfterADroppedConnection) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    QStringList names;
    for (int minute = 10; minute < 16; ++minute) {
        names << "00122501200312" + QString::number(minute) + "00.TRF";
        server.write(trfPath(names.last()), "records " + names.last().toLatin1());
    }
    const QString refused = names[1], dropped = names[3];
    server.setOrders(
        QStringLiteral(R"({"refuse_dele": ["%1"], "drop_on_dele": ["%2"]})").arg(refused, dropped).toLatin1());

    ASSERT_TRUE(collectionRun(*link, control));

    // Every file is stored; only the refused one stays on the server (the
    // next run takes it again over the local copy). The DELEs after the
    // refusal went on, and those after the dropped connection were sent
    // again on a new login.
    for (const QString &name : names) {
        EXPECT_EQ(readWork("LOC12/" + name.mid(4)), "records " + name.toLatin1()) << name.toStdString();
        EXPECT_EQ(server.exists(trfPath(name)), name == refused) << name.toStdString();
    }
    EXPECT_EQ(sentCount("DELE " + dropped), 2);
    EXPECT_EQ(sentCount("DELE " + names.last()), 1);
}

TEST_F(CollectionTest, AnUnchangedSettingsFileIsNotRewritten) {
    makeClient(12, 4, soundSettings("fresh settings"));
    makeClient(14, 4, "old settings");
    for (int office : {12, 14}) {
        server.write(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(office, 4, 10, QLatin1Char('0')),
                     zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
        server.write(trfPath(QStringLiteral("%1").arg(office, 4, 10, QLatin1Char('0')) + "25012003120000.TRF"), "trf");
    }
    const auto inode = [this](const QString &name) {
        struct stat st {};
        return ::stat(QFile::encodeName(work(name)).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto before12 = inode("LOC12/Telyarvo.TCP"), before14 = inode("LOC14/Telyarvo.TCP");

    ASSERT_TRUE(collectionRun(*link, control));

    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh settings"));
    EXPECT_EQ(inode("LOC12/Telyarvo.TCP"), before12);
    EXPECT_EQ(readWork("LOC14/Telyarvo.TCP"), soundSettings("fresh settings"));
    EXPECT_NE(inode("LOC14/Telyarvo.TCP"), before14);
}

TEST_F(OddServerCollectionTest, PackageThatNeverEndsKeepsTheOfficesTrafficOnTheServer) {
    makeClient(12, 4);
    makeClient(13, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    server.write("oficinas/tablas/0013Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh 13")}}));
    server.write(trfPath("001225012003120000.TRF"), "trf 12");
    server.write(trfPath("001325012003120000.TRF"), "trf 13");
    server.setOrders(R"({"endless": ["0012Tarifas.zip"]})");

    ASSERT_TRUE(collectionRun(*link, control));

    // The endless package is cut: office 12 keeps its settings and its
    // traffic waits on the server; office 13 is collected as usual.
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "old settings");
    EXPECT_TRUE(server.exists(trfPath("001225012003120000.TRF")));
    EXPECT_FALSE(existsWork("LOC12/25012003120000.TRF"));
    EXPECT_EQ(readWork("LOC13/Telyarvo.TCP"), soundSettings("fresh 13"));
    EXPECT_EQ(readWork("LOC13/25012003120000.TRF"), "trf 13");
    EXPECT_EQ(QDir(work("Temporal")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(OddServerCollectionTest, ListingThatNeverEndsEndsTheRunWithoutDeleting) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    // The client's own stall limit far above the listing's, so only the
    // listing's bound can stop the stalled listing.
    FtpOptions patient = quick();
    patient.responseTimeoutMs = 600000;
    ftp2.setOptions(patient);
    // A listing cut at its size bound gives its whole lines (here none of
    // a traffic file: the run says what to do, no run would ever get past
    // them); one that stalls gives nothing.
    struct Case {
        const char *bound;
        const char *orders;
        qint64 maxBytes;
        int maxMs;
        const char *said;
        const char *why;
    } cases[] = {{"size", R"({"endless_list": true})", 256 * 1024, 600000, "cortado en 262144 bytes",
                  "suba ListadoMaxBytes en config.ini"},
                 {"time", R"({"slow_list": {"pace": 3600, "seconds": 7200}})", qint64(1) << 40, 300,
                  "interrumpido, no se bajó nada", "sin datos durante más de 0.3 s"}};
    for (const Case &c : cases) {
        server.setOrders(c.orders);
        memo.clear();
        wire.clear();
        CollectionLimits limits;
        limits.listingMaxBytes = c.maxBytes;
        limits.listingMaxMs = c.maxMs;
        ASSERT_TRUE(collectionRun(*link, control, limits)) << c.bound;
        EXPECT_TRUE(server.exists(trfPath("001225012003120000.TRF"))) << c.bound;
        EXPECT_EQ(memo.filter(c.said).size(), 1) << c.bound << memo.join('\n').toStdString();
        EXPECT_EQ(memo.filter(c.why).size(), 1) << c.bound << memo.join('\n').toStdString();
        EXPECT_TRUE(ftpLog().contains(c.said)) << c.bound;
        EXPECT_EQ(sentCount("RETR") + sentCount("DELE"), 0) << c.bound;
        EXPECT_FALSE(ftp2.isConnected()) << c.bound;
        EXPECT_EQ(saves, &c == cases ? 1 : 2) << c.bound;  // the run still ends as a run does
    }
}

// A listing that arrives slowly but keeps moving is never cut by the time
// bound: the server spends several times the bound on it, in small pieces
// much closer together than the bound.
TEST_F(OddServerCollectionTest, SlowListingThatKeepsMovingIsTakenWhole) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    server.setOrders(R"({"slow_list": {"pace": 0.02, "seconds": 5}})");
    CollectionLimits limits;
    limits.listingMaxMs = 2000;

    ASSERT_TRUE(collectionRun(*link, control, limits));

    EXPECT_TRUE(memo.filter("interrumpido").isEmpty()) << memo.join('\n').toStdString();
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "trf records");
    EXPECT_FALSE(server.exists(trfPath("001225012003120000.TRF")));
}

// A SIZE answer near the largest 64-bit value never lifts the cap of a
// traffic file: a file that never ends stops at the cap.
TEST_F(OddServerCollectionTest, HugeSizeAnswerKeepsTheTrafficCap) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    const QString name = "001225012003120000.TRF";
    server.write(trfPath(name), "trf records");
    for (const char *size : {"9223372036854775807", "9223372036854775000", "-9223372036854775807"}) {
        server.setOrders(QStringLiteral(R"({"size": {"%1": %2}, "endless": ["%1"]})").arg(name, size).toLatin1());
        // Far past the cap: the download would go on until the disk is full.
        bool overran = false;
        link->hooks().progressPosition = [&](qint64 bytes) {
            if (bytes > 16 * 1024 * 1024 && !overran) {
                overran = true;
                ftp2.abortTransfer();
            }
        };
        memo.clear();
        CollectionLimits limits;
        limits.fileMaxBytes = 1024 * 1024;

        ASSERT_TRUE(collectionRun(*link, control, limits)) << size;

        EXPECT_FALSE(overran) << size;
        EXPECT_EQ(memo.filter("más de 1048576 bytes").size(), 1) << size << memo.join('\n').toStdString();
        EXPECT_EQ(server.read(trfPath(name)), "trf records") << size;
        EXPECT_FALSE(existsWork("LOC12/" + name.mid(4))) << size;
        EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList()) << size;
    }
}

// One office that fails (its settings file cannot be written, its dial-up
// fails) is skipped with a line in the memo and FTP.LOG; the run goes on with
// the next office, ends both connections and keeps the periodic timer.
TEST_F(OddServerCollectionTest, AFailingOfficeIsSkippedAndTheTimerGoesOn) {
    interval = 60000;
    const struct {
        const char *fault;
        bool folderInPlace;
        bool dialFails;
    } cases[] = {{"settings file is a folder", true, false}, {"dial-up fails", false, true}};
    for (const auto &c : cases) {
        makeClient(12, 4);
        makeClient(13, 4);
        QFile::remove(work("LOC12/25012003120000.TRF"));
        QFile::remove(work("LOC13/25012003120000.TRF"));
        for (int office : {12, 13}) {
            const QString nnnn = QStringLiteral("%1").arg(office, 4, 10, QLatin1Char('0'));
            server.write("oficinas/tablas/" + nnnn + "Tarifas.zip",
                         zipOf({{"Telyarvo.tcp", soundSettings("fresh " + nnnn.toLatin1())}}));
            server.write(trfPath(nnnn + "25012003120000.TRF"), "trf " + nnnn.toLatin1());
        }
        if (c.folderInPlace) {
            QFile::remove(work("LOC12/Telyarvo.TCP"));
            ASSERT_TRUE(QDir().mkpath(work("LOC12/Telyarvo.TCP")));
        }
        // Dials: the listing's client, office 12's package, office 13's package.
        int dials = 0;
        link->hooks().dialUp = [&] {
            if (++dials == 2 && c.dialFails)
                throw YarvoError(QStringLiteral("Error en conexión YarvoDial: no carrier"));
            return true;
        };
        memo.clear();
        timerOn = true;
        starts = 0;

        ASSERT_TRUE(collectionRun(*link, control)) << c.fault;

        EXPECT_TRUE(timerOn) << c.fault;
        EXPECT_EQ(starts, 1) << c.fault;
        EXPECT_FALSE(ftp1.isConnected()) << c.fault;
        EXPECT_FALSE(ftp2.isConnected()) << c.fault;
        EXPECT_TRUE(server.exists(trfPath("001225012003120000.TRF"))) << c.fault;
        EXPECT_FALSE(existsWork("LOC12/25012003120000.TRF")) << c.fault;
        EXPECT_EQ(readWork("LOC13/25012003120000.TRF"), "trf 0013") << c.fault;
        EXPECT_FALSE(server.exists(trfPath("001325012003120000.TRF"))) << c.fault;
        EXPECT_EQ(memo.filter("Oficina 0012 omitida").size(), 1) << c.fault << memo.join('\n').toStdString();
        EXPECT_TRUE(ftpLog().contains("Oficina 0012 omitida")) << c.fault;

        // Once the fault is gone the next run takes the office's traffic.
        if (c.folderInPlace) {
            QDir(work("LOC12/Telyarvo.TCP")).removeRecursively();
        }
        dials = 10;
        ASSERT_TRUE(collectionRun(*link, control)) << c.fault;
        EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "trf 0012") << c.fault;
        EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh 0012")) << c.fault;
        EXPECT_EQ(starts, 2) << c.fault;
    }

    // A failure of the run as a whole (the listing's dial-up) ends it early,
    // said in the memo and FTP.LOG, with the same clean end.
    server.write(trfPath("001225012003140000.TRF"), "trf later");
    link->hooks().dialUp = []() -> bool { throw YarvoError(QStringLiteral("Error en conexión YarvoDial: busy")); };
    memo.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_TRUE(timerOn);
    EXPECT_EQ(starts, 3);
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_FALSE(ftp2.isConnected());
    EXPECT_TRUE(server.exists(trfPath("001225012003140000.TRF")));
    EXPECT_EQ(
        memo.filter("Comprobación de archivos terminada antes de tiempo: Error en conexión YarvoDial: busy").size(), 1)
        << memo.join('\n').toStdString();
    EXPECT_TRUE(ftpLog().contains("Comprobación de archivos terminada antes de tiempo"));
}

// A shop may append to a traffic file right after its download: the file is
// deleted only while the server still gives the stored size, so nothing
// appended is lost; the next run takes it whole under the same name.
TEST_F(OddServerCollectionTest, AFileThatGrowsAfterItsDownloadStaysOnTheServer) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    const QString growing = "001225012003120000.TRF", still = "001225012003130000.TRF";
    server.write(trfPath(growing), "ten calls");
    server.write(trfPath(still), "closed file");
    server.setOrders(QStringLiteral(R"({"grow_after_retr": {"%1": " and one more"}})").arg(growing).toLatin1());

    ASSERT_TRUE(collectionRun(*link, control));

    EXPECT_EQ(server.read(trfPath(growing)), "ten calls and one more");
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "ten calls");
    EXPECT_FALSE(server.exists(trfPath(still)));
    EXPECT_EQ(readWork("LOC12/25012003130000.TRF"), "closed file");
    EXPECT_EQ(sentCount("DELE " + growing), 0);
    EXPECT_EQ(memo.filter("Borrado de " + growing).size(), 1) << memo.join('\n').toStdString();

    ASSERT_TRUE(collectionRun(*link, control));

    EXPECT_FALSE(server.exists(trfPath(growing)));
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "ten calls and one more");
    EXPECT_EQ(QDir(work("LOC12")).entryList({"*.TRF"}, QDir::Files),
              QStringList({"25012003120000.TRF", "25012003130000.TRF"}));
}

// A disk that fills up part way through a run: what it could not hold stays
// whole on the server and nothing partial is left behind, whether the file
// was written behind the transfers or as it arrived (over 1 MiB); the files
// it could hold are taken.
TEST_F(OddServerCollectionTest, AFileTheDiskCannotHoldStaysOnTheServer) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    const QString before = "001225012003100000.TRF", held = "001225012003110000.TRF",
                  streamed = "001225012003120000.TRF", after = "001225012003130000.TRF";
    const QByteArray small(3000, 's'), large(200 * 1024, 'l'), huge(1536 * 1024, 'h');
    server.write(trfPath(before), small);
    server.write(trfPath(held), large);
    server.write(trfPath(streamed), huge);
    server.write(trfPath(after), small);

    // Files of this process may not grow past about 128 KiB: write() fails
    // with EFBIG as a full disk makes it fail with ENOSPC. The bound lies
    // inside a write, as a full disk's usually does.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old;
    low.rlim_cur = 128 * 1024 + 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    const bool ran = collectionRun(*link, control);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ran);

    for (const QString &name : {before, after}) {
        EXPECT_EQ(readWork("LOC12/" + name.mid(4)), small) << name.toStdString();
        EXPECT_FALSE(server.exists(trfPath(name))) << name.toStdString();
    }
    for (const QString &name : {held, streamed}) {
        EXPECT_FALSE(existsWork("LOC12/" + name.mid(4))) << name.toStdString();
        EXPECT_TRUE(server.exists(trfPath(name))) << name.toStdString();
        EXPECT_EQ(sentCount("DELE " + name), 0) << name.toStdString();
        const QStringList failed = memo.filter("Descarga de " + name + " fallida, queda en el servidor");
        ASSERT_EQ(failed.size(), 1) << memo.join('\n').toStdString();
        // The system's reason, whether or not the file was written as it arrived.
        EXPECT_TRUE(failed[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << failed[0].toStdString();
    }
    EXPECT_EQ(server.read(trfPath(held)), large);
    EXPECT_EQ(server.read(trfPath(streamed)), huge);
    EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
    EXPECT_EQ(memo.filter("download 001225").size(), 2) << memo.join('\n').toStdString();
    // The reason is the program's own, not the transfer library's.
    EXPECT_EQ(memo.filter("Failed writing").size(), 0) << memo.join('\n').toStdString();

    // With room again, the next run takes them.
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(readWork("LOC12/" + held.mid(4)), large);
    EXPECT_EQ(readWork("LOC12/" + streamed.mid(4)), huge);
    EXPECT_EQ(server.entries("oficinas/trf"), QStringList());
}

// A run killed at any point loses nothing: a file gone from the server is
// whole in its client folder, and the next run takes whatever is left.
// A marked client whose package on the server cannot be opened ends the
// batch with "Proceso abortado [seguridad insuficiente]" and stays marked;
// the traffic of every office is collected all the same, run after run.
TEST_F(CollectionTest, ABatchEndedByAnUnreadablePackageStillLetsTheRunCollect) {
    makeClient(11, 4);
    writeWork("LOC11/Upload_Tablas", "");
    server.write("oficinas/tablas/0011Tarifas.zip", "not an archive");
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("settings of 12")}}));
    for (const char *name : {"001225012003120000.TRF", "001225012003130000.TRF"}) {
        server.write(trfPath(name), "calls");
        ASSERT_TRUE(collectionRun(*link, control));
        EXPECT_TRUE(messages.contains(comm::kAbortedMessage)) << messages.join('\n').toStdString();
        EXPECT_TRUE(existsWork("LOC11/Upload_Tablas"));
        EXPECT_EQ(readWork(QStringLiteral("LOC12/") + QString::fromLatin1(name).mid(4)), "calls")
            << memo.join('\n').toStdString();
        EXPECT_FALSE(server.exists(trfPath(name)));
        EXPECT_FALSE(ftp1.isConnected());
        EXPECT_FALSE(ftp2.isConnected());
        messages.clear();
    }
}

TEST_F(CollectionTest, ARunKilledAtAnyPointLosesNoFile) {
    makeClient(12, 4);
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    QMap<QString, QByteArray> files;
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("001225012003%1%2%3.TRF")
                                     .arg(10 + round)
                                     .arg(i / 60, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            files[name] = QByteArray(2000 + 97 * i, char('a' + round)) + name.toLatin1();
            server.write(trfPath(name), files[name]);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                collectionRun(*link, control);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::usleep(QRandomGenerator::global()->bounded(5000 + 5000 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // FTP.LOG is written a batch at a time, and each batch before the
        // DELEs that follow it: a file gone from the server has its download
        // in the log.
        const QString log = fromCp1252(readWork("FTP.LOG"));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!server.exists(trfPath(it.key()))) {
                EXPECT_EQ(readWork("LOC12/" + it.key().mid(4)), it.value()) << it.key().toStdString();
                EXPECT_TRUE(log.contains(": Sent: RETR " + it.key() + "\r\n")) << it.key().toStdString();
            }
        }
    }

    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(server.entries("oficinas/trf"), QStringList());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_EQ(readWork("LOC12/" + it.key().mid(4)), it.value()) << it.key().toStdString();
    EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
}

// The lines the run writes of its own in the memo and FTP.LOG are Spanish,
// and FTP.LOG holds them in its single-byte code page.
TEST_F(OddServerCollectionTest, ItsOwnLinesInTheMemoAndFtpLogAreSpanish) {
    makeClient(12, 4);
    makeClient(13, 4);
    for (const char *office : {"0012", "0013"})
        server.write(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(office),
                     zipOf({{"Telyarvo.tcp", soundSettings("fresh")}}));
    // Office 13's settings file cannot be written: a folder in its place.
    QFile::remove(work("LOC13/Telyarvo.TCP"));
    ASSERT_TRUE(QDir().mkpath(work("LOC13/Telyarvo.TCP")));
    const QString lying = "001225012003100000.TRF", endless = "001225012003110000.TRF",
                  growing = "001225012003120000.TRF";
    for (const QString &name : {lying, endless, growing, QStringLiteral("001325012003120000.TRF")})
        server.write(trfPath(name), "ten calls");
    CollectionLimits limits;
    limits.listingMaxBytes = 256 * 1024;
    limits.fileMargin = 64 * 1024;

    server.setOrders(R"({"endless_list": true})");
    ASSERT_TRUE(collectionRun(*link, control, limits));
    server.setOrders(
        QStringLiteral(R"({"size": {"%1": 50}, "endless": ["%2"], "grow_after_retr": {"%3": " and one more"}})")
            .arg(lying, endless, growing)
            .toLatin1());
    ASSERT_TRUE(collectionRun(*link, control, limits));

    const QStringList log = ftpLog().split("\r\n");
    const QString whole[] = {
        // Lines that name no traffic file: no run would ever see past them.
        "Listado de oficinas\\trf cortado en 262144 bytes (ListadoMaxBytes en config.ini): no se tomó ningún archivo "
        "de sus 4854 líneas completas y el resto del listado no se verá mientras esos archivos sigan en el servidor; "
        "suba ListadoMaxBytes en config.ini",
        "Descarga de " + lying + " incompleta, queda en el servidor: tamaño 50, 9 bytes recibidos",
        "Descarga de " + endless + " fallida, queda en el servidor: Transferencia detenida: más de 65545 bytes.",
        "Borrado de " + growing +
            " omitido: tamaño 22 en el servidor, 9 guardado; se baja de nuevo en la próxima comprobación",
    };
    for (const QString &line : whole) {
        EXPECT_EQ(memo.count(line), 1) << line.toStdString() << "\n" << memo.join('\n').toStdString();
        EXPECT_TRUE(log.contains("25/01/2003 12:00:05: " + line)) << line.toStdString();
    }
    // The reason after the office's line is the file system's.
    const QRegularExpression skipped(
        "^(25/01/2003 12:00:05: )?Oficina 0013 omitida, su tráfico queda en el servidor: .");
    EXPECT_EQ(memo.filter(skipped).size(), 1) << memo.join('\n').toStdString();
    EXPECT_EQ(log.filter(skipped).size(), 1);
}

// What stays on the server run after run is said once in each run, in the
// memo and FTP.LOG: ".TRF" names of 20 characters, which no report would read
// under their 16 characters, and a traffic folder the server lacks, named
// (the folder "trf" of the account's folder, or the account's folder).
TEST_F(OddServerCollectionTest, WhatEveryRunLeavesOnTheServerIsSaidOnceARun) {
    makeClient(12, 4);
    const QString first = "0012250120031200.TRF", second = "0013250120031300.trf";
    server.write(trfPath(first), "short name");
    server.write(trfPath(second), "short name");
    const QString both = "Quedan en el servidor 2 archivos .TRF de 20 caracteres (por ejemplo " + first +
                         "): no se toman porque en la carpeta del cliente sus nombres tendrían 16 caracteres y los "
                         "reportes solo leen los de 18";
    for (int run = 0; run < 2; ++run) {
        memo.clear();
        ASSERT_TRUE(collectionRun(*link, control));
        EXPECT_EQ(memo.count(both), 1) << memo.join('\n').toStdString();
        EXPECT_TRUE(server.exists(trfPath(first)));
        EXPECT_TRUE(server.exists(trfPath(second)));
    }
    EXPECT_EQ(ftpLog().count(both), 2);
    QFile::remove(server.path(trfPath(second)));
    memo.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(memo.count("Queda en el servidor 1 archivo .TRF de 20 caracteres (" + first +
                         "): no se toma porque en la carpeta del cliente su nombre tendría 16 caracteres y los "
                         "reportes solo leen los de 18"),
              1)
        << memo.join('\n').toStdString();
    trf = false;  // "*.TRF" not ticked: nothing of them is said
    memo.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(memo.filter("20 caracteres").size(), 0) << memo.join('\n').toStdString();
    trf = true;

    const struct {
        const char *removed;
        const char *named;
    } cases[] = {{"oficinas/trf", "oficinas/trf"}, {"oficinas", "oficinas"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(QDir(server.path(c.removed)).removeRecursively());
        memo.clear();
        ASSERT_TRUE(collectionRun(*link, control)) << c.removed;
        const QStringList said = memo.filter("El servidor FTP no tiene la carpeta ");
        ASSERT_EQ(said.size(), 1) << memo.join('\n').toStdString();
        EXPECT_TRUE(said[0].startsWith(
            QStringLiteral("El servidor FTP no tiene la carpeta %1, no se buscó tráfico: 550").arg(c.named)))
            << said[0].toStdString();
        EXPECT_EQ(ftpLog().count(said[0]), 1) << c.removed;
    }
}

// A save that waits for its publication holds the client's settings until it
// is published. Runs whose publication fails again, because the server
// refuses every upload or because the batch ended at another client's
// unreadable package before reaching them, take the traffic of the waiting
// clients but never the server's older settings file.
TEST_F(OddServerCollectionTest, ASaveThatWaitsKeepsItsSettingsThroughEveryRun) {
    const QByteArray saved = soundSettings("saved here: 6 days without telesupervision");
    const QByteArray shops = soundSettings("the shop's old values: 0 days");
    for (int office : {12, 14}) {
        const QString loc = QStringLiteral("LOC%1/").arg(office);
        makeClient(office, 4, saved);
        writeWork(loc + "Upload", "\r\n");
        writeWork(loc + "tarifas.zip", zipOf({{"Telyarvo.tcp", saved}}));
        server.write(QStringLiteral("oficinas/tablas/00%1Tarifas.zip").arg(office), zipOf({{"Telyarvo.tcp", shops}}));
        server.write(trfPath("00" + QString::number(office) + "25012003120000.TRF"), "calls");
    }
    const QByteArray package12 = server.read("oficinas/tablas/0012Tarifas.zip");
    server.setOrders(R"({"refuse_stor": true})");
    const auto unchanged = [&](const char *when) {
        for (const char *loc : {"LOC12/", "LOC14/"}) {
            SCOPED_TRACE(std::string(when) + " " + loc);
            EXPECT_EQ(readWork(QString(loc) + "Telyarvo.TCP"), saved);
            EXPECT_TRUE(existsWork(QString(loc) + "Upload"));
            EXPECT_TRUE(existsWork(QString(loc) + "tarifas.zip"));
        }
        EXPECT_TRUE(existsWork("LOC12/25012003120000.TRF")) << "the traffic is taken all the same";
        EXPECT_TRUE(existsWork("LOC14/25012003120000.TRF"));
    };

    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(sentCount("APPE"), 2) << "both waiting saves were tried";
    EXPECT_EQ(sentCount("RETR 0012Tarifas.zip") + sentCount("RETR 0014Tarifas.zip"), 2);
    unchanged("uploads refused");

    // A client before them whose files cannot be written (a folder where its
    // settings file belongs) ends the batch: neither waiting save is tried,
    // and the run goes on with the traffic.
    makeClient(11, 4);
    writeWork("LOC11/Upload_Tablas", "");
    QFile::remove(work("LOC11/Telyarvo.TCP"));
    ASSERT_TRUE(QDir().mkpath(work("LOC11/Telyarvo.TCP")));
    server.write("oficinas/tablas/0011Tarifas.zip", zipOf({{"Telyarvo.tcp", soundSettings("field settings of 11")}}));
    for (int office : {12, 14})
        server.write(trfPath("00" + QString::number(office) + "25012003130000.TRF"), "more calls");
    wire.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(memo.filter(QRegularExpression("^Publicación fallida, los clientes siguen marcados: ")).size(), 1)
        << memo.join('\n').toStdString();
    EXPECT_EQ(sentCount("APPE"), 0);
    EXPECT_TRUE(existsWork("LOC11/Upload_Tablas"));
    EXPECT_TRUE(existsWork("LOC12/25012003130000.TRF"));
    unchanged("batch ended before them");
    EXPECT_EQ(server.read("oficinas/tablas/0012Tarifas.zip"), package12) << "the server's package stays";
}

// A settings file from the server replaces the client's only once the
// program's reader accepts it: a damaged one (14 bytes where the format holds
// 4,004) is refused with a line in the memo and FTP.LOG, the local file
// stays byte for byte, and the office's traffic is taken; a sound one
// replaces the local file.
TEST_F(OddServerCollectionTest, ADamagedSettingsFileFromTheServerIsRefused) {
    const QByteArray local = soundSettings("local settings of 12");
    makeClient(12, 4, local);
    makeClient(14, 4);
    const QByteArray damaged = "fresh settings";
    ASSERT_EQ(damaged.size(), 14);
    server.write("oficinas/tablas/0012Tarifas.zip", infoZip({{"Telyarvo.tcp", damaged}}));
    server.write("oficinas/tablas/0014Tarifas.zip", infoZip({{"Telyarvo.tcp", soundSettings("sound 14")}}));
    server.write(trfPath("001225012003120000.TRF"), "calls of 12");
    server.write(trfPath("001425012003120000.TRF"), "calls of 14");

    ASSERT_TRUE(collectionRun(*link, control));

    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), local);
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "calls of 12");
    const QString line = QString::fromUtf8(
        "Oficina 0012: Telyarvo.tcp de 0012Tarifas.zip dañado (14 bytes), se conserva la copia local");
    EXPECT_EQ(damagedServerSettingsLine("0012", 14), line);
    EXPECT_EQ(memo.count(line), 1) << memo.join('\n').toStdString();
    EXPECT_TRUE(ftpLog().split("\r\n").contains("25/01/2003 12:00:05: " + line)) << ftpLog().toStdString();
    EXPECT_EQ(readWork("LOC14/Telyarvo.TCP"), soundSettings("sound 14"));
    EXPECT_EQ(QFileInfo(work("LOC14/Telyarvo.TCP")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

}  // namespace
