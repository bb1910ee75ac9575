// What the operator can do while FTP work runs, against a server the test
// holds in the middle of that work: nothing runs inside the work, nothing is
// freed under it, every request asked for is carried out or told, and the
// client folders, the markers and the server end as the operator expects.
#include "comm/CommTestSupport.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/ui/CommServices.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;

namespace {

class FtpReentryTest : public test::CommWindowTest {
protected:
    void openMain() override {
        main = test::commMainWindow(options.get());
        test::serveFtpWork(account, offline);
    }
    void closeWindows() override {
        upgrades.reset();
        delete replication.data();
        main.reset();
        options.reset();
    }
    // Client of office n served through FTP (*.TAB), its acronym CENTRO.
    void makeClient(int office) {
        ClientRecord rec = BlankClientRecord(office);
        rec.TableCode = 4;
        rec.EquipmentKind = QStringLiteral("0");
        rec.Acronym = QStringLiteral("CENTRO");
        const QString folder = work(QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        writeClientRecord(folder, rec);
        SetClientSetting(QStringLiteral("Saldo"), QStringLiteral("111.000"), comm::serverBaseName(office));
    }
    // A package on the server whose settings file holds the shop's amount.
    void serverPackage(int office, const QString &amount) {
        const QString tcp = work("pkgsrc");
        QDir().mkpath(tcp);
        QDir().mkpath(work("LOC99"));
        SetClientSetting(QStringLiteral("Saldo"), amount, QStringLiteral("0099"));
        QFile::copy(work("LOC99/Telyarvo.TCP"), tcp + "/Telyarvo.tcp");
        createZip(work("pkg.zip"), tcp, {"Telyarvo.tcp"});
        server.write(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(comm::serverBaseName(office)),
                     readWork("pkg.zip"));
        QDir(tcp).removeRecursively();
        QDir(work("LOC99")).removeRecursively();
        QFile::remove(work("pkg.zip"));
    }
    QString amountOf(int office) {
        QString v;
        GetClientSetting(QStringLiteral("Saldo"), office, v);
        return v;
    }
    // A setting of the settings file in the package the server holds.
    QString settingInPackage(const QString &remote, const QString &key) {
        const QString copy = work("check.zip");
        writeFileAtomic(copy, server.read(remote));
        QDir().mkpath(work("LOC98"));
        writeFileAtomic(work("LOC98/Telyarvo.TCP"), readZipEntry(copy, "Telyarvo.tcp"));
        QString v;
        GetClientSetting(key, 98, v);
        QDir(work("LOC98")).removeRecursively();
        return v;
    }
    void hold(const QByteArray &orders) { server.setOrders(orders); }
    void clickEditOnSettingsPage() {
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
        test::control<QPushButton>(main, "BEditar")->click();
    }
    // Client 12 with its tables and the shop's package, shown and in edit
    // on the settings page once the package has been read.
    void editClient12() {
        makeClient(12);
        writeWork("TABLAS/CENTRO/01012003.TAB", "tables");
        serverPackage(12, "25.000");
        test::control<QToolButton>(main, "SpeedButton1")->click();
        clickEditOnSettingsPage();
        ASSERT_TRUE(test::waitForFtpWork());
    }

    std::unique_ptr<TFConfiguracion> options;  // the options window, when a test opens one
    std::unique_ptr<comm::ui::UpgradeWindows> upgrades = std::make_unique<comm::ui::UpgradeWindows>();
    QPointer<TFReplicar> replication;  // the program's replication window, serving main
};

// A collection held in its listing, and each thing the operator can do then.
TEST_F(FtpReentryTest, CollectionHeldInItsListingAndEachOperatorAction) {
    enum class Action {
        ChangeOfUser,
        CloseTheWindow,
        Salir,
        TimerAgain,
        EditAnotherClient,
        UpdateTables,
        CloseTheUpgradeWindow,
        Desconectar,
        DeleteAClient,
        RenumberAClient,
    };
    struct Case {
        const char *what;
        Action action;
        bool collectionStopped;  // its file waits on the server for the next run
    } cases[] = {
        {"change of user", Action::ChangeOfUser, true},
        {"the main window closed under it", Action::CloseTheWindow, false},
        {"Salir", Action::Salir, true},
        {"the collection timer again", Action::TimerAgain, false},
        {"Editar on another client", Action::EditAnotherClient, false},
        {"Actualizar", Action::UpdateTables, false},
        {"the upgrade window closed with a new set", Action::CloseTheUpgradeWindow, false},
        {"Desconectar", Action::Desconectar, true},
        {"Eliminar on another client, and from the server", Action::DeleteAClient, false},
        {"another client renumbered", Action::RenumberAClient, false},
    };
    makeClient(12);
    qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());  // the trash of a deleted client
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        makeClient(14);
        QFile::remove(work("LOC12/25012003120000.TRF"));
        serverPackage(12, "25.000");
        serverPackage(14, "44.000");
        SetClientSetting(QStringLiteral("Saldo"), QStringLiteral("111.000"), QStringLiteral("0014"));
        server.write("oficinas/trf/001225012003120000.TRF", "calls");
        hold(R"({"hold_list": 0.05})");
        if (!main) openMain();
        test::control<QPlainTextEdit>(main, "MemoFtp")->clear();  // "Listing" below is this row's
        test::control<QTimer>(main, "Timer2")->setInterval(60000);
        main->Timer2Timer();
        ASSERT_TRUE(test::waitUntil([&] { return memo().join('\n').contains("Listing"); }))
            << memo().join('\n').toStdString();

        int ended = 0;
        yarvo::ui::setEndProgramHook([&ended] { ++ended; });
        switch (c.action) {
        case Action::ChangeOfUser:
            // As the login window does: the old user's work stops, the
            // window goes at the next turn of the event loop.
            main->Desconectar1Click();
            main.release()->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            openMain();
            break;
        case Action::CloseTheWindow: main.reset(); break;
        case Action::Salir:
            test::control<QToolButton>(main, "SpeedButton7")->click();
            EXPECT_EQ(ended, 1);
            break;
        case Action::TimerAgain:
            main->Timer2Timer();
            main->Timer2Timer();
            break;
        case Action::EditAnotherClient:
            test::control<QToolButton>(main, "SpeedButton1")->click();
            test::control<QToolButton>(main, "SpeedButton4")->click();  // next: client 14
            ASSERT_EQ(main->currentClient().Office, "0014");
            clickEditOnSettingsPage();
            EXPECT_EQ(test::control<QPushButton>(main, "BEditar")->text(), "Cancelar");
            break;
        case Action::UpdateTables:
            writeWork("TABLAS/CENTRO/01012003.TAB", "new tables");
            test::control<QAction>(main, "Actualizar1")->trigger();
            break;
        case Action::CloseTheUpgradeWindow:
            writeWork("UPGRADES/25032004.upg", "upgrade");
            upgrades->create()->FormClose();  // what closing the window runs
            break;
        case Action::Desconectar: main->Desconectar1Click(); break;
        case Action::DeleteAClient:
            test::control<QToolButton>(main, "SpeedButton1")->click();
            test::control<QToolButton>(main, "SpeedButton4")->click();
            ASSERT_EQ(main->currentClient().Office, "0014");
            test::control<QTabWidget>(main, "PageControl1")
                ->setCurrentWidget(test::control<QWidget>(main, "TabSheet1"));
            dialogs.answer(true);  // delete the client
            dialogs.answer(true);  // and from the server
            test::control<QPushButton>(main, "bEliminar")->click();
            EXPECT_EQ(dialogs.asked.size(), 2u);
            dialogs.asked.clear();
            EXPECT_FALSE(existsWork("LOC14"));
            break;
        case Action::RenumberAClient:
            test::control<QToolButton>(main, "SpeedButton1")->click();
            test::control<QToolButton>(main, "SpeedButton4")->click();
            ASSERT_EQ(main->currentClient().Office, "0014");
            test::control<QTabWidget>(main, "PageControl1")
                ->setCurrentWidget(test::control<QWidget>(main, "TabSheet1"));
            test::control<QPushButton>(main, "BEditar")->click();
            test::control<QLineEdit>(main, "txtCliente")->setText("16");
            test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar": the renaming on the server waits
            EXPECT_EQ(readClientRecord(work("LOC16")).Office, "0016");
            EXPECT_TRUE(server.exists("oficinas/tablas/0014Tarifas.zip"));
            break;
        }
        yarvo::ui::setEndProgramHook({});
        yarvo::ui::resetEndRequest();
        release();
        ASSERT_TRUE(test::waitForFtpWork());
        if (c.action == Action::RenumberAClient) {
            EXPECT_TRUE(server.exists("oficinas/tablas/0016Tarifas.zip"));
            EXPECT_FALSE(server.exists("oficinas/tablas/0014Tarifas.zip"));
            EXPECT_TRUE(memo().contains("Rename 0014Tarifas.zip to 0016Tarifas.zip"))
                << memo().join('\n').toStdString();
        }
        if (c.action == Action::DeleteAClient) {
            EXPECT_FALSE(server.exists("oficinas/tablas/0014Tarifas.zip"));
            EXPECT_TRUE(memo().contains("Delete 0014Tarifas.zip")) << memo().join('\n').toStdString();
        }
        EXPECT_FALSE(comm::collectionRunning());
        EXPECT_FALSE(QFileInfo::exists(work("LOC12/.25012003120000.TRF.part")));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
        if (c.collectionStopped) {
            EXPECT_TRUE(server.exists("oficinas/trf/001225012003120000.TRF"));
            EXPECT_FALSE(existsWork("LOC12/25012003120000.TRF"));
        } else {
            EXPECT_FALSE(server.exists("oficinas/trf/001225012003120000.TRF"));
            EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "calls");
        }
        if (c.action == Action::UpdateTables) {
            // Carried out after the collection, not dropped.
            writeFileAtomic(work("published.zip"), server.read("oficinas/tablas/0014Tarifas.zip"));
            EXPECT_EQ(readZipEntry(work("published.zip"), "01012003.TAB"), "new tables");
            EXPECT_FALSE(existsWork("LOC14/Upload_Tablas"));
        }
        if (c.action == Action::CloseTheUpgradeWindow) {
            EXPECT_EQ(server.read("oficinas/upg/25032004.upg"), "upgrade");
            EXPECT_TRUE(server.exists("oficinas/upg/UPG.TXT"));
            EXPECT_FALSE(existsWork("UPGRADES/Upload_Upg"));
        }
        if (c.action == Action::EditAnotherClient) {
            // The edit's fetch ran after the collection, not inside it.
            EXPECT_EQ(amountOf(14), "44.000");
            EXPECT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden()) << "the page opens for the save";
            test::control<QPushButton>(main, "BEditar")->click();  // "Cancelar"
            ASSERT_TRUE(test::waitForFtpWork());
        }
        if (main) {
            // The periodic collection goes on, and takes what waited.
            EXPECT_TRUE(test::control<QTimer>(main, "Timer2")->isActive() || c.action == Action::ChangeOfUser ||
                        c.action == Action::Salir || c.action == Action::Desconectar);
            main->Timer2Timer();
            ASSERT_TRUE(test::waitForFtpWork());
            EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "calls");
            EXPECT_FALSE(server.exists("oficinas/trf/001225012003120000.TRF"));
        }
    }
    qunsetenv("XDG_DATA_HOME");
}

// While the timer's collection runs, "Comprobar archivos ahora" is refused
// and says so at once, in the memo and in one box, and the timer does not
// ask again every second; "Editar" on another client waits for the
// collection, says so, and says when it starts. The collection runs once and
// the timer goes back to the options' period.
TEST_F(FtpReentryTest, WorkAskedDuringACollectionSaysItWaitsOrWhyItDoesNotStart) {
    makeClient(12);
    makeClient(14);
    serverPackage(12, "25.000");
    serverPackage(14, "44.000");
    server.write("oficinas/trf/001225012003120000.TRF", "calls");
    main.reset();
    options = std::make_unique<TFConfiguracion>();
    openMain();
    test::control<QRadioButton>(options, "rbOtroTipoDeConexion")->click();
    test::control<QCheckBox>(options, "CheckBox3")->click();
    test::control<QSpinBox>(options, "SpinEdit1")->setValue(5);
    test::control<QCheckBox>(options, "CheckBox4")->click();

    hold(R"({"hold_list": 0.05})");
    test::control<QTimer>(main, "Timer2")->setInterval(60000);
    main->Timer2Timer();
    ASSERT_TRUE(test::waitUntil([&] { return memo().join('\n').contains("Listing"); }))
        << memo().join('\n').toStdString();

    test::control<QPushButton>(options, "BBajar")->click();
    EXPECT_EQ(test::control<QTimer>(main, "Timer2")->interval(), 1000);
    main->Timer2Timer();  // its second has come
    const QString refused = QString::fromUtf8("No se inicia la recolección de tráfico: ya hay una en curso");
    EXPECT_TRUE(memo().contains(refused)) << memo().join('\n').toStdString();
    EXPECT_FALSE(test::control<QTimer>(main, "Timer2")->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts(), QStringList({refused}));

    test::control<QToolButton>(main, "SpeedButton1")->click();
    test::control<QToolButton>(main, "SpeedButton4")->click();
    ASSERT_EQ(main->currentClient().Office, "0014");
    clickEditOnSettingsPage();
    const QString waits =
        QString::fromUtf8("Esperando que termine la recolección de tráfico para comenzar la lectura del paquete del "
                          "cliente 0014");
    EXPECT_TRUE(memo().contains(waits)) << memo().join('\n').toStdString();

    release();
    ASSERT_TRUE(test::waitForFtpWork());
    const qsizetype toldToWait = memo().indexOf(waits);
    EXPECT_GT(memo().indexOf("Comienza la lectura del paquete del cliente 0014"), toldToWait)
        << memo().join('\n').toStdString();
    EXPECT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden()) << "the page opens for the save";
    EXPECT_EQ(amountOf(14), "44.000");
    EXPECT_EQ(readWork("LOC12/25012003120000.TRF"), "calls");
    EXPECT_EQ(memo().filter("Listing").size(), 1) << "the refused check does not run later";
    EXPECT_TRUE(test::control<QTimer>(main, "Timer2")->isActive());
    EXPECT_EQ(test::control<QTimer>(main, "Timer2")->interval(), 5 * 60000);
    EXPECT_EQ(dialogs.texts(), QStringList({refused}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    test::control<QPushButton>(main, "BEditar")->click();  // "Cancelar"
    ASSERT_TRUE(test::waitForFtpWork());
}

// A replication held while the server confirms its upload, and each thing
// the operator can do then. A stop leaves the shop's package as it was and
// the rebuilt one in the client folder (the next replication rebuilds it);
// whatever is asked meanwhile runs after the replication.
TEST_F(FtpReentryTest, ReplicationHeldInItsUploadAndEachOperatorAction) {
    enum class Action {
        CloseItsWindowThenChangeOfUser,
        CloseItsWindow,
        Desconectar,
        Salir,
        ReplicarAgain,
        UpdateTables
    };
    struct Case {
        const char *what;
        Action action;
        bool stopped;  // the shop keeps its package
    } cases[] = {
        {"its window closed, then a change of user", Action::CloseItsWindowThenChangeOfUser, true},
        {"its window closed", Action::CloseItsWindow, false},
        {"Desconectar", Action::Desconectar, true},
        {"its window closed, then Salir", Action::Salir, true},
        {"Replicar again", Action::ReplicarAgain, false},
        {"Actualizar", Action::UpdateTables, false},
    };
    makeClient(12);
    makeClient(14);
    writeWork("TABLAS/CENTRO/01012003.TAB", "tables");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!main) openMain();
        serverPackage(12, "25.000");
        SetClientSetting(QStringLiteral("dias sin telesupervision"), QStringLiteral("1"), QStringLiteral("0012"));
        const QByteArray shops = server.read("oficinas/tablas/0012Tarifas.zip");
        QFile::remove(server.path("oficinas/tablas/0012"));  // what a stopped row left
        test::control<QToolButton>(main, "SpeedButton1")->click();
        test::control<QToolButton>(main, "SpeedButton4")->click();  // client 14 shown: 12 is listed for replication
        ASSERT_EQ(main->currentClient().Office, "0014");
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet2"));
        test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText("9");
        if (!replication) replication = new TFReplicar;
        TFReplicar *w = replication;
        main->setReplicationWindow(w);
        w->show();
        auto *items = test::control<QListWidget>(w, "CheckListBox1");
        auto *clients = test::control<QListWidget>(w, "CheckListBox2");
        ASSERT_EQ(clients->count(), 1);
        items->item(ReplDaysWithoutTelesupervision)->setCheckState(Qt::Checked);
        clients->item(0)->setCheckState(Qt::Checked);
        hold(R"({"hold_upload_reply": true})");
        test::control<QToolButton>(w, "SpeedButton3")->click();
        ASSERT_TRUE(test::waitUntil([&] { return server.exists("oficinas/tablas/0012"); }));

        int ended = 0;
        yarvo::ui::setEndProgramHook([&ended] { ++ended; });
        switch (c.action) {
        case Action::CloseItsWindowThenChangeOfUser:
            w->close();
            EXPECT_TRUE(main->isEnabled());
            main->Desconectar1Click();
            main.release()->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            openMain();
            break;
        case Action::CloseItsWindow:
            w->close();
            EXPECT_TRUE(main->isEnabled());
            break;
        case Action::Desconectar: main->Desconectar1Click(); break;
        case Action::Salir:
            EXPECT_FALSE(main->isEnabled()) << "the main window waits for the replication window";
            w->close();
            test::control<QToolButton>(main, "SpeedButton7")->click();
            EXPECT_EQ(ended, 1);
            break;
        case Action::ReplicarAgain:
            EXPECT_FALSE(test::control<QToolButton>(w, "SpeedButton3")->isEnabled());
            test::control<QToolButton>(w, "SpeedButton3")->click();
            break;
        case Action::UpdateTables:
            w->close();
            writeWork("TABLAS/CENTRO/01012003.TAB", "new tables");
            test::control<QAction>(main, "Actualizar1")->trigger();
            break;
        }
        yarvo::ui::setEndProgramHook({});
        yarvo::ui::resetEndRequest();
        release();
        ASSERT_TRUE(test::waitForFtpWork());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(dialogs.asked.empty())
            << dialogs.texts().join('\n').toStdString() << memo().join('\n').toStdString();
        QString days;
        GetClientSetting(QStringLiteral("dias sin telesupervision"), 12, days);
        EXPECT_EQ(days, "9") << "the client folder holds the replicated settings";
        if (c.stopped) {
            EXPECT_EQ(server.read("oficinas/tablas/0012Tarifas.zip"), shops);
            EXPECT_TRUE(existsWork("LOC12/tarifas.zip")) << "the rebuilt package stays for the next replication";
        } else {
            EXPECT_EQ(settingInPackage("oficinas/tablas/0012Tarifas.zip", "dias sin telesupervision"), "9");
            EXPECT_FALSE(existsWork("LOC12/tarifas.zip"));
            EXPECT_FALSE(server.exists("oficinas/tablas/0012"));
        }
        if (c.action == Action::UpdateTables) {
            // Published after the replication, on top of what it published.
            writeFileAtomic(work("published.zip"), server.read("oficinas/tablas/0012Tarifas.zip"));
            EXPECT_EQ(readZipEntry(work("published.zip"), "01012003.TAB"), "new tables");
            EXPECT_FALSE(existsWork("LOC12/Upload_Tablas"));
        }
        EXPECT_TRUE(main->isEnabled());
        delete replication.data();
        QFile::remove(work("LOC12/tarifas.zip"));
    }
}

// "Actualizar" while the batch of an earlier update is uploading: the second
// update is carried out after it, and the shop gets the newer tables.
TEST_F(FtpReentryTest, TableUpdateDuringAnotherUpdatesUploadIsPublishedToo) {
    makeClient(12);
    writeWork("TABLAS/CENTRO/01012003.TAB", "first tables");
    hold(R"({"hold_upload_reply": true})");
    test::control<QAction>(main, "Actualizar1")->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return server.exists("oficinas/tablas/0012"); }));

    writeWork("TABLAS/CENTRO/01012003.TAB", "second tables");
    test::control<QAction>(main, "Actualizar1")->trigger();
    release();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QString copy = work("published.zip");
    writeFileAtomic(copy, server.read("oficinas/tablas/0012Tarifas.zip"));
    EXPECT_EQ(readZipEntry(copy, "01012003.TAB"), "second tables");
    EXPECT_FALSE(existsWork("LOC12/Upload_Tablas"));
    EXPECT_FALSE(existsWork("LOC12/tarifas.zip"));
}

// "Grabar", then, while its upload waits for the server, "Editar" and
// "Grabar" again: the save leaves the edit at once (no second "Grabar"
// inside the first), the new edit waits for the upload and starts from what
// the shop now holds, and the second save is published after the first.
TEST_F(FtpReentryTest, AnEditDuringASavesUploadWaitsForItAndSavesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(editClient12());
    ASSERT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden());
    EXPECT_EQ(amountOf(12), "25.000") << "the edit takes the shop's settings";

    hold(R"({"hold_upload_reply": true})");
    test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText("3");
    test::control<QPushButton>(main, "BNuevo")->click();  // "Grabar"
    EXPECT_TRUE(test::control<QPushButton>(main, "BNuevo")->isHidden())
        << "no second Grabar while the first is on its way";
    ASSERT_TRUE(test::waitUntil([&] { return server.exists("oficinas/tablas/0012"); }));

    clickEditOnSettingsPage();
    EXPECT_EQ(test::control<QPushButton>(main, "BEditar")->text(), "Cancelar");
    EXPECT_TRUE(test::control<QPushButton>(main, "BNuevo")->isHidden()) << "the page opens once the upload has ended";
    release();
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_FALSE(test::control<QPushButton>(main, "BNuevo")->isHidden());
    QString days;
    GetClientSetting(QStringLiteral("dias sin telesupervision"), 12, days);
    EXPECT_EQ(days, "3") << "the new edit starts from the first save, as published";
    EXPECT_EQ(settingInPackage("oficinas/tablas/0012Tarifas.zip", "dias sin telesupervision"), "3");

    test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText("4");
    test::control<QPushButton>(main, "BNuevo")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_FALSE(memo().join('\n').contains("abort", Qt::CaseInsensitive)) << memo().join('\n').toStdString();
    EXPECT_FALSE(existsWork("LOC12/Upload"));
    EXPECT_FALSE(existsWork("LOC12/tarifas.zip"));
    EXPECT_EQ(settingInPackage("oficinas/tablas/0012Tarifas.zip", "dias sin telesupervision"), "4")
        << "the last save is what the shop gets";
}

// A save under "Sin conexión" waits with its package; the next "Editar",
// with the connection back, keeps it and says so.
TEST_F(FtpReentryTest, ASaveWaitingForItsPublicationIsNotOverwrittenByTheNextEdit) {
    ASSERT_NO_FATAL_FAILURE(editClient12());
    offline = true;
    test::control<QLineEdit>(main, "edtDiasSinTelesupervision")->setText("6");
    test::control<QPushButton>(main, "BNuevo")->click();
    ASSERT_TRUE(test::waitForFtpWork());
    ASSERT_TRUE(existsWork("LOC12/Upload")) << dialogs.texts().join('\n').toStdString()
                                            << memo().join('\n').toStdString() << errors.join('\n').toStdString();
    ASSERT_TRUE(existsWork("LOC12/tarifas.zip"));

    offline = false;
    dialogs.asked.clear();
    clickEditOnSettingsPage();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_EQ(dialogs.texts(), QStringList({comm::pendingSaveMessage("0012")}));
    QString days;
    GetClientSetting(QStringLiteral("dias sin telesupervision"), 12, days);
    EXPECT_EQ(days, "6") << "the waiting save's settings are edited, not the server's";
    EXPECT_EQ(amountOf(12), "25.000");
    EXPECT_TRUE(existsWork("LOC12/Upload"));
    EXPECT_TRUE(existsWork("LOC12/tarifas.zip"));
}

// "Cancelar" while the edit's package is on its way: the edit ends, and
// nothing is said of a package nobody is editing any more.
TEST_F(FtpReentryTest, CancelDuringTheEditsDownloadSaysNothing) {
    makeClient(12);
    serverPackage(12, "25.000");
    test::control<QToolButton>(main, "SpeedButton1")->click();
    hold(R"({"hold_retr": ["0012Tarifas.zip"]})");
    clickEditOnSettingsPage();
    ASSERT_TRUE(test::waitUntil([&] { return memo().join('\n').contains("download"); }))
        << memo().join('\n').toStdString();
    test::control<QPushButton>(main, "BEditar")->click();  // "Cancelar"
    EXPECT_EQ(test::control<QPushButton>(main, "BEditar")->text(), "Editar");
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(amountOf(12), "111.000") << "the settings stay as they were";
    EXPECT_TRUE(test::control<QPushButton>(main, "BNuevo")->isHidden());
}

// The timer's collection publishes a marked client first; a server that
// refuses uploads holds nobody: the reason goes to the memo and FTP.LOG,
// the markers stay for the next run, and no box waits for an operator.
TEST_F(FtpReentryTest, TimerWorkThatFailsShowsNoBox) {
    makeClient(12);
    writeWork("TABLAS/CENTRO/01012003.TAB", "tables");
    serverPackage(12, "25.000");
    writeWork("LOC12/Upload_Tablas", "");
    hold(R"({"refuse_stor": true})");
    test::control<QTimer>(main, "Timer2")->setInterval(60000);
    main->Timer2Timer();
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(existsWork("LOC12/Upload_Tablas"));
    EXPECT_TRUE(test::control<QTimer>(main, "Timer2")->isActive());
    const QString log = QString::fromLatin1(readWork("FTP.LOG"));
    EXPECT_TRUE(log.contains("550")) << log.toStdString();
    EXPECT_FALSE(log.contains("inet_ntop")) << "no libcurl internals";
    // The failure is written once, in the memo and in FTP.LOG.
    EXPECT_EQ(memo().filter("Error al subir 0012: 550").size(), 1) << memo().join('\n').toStdString();
    EXPECT_EQ(log.count("Error al subir 0012: 550"), 1) << log.toStdString();
}

}  // namespace
