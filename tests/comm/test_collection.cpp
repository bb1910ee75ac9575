// The collection run against a real FTP server: traffic files of FTP-served
// clients are taken, everything else stays on the server.
#include "comm/CommTestSupport.h"

#include <QTemporaryDir>

#include "comm/Collection.h"
#include "console/ClientRecord.h"
#include "platform/Zip.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

class CollectionTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        control.collectTrf = [this] { return trf; };
        control.collectDaw = [this] { return daw; };
        control.clientBusy = [this] { return busy; };
        control.timerInterval = [this] { return interval; };
        control.stopTimer = [this] { timerOn = false; };
        control.startTimer = [this] { timerOn = true; ++starts; };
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
    // A zip built by Python so entry names stay as given (hostile ones too).
    QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/z.zip");
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                        "for i in range(2, len(sys.argv), 2):\n"
                                        "    z.writestr(zipfile.ZipInfo(sys.argv[i]), sys.argv[i+1])\n"
                                        "z.close()\n"),
                         path};
        for (const auto &e : entries)
            args << e.first << QString::fromLatin1(e.second);
        EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), args), 0);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString trfPath(const QString &name) const { return QStringLiteral("oficinas/trf/") + name; }

    CollectionControl control;
    bool trf = true, daw = true, busy = false, timerOn = true;
    int interval = 1000, starts = 0, saves = 0;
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
                 zipOf({{"Telyarvo.tcp", "fresh settings"}, {"01012003.TAB", "tab"}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    server.write(trfPath("001225012003130000.DAZ"),
                 zipOf({{"25012003.DAW", "daw records"},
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
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "fresh settings");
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
    server.write("oficinas/tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", "fresh settings"}}));
    server.write(trfPath("001225012003120000.TRF"), "trf records");
    server.write(trfPath("001225012003130000.DAZ"), zipOf({{"25012003.DAW", "daw"}}));

    noConnection = true;
    EXPECT_FALSE(collectionRun(*link, control));
    noConnection = false;
    busy = true;
    EXPECT_FALSE(collectionRun(*link, control));
    busy = false;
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
    server.write("Tablas/0012Tarifas.zip", zipOf({{"Telyarvo.tcp", "fresh settings"}}));
    server.write("Trafico/001225012003120000.TRF", "trf records");
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "trf records");
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "fresh settings");
    EXPECT_FALSE(server.exists("Trafico/001225012003120000.TRF"));
    EXPECT_TRUE(memo.contains("Listing Trafico"));
}

}  // namespace
