// The collection against the bounds of its transfers: a traffic folder whose
// listing passes its size bound, and a server that trickles its data.
#include "comm/CommTestSupport.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "platform/Cp1252.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::soundSettings;

namespace {

class BacklogTest : public test::CollectionRunTest {
protected:
    void SetUp() override {
        CollectionRunTest::SetUp();
        // Office 12, served by FTP, with its package on the server.
        makeClient(12);
        publish(12);
    }
    static QString trfPath(const QString &name) { return "oficinas/trf/" + name; }
    QString ftpLog() const { return fromCp1252(readWork("FTP.LOG")); }
};

// After a long outage the traffic folder holds more files than one listing
// may bring: each run takes the files of the whole lines that came within
// the bound, says that the listing was cut, and the next runs take the rest.
// A file gone from the server is always whole in its client folder.
TEST_F(BacklogTest, AFolderPastTheListingBoundIsTakenOverSeveralRuns) {
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("00122501200312%1%2.TRF")
                                 .arg(i / 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        files[name] = "records of " + name.toLatin1();
        server.write(trfPath(name), files[name]);
    }
    CollectionLimits limits;
    limits.listingMaxBytes = 16 * 1024;
    const QRegularExpression cutLine(
        "^Listado de oficinas\\\\trf cortado en 16384 bytes \\(ListadoMaxBytes en config\\.ini\\): se toman sus "
        "([0-9]+) líneas completas, el resto queda en el servidor para la próxima comprobación$");

    int runs = 0;
    while (!server.entries("oficinas/trf").isEmpty() && runs < 6) {
        const qsizetype before = server.entries("oficinas/trf").size();
        memo.clear();
        ASSERT_TRUE(collectionRun(*link, control, limits));
        ++runs;
        const qsizetype after = server.entries("oficinas/trf").size();
        EXPECT_LT(after, before) << "run " << runs << " took nothing";
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!server.exists(trfPath(it.key()))) {
                ASSERT_EQ(readWork("LOC12/" + it.key().mid(4)), it.value()) << it.key().toStdString();
            }
        }
        if (runs == 1) {
            // The first listing is cut, and what its lines name is taken.
            ASSERT_EQ(memo.filter(cutLine).size(), 1) << memo.join('\n').toStdString();
            const int lines = cutLine.match(memo.filter(cutLine).first()).captured(1).toInt();
            EXPECT_GT(lines, 0);
            EXPECT_EQ(before - after, lines);
            EXPECT_TRUE(ftpLog().contains("25/01/2003 12:00:05: " + memo.filter(cutLine).first()));
        }
    }
    EXPECT_GE(runs, 2);
    EXPECT_LE(runs, 3);
    EXPECT_EQ(server.entries("oficinas/trf"), QStringList());
    EXPECT_EQ(QDir(work("LOC12")).entryList({"*.TRF"}, QDir::Files).size(), 400);
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), soundSettings("fresh settings"));
}

class TrickleTest : public BacklogTest {
protected:
    void startServer() override { server.startOdd(); }
};

// A server that sends a file a byte at a time (2 bytes a second, 10 s for
// the file) under a least rate of 4096 bytes a second over 4 s: the file is
// cut at the end of its first period, said in the memo and FTP.LOG, and stays
// whole on the server; the other files of the run are taken as usual. A
// listing trickled the same way ends the run before anything is taken.
TEST_F(TrickleTest, ATrickledTransferIsCutAndTheRunGoesOn) {
    env.writeFile("prog/config.ini", "[Instalacion]\r\nVelocidadMinBytes=4096\r\nVelocidadMinSegundos=4\r\n");
    const QString trickled = "001225012003120000.TRF";
    const QStringList normal = {"001225012003110000.TRF", "001225012003110500.TRF", "001225012003130000.TRF",
                                "001225012003130500.TRF"};
    server.write(trfPath(trickled), "twenty bytes of data");
    for (const QString &name : normal) server.write(trfPath(name), "records of " + name.toLatin1());
    server.setOrders(QStringLiteral(R"({"trickle": {"%1": 0.5}})").arg(trickled).toLatin1());

    ASSERT_TRUE(collectionRun(*link, control));

    const QString line = "Descarga de " + trickled +
                         " fallida, queda en el servidor: Transferencia detenida: menos de 4096 bytes por "
                         "segundo durante 4 s.";
    EXPECT_EQ(memo.count(line), 1) << memo.join('\n').toStdString();
    EXPECT_TRUE(ftpLog().contains("25/01/2003 12:00:05: " + line + "\r\n"));
    EXPECT_EQ(server.read(trfPath(trickled)), "twenty bytes of data");
    EXPECT_FALSE(existsWork("LOC12/" + trickled.mid(4)));
    EXPECT_EQ(sentCount("DELE " + trickled), 0);
    for (const QString &name : normal) {
        EXPECT_EQ(readWork("LOC12/" + name.mid(4)), "records of " + name.toLatin1()) << name.toStdString();
        EXPECT_FALSE(server.exists(trfPath(name))) << name.toStdString();
    }
    EXPECT_EQ(QDir(work("LOC12")).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());

    // The listing itself, 128 bytes every half second for a minute.
    server.setOrders(R"({"slow_list": {"pace": 0.5, "seconds": 60}})");
    memo.clear();
    wire.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    const QString listing = "Listado de oficinas\\trf interrumpido, no se bajó nada: Transferencia detenida: menos de "
                            "4096 bytes por segundo durante 4 s.";
    EXPECT_EQ(memo.count(listing), 1) << memo.join('\n').toStdString();
    EXPECT_TRUE(ftpLog().contains(listing));
    EXPECT_EQ(sentCount("RETR") + sentCount("DELE"), 0);
    EXPECT_EQ(server.read(trfPath(trickled)), "twenty bytes of data");

    // Once the server sends at its pace, the file is taken.
    server.setOrders("{}");
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(readWork("LOC12/" + trickled.mid(4)), "twenty bytes of data");
    EXPECT_EQ(server.entries("oficinas/trf"), QStringList());
}

// The office's package trickled the same way: the office is left out with
// its reason in the memo and FTP.LOG, its traffic and settings stay as they
// are, and the next run takes them once the server sends at its pace.
TEST_F(TrickleTest, ATrickledPackageKeepsItsOfficesTrafficOnTheServer) {
    env.writeFile("prog/config.ini", "[Instalacion]\r\nVelocidadMinBytes=4096\r\nVelocidadMinSegundos=4\r\n");
    const QString name = "001225012003120000.TRF";
    server.write(trfPath(name), "calls");
    server.setOrders(R"({"trickle": {"0012Tarifas.zip": 0.5}})");

    ASSERT_TRUE(collectionRun(*link, control));
    const QString line = "Oficina 0012 omitida, su tráfico queda en el servidor: Transferencia detenida: menos de "
                         "4096 bytes por segundo durante 4 s.";
    EXPECT_EQ(memo.count(line), 1) << memo.join('\n').toStdString();
    EXPECT_TRUE(ftpLog().contains(line));
    EXPECT_EQ(server.read(trfPath(name)), "calls");
    EXPECT_FALSE(existsWork("LOC12/" + name.mid(4)));
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "old settings");

    server.setOrders("{}");
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(readWork("LOC12/" + name.mid(4)), "calls");
    EXPECT_FALSE(server.exists(trfPath(name)));
}

}  // namespace
