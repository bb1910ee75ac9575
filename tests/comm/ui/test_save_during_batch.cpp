// A client's save made while the timer's batch publishes the same client's
// earlier save, against a server that holds the batch's upload before its
// final reply: the batch clears only the save it sent, no fetch puts the
// shop's older settings over the newer save, and the newer save reaches the
// shop, now or with a later publication, whatever becomes of its own.
#include "comm/CommTestSupport.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/ui/ProgramEnd.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;

namespace {

const char *const kDays = "dias sin telesupervision";

class SaveDuringBatchTest : public test::CommWindowTest {
protected:
    void TearDown() override {
        CommWindowTest::TearDown();
        yarvo::ui::setEndProgramHook({});
        yarvo::ui::resetEndRequest();
    }
    void openMain() override {
        CommWindowTest::openMain();
        test::control<QTimer>(main, "Timer2")->setInterval(60000);  // the timer's run, not "Comprobar ahora"
    }
    void clickEdit() {
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
        test::control<QPushButton>(main, "BEditar")->click();
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden())
            << dialogs.texts().join('\n').toStdString();
    }
    void save(const char *days) {
        test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText(days);
        test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar"
    }
    QString localDays() {
        QString v;
        GetClientSetting(kDays, 12, v);
        return v;
    }
    // The days of the settings file in the package the shop finds on the server.
    QString serverDays() {
        const QString copy = work("check.zip");
        writeFileAtomic(copy, server.read("oficinas/tablas/0012Tarifas.zip"));
        QDir().mkpath(work("LOC98"));
        writeFileAtomic(work("LOC98/Telyarvo.TCP"), readZipEntry(copy, "Telyarvo.tcp"));
        QString v;
        GetClientSetting(kDays, 98, v);
        QDir(work("LOC98")).removeRecursively();
        QFile::remove(copy);
        return v;
    }
    QString said() const {
        return memo().join('\n') + "\n--\n" + dialogs.texts().join('\n') + "\n--\n" + errors.join('\n');
    }

    // Client 12 served through FTP, the shop's package on the server with 0
    // days, and save A (6 days) made under "Sin conexión", waiting with its
    // package. Then "Editar" again with the connection back (the waiting
    // save is edited), the timer's run started, and its batch held at the
    // final reply to the upload of A.
    void batchHoldsSaveA() {
        ClientRecord rec = BlankClientRecord(12);
        rec.TableCode = 4;
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = QStringLiteral("CENTRO");
        QDir().mkpath(work("LOC12"));
        writeClientRecord(work("LOC12"), rec);
        writeWork("TABLAS/CENTRO/01012003.TAB", "tables");
        SetClientSetting(kDays, "0", "0012");
        createZip(work("shop.zip"), work("LOC12"), {"Telyarvo.TCP"});
        server.write("oficinas/tablas/0012Tarifas.zip", readWork("shop.zip"));
        QFile::remove(work("shop.zip"));
        test::control<QToolButton>(main, "SpeedButton1")->click();
        ASSERT_EQ(main->currentClient().Office, "0012");

        ASSERT_NO_FATAL_FAILURE(clickEdit());
        offline = true;
        save("6");
        ASSERT_TRUE(test::waitForFtpWork());
        ASSERT_TRUE(existsWork("LOC12/Upload")) << said().toStdString();
        offline = false;

        ASSERT_NO_FATAL_FAILURE(clickEdit());
        ASSERT_EQ(localDays(), "6");
        dialogs.asked.clear();
        server.setOrders(R"({"hold_upload_reply": true})");
        main->Timer2Timer();
        ASSERT_TRUE(test::waitUntil([&] { return server.exists("oficinas/tablas/0012"); })) << said().toStdString();
    }
    // Save B (7 days) while the batch waits: its publication waits for the run.
    void saveBDuringTheBatch() {
        save("7");
        ASSERT_EQ(test::control<QPushButton>(main, "BEditar")->text(), "Editar");
        EXPECT_TRUE(memo().contains(QString::fromUtf8("Esperando que termine la recolección de tráfico para comenzar "
                                                      "la publicación del cliente 0012")))
            << said().toStdString();
        EXPECT_EQ(localDays(), "7");
    }
    // Everything the server and the folder show once save B has reached the shop.
    void saveBPublished(const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(serverDays(), "7") << said().toStdString();
        EXPECT_EQ(localDays(), "7");
        EXPECT_FALSE(existsWork("LOC12/Upload"));
        EXPECT_FALSE(existsWork("LOC12/tarifas.zip"));
        EXPECT_FALSE(server.exists("oficinas/tablas/0012"));
    }
    // What stands while save B waits for a later publication.
    void saveBWaits(const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(localDays(), "7") << said().toStdString();
        EXPECT_TRUE(existsWork("LOC12/Upload")) << said().toStdString();
        ASSERT_TRUE(existsWork("LOC12/tarifas.zip"));
        EXPECT_EQ(readZipEntry(work("LOC12/tarifas.zip"), "Telyarvo.TCP"), readWork("LOC12/Telyarvo.TCP"));
    }
    // A later timer's run, with traffic of office 12 on the server, publishes
    // save B; the edit's fetch and the run's refresh leave it alone before.
    void aLaterRunPublishesSaveB() {
        dialogs.asked.clear();
        ASSERT_NO_FATAL_FAILURE(clickEdit());
        EXPECT_EQ(dialogs.texts(), QStringList{comm::pendingSaveMessage("0012")});
        EXPECT_EQ(localDays(), "7") << "the edit takes the waiting save, not the shop's package";
        test::control<QPushButton>(main, "BEditar")->click();  // "Cancelar"
        saveBWaits("after the edit's fetch");

        server.setOrders("{}");
        server.write("oficinas/trf/001225012003130000.TRF", "more calls");
        main->Timer2Timer();
        ASSERT_TRUE(test::waitForFtpWork());
        EXPECT_TRUE(existsWork("LOC12/25012003130000.TRF")) << said().toStdString();
        saveBPublished("by a later run");
    }
};

// The batch's upload of A ends after save B: it leaves B's record and
// package, the same run's refresh of office 12 (its traffic on the server)
// keeps B's settings, and B's own publication sends B.
TEST_F(SaveDuringBatchTest, ASaveDuringTheBatchsUploadOfTheSameClientReachesTheShop) {
    for (const bool traffic : {false, true}) {
        SCOPED_TRACE(traffic ? "with traffic of office 12 on the server" : "without traffic");
        if (traffic) server.write("oficinas/trf/001225012003120000.TRF", "calls");
        ASSERT_NO_FATAL_FAILURE(batchHoldsSaveA());
        ASSERT_NO_FATAL_FAILURE(saveBDuringTheBatch());
        release();
        ASSERT_TRUE(test::waitForFtpWork());
        EXPECT_TRUE(errors.isEmpty()) << said().toStdString();
        EXPECT_TRUE(dialogs.asked.empty()) << said().toStdString();
        if (traffic) {
            EXPECT_TRUE(existsWork("LOC12/25012003120000.TRF")) << "the run took the office's traffic";
        }
        saveBPublished("after the run and B's publication");
        EXPECT_EQ(memo().filter("upload 0012Tarifas.zip").size(), 2) << said().toStdString();
        server.setOrders("{}");
        test::resetFtpWork();
        main.reset();
        openMain();
        QDir(work("LOC12")).removeRecursively();
    }
}

// B's own upload refused: the box tells it, B's record and package stay, the
// next "Editar" and the next run's refresh keep B, and the run after sends it.
TEST_F(SaveDuringBatchTest, ASaveWhoseUploadIsRefusedAfterTheBatchStillWaits) {
    ASSERT_NO_FATAL_FAILURE(batchHoldsSaveA());
    ASSERT_NO_FATAL_FAILURE(saveBDuringTheBatch());
    server.setOrders(R"({"hold_upload_reply": true, "release_upload_reply": true, "refuse_stor": true})");
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_EQ(dialogs.texts().filter("Error al subir 0012: 550").size(), 1) << said().toStdString();
    EXPECT_EQ(serverDays(), "6") << "the shop holds the batch's A";
    saveBWaits("after the refusal");
    ASSERT_NO_FATAL_FAILURE(aLaterRunPublishesSaveB());
}

// B's publication, queued behind the run, dropped by "Desconectar", a change
// of user or "Salir": the memo and FTP.LOG say the save waits, and it does.
TEST_F(SaveDuringBatchTest, ASaveWhosePublicationIsDroppedWaitsAndIsSaidToWait) {
    enum class Action { Desconectar, ChangeOfUser, Salir };
    const struct {
        const char *what;
        Action action;
    } cases[] = {
        {"Desconectar", Action::Desconectar},
        {"a change of user", Action::ChangeOfUser},
        {"Salir", Action::Salir},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(batchHoldsSaveA());
        ASSERT_NO_FATAL_FAILURE(saveBDuringTheBatch());
        int ended = 0;
        yarvo::ui::setEndProgramHook([&ended] { ++ended; });
        switch (c.action) {
        case Action::Desconectar: main->Desconectar1Click(); break;
        case Action::ChangeOfUser:
            // As the login window does: the old user's work stops, the
            // window goes at the next turn of the event loop.
            main->Desconectar1Click();
            main.release()->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            openMain();
            break;
        case Action::Salir:
            test::control<QToolButton>(main, "SpeedButton7")->click();
            EXPECT_EQ(ended, 1);
            break;
        }
        release();
        ASSERT_TRUE(test::waitForFtpWork());
        yarvo::ui::setEndProgramHook({});
        yarvo::ui::resetEndRequest();
        const QString line = comm::droppedPublicationLine("0012");
        EXPECT_EQ(line, QString::fromUtf8("Se canceló la publicación del cliente 0012: su grabación queda pendiente "
                                          "para la próxima publicación."));
        // The window of a user who has left shows nothing: FTP.LOG keeps it.
        if (c.action != Action::ChangeOfUser) {
            EXPECT_EQ(memo().count(line), 1) << said().toStdString();
        }
        EXPECT_EQ(QString::fromLatin1(readWork("FTP.LOG")).count(line), 1) << readWork("FTP.LOG").toStdString();
        saveBWaits("after the drop");
        if (c.action != Action::Desconectar) {
            main.reset();
            openMain();
            test::control<QToolButton>(main, "SpeedButton1")->click();
        }
        ASSERT_NO_FATAL_FAILURE(aLaterRunPublishesSaveB());
        test::resetFtpWork();
        main.reset();
        openMain();
        QDir(work("LOC12")).removeRecursively();
        QFile::remove(work("FTP.LOG"));
    }
}

}  // namespace
