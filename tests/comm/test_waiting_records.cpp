// The record of what waits for a shop, against a real FTP server: no fetch
// writes over a save that waits or is being written, a record with nothing
// built is built and sent, and a publication clears only the records it sent
// (a save or a table update made while its upload waits for the server's
// final reply waits for the next one).
#include "comm/CommTestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

#include "clients/ClientFolder.h"
#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/TableUpdate.h"
#include "platform/Files.h"
#include "platform/Zip.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;
using yarvo::test::soundSettings;

namespace {

class WaitingRecordsTest : public CommTest {
protected:
    void startServer() override { server.startOdd("{}"); }
    void SetUp() override {
        CommTest::SetUp();
        link->hooks().information = [this](const QString &m) { information << m; };
        control.collectTrf = [] { return true; };
        control.collectDaw = [] { return false; };
        control.officeInEdit = [] { return 0; };
        control.timerInterval = [] { return 60000; };
        control.stopTimer = [] {};
        control.startTimer = [] {};
        control.saveConnectionSettings = [] {};
        QDir().mkpath(server.path("oficinas/tablas"));
        QDir().mkpath(server.path("oficinas/trf"));
    }
    // Client n served through FTP (*.TAB from acronym CENTRO), its tables
    // and settings file in its folder.
    void makeClient(int n, const QByteArray &settings) {
        ClientRecord rec = BlankClientRecord(n);
        rec.TableCode = 4;
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = QStringLiteral("CENTRO");
        const QString loc = QStringLiteral("LOC%1/").arg(n, 2, 10, QLatin1Char('0'));
        QDir().mkpath(work(loc));
        writeClientRecord(work(loc), rec);
        writeWork(loc + "01012003.TAB", "tables of the folder");
        writeWork(loc + "Telyarvo.TCP", settings);
    }
    void serverPackage(int n, const QByteArray &settings) {
        QTemporaryDir src;
        writeFileAtomic(src.path() + "/Telyarvo.tcp", settings);
        ZipWriter zip(server.path(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(serverBaseName(n))), src.path());
        zip.addMask("Telyarvo.tcp");
        zip.commit();
    }
    QByteArray published(int n, const QString &entry) {
        const QString copy = work("published.zip");
        writeFileAtomic(copy, server.read(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(serverBaseName(n))));
        return readZipEntry(copy, entry);
    }
    // Until the server holds the temporary name of office n's upload.
    bool uploadHeld(int n) {
        QElapsedTimer clock;
        clock.start();
        while (!server.exists(QStringLiteral("oficinas/tablas/%1").arg(serverBaseName(n)))) {
            if (clock.elapsed() > 300000) return false;
            QThread::msleep(5);
        }
        return true;
    }
    void release() { server.setOrders(R"({"hold_upload_reply": true, "release_upload_reply": true})"); }

    CollectionControl control;
    QStringList information;
};

// Neither "Editar"'s fetch nor the collection's refresh (the office's traffic
// on the server) puts the shop's settings over a client's newer local file
// while a record of any form waits or a save of the client is being written.
TEST_F(WaitingRecordsTest, NoFetchWritesOverAWaitingSave) {
    enum class Record { Old, OldOtherSpelling, Stamped, SaveUnderWay };
    const struct {
        const char *what;
        Record record;
    } records[] = {
        {"an old record", Record::Old},
        {"an old record spelled UPLOAD", Record::OldOtherSpelling},
        {"a stamped record", Record::Stamped},
        {"a save being written, not yet marked", Record::SaveUnderWay},
    };
    const QByteArray local = soundSettings("saved here, newer");
    const QByteArray shops = soundSettings("the shop's older settings");
    for (const bool collection : {false, true}) {
        for (const auto &r : records) {
            SCOPED_TRACE(std::string(collection ? "collection, " : "edit, ") + r.what);
            QDir(work("LOC12")).removeRecursively();
            makeClient(12, local);
            serverPackage(12, shops);
            ClientFolder client(work(), 12);
            std::optional<ClientFolder::Saving> saving;
            switch (r.record) {
            case Record::Old: writeWork("LOC12/Upload", "\r\n"); break;
            case Record::OldOtherSpelling: writeWork("LOC12/UPLOAD", "\r\n"); break;
            case Record::Stamped: client.markWaiting(); break;
            case Record::SaveUnderWay: saving.emplace(client); break;
            }
            information.clear();
            if (collection) {
                // The run's batch cannot send the waiting save first.
                server.setOrders(R"({"refuse_stor": true})");
                server.write("oficinas/trf/001225012003120000.TRF", "calls");
                ASSERT_TRUE(collectionRun(*link, control));
                EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "calls") << "the traffic is taken all the same";
                EXPECT_TRUE(memo.contains("download 0012")) << "the refresh fetched the shop's package";
            } else {
                link->ConnectFtp(kModeBajarSubir);
                EXPECT_EQ(refreshSettingsFromServer(*link, "0012", work("LOC12")), EditFetch::MayPublish);
                EXPECT_EQ(information, QStringList{pendingSaveMessage("0012")});
            }
            EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), local);
            EXPECT_EQ(client.waits(), r.record != Record::SaveUnderWay);
        }
    }
    // Once nothing waits, the shop's file is taken.
    QFile::remove(work("LOC12/UPLOAD"));
    QFile::remove(work("LOC12/Upload"));
    link->ConnectFtp(kModeBajarSubir);
    refreshSettingsFromServer(*link, "0012", work("LOC12"));
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), shops);
}

// A save written while "Editar"'s fetch of the same client downloads (the
// fetch had found nothing waiting): the fetch reads the record as it writes
// and leaves the save alone.
TEST_F(WaitingRecordsTest, ASaveWrittenDuringAFetchIsKept) {
    const QByteArray saved = soundSettings("saved during the download");
    makeClient(12, soundSettings("before"));
    serverPackage(12, soundSettings("the shop's"));
    server.setOrders(R"({"hold_retr": ["0012Tarifas.zip"]})");
    std::atomic<bool> downloading = false;
    auto previous = link->hooks().memo;
    link->hooks().memo = [&, previous](const QString &line) {
        previous(line);
        if (line == "download 0012Tarifas.zip") downloading = true;
    };
    link->ConnectFtp(kModeBajarSubir);
    std::thread fetch([&] { refreshSettingsFromServer(*link, "0012", work("LOC12")); });
    // The fetch has passed its first look and waits for the file.
    QElapsedTimer clock;
    clock.start();
    while (!downloading && clock.elapsed() < 300000) QThread::msleep(5);
    ASSERT_TRUE(downloading);

    ClientFolder client(work(), 12);
    {
        const ClientFolder::Saving saving(client);
        writeFileAtomic(work("LOC12/Telyarvo.TCP"), saved);
        server.setOrders(R"({"hold_retr": ["0012Tarifas.zip"], "release_retr": true})");
        fetch.join();
        client.markSaved([](const QString &folder) { buildClientPackage(folder); });
    }
    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), saved);
    EXPECT_TRUE(client.waits());
    EXPECT_EQ(readZipEntry(work("LOC12/tarifas.zip"), "Telyarvo.TCP"), saved);
}

// A record with nothing built asks for a build: the batch builds the package
// from the folder and sends it, then the record goes.
TEST_F(WaitingRecordsTest, TheBatchBuildsAndSendsARecordWithNothingBuilt) {
    for (const bool stamped : {false, true}) {
        SCOPED_TRACE(stamped ? "a stamped record" : "an old record");
        makeClient(7, soundSettings("saved, never built"));
        QFile::remove(work("LOC07/tarifas.zip"));
        if (stamped)
            ClientFolder(work(), 7).markWaiting();
        else
            writeWork("LOC07/Upload", "\r\n");
        server.write("oficinas/tablas/0007Tarifas.zip", "the shop's older package");

        subir(*link, QString());

        EXPECT_EQ(published(7, "Telyarvo.TCP"), soundSettings("saved, never built"));
        EXPECT_EQ(published(7, "01012003.TAB"), "tables of the folder");
        EXPECT_FALSE(existsWork("LOC07/Upload"));
        EXPECT_FALSE(existsWork("LOC07/tarifas.zip"));
        EXPECT_TRUE(memo.contains("upload 0007Tarifas.zip"));
    }
}

// While the batch's upload of a client waits for the server's final reply,
// a save or a table update of the same client: the batch clears only what it
// sent, and the next batch sends the newer state.
TEST_F(WaitingRecordsTest, WorkMarkedDuringTheBatchsUploadWaitsForTheNextBatch) {
    enum class During { Save, TableUpdate };
    // A table update rebuilds with the server's settings file: the shop's,
    // or what the first batch sent.
    const struct {
        const char *what;
        During during;
        bool tablesFirst;               // the first batch sends a table update ("Upload_Tablas")
        const char *settings, *tables;  // what the shop finds in the end
    } cases[] = {
        {"a save during the upload of a save", During::Save, false, "second", "tables of the folder"},
        {"a save during the upload of a table update", During::Save, true, "second", "first tables"},
        {"a table update during the upload of a table update", During::TableUpdate, true, "the shop's",
         "second tables"},
        {"a table update during the upload of a save", During::TableUpdate, false, "first", "second tables"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(work("LOC07")).removeRecursively();
        makeClient(7, soundSettings("first"));
        writeWork("TABLAS/CENTRO/01012003.TAB", "first tables");
        serverPackage(7, soundSettings("the shop's"));
        ClientFolder client(work(), 7);
        if (c.tablesFirst)
            ASSERT_TRUE(updateClientTables(work(), work("LOC07")));
        else
            client.markSaved([](const QString &folder) { buildClientPackage(folder); });

        server.setOrders(R"({"hold_upload_reply": true})");
        std::thread batch([&] { subir(*link, QString()); });
        ASSERT_TRUE(uploadHeld(7));
        if (c.during == During::Save) {
            const ClientFolder::Saving saving(client);
            writeWork("LOC07/Telyarvo.TCP", soundSettings("second"));
            client.markSaved([](const QString &folder) { buildClientPackage(folder); });
        } else {
            writeWork("TABLAS/CENTRO/01012003.TAB", "second tables");
            ASSERT_TRUE(updateClientTables(work(), work("LOC07")));
        }
        release();
        batch.join();
        EXPECT_EQ(c.during == During::Save, client.waits());
        EXPECT_EQ(c.during == During::TableUpdate, client.tablesWaiting().has_value());

        server.setOrders("{}");
        subir(*link, QString());
        EXPECT_EQ(published(7, "Telyarvo.TCP"), soundSettings(c.settings));
        EXPECT_EQ(published(7, "01012003.TAB"), c.tables);
        EXPECT_FALSE(client.waits());
        EXPECT_FALSE(client.tablesWaiting());
        EXPECT_FALSE(existsWork("LOC07/tarifas.zip"));
    }
}

}  // namespace
