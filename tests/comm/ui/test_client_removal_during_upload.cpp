// "Eliminar" and a renumbering while the client's own save is being
// published, against a server the test holds before it confirms the upload:
// the publication stops, nothing of it stays on the server under the old
// number, and a renumbered client's shop gets the package just saved.
#include "comm/CommTestSupport.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "comm/Publication.h"
#include "comm/ui/CommServices.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;
using yarvo::test::CommTest;

namespace {

class ClientRemovalDuringUploadTest : public CommTest {
protected:
    void startServer() override { server.startOdd("{}"); }
    void SetUp() override {
        CommTest::SetUp();
        test::useCommServices();
        qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());  // the trash of a deleted client
        setLiveDialSettingsProvider([] {
            DialSettings s;
            s.kind = ConnectionKind::Other;  // a connection is chosen
            return s;
        });
        test::collectErrors(errors);
        for (const char *f : {"tablas", "upg", "cfg"}) QDir().mkpath(server.path(QString("oficinas/") + f));
        main = test::commMainWindow();
        test::serveFtpWork(account, offline);
    }
    void TearDown() override {
        server.setOrders(R"({"release_upload_reply": true})");
        test::resetFtpWork();
        main.reset();
        yarvo::ui::setExceptionHandler({});
        setLiveDialSettingsProvider({});
        qunsetenv("XDG_DATA_HOME");
        CommTest::TearDown();
    }
    // Client 12 served through FTP (*.TAB, acronym CENTRO), whose shop holds
    // a package; "Grabar" on its settings page with a new value, held by the
    // server once the whole package has arrived under the temporary name.
    void saveClient12WithItsUploadHeld() {
        ClientRecord rec = BlankClientRecord(12);
        rec.TableCode = 4;
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = QStringLiteral("CENTRO");
        QDir().mkpath(work("LOC12"));
        writeClientRecord(work("LOC12"), rec);
        writeWork("TABLAS/CENTRO/01012003.TAB", "tables");
        SetClientSetting(QStringLiteral("dias sin telesupervision"), QStringLiteral("1"), QStringLiteral("0012"));
        createZip(work("shop.zip"), work("LOC12"), {"Telyarvo.tcp"});
        server.write("oficinas/tablas/0012Tarifas.zip", readWork("shop.zip"));
        QFile::remove(work("shop.zip"));

        test::control<QToolButton>(main, "SpeedButton1")->click();
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
        test::control<QPushButton>(main, "BEditar")->click();
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden());
        server.setOrders(R"({"hold_upload_reply": true})");
        test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText("3");
        test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar"
        ASSERT_TRUE(test::waitUntil([&] { return server.exists("oficinas/tablas/0012"); }));
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet1"));
    }
    // A setting of the settings file in a package on the server.
    QString settingInPackage(const QString &remote, const QString &key) {
        writeFileAtomic(work("check.zip"), server.read(remote));
        QDir().mkpath(work("LOC98"));
        writeFileAtomic(work("LOC98/Telyarvo.TCP"), readZipEntry(work("check.zip"), "Telyarvo.tcp"));
        QString v;
        GetClientSetting(key, 98, v);
        QDir(work("LOC98")).removeRecursively();
        return v;
    }
    QStringList memo() const {
        return test::control<QPlainTextEdit>(main, "MemoFtp")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<TFMain> main;
    yarvo::ui::DialogScript dialogs;
    QStringList errors;
    const bool offline = false;  // a connection is chosen throughout
};

TEST_F(ClientRemovalDuringUploadTest, DeletedClientLeavesNothingOfItsUploadOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(saveClient12WithItsUploadHeld());
    dialogs.answer(true);  // delete the client
    dialogs.answer(true);  // and from the server
    test::control<QPushButton>(main, "bEliminar")->click();
    server.setOrders(R"({"release_upload_reply": true})");
    ASSERT_TRUE(test::waitForFtpWork());

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(dialogs.texts(),
              QStringList({"Esta realmente seguro de eliminar el cliente 0012", "desea eliminar el cliente en FTP"}));
    EXPECT_FALSE(existsWork("LOC12"));
    EXPECT_EQ(server.entries("oficinas/tablas"), QStringList{}) << memo().join('\n').toStdString();
    const QStringList lines = memo();
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Se detuvo la publicación del cliente 0012: el cliente se eliminó")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Delete 0012Tarifas.zip"));
    EXPECT_TRUE(lines.contains("Delete 0012"));
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ClientRemovalDuringUploadTest, RenumberedClientsShopGetsThePackageJustSaved) {
    ASSERT_NO_FATAL_FAILURE(saveClient12WithItsUploadHeld());
    test::control<QPushButton>(main, "BEditar")->click();
    test::control<QLineEdit>(main, "txtCliente")->setText("16");
    test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar"
    server.setOrders(R"({"release_upload_reply": true})");
    ASSERT_TRUE(test::waitForFtpWork());

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(readClientRecord(work("LOC16")).Office, "0016");
    EXPECT_FALSE(existsWork("LOC12"));
    EXPECT_EQ(server.entries("oficinas/tablas"), QStringList{"0016Tarifas.zip"}) << memo().join('\n').toStdString();
    EXPECT_EQ(settingInPackage("oficinas/tablas/0016Tarifas.zip", "dias sin telesupervision"), "3");
    EXPECT_FALSE(existsWork("LOC16/Upload"));
    EXPECT_FALSE(existsWork("LOC16/tarifas.zip"));
    const QStringList lines = memo();
    EXPECT_TRUE(
        lines.contains(QString::fromUtf8("Se detuvo la publicación del cliente 0012: el cliente pasa al número 0016")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Rename 0012Tarifas.zip to 0016Tarifas.zip"));
    EXPECT_TRUE(lines.contains("upload 0016Tarifas.zip"));
}

// A renumbering that does not stand (the old folder cannot go to the trash)
// leaves the client under its number, and the save it stopped is published
// there after all.
TEST_F(ClientRemovalDuringUploadTest, RenumberingThatDoesNotStandPublishesTheSaveUnderTheOldNumber) {
    ASSERT_NO_FATAL_FAILURE(saveClient12WithItsUploadHeld());
    env.writeFile("xdg/Trash", "not a folder");
    test::control<QPushButton>(main, "BEditar")->click();
    test::control<QLineEdit>(main, "txtCliente")->setText("16");
    test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar"
    server.setOrders(R"({"release_upload_reply": true})");
    ASSERT_TRUE(test::waitForFtpWork());

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, yarvo::ui::DialogKind::Warning);
    EXPECT_FALSE(existsWork("LOC16"));
    EXPECT_EQ(readClientRecord(work("LOC12")).Office, "0012");
    EXPECT_EQ(server.entries("oficinas/tablas"), QStringList{"0012Tarifas.zip"}) << memo().join('\n').toStdString();
    EXPECT_EQ(settingInPackage("oficinas/tablas/0012Tarifas.zip", "dias sin telesupervision"), "3");
    EXPECT_FALSE(existsWork("LOC12/Upload"));
    EXPECT_FALSE(memo().join('\n').contains("Se detuvo")) << "the publication was asked again";
}

// A delete that does not stand (the folder cannot go to the trash) stops
// the client's publication before anything of the folder moves, and asks
// for it again once the client stays.
TEST_F(ClientRemovalDuringUploadTest, DeleteThatDoesNotStandPublishesTheSaveItStopped) {
    ASSERT_NO_FATAL_FAILURE(saveClient12WithItsUploadHeld());
    env.writeFile("xdg/Trash", "not a folder");
    dialogs.answer(true);  // delete the client
    test::control<QPushButton>(main, "bEliminar")->click();
    server.setOrders(R"({"release_upload_reply": true})");
    ASSERT_TRUE(test::waitForFtpWork());

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(dialogs.asked.size(), 2u) << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(dialogs.asked[1].kind, yarvo::ui::DialogKind::Warning);
    EXPECT_EQ(readClientRecord(work("LOC12")).Office, "0012");
    EXPECT_EQ(server.entries("oficinas/tablas"), QStringList{"0012Tarifas.zip"}) << memo().join('\n').toStdString();
    EXPECT_EQ(settingInPackage("oficinas/tablas/0012Tarifas.zip", "dias sin telesupervision"), "3");
    EXPECT_FALSE(existsWork("LOC12/Upload"));
    EXPECT_FALSE(memo().join('\n').contains("Se detuvo")) << "the publication was asked again";
    EXPECT_TRUE(main->isEnabled());
}

}  // namespace
