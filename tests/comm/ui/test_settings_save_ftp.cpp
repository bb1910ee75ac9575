// "Editar" and "Grabar" on the client settings page of an FTP client, through
// the installed services and a real FTP server: nothing is published over a
// package the program could not read or short of its tables.
#include "comm/CommTestSupport.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include "clients/ClientRecord.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/ui/CommServices.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/Session.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;
using yarvo::test::CommTest;

namespace {

// Presses the settings page's edit and save buttons for client 12, then compares the client's
// local folder, the package on the test FTP server and the boxes shown to the operator. A test
// first writes the local client and the shop's package, then calls open(), which builds the form
// and sets the hooks of the FTP link. The two sides hold different Saldo amounts, 111.000 locally
// and 25.000 in the package, so the amount read later tells which settings file is in force.
// LOC12/Upload is the marker of a package that still waits to be published.
class SettingsSaveFtpTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        test::useCommServices();
        // The provider outlives the fixture, so TearDown replaces it with an empty one; otherwise
        // this choice would reach tests that run later.
        setLiveDialSettingsProvider([] {
            DialSettings s;
            s.kind = ConnectionKind::Other;  // a connection is chosen
            return s;
        });
        QDir().mkpath(server.path("oficinas/tablas"));
        QDir().mkpath(server.path("Tablas"));
    }
    // FTP work is reset while the form still exists, and the form is destroyed before the base
    // fixture takes its environment down.
    void TearDown() override {
        test::resetFtpWork();
        main.reset();
        setLiveDialSettingsProvider({});
        CommTest::TearDown();
    }

    // The layout is set on both sides, in the program's config.ini and in the account the hook
    // hands out, so that they agree. Nothing sets it back within a test.
    void fixedFolders() {
        env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
        account.layout = FtpLayout::FixedFolders;
    }
    // Client 12, a P.C. served through FTP, whose local settings file holds
    // a stale amount.
    void makeClient(qint32 tableCode, const QString &acronym) {
        ClientRecord rec = BlankClientRecord(12);
        rec.EquipmentKind = QStringLiteral("0");
        rec.TableCode = tableCode;
        rec.Acronym = acronym;
        QDir().mkpath(work("LOC12"));
        writeClientRecord(work("LOC12"), rec);
        // Settings are addressed by the number padded to four digits, "0012", while the folder
        // uses the plain number, LOC12.
        SetClientSetting("Saldo", "111.000", "0012");
    }
    // The package the shop left on the server: its settings file with the
    // shop's amount, and its tables.
    QByteArray shopPackage(const QString &relative) {
        // A scratch client, 99, holds the shop's settings file while it is zipped, so client 12's
        // own stale file stays as makeClient left it. The folder is removed once the archive is
        // committed, and the bytes are read back for later comparison with the server.
        const QString tcp = work("LOC99");
        QDir().mkpath(tcp);
        SetClientSetting("Saldo", "25.000", "0099");
        ZipWriter zip(server.path(relative), tcp);
        zip.addMask("Telyarvo.tcp");
        zip.addData("01012026.TBL", "shop tables");
        zip.commit();
        QDir(tcp).removeRecursively();
        return server.read(relative);
    }
    TFMain *open() {
        // The assignment builds the new form before it destroys an old one, which is why the loops
        // reset main at the end of each round.
        main = std::make_unique<TFMain>();
        main->setServices(&test::commServices());
        comm::ftpService().client(0).setOptions(quick());
        comm::FtpHooks &h = comm::ftpService().link().hooks();
        // The hook reads the account at each call instead of keeping a copy, so a test may still
        // change the port or layout after open().
        h.account = [this] { return account; };
        h.noConnection = [] { return false; };
        h.dialUp = [] { return true; };
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
        return main.get();
    }
    // A failed read is recorded as a test failure but does not end the test; the caller's own
    // comparison still runs.
    QString setting(const QString &key) {
        QString v;
        EXPECT_TRUE(GetClientSetting(key, 12, v));
        return v;
    }

    std::unique_ptr<TFMain> main;
    yarvo::ui::DialogScript dialogs;
};

// Two ways for the fetch behind "Editar" to fail: no server to answer, or bytes that are not an
// archive. Either way the page must open for editing and save locally, with the server's file left
// byte for byte as it was.
TEST_F(SettingsSaveFtpTest, UserFolderEditThatCouldNotReadThePackageSavesWithoutPublishing) {
    struct Case {
        const char *what;
        bool serverDownAtEdit;
        bool garbageOnServer;
    } cases[] = {
        {"server down", true, false},
        {"package that is no archive", false, true},
    };
    for (const Case &c : cases) {
        makeClient(4, "ABC");  // FTP *.TAB
        writeWork("TABLAS/ABC/01012026.tab", "central tables");
        const QString remote = "oficinas/tablas/0012Tarifas.zip";
        QByteArray onServer = shopPackage(remote);
        // onServer is replaced together with the file, so the final comparison is with the bytes
        // that really stood there during the save.
        if (c.garbageOnServer) {
            onServer = "the shop's package, unreadable here";
            server.write(remote, onServer);
        }
        // The script keeps the boxes of the previous round, and the comparison below expects
        // exactly one.
        dialogs.asked.clear();
        TFMain *m = open();
        ASSERT_EQ(test::control<QComboBox>(m, "CBConexion")->currentText(), "FTP");

        if (c.serverDownAtEdit) server.stop();
        test::control<QPushButton>(m, "BEditar")->click();
        ASSERT_TRUE(test::waitForFtpWork());
        // The server is back before the save, so an unchanged package is due to the program's
        // decision and not to an unreachable server. The port is read again because the restart
        // may change it.
        if (c.serverDownAtEdit) {
            server.start();
            account.port = server.port();
        }
        EXPECT_EQ(dialogs.texts(), QStringList{comm::unreadPackageMessage("0012")}) << c.what;
        ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden())
            << c.what << ": the operator may still save locally";
        // The failed fetch leaves the stale local amount in place; 25.000 here would mean the
        // shop's file had been taken.
        EXPECT_EQ(setting("Saldo"), "111.000") << c.what;

        test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("3");
        test::control<QPushButton>(m, "BNuevo")->click();
        ASSERT_TRUE(test::waitForFtpWork());
        EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar") << c.what;
        EXPECT_EQ(setting("dias sin telesupervision"), "3") << c.what;
        // The tables are still copied into the client's folder; only the publication is held back.
        EXPECT_EQ(readWork("LOC12/01012026.tab"), "central tables") << c.what;
        EXPECT_EQ(server.read(remote), onServer) << c.what << ": nothing published over it";
        EXPECT_FALSE(server.exists("oficinas/tablas/0012")) << c.what;
        EXPECT_FALSE(existsWork("LOC12/Upload")) << c.what << ": the marker waits for a good fetch";
        EXPECT_EQ(dialogs.texts().last(), savedLocallyMessage("0012")) << c.what;
        main.reset();
    }
}

// Here the fetch succeeds and the table copy fails. One of two tables cannot be copied, and a
// package with just the other one must not replace the shop's.
TEST_F(SettingsSaveFtpTest, UserFolderSaveWithTablesMissingPublishesNothing) {
    makeClient(4, "ABC");
    writeWork("TABLAS/ABC/01012026.tab", "central tables");
    writeWork("TABLAS/ABC/02012026.tab", "more tables");
    // A folder in the way of one table file: its copy fails.
    QDir().mkpath(work("LOC12/02012026.tab"));
    const QString remote = "oficinas/tablas/0012Tarifas.zip";
    const QByteArray onServer = shopPackage(remote);
    TFMain *m = open();
    test::control<QPushButton>(m, "BEditar")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    // No box so far: the copy is attempted by the save, so the failure may only show after the
    // next click.
    ASSERT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(setting("Saldo"), "25.000") << "the shop's settings file was taken";
    test::control<QPushButton>(m, "BNuevo")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(dialogs.texts(), QStringList{tableCopyFailedMessage({"02012026.tab"}, true)});
    // Checks the ending as literal text too, because the comparison above builds its expected
    // value with the program's own function.
    EXPECT_TRUE(dialogs.texts().first().endsWith(QString::fromUtf8("El paquete del cliente no se publicó.")));
    EXPECT_EQ(server.read(remote), onServer);
    // Without the marker no publication is left pending for a later batch.
    EXPECT_FALSE(existsWork("LOC12/Upload"));
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
}

// The edit fetches the package normally, but the save's own download fails. The settings must be
// kept locally and marked as pending, and a later batch must then publish them together with the
// shop's tables.
TEST_F(SettingsSaveFtpTest, FixedFoldersSaveKeepsTheShopsPackageWhenItsDownloadFails) {
    fixedFolders();
    makeClient(6, "");  // FTP *.TBL
    const QString remote = "Tablas/0012Tarifas.zip";
    const QByteArray onServer = shopPackage(remote);
    TFMain *m = open();
    test::control<QPushButton>(m, "BEditar")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden()) << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(setting("Saldo"), "25.000");

    // The save's download is answered 550: the package leaves its place
    // once the size is known and is back when the client gives up.
    const QString hidden = server.path("hidden");
    // The old hook is kept for two uses: the new one still calls it, and it is put back before the
    // batch so that the second download finds the package.
    auto previousMemo = comm::ftpService().link().hooks().memo;
    comm::ftpService().link().hooks().memo = [=, this](const QString &line) {
        previousMemo(line);
        if (line == "download 0012") QFile::rename(server.path(remote), hidden);
    };
    QStringList lines;
    auto protocol = comm::ftpService().client(0).events().protocolLine;
    comm::ftpService().client(0).events().protocolLine = [=, this, &lines](const QString &line) {
        protocol(line);
        lines << line;
        // The package returns when the client sends QUIT, which lets the comparison below read it
        // at its usual path. The check on the hidden file limits the rename to the time it is
        // really away.
        if (line.startsWith("Sent: QUIT") && QFile::exists(hidden)) QFile::rename(hidden, server.path(remote));
    };
    test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("3");
    test::control<QPushButton>(m, "BNuevo")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    // Proves that the download failed by the intended 550 answer; without this the checks below
    // could pass for another reason.
    EXPECT_FALSE(lines.filter(QRegularExpression("^Recv: 550")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(server.read(remote), onServer) << "no package of the settings file alone";
    EXPECT_FALSE(server.exists("Tablas/0012"));
    EXPECT_TRUE(existsWork("LOC12/Upload")) << "the marker keeps the publication pending";
    EXPECT_EQ(dialogs.texts(), QStringList{publicationPendingMessage("0012")});
    EXPECT_EQ(setting("dias sin telesupervision"), "3");
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");

    // The next batch fetches the shop's tables and publishes the settings with them.
    comm::ftpService().link().hooks().memo = previousMemo;
    comm::ftpService().link().AbortRequested = false;  // as "Actualizar" and every collection run clear it
    comm::subir(comm::ftpService().link(), "");
    EXPECT_FALSE(existsWork("LOC12/Upload"));
    // The zip readers take a path, so the published bytes are first copied to a local file.
    const QString copy = env.path("published.zip");
    writeFileAtomic(copy, server.read(remote));
    EXPECT_EQ(zipEntryNames(copy), QStringList({"01012026.TBL", "Telyarvo.TCP"}));
    EXPECT_EQ(readZipEntry(copy, "01012026.TBL"), "shop tables");
}

// "Sin conexión": the save builds the package and leaves it with its marker
// for a later batch, and tells the operator so in a box and in the memo.
TEST_F(SettingsSaveFtpTest, SaveWithoutConnectionTellsThePackageWaits) {
    struct Case {
        const char *what;
        bool fixed;
        qint32 tableCode;
        const char *acronym;
    } cases[] = {
        {"user folder", false, 4, "ABC"},  // FTP *.TAB
        {"fixed folders", true, 6, ""},    // FTP *.TBL
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed layout comes last in the table because it stays in force for the rest of the
        // test.
        if (c.fixed) fixedFolders();
        makeClient(c.tableCode, c.acronym);
        writeWork("TABLAS/ABC/01012026.tab", "central tables");
        const QString remote = c.fixed ? "Tablas/0012Tarifas.zip" : "oficinas/tablas/0012Tarifas.zip";
        const QByteArray onServer = shopPackage(remote);
        setLiveDialSettingsProvider([] { return DialSettings{}; });  // "Sin conexión"
        dialogs.asked.clear();
        TFMain *m = open();
        // This must follow open(), which has just set the same hook to report a connection.
        comm::ftpService().link().hooks().noConnection = [] { return true; };
        test::control<QPushButton>(m, "BEditar")->click();
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden()) << dialogs.texts().join('\n').toStdString();
        test::control<QLineEdit>(m, "edtDiasSinTelesupervision")->setText("3");
        test::control<QPushButton>(m, "BNuevo")->click();
        ASSERT_TRUE(test::waitForFtpWork());

        const QString waits =
            QString::fromUtf8("Sin conexión: el paquete 0012Tarifas.zip queda pendiente de publicación.");
        EXPECT_EQ(dialogs.texts(), QStringList{waits});
        // The memo is split into lines, so the message has to stand there as a whole line and not
        // as part of another.
        EXPECT_TRUE(test::control<QPlainTextEdit>(m, "MemoFtp")->toPlainText().split('\n').contains(waits))
            << test::control<QPlainTextEdit>(m, "MemoFtp")->toPlainText().toStdString();
        EXPECT_TRUE(existsWork("LOC12/Upload"));
        // The waiting package must hold the settings as just saved, not the file as it was before
        // the edit.
        EXPECT_EQ(readZipEntry(work("LOC12/tarifas.zip"), "Telyarvo.TCP"), readWork("LOC12/Telyarvo.TCP"));
        EXPECT_EQ(setting("dias sin telesupervision"), "3");
        EXPECT_EQ(server.read(remote), onServer);
        EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
        main.reset();
        // Marker and package are removed so that the next round cannot pass on what this one left
        // behind.
        QFile::remove(work("LOC12/Upload"));
        QFile::remove(work("LOC12/tarifas.zip"));
    }
}

}  // namespace
