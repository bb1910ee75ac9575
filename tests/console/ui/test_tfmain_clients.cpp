// The general page's save, deleting a client, the client search and the
// settings replication, offscreen with real clicks.
#include "clients/ClientRecord.h"
#include "console/ui/MainWindowFixture.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Trash.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/Mounts.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;

namespace {

// Each test owns one of these. Clients are written to disk first, then open() shows the main
// window on them, so client() belongs before open() unless a test means to change the folders
// under a running window. The search and replication windows are built on demand and handed to the
// main window by pointer.
struct ClientsConsole : test::MainWindowFixture {
    ClientsConsole() : MainWindowFixture(true) {}
    // The two windows are created without a parent, so they are deleted by hand, before the main
    // window they serve. A window that was never made, or is already gone, leaves its QPointer
    // null, and deleting null does nothing.
    ~ClientsConsole() {
        delete search.data();
        delete replication.data();
        window.reset();
    }
    // The program's search and replication windows, serving m.
    TFBusqueda *searchWindow(TFMain *m) {
        // Made at the first call and reused after it. The QPointer turns null if the window is
        // destroyed, in which case the next call makes a new one.
        if (!search) search = new TFBusqueda;
        m->setSearchWindow(search);
        return search;
    }
    TFReplicar *replicationWindow(TFMain *m) {
        if (!replication) replication = new TFReplicar;
        m->setReplicationWindow(replication);
        return replication;
    }
    QPointer<TFBusqueda> search;
    QPointer<TFReplicar> replication;
    // Writes a client record to disk through the fixture. The address is derived from the number,
    // so client(12, ...) gets "Calle 12", the text the search and replication tests expect in
    // their lists. The default table code 1 gives a MODEM client; 4 gives an FTP one, whose
    // deletion brings a second question about the server.
    void client(int office, const QString &denomination, int tableCode = 1, const QString &kind = "0") const {
        ClientRecord r = BlankClientRecord(office);
        r.Denomination = denomination;
        r.EquipmentKind = kind;
        r.TableCode = tableCode;
        r.Address1 = "Calle " + QString::number(office);
        writeClient(r, office);
    }
    TFMain *open() { return openWindow(); }
    // A missing Log.dat counts as an empty log, so a test can check that nothing was logged even
    // when no entry ever created the file.
    std::vector<LogEntry> log() const {
        if (!QFileInfo::exists(work("Log.dat"))) return {};
        return readLogEntries(work("Log.dat"));
    }
};

using test::click;
using test::retype;
using test::setting;

}  // namespace

// BNuevo plays two parts: the first click starts a new client and turns its caption to "Grabar",
// the second saves. BEditar likewise cancels while an edit is open. The test goes through two
// refused numbers and then one accepted number.
TEST(MainWindowClients, NewClientSavedFromTheGeneralPage) {
    ClientsConsole c;
    c.client(3, "Existente");
    TFMain *m = c.open();
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0003");
    // Qt gives keyboard focus to widgets of the active window, and the typing below needs that
    // focus.
    QApplication::setActiveWindow(m);

    // A number whose folder exists is refused silently; "0000" too.
    for (const QString &typed : {QString("3"), QString("0")}) {
        // Each round needs a fresh start from browsing, which is why the loop ends by cancelling.
        // Without that, this click would try to save instead of opening an edit.
        click(test::control<QPushButton>(m, "BNuevo"));
        ASSERT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
        retype(test::control<QLineEdit>(m, "txtCliente"), typed);
        click(test::control<QPushButton>(m, "BNuevo"));
        // A refusal empties the number field and leaves the edit open, so the operator can type
        // another number.
        EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "") << typed.toStdString();
        EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar") << "editing goes on";
        click(test::control<QPushButton>(m, "BEditar"));  // Cancelar
    }
    // "0" pads to office 0000, whose folder would be LOC00; its absence shows the refusal came
    // before anything was written.
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC00")));

    click(test::control<QPushButton>(m, "BNuevo"));
    retype(test::control<QLineEdit>(m, "txtCliente"), "7");
    retype(test::control<QLineEdit>(m, "txtDenominacion"), "Casa Lopez");
    retype(test::control<QLineEdit>(m, "txtDireccion1"), "Mitre 100");
    // The first row of the phone grid holds a name and a number. In the saved record each row
    // becomes name=number followed by "*", so this row gives "Juan=4555-1234*" and the three blank
    // rows give "=*" each.
    test::control<QTableWidget>(m, "GTelefonos")->item(0, 0)->setText("Juan");
    test::control<QTableWidget>(m, "GTelefonos")->item(0, 1)->setText("4555-1234");
    test::control<QPlainTextEdit>(m, "MComentarios")->setPlainText("linea uno\nlinea dos");
    click(test::control<QPushButton>(m, "BNuevo"));

    // Errors pile up over the whole test, so this check also covers the two refused attempts
    // above.
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Nuevo");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0007");
    const ClientRecord r = readClientRecord(c.work("LOC07"));
    EXPECT_EQ(r.Office, "0007");
    EXPECT_EQ(r.Denomination, "Casa Lopez");
    EXPECT_EQ(r.Address1, "Mitre 100");
    EXPECT_EQ(r.Contacts, "Juan=4555-1234*=*=*=*");
    // The editor separates lines with a bare \n, while the record stores \r\n after each line, the
    // last one included.
    EXPECT_EQ(r.Comment, "linea uno\r\nlinea dos\r\n");
    EXPECT_EQ(r.Modified, QDate::currentDate().toString("dd/MM/yyyy"));
    // The user name is stored padded with blanks to a fixed width: 7 letters plus 13 blanks make
    // 20 characters.
    EXPECT_EQ(r.User, "MAESTRA" + QString(13, ' '));
    EXPECT_EQ(r.TableCode, 1) << "the settings page's kind and connection of the client shown before";
    EXPECT_EQ(r.EquipmentKind, "0");
    EXPECT_EQ(m->currentClient().Office, "0007");

    const auto entries = c.log();
    // One entry in all: the refused numbers and the cancelled edits left no trace in the log. The
    // size is asserted rather than expected because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "C");
    EXPECT_EQ(entries[0].office, "0007");
    EXPECT_EQ(entries[0].text, "Alta del cliente");
    EXPECT_EQ(entries[0].sequence, 1);
}

// Saves the same client twice, first under its own number and then under another. The first save
// rewrites the record in place; the second builds LOC30 from LOC25 and sends the old folder to the
// trash. The two log texts tell the cases apart.
TEST(MainWindowClients, RenumberedClientMovesItsFolder) {
    ClientsConsole c;
    c.client(25, "Veinticinco");
    // A loose file and one in a sub-folder show that the whole tree is carried over, not just the
    // files the program itself knows.
    c.env.writeFile("work/LOC25/NOTAS.TXT", "notas");
    c.env.writeFile("work/LOC25/sub/nota.txt", "n");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");

    // An edit that keeps the number.
    click(test::control<QPushButton>(m, "BEditar"));
    retype(test::control<QLineEdit>(m, "txtFax"), "11-22");
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_EQ(readClientRecord(c.work("LOC25")).Fax, "11-22");

    click(test::control<QPushButton>(m, "BEditar"));
    retype(test::control<QLineEdit>(m, "txtCliente"), "30");
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();

    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0030");
    const ClientRecord r = readClientRecord(c.work("LOC30"));
    EXPECT_EQ(r.Office, "0030");
    // The fax comes from the earlier save, so the renumbering kept stored fields that this second
    // edit did not touch.
    EXPECT_EQ(r.Fax, "11-22");
    EXPECT_EQ(c.env.readFile("work/LOC30/NOTAS.TXT"), "notas");
    EXPECT_EQ(c.env.readFile("work/LOC30/sub/nota.txt"), "n");
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC25"))) << "the old folder went to the trash";
    // Trashed folders sit under "files" in the trash folder, keeping their own name.
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + "/files/LOC25/DATO.TCP"));
    // Guards the machine running the tests: the trash in use must be the one inside the test's own
    // folder, not the real trash of the user.
    EXPECT_TRUE(trashFolder().startsWith(c.env.path("xdg")));
    EXPECT_TRUE(test::control<QPlainTextEdit>(m, "MemoFtp")->toPlainText().isEmpty())
        << "a MODEM client touches no server";

    const auto entries = c.log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Modificación del cliente"));
    EXPECT_EQ(entries[1].text, QString::fromUtf8("Modificación cliente N° = 0025 => 0030"));
    // A renumbering is logged under the new number; the old one survives in the text alone.
    EXPECT_EQ(entries[1].office, "0030");
}

// With FtpLayout=FixedFolders a client cannot change its number. The refusal is a dialog, and
// unlike the silent refusal of a taken number it also ends the edit: the old number returns and
// the button reads "Nuevo" again.
TEST(MainWindowClients, RenumberingRefusedWithFixedFolders) {
    ClientsConsole c;
    // The setting is written before open(), so it is in place when the window is built.
    c.env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    c.client(25, "Veinticinco");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    retype(test::control<QLineEdit>(m, "txtCliente"), "30");
    click(test::control<QPushButton>(m, "BNuevo"));
    ASSERT_EQ(c.dialogs.asked.size(), 1u);
    EXPECT_TRUE(c.dialogs.asked[0].text.startsWith("El Número de cliente solo puede ser modicado por\r\n"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Nuevo");
    // The old folder with its record is still there and the log is empty, so the refusal came
    // before any copy or save.
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC25/DATO.TCP")));
    EXPECT_TRUE(c.log().empty());
}

// Deletion has to pass three gates in turn: the general page must be showing, the user must hold
// right "2", and the operator must confirm. Each gate is shut once before the deletion is let
// through.
TEST(MainWindowClients, DeletingAClientAsksFirst) {
    ClientsConsole c;
    c.client(4, "Cuatro");
    c.client(9, "Nueve");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0004");

    // Other pages: nothing.
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    // click() has no effect on a disabled button, so this check holds whether the page disables
    // the button or its handler declines; either way no question may appear.
    test::control<QPushButton>(m, "bEliminar")->click();
    EXPECT_TRUE(c.dialogs.asked.empty());
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet1"));
    // Without the right "2": nothing either.
    session::setUserRights("1 3456" + QString(18, ' '));
    test::control<QPushButton>(m, "bEliminar")->click();
    EXPECT_TRUE(c.dialogs.asked.empty());
    // The rights belong to the session, not to the window, so they have to be given back before
    // the deletions below.
    session::setUserRights("123456" + QString(18, ' '));

    // Answers are queued before the click, because the question is asked and answered while the
    // click is still being handled.
    c.dialogs.answer(false);
    click(test::control<QPushButton>(m, "bEliminar"));
    ASSERT_EQ(c.dialogs.texts(), QStringList({"Esta realmente seguro de eliminar el cliente 0004"}));
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC04/DATO.TCP")));
    // After a refusal the main window must be usable again, just as after a finished deletion.
    EXPECT_TRUE(m->isEnabled());
    EXPECT_TRUE(c.log().empty());

    c.dialogs.answer(true);
    click(test::control<QPushButton>(m, "bEliminar"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // The list of dialogs grows over the whole test: one question answered no, one answered yes. A
    // third would be the question about the server.
    EXPECT_EQ(c.dialogs.asked.size(), 2u) << "a MODEM client is not asked about the server";
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04")));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + "/files/LOC04/DATO.TCP"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0009") << "the first client left is shown";
    EXPECT_TRUE(m->isEnabled());
    const auto entries = c.log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Baja del cliente");
    EXPECT_EQ(entries[0].office, "0004");
    EXPECT_EQ(entries[0].kind, "C");
}

// A client with table code 4 brings two questions, first the deletion and then the copy on the
// server, so two answers are queued in that order. The local folder goes although no server can be
// reached.
TEST(MainWindowClients, DeletingAnFtpClientWithoutConnection) {
    ClientsConsole c;
    c.client(4, "Cuatro", 4);  // FTP *.TAB
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    c.dialogs.answer(true);
    c.dialogs.answer(true);
    click(test::control<QPushButton>(m, "bEliminar"));
    EXPECT_EQ(c.dialogs.texts(),
              QStringList({"Esta realmente seguro de eliminar el cliente 0004", "desea eliminar el cliente en FTP"}));
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04")));
    EXPECT_TRUE(test::control<QPlainTextEdit>(m, "MemoFtp")->toPlainText().isEmpty())
        << "\"Sin conexión\": no server step";
    // With no client left there is nothing to move on to, so the number field is blank instead of
    // showing a neighbour.
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtCliente")->text().isEmpty()) << "no client left";
}

// Drives the search window from opening to choosing a client: pick a field in the list, type a
// text, search with Return or the button, then double-click a result. The double click hands the
// client to the main window and closes the search.
TEST(MainWindowClients, SearchFindsByDenominationAndLoadsTheClient) {
    ClientsConsole c;
    c.client(2, "Casa Lopez");
    c.client(5, "Kiosco");
    c.client(12, "CASABLANCA");
    c.client(14, QString::fromUtf8("CASA ÑANDU"));
    TFMain *m = c.open();
    TFBusqueda *s = c.searchWindow(m);
    click(test::control<QToolButton>(m, "SpeedButton5"));
    ASSERT_TRUE(s->isVisible());
    // The main window stays disabled while the search is open and is enabled again when a client
    // is chosen.
    EXPECT_FALSE(m->isEnabled());

    auto *fields = test::control<QListWidget>(s, "ListBox1");
    auto *searchText = test::control<QLineEdit>(s, "txtBusqueda");
    auto *results = test::control<QTableWidget>(s, "GBusqueda");
    // List items are painted in the viewport and are not widgets, so the click is aimed at the
    // centre of the item's rectangle. Item 3 is the denomination, as the label then confirms.
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(fields->item(3)).center());
    EXPECT_EQ(test::control<QLabel>(s, "Label2")->text(), QString::fromUtf8("Denominación"));
    QTest::keyClicks(searchText, "casa");
    QTest::keyClick(searchText, Qt::Key_Return);
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // Lower-case "casa" finds "Casa Lopez", "CASABLANCA" and "CASA ÑANDU", so case does not matter
    // for these letters; "Kiosco" is left out. Rows come in office order: 0002 first, then 0012.
    ASSERT_EQ(results->rowCount(), 3);
    EXPECT_EQ(results->item(0, 0)->text(), "0002");
    EXPECT_EQ(results->item(1, 1)->text(), "CASABLANCA");
    EXPECT_EQ(results->item(1, 2)->text(), "Calle 12");

    // Client 14 is named "CASA ÑANDU", yet this text finds nothing. The test fixes that result
    // without telling whether the word's position or the case of the ñ decides it.
    searchText->setText(QString::fromUtf8("ñandu"));
    click(test::control<QPushButton>(s, "BBuscar"));
    EXPECT_EQ(results->rowCount(), 1);
    // A search without results still leaves one row, so a row count of 1 does not prove a match.
    // The missing item in the first cell is what tells the two apart.
    EXPECT_EQ(results->item(0, 0), nullptr) << "no match: one empty row";

    // The office field: digits only, four at most, padded.
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(fields->item(0)).center());
    QTest::keyClicks(searchText, "1x2345");
    // From "1x2345" the x is dropped as a non-digit, 1234 fills the four places and the 5 finds no
    // room.
    EXPECT_EQ(searchText->text(), "1234");
    retype(searchText, "12");
    click(test::control<QPushButton>(s, "BBuscar"));
    EXPECT_EQ(searchText->text(), "0012");
    // One row could also mean no match, as above; that it really is client 12 is shown when the
    // double click loads it.
    ASSERT_EQ(results->rowCount(), 1);

    const QPoint cell = results->visualRect(results->model()->index(0, 1)).center();
    // A real double click begins with a plain click on the same cell, so one is sent first.
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(m->isEnabled());
    EXPECT_EQ(m->currentClient().Office, "0012");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtDenominacion")->text(), "CASABLANCA");
}

// Follows one setting from the main window's settings page into the folders of two ticked clients
// out of three. Each receives the new value, a rebuilt package and a log entry, while the client
// left unticked must not gain a file.
TEST(MainWindowClients, ReplicationOfOneSettingToTwoClientsWithoutConnection) {
    ClientsConsole c;
    c.client(1, "Origen");
    c.client(2, "Destino dos");
    c.client(3, "Destino tres");
    c.client(4, "Sin tocar");
    // A file already in the client's folder, which the rebuilt package is expected to contain
    // along with the settings.
    c.env.writeFile("work/LOC02/VIEJO.TAB", "t");
    // A package left by an earlier run is not taken for the server's.
    QDir().mkpath(c.env.path("old"));
    c.env.writeFile("old/Telyarvo.tcp", "stale");
    // LOC03 starts with a package whose settings file reads "stale". If the run unpacked it as if
    // freshly fetched, that text would end up in the client's settings file.
    createZip(c.work("LOC03/tarifas.zip"), c.env.path("old"), {"*"});

    TFMain *m = c.open();
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0001");
    // The replication button is used from the settings page, so that page is brought to the front
    // first.
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    TFReplicar *w = c.replicationWindow(m);
    click(test::control<QPushButton>(m, "BOrden"));
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(m->isEnabled());
    auto *items = test::control<QListWidget>(w, "CheckListBox1");
    auto *clients = test::control<QListWidget>(w, "CheckListBox2");
    ASSERT_EQ(clients->count(), 3) << "the current client is not listed";
    // Each row is the office, the denomination and the address, split by bars, with the last two
    // padded to 50: 4 + 1 + 50 + 1 + 50 = 106 characters.
    EXPECT_EQ(clients->item(0)->text(),
              "0002|" + QString("Destino dos").leftJustified(50) + "|" + QString("Calle 2").leftJustified(50));

    // The value is set after the replication window opened and is never saved for client 1. That 9
    // still reaches the others shows it is taken from the page's control and not from a copy made
    // at opening. Setting the text from code works even though the main window is disabled.
    test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("9");
    items->item(2)->setCheckState(Qt::Checked);  // "Días sin telesupervisión"
    clients->item(0)->setCheckState(Qt::Checked);
    clients->item(1)->setCheckState(Qt::Checked);
    click(test::control<QToolButton>(w, "SpeedButton3"));
    // The run goes on after the click returns, so files, log and windows may be checked only once
    // this wait has ended.
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();

    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(m->isEnabled());
    EXPECT_EQ(setting("dias sin telesupervision", 2), "9");
    EXPECT_EQ(setting("dias sin telesupervision", 3), "9");
    EXPECT_NE(c.env.readFile("work/LOC03/Telyarvo.TCP"), "stale");
    // Client 4 has a record but no settings file, since writing a client here does not make one.
    // Any such file would have come from the replication.
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04/Telyarvo.TCP")));
    // The package rebuilt in each folder stays there without a connection.
    EXPECT_EQ(zipEntryNames(c.work("LOC02/tarifas.zip")), QStringList({"VIEJO.TAB", "Telyarvo.TCP"}));
    EXPECT_TRUE(zipHasEntry(c.work("LOC03/tarifas.zip"), "Telyarvo.tcp"));
    EXPECT_TRUE(test::control<QPlainTextEdit>(m, "MemoFtp")->toPlainText().isEmpty());

    const auto entries = c.log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].office, "0002");
    EXPECT_EQ(entries[1].office, "0003");
    EXPECT_EQ(entries[0].kind, "M");
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Modificaión Días sin telesupervisión = 9 => 0"));
    // Sequence numbers run on across clients: 0002 takes 1 and 0003 takes 2.
    EXPECT_EQ(entries[1].sequence, 2);
}

// A client that cannot take the changes (its settings file is a folder
// here) ends the run: the operator is told which clients got the changes
// and which did not; the client before it keeps them, the one after is not
// touched.
TEST(MainWindowClients, AFailedReplicationSaysWhichClientsGotTheChanges) {
    ClientsConsole c;
    c.client(1, "Origen");
    c.client(2, "Dos");
    c.client(3, "Tres");
    c.client(4, "Cuatro");
    // A folder standing where the settings file belongs makes replacing that file fail, whatever
    // rights the test runs with.
    QDir().mkpath(c.work("LOC03/Telyarvo.TCP"));

    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    TFReplicar *w = c.replicationWindow(m);
    click(test::control<QPushButton>(m, "BOrden"));
    ASSERT_TRUE(w->isVisible());
    test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("9");
    test::control<QListWidget>(w, "CheckListBox1")->item(2)->setCheckState(Qt::Checked);
    click(test::control<QToolButton>(w, "SpeedButton1"));  // every client
    click(test::control<QToolButton>(w, "SpeedButton3"));
    // The wait also succeeds for a run that failed; the failure shows up in the errors and not
    // here.
    ASSERT_TRUE(test::waitForFtpWork());

    // The whole outcome arrives as one message, not one for each client left out.
    ASSERT_EQ(c.errors.size(), 1);
    // The message gives the cause, the client where the run stopped and both lists. Client 0004
    // stands among those left out although it was never tried. The working folder ends in a slash,
    // so %1 is followed directly by LOC03.
    EXPECT_EQ(c.errors[0].toStdString(),
              QString::fromUtf8("No se puede reemplazar %1LOC03/Telyarvo.TCP: no es un archivo\r\n"
                                "El cliente 0003 no recibió los cambios: sus archivos quedan como estaban.\r\n"
                                "La replicación se detuvo en el cliente 0003.\r\n"
                                "Recibieron los cambios: 0002\r\n"
                                "No recibieron los cambios: 0003, 0004")
                  .arg(c.env.workingFolder())
                  .toStdString());
    EXPECT_EQ(setting("dias sin telesupervision", 2), "9");
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04/Telyarvo.TCP")));
    const auto entries = c.log();
    // The log agrees with the message: an entry for 0002 and none for the client that failed or
    // the one after it.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].office, "0002");
}

// A client whose folder cannot go to the trash (the trash folder is a plain
// file here) is neither deleted nor renumbered: nothing removed, nothing
// logged, no server step, one client as before.
TEST(MainWindowClients, DeletingWhenTheTrashFailsKeepsTheClient) {
    ClientsConsole c;
    c.client(4, "Cuatro", 4);  // FTP *.TAB: the server question would follow a deletion
    c.client(9, "Nueve");
    c.env.writeFile("xdg/Trash", "not a folder");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0004");

    // One answer is enough: the second dialog is a warning that asks nothing. A deletion that went
    // through would have asked about the server in its place.
    c.dialogs.answer(true);
    click(test::control<QPushButton>(m, "bEliminar"));
    // A failing trash is reported to the operator as a warning dialog and is not counted as an
    // error.
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_EQ(c.dialogs.asked.size(), 2u) << c.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(c.dialogs.asked[0].text, "Esta realmente seguro de eliminar el cliente 0004");
    EXPECT_EQ(c.dialogs.asked[1].kind, ui::DialogKind::Warning);
    EXPECT_EQ(c.dialogs.asked[1].text.toStdString(),
              ("No se pudo enviar a la papelera la carpeta " + c.work("LOC04") +
               QString::fromUtf8("\r\nEl cliente 0004 no se eliminó\r\nSus archivos están en ") + c.work("LOC04"))
                  .toStdString());
    // The record file still has its full length, so it was neither emptied nor cut short by the
    // attempt.
    EXPECT_EQ(c.env.readFile("work/LOC04/DATO.TCP").size(), 1040);
    EXPECT_TRUE(c.log().empty()) << "no \"Baja del cliente\" for a client that stays";
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0004");
    EXPECT_TRUE(m->isEnabled());
}

// The new folder is made before the old one goes to the trash. When that second step fails, the
// new folder has to be removed again, or one client would exist under two numbers.
TEST(MainWindowClients, RenumberingWhenTheTrashFailsKeepsOneClient) {
    ClientsConsole c;
    c.client(25, "Veinticinco");
    c.env.writeFile("work/LOC25/NOTAS.TXT", "notas");
    c.env.writeFile("xdg/Trash", "not a folder");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");

    click(test::control<QPushButton>(m, "BEditar"));
    retype(test::control<QLineEdit>(m, "txtCliente"), "30");
    // A second change beside the number: the save is all or nothing, so the fax must be missing
    // from the kept record too.
    retype(test::control<QLineEdit>(m, "txtFax"), "11-22");
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_EQ(c.dialogs.asked.size(), 1u);
    EXPECT_EQ(c.dialogs.asked[0].kind, ui::DialogKind::Warning);
    EXPECT_EQ(c.dialogs.asked[0].text.toStdString(),
              ("No se pudo enviar a la papelera la carpeta " + c.work("LOC25") +
               QString::fromUtf8(
                   "\r\nEl cliente conserva el número 0025; no se grabaron los cambios\r\nSus archivos están en ") +
               c.work("LOC25"))
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC30"))) << "the copy is taken back";
    EXPECT_EQ(readClientRecord(c.work("LOC25")).Office, "0025");
    EXPECT_EQ(readClientRecord(c.work("LOC25")).Fax, "");
    EXPECT_EQ(c.env.readFile("work/LOC25/NOTAS.TXT"), "notas");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
    EXPECT_EQ(m->currentClient().Office, "0025");
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Nuevo") << "back to browsing";
    EXPECT_TRUE(c.log().empty()) << "nothing was renumbered";

    // Browsing finds the one client only.
    click(test::control<QToolButton>(m, "SpeedButton4"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
}

namespace {

// The trash on another file system (a tmpfs) and a client folder, or a
// sub-folder of it, that cannot be removed: it is bound onto itself, so its
// files go and the folder stays, as on a share where the folder is in use.
struct TrashOnOtherDisk : ClientsConsole {
    // The other file system is mounted before anything else is set up, since a later mount would
    // cover what the trash path already held. A failed mount is only noted in ok, because a test
    // can be skipped from its own body but not from here.
    TrashOnOtherDisk() {
        ok = trashDisk.tmpfs(env.path("xdg"), "16m");
        client(25, "Veinticinco");
        env.writeFile("work/LOC25/NOTAS.TXT", "notas");
        env.writeFile("work/LOC25/ANI.TXT", "4444-1111\r\n");
        env.writeFile("work/LOC25/sub/nota.txt", "n");
        client(4, "Cuatro", 4);  // FTP *.TAB: the server question would follow a deletion
        env.writeFile("work/LOC04/ANI.TXT", "4444-2222\r\n");
        env.writeFile("work/LOC04/sub/nota.txt", "n");
    }
    // The hook goes first because it refers to this object. The mounts are then released in the
    // reverse of the order they were made, and all this happens before the base class closes the
    // windows and its folders are given up.
    ~TrashOnOtherDisk() {
        setTrashRestoreHookForTests({});
        held.release();
        trashDisk.release();
    }
    // folder cannot be removed; with backFails, nor written again once its files went.
    bool hold(const QString &folder, bool backFails) {
        if (!held.bindOntoItself(work(folder))) return false;
        // The folder turns read-only only when the restore begins. Doing it at once would keep the
        // files from being removed at all, and the case of a half-emptied folder would never
        // arise.
        if (backFails) setTrashRestoreHookForTests([this] { held.makeReadOnly(); });
        return true;
    }
    // Client 25 shown, held (see hold) the folder or its sub-folder, then
    // renumbered to 30 on the general page; before: the folder's files as
    // the save found them.
    void renumber25To30(const QString &heldFolder, bool backFails, TFMain **main, QMap<QString, QByteArray> *before) {
        // The window is handed back before the first assertion. A failed assertion here leaves
        // just this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        TFMain *m = *main = open();
        QApplication::setActiveWindow(m);
        // Client 4 is the first one shown, so a single step forward reaches 25.
        click(test::control<QToolButton>(m, "SpeedButton4"));
        ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
        *before = test::treeContents(work("LOC25"));  // showing the client made its Telyarvo.TCP
        // The folder is held only after its files have been listed, and before the edit that will
        // try to move it.
        ASSERT_TRUE(hold(heldFolder, backFails)) << held.error().toStdString();
        click(test::control<QPushButton>(m, "BEditar"));
        retype(test::control<QLineEdit>(m, "txtCliente"), "30");
        retype(test::control<QLineEdit>(m, "txtFax"), "11-22");
        click(test::control<QPushButton>(m, "BNuevo"));
    }
    // Where a trashed folder ends up. cleanPath drops the trailing slash, so an empty name gives
    // the "files" folder itself, which the tests use to check that the trash is empty.
    QString trashCopy(const QString &folder) const { return QDir::cleanPath(env.path("xdg/Trash/files/") + folder); }
    bool ok = false;
    test::Mount trashDisk, held;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself.
#define SKIP_WITHOUT_MOUNTS(c) \
    if (!(c).ok) GTEST_SKIP() << (c).trashDisk.error().toStdString()

}  // namespace

// The files of LOC25 can be removed but the folder cannot, and they can be written back. The
// operator gets the same message as when the trash cannot be used at all, since the outcome is the
// same: client 25 as it was and no LOC30.
TEST(MainWindowClients, RenumberingWhenTheOldFolderCannotGoPutsItBackWhole) {
    TrashOnOtherDisk c;
    SKIP_WITHOUT_MOUNTS(c);
    TFMain *m = nullptr;
    QMap<QString, QByteArray> before;
    ASSERT_NO_FATAL_FAILURE(c.renumber25To30("LOC25", false, &m, &before));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_EQ(c.dialogs.asked.size(), 1u);
    EXPECT_EQ(c.dialogs.asked[0].text.toStdString(),
              ("No se pudo enviar a la papelera la carpeta " + c.work("LOC25") +
               QString::fromUtf8(
                   "\r\nEl cliente conserva el número 0025; no se grabaron los cambios\r\nSus archivos están en ") +
               c.work("LOC25"))
                  .toStdString());
    // Names and contents of the whole tree are compared with the list taken before the save, so a
    // file lost or changed on its way back would show.
    EXPECT_EQ(test::treeContents(c.work("LOC25")), before);
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC30")));
    EXPECT_TRUE(QDir(c.trashCopy("")).isEmpty()) << "nothing of a folder still whole stays in the trash";
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
    EXPECT_TRUE(c.log().empty());
}

// Here LOC25 can be neither removed whole nor restored, so undoing the renumbering would leave no
// complete client in place. LOC30 is already complete, so the change goes forward instead: the
// remains are set aside as LOC25.incompleta and the trash keeps the full old copy.
TEST(MainWindowClients, RenumberingWhenTheOldFolderCanNeitherGoNorComeBackKeepsTheNewOne) {
    TrashOnOtherDisk c;
    SKIP_WITHOUT_MOUNTS(c);
    TFMain *m = nullptr;
    QMap<QString, QByteArray> before;
    ASSERT_NO_FATAL_FAILURE(c.renumber25To30("LOC25/sub", true, &m, &before));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_EQ(c.dialogs.asked.size(), 1u);
    EXPECT_EQ(c.dialogs.asked[0].kind, ui::DialogKind::Warning);
    EXPECT_EQ(c.dialogs.asked[0].text.toStdString(),
              ("No se pudo enviar a la papelera la carpeta " + c.work("LOC25") +
               QString::fromUtf8(": quedó incompleta en ") + c.work("LOC25.incompleta") +
               QString::fromUtf8(" y su copia completa está en ") + c.trashCopy("LOC25") +
               QString::fromUtf8("\r\nEl cliente pasa al número 0030; sus archivos están en ") + c.work("LOC30"))
                  .toStdString());
    EXPECT_EQ(test::treeContents(c.trashCopy("LOC25")), before);
    // The name LOC25 has to be free of the remains, or browsing would take them for a client.
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC25"))) << "no part of the old folder stays a client";
    // The new folder is the whole client in place, with the changes.
    const ClientRecord r = readClientRecord(c.work("LOC30"));
    EXPECT_EQ(r.Office, "0030");
    EXPECT_EQ(r.Fax, "11-22");
    EXPECT_EQ(c.env.readFile("work/LOC30/NOTAS.TXT"), "notas");
    EXPECT_EQ(c.env.readFile("work/LOC30/ANI.TXT"), "4444-1111\r\n");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0030");
    const auto entries = c.log();
    // The renumbering took effect, so it is logged as usual in spite of the warning.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Modificación cliente N° = 0025 => 0030"));
}

TEST(MainWindowClients, DeletingWhenTheFolderCannotGoPutsItBackWhole) {
    // Three ways for the folder to resist, with one expected outcome. Holding LOC04 itself ends
    // with the folder whole even when writing back is blocked; holding only its sub-folder ends so
    // when writing back works. The remaining combination, a sub-folder that cannot be written
    // back, ends differently and has its own test.
    const struct {
        const char *held;
        bool backFails;
    } cases[] = {{"LOC04", false}, {"LOC04", true}, {"LOC04/sub", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.held) + (k.backFails ? ", nor come back" : ", put back"));
        // A new fixture in each round, so the mounts and the hook of one case are undone before
        // the next begins.
        TrashOnOtherDisk c;
        SKIP_WITHOUT_MOUNTS(c);
        TFMain *m = c.open();
        QApplication::setActiveWindow(m);
        ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0004");
        const auto before = test::treeContents(c.work("LOC04"));
        ASSERT_TRUE(c.hold(k.held, k.backFails)) << c.held.error().toStdString();

        // Confirms the deletion; the warning that follows needs no answer.
        c.dialogs.answer(true);
        click(test::control<QPushButton>(m, "bEliminar"));
        EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
        ASSERT_EQ(c.dialogs.asked.size(), 2u) << "no question about the server";
        EXPECT_EQ(c.dialogs.asked[1].kind, ui::DialogKind::Warning);
        EXPECT_EQ(c.dialogs.asked[1].text.toStdString(),
                  ("No se pudo enviar a la papelera la carpeta " + c.work("LOC04") +
                   QString::fromUtf8("\r\nEl cliente 0004 no se eliminó\r\nSus archivos están en ") + c.work("LOC04"))
                      .toStdString());
        EXPECT_EQ(test::treeContents(c.work("LOC04")), before);
        EXPECT_TRUE(QDir(c.trashCopy("")).isEmpty()) << "nothing of a folder still whole stays in the trash";
        EXPECT_TRUE(c.log().empty()) << "no \"Baja del cliente\" for a client not deleted";
        EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0004");
        EXPECT_TRUE(m->isEnabled());
    }
}

// Part of the folder can be neither removed nor put back: the whole client is
// the copy in the trash. The rest is never taken for the client: no browse
// button shows 0004 (as a blank client) nor writes anything for it, and its
// folder's name stays free for the copy to come back to.
TEST(MainWindowClients, DeletingWhenPartOfTheFolderCanNeitherGoNorComeBack) {
    TrashOnOtherDisk c;
    SKIP_WITHOUT_MOUNTS(c);
    c.client(2, "Dos");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    auto *office = test::control<QLineEdit>(m, "txtCliente");
    // The console opens on client 2, the lowest number; one step forward shows 4.
    click(test::control<QToolButton>(m, "SpeedButton4"));
    ASSERT_EQ(office->text(), "0004");
    const auto before = test::treeContents(c.work("LOC04"));
    ASSERT_TRUE(c.hold("LOC04/sub", true)) << c.held.error().toStdString();

    c.dialogs.answer(true);
    click(test::control<QPushButton>(m, "bEliminar"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_EQ(c.dialogs.asked.size(), 2u) << "no question about the server";
    EXPECT_EQ(c.dialogs.asked[1].kind, ui::DialogKind::Warning);
    EXPECT_EQ(c.dialogs.asked[1].text.toStdString(),
              ("No se pudo enviar a la papelera la carpeta " + c.work("LOC04") +
               QString::fromUtf8(": quedó incompleta en ") + c.work("LOC04.incompleta") +
               QString::fromUtf8(" y su copia completa está en ") + c.trashCopy("LOC04") +
               QString::fromUtf8("\r\nEl cliente 0004 no se eliminó; no se mostrará hasta que esa copia vuelva a ") +
               c.work("LOC04"))
                  .toStdString());
    EXPECT_EQ(test::treeContents(c.trashCopy("LOC04")), before) << "the whole client is in the trash";
    EXPECT_TRUE(c.log().empty()) << "no \"Baja del cliente\" for a client not deleted";
    EXPECT_TRUE(m->isEnabled());
    EXPECT_EQ(office->text(), "0002") << "the first client is shown";

    // Every browse button, from either side of office 4.
    const auto rest = test::treeContents(c.work("LOC04.incompleta"));
    const struct {
        const char *button;
        const char *shows;
    } steps[] = {{"SpeedButton1", "0002"}, {"SpeedButton4", "0025"}, {"SpeedButton3", "0002"},
                 {"SpeedButton2", "0025"}, {"SpeedButton3", "0002"}, {"SpeedButton4", "0025"},
                 {"SpeedButton4", "0025"}, {"SpeedButton1", "0002"}, {"SpeedButton3", "0002"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.button);
        click(test::control<QToolButton>(m, s.button));
        EXPECT_EQ(office->text(), s.shows);
        // The field and the loaded record must name the same client; a blank record behind a
        // correct number would fail here.
        EXPECT_EQ(m->currentClient().Office, s.shows);
    }
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // Still the two dialogs of the deletion: browsing past the remains raises no question or
    // warning.
    EXPECT_EQ(c.dialogs.asked.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04"))) << "nothing was written for 0004";
    // The lower-case name is checked too, since on a case-sensitive file system it would be a
    // separate folder that the check above misses.
    EXPECT_FALSE(QFileInfo::exists(c.work("loc04")));
    EXPECT_EQ(test::treeContents(c.work("LOC04.incompleta")), rest) << "nor into what is left of its folder";
    EXPECT_EQ(test::treeContents(c.trashCopy("LOC04")), before);
}

// Two folders whose records name one office: the browse buttons move by
// folder and reach every client.
TEST(MainWindowClients, BrowsingPassesTwoFoldersThatNameOneOffice) {
    ClientsConsole c;
    c.client(12, "Copia de doce");
    // Client 12 is written and its folder renamed, so LOC16 holds a record that says 12. A second
    // client 12 is then written to LOC12.
    ASSERT_TRUE(QDir(c.work("")).rename("LOC12", "LOC16"));
    c.client(12, "Doce");
    c.client(20, "Veinte");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    auto *office = test::control<QLineEdit>(m, "txtCliente");
    const struct {
        const char *button;
        // The number shown is the folder's, so LOC16 appears as 0016 although its record says 12.
        // Going by the record, the step after LOC16 would look for what follows 12, find LOC16
        // again and never reach 20.
        const char *shows;
    } steps[] = {{"SpeedButton1", "0012"}, {"SpeedButton4", "0016"}, {"SpeedButton4", "0020"},
                 {"SpeedButton3", "0016"}, {"SpeedButton3", "0012"}, {"SpeedButton2", "0020"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.button);
        click(test::control<QToolButton>(m, s.button));
        EXPECT_EQ(office->text(), s.shows);
    }
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
}

// A delete that stopped part way left the rest of LOC04 beside it and its
// whole copy in the trash: number 4 is given to no new client and no
// renumbered one while that rest is there; nothing is written under it.
TEST(MainWindowClients, ANumberWhoseFolderWasPartlyRemovedIsNotGiven) {
    ClientsConsole c;
    c.client(25, "Veinticinco");
    c.env.writeFile("work/LOC04.incompleta/sub/nota.txt", "n");
    c.env.writeFile("xdg/Trash/files/LOC04/DATO.TCP", encodeClientRecord(BlankClientRecord(4)));
    c.env.writeFile("xdg/Trash/info/LOC04.trashinfo",
                    "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QDir::cleanPath(c.work("LOC04")), "/") +
                        "\nDeletionDate=2026-12-01T10:00:00\n");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0025");
    const QString expected = QString::fromUtf8("El número 0004 no se puede asignar: la carpeta ") + c.work("LOC04") +
                             QString::fromUtf8(" quedó incompleta en ") + c.work("LOC04.incompleta") +
                             QString::fromUtf8(" y su copia completa está en ") + trashFolder() +
                             QString::fromUtf8("/files/LOC04\r\nEsa copia debe volver a ") + c.work("LOC04") +
                             QString::fromUtf8(" antes de usar el número");
    for (const char *button : {"BNuevo", "BEditar"}) {
        SCOPED_TRACE(button);
        // Emptied in each round, so that the count of one below means this attempt alone.
        c.dialogs.asked.clear();
        click(test::control<QPushButton>(m, button));
        retype(test::control<QLineEdit>(m, "txtCliente"), "4");
        retype(test::control<QLineEdit>(m, "txtDenominacion"), "Otro local");
        // The same button saves in both rounds, whether the edit was opened as a new client or as
        // a change to 25.
        click(test::control<QPushButton>(m, "BNuevo"));
        EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
        ASSERT_EQ(c.dialogs.asked.size(), 1u);
        EXPECT_EQ(c.dialogs.asked[0].kind, ui::DialogKind::Warning);
        EXPECT_EQ(c.dialogs.asked[0].text.toStdString(), expected.toStdString());
        EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar") << "editing goes on";
        EXPECT_FALSE(QFileInfo::exists(c.work("LOC04")));
        // Cancelling returns to browsing. Otherwise the second round's first click, on BEditar,
        // would cancel the open edit instead of starting one.
        click(test::control<QPushButton>(m, "BEditar"));  // Cancelar
    }
    // In the second round client 25 was being edited when the number was refused; its stored name
    // shows that the new denomination was not saved either.
    EXPECT_EQ(readClientRecord(c.work("LOC25")).Denomination, "Veinticinco");
    EXPECT_TRUE(c.log().empty());
}
