// The table update of all client folders, marking and publishing.
#include "comm/CommTestSupport.h"

#include "clients/ClientRecord.h"
#include "comm/TableUpdate.h"
#include "platform/Errors.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

// Runs actualizar_tablas over client folders built in a scratch work area and checks the files
// left in each folder, then what reached the server. The record that makeClient writes decides the
// outcome: equipment kind, table code and acronym select which files a folder receives and whether
// it is marked for publication. One test holds the connection back and then allows it, so marking
// and publishing are seen apart; the other stops the pass at an unreadable record.
class TableUpdateTest : public CommTest {
protected:
    void makeClient(int office, const QString &kind, qint32 code, const QString &acronym) {
        ClientRecord rec = BlankClientRecord(office);
        rec.EquipmentKind = kind;
        rec.TableCode = code;
        rec.Acronym = acronym;
        // The office number is padded to two digits, so office 4 gives LOC04/.
        const QString folder = work(QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        writeClientRecord(folder, rec);
    }
};

TEST_F(TableUpdateTest, ClientFoldersTakeTheirTablesAndServedClientsArePublished) {
    writeWork("TABLAS/CENTRO/01012003.TAB", "tab");
    writeWork("TABLAS/CENTRO/01012003.cos", "cos");
    writeWork("TABLAS/CENTRO/01012003.DAT", "dat");
    writeWork("TABLAS/CENTRO/01012003.TBL", "tbl");
    writeWork("UPGRADE/FIRM.X19", "firmware");

    makeClient(1, "0", 4, "CENTRO");  // P.C. served by FTP, ".TAB" kind
    writeWork("LOC01/OLD.X19", "old firmware");
    writeWork("LOC01/31122002.TBL", "old table");
    writeWork("LOC01/Telyarvo.TCP", "settings");
    makeClient(2, "1", 5, "GONE");  // dedicated controller whose acronym folder went
    writeWork("LOC02/31122002.DAT", "old");
    makeClient(3, "2", 2, "centro");     // modem client: tables, no marker
    makeClient(4, "0", 6, "../CENTRO");  // never leaves TABLAS

    int refreshed = 0, shown = 0;
    TableUpdateHooks hooks;
    hooks.refreshAcronyms = [&] { ++refreshed; };
    hooks.showCurrentAgain = [&] { ++shown; };
    // The second call below runs with the same folders, so what this one marks is what can be
    // published then.
    noConnection = true;  // first only the folders: markers wait for a connection
    actualizar_tablas(*link, hooks);

    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(shown, 1);
    // Code 4 with kind "0" takes the .TAB and .cos files but neither .DAT nor firmware. The old
    // .TBL and .X19 are gone, while the settings file stays.
    EXPECT_EQ(QDir(work("LOC01")).entryList(QDir::Files, QDir::Name),
              QStringList(
                  {"01012003.TAB", "01012003.cos", "DATO.TCP", "Telyarvo.TCP", "Upload_Tablas", "tarifas.zip"}));
    // With no folder for its acronym the client loses its old table and has the acronym blanked,
    // yet it keeps its code and still gets the firmware.
    EXPECT_EQ(QDir(work("LOC02")).entryList(QDir::Files, QDir::Name), QStringList({"DATO.TCP", "FIRM.X19"}));
    EXPECT_EQ(readClientRecord(work("LOC02")).Acronym, QString());
    EXPECT_EQ(readClientRecord(work("LOC02")).TableCode, 5);
    // The acronym "centro" finds the folder CENTRO whatever the case, and code 2 takes the .DAT
    // file.
    EXPECT_EQ(QDir(work("LOC03")).entryList(QDir::Files, QDir::Name),
              QStringList({"01012003.DAT", "DATO.TCP", "FIRM.X19"}));
    EXPECT_EQ(readClientRecord(work("LOC03")).Acronym, QString("centro"));
    EXPECT_EQ(QDir(work("LOC04")).entryList(QDir::Files, QDir::Name), QStringList({"DATO.TCP"}));
    EXPECT_TRUE(wire.isEmpty());

    // With the connection the marked client is published and unmarked.
    noConnection = false;
    actualizar_tablas(*link, hooks);
    // The client record DATO.TCP stays out of the package.
    EXPECT_EQ(zipNames(server.path("oficinas/tablas/0001Tarifas.zip")),
              QStringList({"01012003.TAB", "01012003.cos", "Telyarvo.TCP"}));
    EXPECT_FALSE(existsWork("LOC01/Upload_Tablas"));
    EXPECT_FALSE(existsWork("LOC01/tarifas.zip"));
    EXPECT_FALSE(server.exists("oficinas/tablas/0003Tarifas.zip"));
}

TEST_F(TableUpdateTest, UnreadableRecordEndsThePassBeforePublishing) {
    makeClient(1, "0", 4, "");
    QDir().mkpath(work("TABLAS"));
    writeWork("LOC02/DATO.TCP", "short");
    int shown = 0;
    TableUpdateHooks hooks;
    hooks.showCurrentAgain = [&] { ++shown; };
    // LOC01 is handled before the short record in LOC02 throws, so its marker is already on disk,
    // but neither the publication nor showCurrentAgain is reached.
    EXPECT_THROW(actualizar_tablas(*link, hooks), YarvoError);
    EXPECT_EQ(shown, 0);
    // An empty acronym takes TABLAS itself; the client is marked all the same.
    EXPECT_TRUE(existsWork("LOC01/Upload_Tablas"));
    EXPECT_TRUE(wire.isEmpty());
}

}  // namespace
