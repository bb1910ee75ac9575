// Traffic the collection leaves on the server run after run: each run says
// which offices' files stay and why, and a listing cut at its size bound
// whose whole lines name nothing the run can take says so, with what to do.
#include "comm/CommTestSupport.h"

#include <QRegularExpression>

#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "platform/Cp1252.h"

using namespace yarvo;
using namespace yarvo::comm;

namespace {

class StaysTest : public test::CollectionRunTest {
protected:
    // The office's traffic file number file: 25/01/2003 at 10:MM:SS.
    static QString trafficName(int office, int file) {
        return QStringLiteral("%1").arg(office, 4, 10, QLatin1Char('0')) + QStringLiteral("25012003") +
               QStringLiteral("10%1%2.TRF")
                   .arg(file / 60, 2, 10, QLatin1Char('0'))
                   .arg(file % 60, 2, 10, QLatin1Char('0'));
    }
    void serverTraffic(int office, int files) {
        for (int f = 0; f < files; ++f) server.write("oficinas/trf/" + trafficName(office, f), "calls");
    }
    QString ftpLog() const { return fromCp1252(readWork("FTP.LOG")); }
    int onServer(int office) const {
        return int(server.entries("oficinas/trf")
                       .filter(QRegularExpression(QStringLiteral("^%1").arg(office, 4, 10, QLatin1Char('0'))))
                       .size());
    }
};

// Each reason that holds an office's traffic on the server for good is one
// line in every run, in the memo and FTP.LOG, however many files it holds;
// the offices are named in order. A client published since is taken.
TEST_F(StaysTest, TrafficThatStaysForGoodIsSaidOnceARunWithItsReason) {
    makeClient(12, 4);  // a new client, never published
    makeClient(14, 5);
    server.write("oficinas/tablas/0014Tarifas.zip", "");  // an empty package
    makeClient(13, 2);                                    // a modem client
    makeClient(15, 4);
    server.write("oficinas/tablas/0015Tarifas.zip", "not a zip archive");
    makeClient(16, 4);
    writeWork("LOC16/DATO.TCP", "short");  // a damaged record
    makeClient(20, 4);                     // published: its traffic is taken
    publish(20);
    for (int office : {3, 5, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20}) serverTraffic(office, 2);

    const QString tail = ", su tráfico queda en el servidor: ";
    const QStringList lines = {
        "Oficinas 0003, 0005, 0007, 0009, 0011, 0017, 0018, 0019, 0021, 0022 y 1 más omitidas" + tail +
            "no tienen carpeta de cliente (con DATO.TCP) en esta central",
        "Oficina 0013 omitida" + tail + "su cliente no tiene conexión FTP",
        "Oficina 0016 omitida" + tail + "el DATO.TCP de su carpeta de cliente no se puede leer",
        "Oficinas 0012 y 0014 omitidas" + tail +
            "los paquetes Tarifas.zip de sus clientes no están en el servidor o están vacíos (clientes sin publicar); "
            "se recoge cuando se publiquen los clientes",
        "Oficina 0015 omitida" + tail + "su paquete 0015Tarifas.zip no se puede leer o no trae Telyarvo.tcp",
    };
    for (int run = 0; run < 2; ++run) {
        memo.clear();
        ASSERT_TRUE(collectionRun(*link, control));
        for (const QString &line : lines)
            EXPECT_EQ(memo.count(line), 1) << line.toStdString() << "\n" << memo.join('\n').toStdString();
        EXPECT_EQ(memo.filter("omitida").size(), lines.size()) << memo.join('\n').toStdString();
        EXPECT_EQ(onServer(20), 0);
        EXPECT_EQ(server.entries("oficinas/trf").size(), 32);
    }
    for (const QString &line : lines)
        EXPECT_EQ(ftpLog().count("25/01/2003 12:00:05: " + line + "\r\n"), 2) << line.toStdString();

    // Client 12 is published: its traffic is taken, and only 14 is named.
    publish(12);
    memo.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(onServer(12), 0);
    EXPECT_EQ(readWork("LOC12/" + trafficName(12, 1).mid(4)), "calls");
    EXPECT_EQ(memo.count("Oficina 0014 omitida" + tail +
                         "su paquete 0014Tarifas.zip no está en el servidor o está vacío (cliente sin publicar); se "
                         "recoge cuando se publique el cliente"),
              1)
        << memo.join('\n').toStdString();
}

// A listing cut at ListadoMaxBytes whose whole lines all name files of an
// office without a client folder: no run takes anything, so none may promise
// the rest for the next one. Each run says what holds the listing, and
// raising the bound as it says lets the next run take client 12's files.
TEST_F(StaysTest, ACutListingThatNamesNothingTakeableSaysWhatToDo) {
    makeClient(12, 4);
    publish(12);
    serverTraffic(3, 300);  // listed first: no client folder
    serverTraffic(12, 100);
    CollectionLimits limits;
    limits.listingMaxBytes = 16 * 1024;
    const QRegularExpression stalled(
        "^Listado de oficinas\\\\trf cortado en 16384 bytes \\(ListadoMaxBytes en config\\.ini\\): no se tomó ningún "
        "archivo de sus ([0-9]+) líneas completas y el resto del listado no se verá mientras esos archivos sigan en "
        "el servidor; suba ListadoMaxBytes en config\\.ini; quedan en el servidor los archivos de la oficina 0003$");
    for (int run = 0; run < 3; ++run) {
        memo.clear();
        ASSERT_TRUE(collectionRun(*link, control, limits));
        EXPECT_EQ(onServer(12), 100) << "run " << run;
        ASSERT_EQ(memo.filter(stalled).size(), 1) << memo.join('\n').toStdString();
        EXPECT_GT(stalled.match(memo.filter(stalled).first()).captured(1).toInt(), 100);
        EXPECT_EQ(memo.filter("próxima comprobación").size(), 0) << memo.join('\n').toStdString();
        EXPECT_EQ(memo.count("Oficina 0003 omitida, su tráfico queda en el servidor: no tiene carpeta de cliente (con "
                             "DATO.TCP) en esta central"),
                  1);
    }
    EXPECT_EQ(ftpLog().count("cortado en 16384 bytes (ListadoMaxBytes en config.ini): no se tomó ningún archivo"), 3);

    env.writeFile("prog/config.ini", "[Instalacion]\r\nListadoMaxBytes=65536\r\n");
    memo.clear();
    ASSERT_TRUE(collectionRun(*link, control));
    EXPECT_EQ(onServer(12), 0) << memo.join('\n').toStdString();
    EXPECT_EQ(onServer(3), 300);
    EXPECT_EQ(QDir(work("LOC12")).entryList({"*.TRF"}, QDir::Files).size(), 100);
    EXPECT_EQ(memo.filter("Listado de").size(), 0) << memo.join('\n').toStdString();
}

}  // namespace
