// Renumbering, deleting and replicating an FTP-served client against a real
// FTP server on 127.0.0.1.
#include "clients/ClientRecord.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "console/ui/MainWindowFixture.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;

namespace {

// Fixture for the tests against a live loopback server. A test seeds client records and server
// files, calls open() to build the window and point the shared FTP link at this server, clicks,
// and waits for the FTP work to end before it checks anything. The steps run outside the click, so
// a check made without the wait could see a half-done state.
struct FtpConsole : test::MainWindowFixture {
    FtpConsole() : MainWindowFixture(true) {
        server.start();
        // The account is built once the server runs. Its root is written with a backslash, while
        // the tests name the same folder on the server with forward slashes.
        account = test::loopbackAccount(server, QStringLiteral("oficinas\\"));
        // The three folders exist in every test, so a failed rename or delete comes from a missing
        // file and not from a missing folder.
        for (const char *f : {"tablas", "upg", "cfg"}) QDir().mkpath(server.path(QStringLiteral("oficinas/") + f));
    }
    // The order matters. FTP work is reset first because the link's hooks capture this fixture,
    // then the replication window goes, then the main window it was given to. All of this happens
    // before the members, the server and the account among them, are destroyed.
    ~FtpConsole() {
        test::resetFtpWork();
        delete replication.data();
        window.reset();
    }
    // The program's replication window, serving m.
    TFReplicar *replicationWindow(TFMain *m) {
        // The window is made on the first call and reused later. If something else has destroyed
        // it, the QPointer reads null and a new one is made.
        if (!replication) replication = new TFReplicar;
        m->setReplicationWindow(replication);
        return replication;
    }
    QPointer<TFReplicar> replication;
    // Writes a client folder straight to disk, without the window. The tests call it before
    // open(), so the window finds the clients when it starts. Table code 4 makes the client one
    // served by FTP.
    void client(int office, int tableCode) const {
        ClientRecord r = BlankClientRecord(office);
        r.Denomination = "Cliente " + QString::number(office);
        r.EquipmentKind = "0";
        r.TableCode = tableCode;
        writeClient(r, office);
    }
    // The hooks go onto the link shared by the whole process, so each test installs its own here.
    // They report a connection without dialling, and the account is read again at each request.
    // The pointer returned stays owned by the fixture.
    TFMain *open() {
        openWindow();
        comm::FtpHooks &h = comm::ftpService().link().hooks();
        h.noConnection = [] { return false; };
        h.account = [this] { return account; };
        h.dialUp = [] { return true; };
        QApplication::setActiveWindow(window.get());
        return window.get();
    }
    // Splits the FTP memo into its non-empty lines. Looking up a text in the list compares whole
    // lines, so spacing and letter case count, such as the two blanks after "Failure Rename".
    QStringList memo() const {
        return test::control<QPlainTextEdit>(window, "MemoFtp")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    test::FtpTestServer server;
    comm::FtpAccount account;
};

using test::click;

}  // namespace

// Client 25 becomes 30. The server holds its package and its .upg file but no .cfg, so two renames
// succeed and the third fails. That failure appears in the memo alone, with no error and no
// dialog.
TEST(MainWindowClientsFtp, RenumberingRenamesTheServerFiles) {
    FtpConsole c;
    c.client(25, 4);  // FTP *.TAB
    c.server.write("oficinas/tablas/0025Tarifas.zip", "pkg");
    c.server.write("oficinas/upg/0025.upg", "upg");
    TFMain *m = c.open();
    ASSERT_EQ(test::control<QComboBox>(m, "CBConexion")->currentText(), "FTP");
    click(test::control<QPushButton>(m, "BEditar"));
    // Starting the edit can itself cause FTP work, which has to end before the new number is typed
    // and saved.
    ASSERT_TRUE(test::waitForFtpWork());
    test::control<QLineEdit>(m, "txtCliente")->setText("30");
    click(test::control<QPushButton>(m, "BNuevo"));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    EXPECT_TRUE(c.dialogs.asked.empty()) << c.dialogs.texts().join('\n').toStdString();

    EXPECT_EQ(c.server.read("oficinas/tablas/0030Tarifas.zip"), "pkg");
    EXPECT_EQ(c.server.read("oficinas/upg/0030.upg"), "upg");
    EXPECT_FALSE(c.server.exists("oficinas/tablas/0025Tarifas.zip"));
    const QStringList memo = c.memo();
    EXPECT_TRUE(memo.contains("Rename 0025Tarifas.zip to 0030Tarifas.zip"));
    EXPECT_TRUE(memo.contains("Rename 0025.upg to 0030.upg"));
    EXPECT_TRUE(memo.contains("Failure Rename  0025.cfg to 0030.cfg"));
    // The folder name carries two digits, LOC30, while the record inside holds four, 0030.
    EXPECT_EQ(readClientRecord(c.work("LOC30")).Office, "0030");
    // The link is closed again once the renames are done.
    EXPECT_FALSE(comm::ftpService().link().ftp1().isConnected());
}

// Here the server has no file of client 25 at all. Unlike a missing .cfg, a missing package brings
// up a warning, yet the client is still renumbered locally.
TEST(MainWindowClientsFtp, RenumberingWithoutThePackageWarns) {
    FtpConsole c;
    c.client(25, 4);
    TFMain *m = c.open();
    click(test::control<QPushButton>(m, "BEditar"));
    ASSERT_TRUE(test::waitForFtpWork());
    test::control<QLineEdit>(m, "txtCliente")->setText("31");
    click(test::control<QPushButton>(m, "BNuevo"));
    ASSERT_TRUE(test::waitForFtpWork());
    // The whole list is compared, so a second dialog for the missing .upg or .cfg would fail the
    // test.
    EXPECT_EQ(c.dialogs.texts(), QStringList({"No se Pudo renombrar al cliente 0025 a 0031 [FTP]"}));
    EXPECT_TRUE(c.memo().contains("Failure Rename  0025tarifas.zip to 0031Tarifas.zip"));
    EXPECT_EQ(readClientRecord(c.work("LOC31")).Office, "0031") << "server failures never stop the save";
}

// The server holds the package and the .cfg of client 4 but no .upg. The failed delete in the
// middle must not keep the .cfg from being deleted.
TEST(MainWindowClientsFtp, DeletingRemovesTheServerFiles) {
    FtpConsole c;
    c.client(4, 4);
    c.server.write("oficinas/tablas/0004Tarifas.zip", "pkg");
    c.server.write("oficinas/cfg/0004.cfg", "cfg");
    TFMain *m = c.open();
    // Both answers are queued before the click because the questions come up while the deletion
    // runs.
    c.dialogs.answer(true);
    c.dialogs.answer(true);
    click(test::control<QPushButton>(m, "bEliminar"));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    EXPECT_FALSE(c.server.exists("oficinas/tablas/0004Tarifas.zip"));
    EXPECT_FALSE(c.server.exists("oficinas/cfg/0004.cfg"));
    const QStringList memo = c.memo();
    EXPECT_TRUE(memo.contains("Delete 0004Tarifas.zip"));
    EXPECT_TRUE(memo.contains("Failure Delete 0004.upg"));
    EXPECT_TRUE(memo.contains("Delete 0004.cfg"));
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC04")));
    // The main window has to accept input again when the work ends.
    EXPECT_TRUE(m->isEnabled());
}

// Runs one replication from start to end: client 2's package is fetched, one setting is changed to
// the value on the page, the change is logged and the rebuilt package is uploaded.
TEST(MainWindowClientsFtp, ReplicationFetchesAndUploadsThePackage) {
    FtpConsole c;
    c.client(1, 4);
    c.client(2, 4);
    c.client(8, 4);
    // The server's package of client 2 carries the field software's settings.
    SetClientSetting("dias sin telesupervision", "5", "0008");
    // Client 8 only lends its settings file. Zipped under client 2's name it gives the server a
    // value of 5, which client 2's local folder does not have.
    createZip(c.server.path("oficinas/tablas/0002Tarifas.zip"), c.work("LOC08"), {"Telyarvo.tcp"});

    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    TFReplicar *w = c.replicationWindow(m);
    auto *items = test::control<QListWidget>(w, "CheckListBox1");
    auto *clients = test::control<QListWidget>(w, "CheckListBox2");
    click(test::control<QPushButton>(m, "BOrden"));
    ASSERT_TRUE(test::waitForFtpWork());
    // Three clients exist but two are listed: client 1, shown in the main window, is the source
    // and is left out. Index 0 is therefore 0002.
    ASSERT_EQ(clients->count(), 2);
    test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("9");
    items->item(2)->setCheckState(Qt::Checked);
    clients->item(0)->setCheckState(Qt::Checked);  // 0002
    click(test::control<QToolButton>(w, "SpeedButton3"));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();

    const auto entries = readLogEntries(c.work("Log.dat"));
    ASSERT_EQ(entries.size(), 1u);
    // The value taken from the page comes first and the one found in the package second, so 9 => 5
    // means that 5 was replaced by 9. The 5 also proves that the package was read before the
    // change.
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Modificaión Días sin telesupervisión = 9 => 5"));
    // The server now holds the rebuilt package with the new settings file.
    const QByteArray uploaded = readZipEntry(c.server.path("oficinas/tablas/0002Tarifas.zip"), "Telyarvo.tcp");
    QFile local(c.work("LOC02/Telyarvo.TCP"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded, local.readAll());
    EXPECT_FALSE(c.server.exists("oficinas/tablas/0002"));
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC02/tarifas.zip"))) << "uploaded: the local package goes";
    const QStringList memo = c.memo();
    EXPECT_TRUE(memo.contains("download Tarifas.zip")) << memo.join('\n').toStdString();
    EXPECT_TRUE(memo.contains("upload 0002Tarifas.zip")) << memo.join('\n').toStdString();
    EXPECT_TRUE(m->isEnabled());
}

// A package whose settings file has the length of one and garbage in it
// (as if a transfer had written over it): the client is left as it is, as
// for a file too short, and the memo says what gave it away; the next
// client, whose package a writer made, is replicated.
TEST(MainWindowClientsFtp, ReplicationRefusesASettingsFileOfGarbage) {
    FtpConsole c;
    c.client(1, 4);
    c.client(2, 4);
    c.client(3, 4);
    c.client(8, 4);
    SetClientSetting("Saldo", "25.000", "0008");
    createZip(c.server.path("oficinas/tablas/0003Tarifas.zip"), c.work("LOC08"), {"Telyarvo.tcp"});
    // The length is right, so a size check alone would accept this file. Each byte is 0x78, so a
    // 32-bit word reads 0x78787878, or 2021161080, the number expected in the memo below.
    c.env.writeFile("garbage/Telyarvo.tcp", QByteArray(kClientSettingsWords * 4, 'x'));
    createZip(c.server.path("oficinas/tablas/0002Tarifas.zip"), c.env.path("garbage"), {"Telyarvo.tcp"});
    const QByteArray shops2 = c.server.read("oficinas/tablas/0002Tarifas.zip");
    // Three amounts tell the sources apart: 111.000 is local, 25.000 is in the sound package and
    // 50.000 is typed on the page. The local bytes are read after this change, so the later
    // comparison covers it.
    SetClientSetting("Saldo", "111.000", "0002");
    SetClientSetting("Saldo", "111.000", "0003");
    const QByteArray local2 = c.env.readFile("work/LOC02/Telyarvo.TCP");

    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    TFReplicar *w = c.replicationWindow(m);
    auto *items = test::control<QListWidget>(w, "CheckListBox1");
    auto *clients = test::control<QListWidget>(w, "CheckListBox2");
    click(test::control<QPushButton>(m, "BOrden"));
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_EQ(clients->count(), 3);
    test::control<QLineEdit>(m, "edtDecimal")->setText("50.000");
    items->item(ReplAmount)->setCheckState(Qt::Checked);
    clients->item(0)->setCheckState(Qt::Checked);  // 0002
    clients->item(1)->setCheckState(Qt::Checked);  // 0003
    // Queued for the text question that replicating the amount asks.
    c.dialogs.answer(QString("auditado"));
    click(test::control<QToolButton>(w, "SpeedButton3"));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();

    EXPECT_EQ(c.env.readFile("work/LOC02/Telyarvo.TCP"), local2) << "the local settings stay";
    EXPECT_EQ(test::setting("Saldo", 2), "111.000");
    EXPECT_EQ(c.server.read("oficinas/tablas/0002Tarifas.zip"), shops2) << "the shop's package stays";
    const QStringList memo = c.memo();
    EXPECT_TRUE(memo.contains(QString::fromUtf8("Oficina 0002: Telyarvo.tcp de 0002Tarifas.zip dañado (M_intDecimal = "
                                                "2021161080), se conserva la copia local")))
        << memo.join('\n').toStdString();
    // The message is built for 0002 alone, so it would not match if 0003 had been skipped as well.
    EXPECT_TRUE(c.dialogs.texts().contains(replicationSkippedMessage({"0002"})))
        << c.dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(test::setting("Saldo", 3), "50.000") << "the sound package of 0003 was taken and replicated";
}

TEST(MainWindowClientsFtp, ReplicationLeavesAClientWhosePackageCouldNotBeFetched) {
    FtpConsole c;
    c.client(1, 4);
    c.client(2, 4);
    c.client(3, 4);
    c.client(8, 4);
    // The shops' packages hold their amount; the local files of 2 and 3 are stale.
    SetClientSetting("Saldo", "25.000", "0008");
    for (const char *name : {"oficinas/tablas/0002Tarifas.zip", "oficinas/tablas/0003Tarifas.zip"})
        createZip(c.server.path(name), c.work("LOC08"), {"Telyarvo.tcp"});
    SetClientSetting("Saldo", "111.000", "0002");
    SetClientSetting("Saldo", "111.000", "0003");
    const QByteArray shops2 = c.server.read("oficinas/tablas/0002Tarifas.zip");

    // The server cannot be reached for the first fetch (client 2), and is
    // back for every later connection.
    test::FtpTestServer gone;
    // Starting and stopping this server yields a port on which nothing listens any more, so a
    // connection to it fails.
    gone.start();
    gone.stop();
    int connects = 0;
    TFMain *m = c.open();
    // Set after open(), which would otherwise overwrite both hooks. Each dial-up raises the
    // counter and reports success; the account hook then hands out the dead port while the counter
    // is 1. The second connection, for client 3, gets the real server again.
    comm::ftpService().link().hooks().dialUp = [&] { return ++connects, true; };
    comm::ftpService().link().hooks().account = [&] {
        comm::FtpAccount a = c.account;
        if (connects == 1) a.port = gone.port();
        return a;
    };
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    TFReplicar *w = c.replicationWindow(m);
    auto *items = test::control<QListWidget>(w, "CheckListBox1");
    auto *clients = test::control<QListWidget>(w, "CheckListBox2");
    click(test::control<QPushButton>(m, "BOrden"));
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_EQ(clients->count(), 3);
    test::control<QLineEdit>(m, "edtDecimal")->setText("50.000");
    items->item(ReplAmount)->setCheckState(Qt::Checked);
    clients->item(0)->setCheckState(Qt::Checked);  // 0002
    clients->item(1)->setCheckState(Qt::Checked);  // 0003
    c.dialogs.answer(QString("auditado"));
    click(test::control<QToolButton>(w, "SpeedButton3"));
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();

    EXPECT_EQ(c.server.read("oficinas/tablas/0002Tarifas.zip"), shops2) << "the shop's package stays";
    // Neither the typed 50.000 nor the package's 25.000 reached client 2.
    EXPECT_EQ(test::setting("Saldo", 2), "111.000");
    EXPECT_TRUE(c.dialogs.texts().contains(replicationSkippedMessage({"0002"})))
        << c.dialogs.texts().join('\n').toStdString();
    // Client 3 went on: its package was read, changed and published.
    EXPECT_EQ(test::setting("Saldo", 3), "50.000");
    const auto entries = readLogEntries(c.work("Log.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].office, "0003");
    // The replaced value is the package's 25.000 and not the stale local 111.000, so client 3 was
    // refreshed from the server before it was changed. The typed answer closes the line in
    // brackets.
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Modificaión Monto = 50.000 => 25.000 [auditado]"));
    const QString published = c.env.path("0003.zip");
    QFile::copy(c.server.path("oficinas/tablas/0003Tarifas.zip"), published);
    QFile local(c.work("LOC03/Telyarvo.TCP"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    // What the server offers and what the client's folder holds must be the same bytes.
    EXPECT_EQ(readZipEntry(published, "Telyarvo.tcp"), local.readAll());
    EXPECT_TRUE(m->isEnabled());
}
