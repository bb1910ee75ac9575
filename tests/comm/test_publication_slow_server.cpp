// Publication against a server that stops reading an upload: the upload is
// given up once no bytes move, the operator is told, and what arrived of it
// is deleted on the server.
#include "comm/CommTestSupport.h"

#include <QRandomGenerator>

#include "clients/ClientRecord.h"
#include "comm/Publication.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

class StalledUploadTest : public CommTest {
protected:
    // The server reads a first piece of an upload, then nothing more.
    void startServer() override { server.startOdd(R"({"upload_stall_after": 65536})"); }
};

TEST_F(StalledUploadTest, FailedUploadIsReportedAndItsPartialFileRemoved) {
    FtpOptions o = quick();
    o.responseTimeoutMs = 2000;
    o.finalReplyTimeoutMs = 2000;
    ftp1.setOptions(o);
    const QString folder = work("LOC07/");
    QDir().mkpath(folder);
    ClientRecord rec = BlankClientRecord(7);
    rec.TableCode = 4;
    writeClientRecord(folder, rec);
    // Random tables: the package is larger than what the server reads at first.
    QByteArray tables(400 * 1024, 0);
    QRandomGenerator random(7);
    for (char &c : tables) c = char(random.bounded(256));
    writeWork("LOC07/01012004.TAB", tables);
    writeWork("LOC07/Telyarvo.TCP", "settings");
    server.write("oficinas/tablas/0007Tarifas.zip", "the server's package");
    writeWork("LOC07/Upload", "\r\n");  // as a save leaves it

    subir(*link, kModeVigente, CurrentClientRef{QStringLiteral("7"), QStringLiteral("0007")});

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error al subir 0007: ")) << messages[0].toStdString();
    EXPECT_TRUE(memo.contains(messages[0]));
    EXPECT_FALSE(server.exists("oficinas/tablas/0007"));
    EXPECT_EQ(server.read("oficinas/tablas/0007Tarifas.zip"), "the server's package");
    EXPECT_FALSE(memo.contains("upload 0007Tarifas.zip"));
    EXPECT_GE(sentCount("USER"), 2);  // logged in again to delete the partial file
    EXPECT_FALSE(ftp1.isConnected());
    EXPECT_TRUE(existsWork("LOC07/Upload")) << "the save waits for the next publication";
}

}  // namespace
