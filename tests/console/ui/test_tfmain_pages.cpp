// The client settings page and the equipment pages inside the main window,
// offscreen with real clicks: edit, save, reopen.
#include "clients/ClientFolder.h"
#include "clients/ClientRecord.h"
#include "console/equipment/EquipmentCodec.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/MainWindowFixture.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/ModificationLog.h"
#include "core/Session.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;

namespace {

// The client pages' FTP steps as a test sets them; those left empty are not offered.
struct FakeServices final : ui::MainWindowServices {
    // Receives the window and a callback for the outcome. A test may call the callback at once,
    // before it returns, which makes the whole edit run inside the click.
    std::function<quint64(TFMain *, std::function<void(std::optional<EditFetch>)>)> fetchPackage;
    std::function<quint64(TFMain *, std::function<void(std::optional<ServerFetch>)>)> fetchTables;
    // Runs at the moment of publication, so a test can look at the client's folder as it is just
    // then. The text is the mode passed by the window.
    std::function<void(TFMain *, const QString &)> publish;

    // With no function set it returns 0 and drops the callback uncalled, so the caller has to go
    // by the 0 and not wait for an answer. A test's own function returns a number other than 0.
    quint64 fetchClientPackage(TFMain &m, std::function<void(std::optional<EditFetch>)> then) override {
        return fetchPackage ? fetchPackage(&m, std::move(then)) : 0;
    }
    // Follows the same rule as the package fetch: 0 means that no callback will come.
    quint64 fetchServerTables(TFMain &m, std::function<void(std::optional<ServerFetch>)> then) override {
        return fetchTables ? fetchTables(&m, std::move(then)) : 0;
    }
    // Publication reports nothing back, so without a function the request simply has no effect.
    void publishClient(TFMain &m, const QString &mode) override {
        if (publish) publish(&m, mode);
    }
};

// Fixture for the page tests, with the FTP steps replaced by functions a test sets. The window
// keeps a pointer to the services member. It is therefore destroyed in the destructor's body,
// while that member is still alive, and not left to the base class, whose members go later.
struct PagesConsole : test::MainWindowFixture {
    ~PagesConsole() {
        window.reset();
        ui::setExceptionHandler({});
    }
    // Writes the record directly, with a fixed old modification date. A save puts the current day
    // there, so the date tells whether the record was rewritten.
    void client(int office, const QString &kind, int tableCode, const QString &acronym = QString()) const {
        ClientRecord r = BlankClientRecord(office);
        r.Denomination = "Cliente " + QString::number(office);
        r.EquipmentKind = kind;
        r.TableCode = tableCode;
        r.Acronym = acronym;
        r.Modified = "05/03/2024";
        writeClient(r, office);
    }
    // Any earlier window is destroyed first, which lets a test save, call this again and see what
    // a new window reads from disk. Pointers to the old window and its controls are invalid
    // afterwards. The services are attached anew to each window.
    TFMain *open() {
        window.reset();
        TFMain *m = openWindow();
        m->setServices(&services);
        return m;
    }
    // One object serves each window the test opens, so functions set before open() stay in force
    // after a reopen.
    FakeServices services;
};

using test::click;
using test::retype;
using test::setting;

}  // namespace

// Follows one save through all it writes: the settings file, the telephone list, both logs, the
// table files, the upload marker, the package and the client record. No package fetch is set, so
// the edit opens without one.
TEST(MainWindowPages, SettingsPageEditAndSaveOfAnFtpClient) {
    PagesConsole c;
    c.client(5, "0", 4, "ACR");  // FTP *.TAB
    // Three files of the acronym's table set and one old table of the client. For the *.TAB kind
    // the save should bring LOCAL.TAB and COSTO.COS, leave OTRA.DAT behind and remove VIEJA.TBL.
    c.env.writeFile("work/TABLAS/ACR/LOCAL.TAB", "t");
    c.env.writeFile("work/TABLAS/ACR/COSTO.COS", "c");
    c.env.writeFile("work/TABLAS/ACR/OTRA.DAT", "d");
    c.env.writeFile("work/LOC05/VIEJA.TBL", "old");
    QStringList published;
    // These checks run inside the click on the save button. They prove an order that the finished
    // folder could not show: marker and tables are in place before publication starts.
    c.services.publish = [&](TFMain *m, const QString &mode) {
        published << mode;
        EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/Upload"))) << "the marker is written before publication";
        EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/LOCAL.TAB")));
        EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0005");
    };

    TFMain *m = c.open();
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0005");
    // Equipment kind "0" shows the settings tab, index 1, and hides the equipment tab, index 2. A
    // client of kind "1" gets the opposite, as the equipment test checks.
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2))
        << "a P.C. client has no equipment pages";
    SettingsPage *p = test::control<SettingsPage>(m, "SettingsPage");
    EXPECT_EQ(test::control<QComboBox>(p, "CBTabla")->currentText(), "ACR");
    EXPECT_EQ(test::control<QComboBox>(p, "CBConexion")->currentText(), "FTP");
    EXPECT_EQ(test::control<QComboBox>(p, "CBTipoTabla")->currentText(), "*.TAB");
    EXPECT_FALSE(test::control<QWidget>(p, "Panel8")->isEnabled());

    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    // Keyboard focus needs an active window, and the typing and the space key below go through the
    // focused control.
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    // One button serves two purposes, so its caption is checked along with its visibility: it
    // reads "Grabar" while an edit is open.
    ASSERT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_TRUE(test::control<QWidget>(p, "Panel8")->isEnabled());
    EXPECT_EQ(test::control<QComboBox>(p, "CBTabla")->count(), 1) << "the acronym list was filled";

    retype(test::control<QLineEdit>(p, "edtPassword"), "clave-9");  // the key filter drops "-"
    EXPECT_EQ(test::control<QLineEdit>(p, "edtPassword")->text(), "clave9");
    retype(test::control<QLineEdit>(p, "edtDiasSinTelesupervision"), "7");
    test::control<QCheckBox>(p, "UPgrade")->setFocus();
    QTest::keyClick(test::control<QCheckBox>(p, "UPgrade"), Qt::Key_Space);
    // Grid row 2 becomes the line at index 2 of ANI.TXT, the third one. Column 1 holds the number.
    test::control<QTableWidget>(p, "GridTelefonos")->item(2, 1)->setText("4555-1234");
    click(test::control<QPushButton>(m, "BNuevo"));

    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // Buttons back to browsing.
    EXPECT_TRUE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
    EXPECT_FALSE(test::control<QPushButton>(m, "BOrden")->isHidden());
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(0));
    EXPECT_FALSE(test::control<QWidget>(p, "Panel8")->isEnabled());

    // The settings file and ANI.TXT.
    EXPECT_TRUE(setting("password", 5).startsWith("clave9"));
    EXPECT_EQ(setting("dias sin telesupervision", 5), "7");
    EXPECT_EQ(setting("UpGrade", 5), "1");
    EXPECT_EQ(readTextLines(c.work("LOC05/ANI.TXT")).value(2), "4555-1234");

    // Every logged setting written adds its control.win line; the password's value never appears.
    const QStringList control = readTextLines(c.work("control.win"));
    // Twelve lines against three entries in Log.dat: this file gets a line for each logged setting
    // that is written, changed or not, while the other records changes alone.
    EXPECT_EQ(control.size(), 12);
    EXPECT_TRUE(control.filter(QString::fromUtf8("Días sin telesupervisar = 7")).size() == 1);
    EXPECT_TRUE(control.filter(QString::fromUtf8("Upgrade = Sí")).size() == 1);
    EXPECT_TRUE(control.filter("clave9").isEmpty());
    EXPECT_TRUE(control.first().contains("MAESTRA"));

    // One "M" entry per changed field, none of kind "C".
    const auto entries = readLogEntries(c.work("Log.dat"));
    QStringList texts;
    for (const auto &e : entries) {
        EXPECT_EQ(e.kind, "M");
        EXPECT_EQ(e.office, "0005");
        texts << e.text;
    }
    // The order counts, as the lists are compared whole. Here the old value comes first, so 0 => 7
    // means that 7 is new. The password's entry ends after the equals sign, and the changed
    // telephone has no entry.
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("Modificación Password = "),
                                  QString::fromUtf8("Modificación Días sin telesupervisión = 0 => 7"),
                                  QString::fromUtf8("Modificación UpGrade = No => Si")}));

    // Table set of the acronym by its kind, the marker, publication at once.
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/LOCAL.TAB")));
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/COSTO.COS")));
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC05/OTRA.DAT")));
    EXPECT_FALSE(QFileInfo::exists(c.work("LOC05/VIEJA.TBL")));
    // A stamped record, and the package of exactly what was saved.
    const std::optional<QByteArray> stamp = ClientFolder(c.env.workingFolder(), 5).waiting();
    // No value would mean that nothing waits for the shop. The contents are checked separately,
    // because an empty marker would still count as waiting.
    ASSERT_TRUE(stamp);
    EXPECT_FALSE(stamp->isEmpty());
    EXPECT_EQ(readZipEntry(c.work("LOC05/tarifas.zip"), "Telyarvo.TCP"), c.env.readFile("work/LOC05/Telyarvo.TCP"));
    // Exactly one publication took place, in the mode "vigente".
    EXPECT_EQ(published, QStringList({"vigente"}));

    // The record rewritten from the pages.
    const ClientRecord r = readClientRecord(c.work("LOC05"));
    EXPECT_EQ(r.Office, "0005");
    EXPECT_EQ(r.Acronym, "ACR");
    EXPECT_EQ(r.TableCode, 4);
    EXPECT_EQ(r.EquipmentKind, "0");
    EXPECT_EQ(r.Modified, QDate::currentDate().toString("dd/MM/yyyy"));
    // The user name is stored padded with blanks: 7 letters and 13 blanks make 20 characters.
    EXPECT_EQ(r.User, "MAESTRA" + QString(13, ' '));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtModificado1")->text(), r.Modified + " [" + r.User + "]");
}

// Types values into the equipment pages, saves them, opens a second window and compares its
// controls with the file on disk. This covers the way out and the way back.
TEST(MainWindowPages, EquipmentPagesSaveAndReopen) {
    PagesConsole c;
    c.client(7, "1", 0);  // KTR-730
    TFMain *m = c.open();
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0007");
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2));
    EquipmentPages *e = test::control<EquipmentPages>(m, "EquipmentPages");
    EXPECT_FALSE(test::control<QGroupBox>(e, "GroupBox4")->isEnabled()) << "read-only while browsing";

    // The page is chosen before the edit starts. While the edit is open, tab 0 is hidden, and it
    // comes back after the save.
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet3"));
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    ASSERT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_TRUE(test::control<QGroupBox>(e, "GroupBox4")->isEnabled());
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(0));

    test::control<QLineEdit>(e, "txtMaestra")->setText("123");
    test::control<QLineEdit>(e, "txtPunto")->setText("42");
    test::control<QLineEdit>(e, "txtSimbolo")->setText("U$");
    const QStringList row = {"1", "2", "ACME", "0", "#", "1", "5"};
    // The table holds the grid without its title row and column: row 1 is table row 0.
    for (int col = 0; col < 7; ++col) test::control<QTableWidget>(e, "SGRedsicador")->item(0, col)->setText(row[col]);
    click(test::control<QPushButton>(m, "BNuevo"));
    ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    ASSERT_TRUE(c.dialogs.texts().isEmpty()) << c.dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(0));
    EXPECT_FALSE(test::control<QGroupBox>(e, "GroupBox4")->isEnabled());
    // The client started with table code 0, so the save itself put 3 into the record.
    EXPECT_EQ(readClientRecord(c.work("LOC07")).TableCode, 3);
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC07/Telyarvo.TCP"))) << "the settings are saved too";

    // A fresh main window shows what the save wrote.
    m = c.open();
    ASSERT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0007");
    e = test::control<EquipmentPages>(m, "EquipmentPages");
    // Fixed-width fields come back padded. This one is right-aligned to five characters, so 123
    // returns with two blanks in front; the name further down is filled on the right, 4 letters
    // and 15 blanks making 19.
    EXPECT_EQ(test::control<QLineEdit>(e, "txtMaestra")->text(), "  123");
    EXPECT_EQ(test::control<QLineEdit>(e, "txtPunto")->text(), "42");
    EXPECT_EQ(test::control<QLineEdit>(e, "txtSimbolo")->text(), "U$");
    EXPECT_EQ(test::control<QTableWidget>(e, "SGRedsicador")->item(0, 0)->text(), "1");
    EXPECT_EQ(test::control<QTableWidget>(e, "SGRedsicador")->item(0, 1)->text(), "2");
    EXPECT_EQ(test::control<QTableWidget>(e, "SGRedsicador")->item(0, 2)->text(), "ACME" + QString(15, ' '));
    EXPECT_EQ(test::control<QTableWidget>(e, "SGRedsicador")->item(0, 4)->text(), "#");
    EXPECT_EQ(test::control<QTableWidget>(e, "SGRedsicador")->item(0, 6)->text(), "5");
    // A row that was left untouched must come back empty, not filled with blanks or zeros.
    EXPECT_TRUE(test::control<QTableWidget>(e, "SGRedsicador")->item(1, 0)->text().isEmpty());

    const QByteArray image = readWholeFile(c.work("LOC07/CONFIGURACION.NEW"));
    // The length 2 is given explicitly because the literal starts with a zero byte. Taken as a
    // plain C string it would be empty.
    EXPECT_EQ(image.mid(2, 2), QByteArray("\x00\x06", 2)) << "the show after the save rewrote it in the current layout";
    EXPECT_EQ(image.size(), 997 + 50);
    const equipment::EquipmentPageValues shown = e->values();
    // Decoding starts from cleared pages, so a value can match only if the file supplied it, not
    // because it was left over from the window.
    const equipment::EquipmentPageValues decoded = equipment::decodeImage(image, equipment::clearedPages());
    EXPECT_TRUE(decoded == shown) << "every control shows what the file holds";
}

// With the FixedFolders layout, the choices of table, table kind and connection leave the settings
// page with two of their labels, while the acronym label stays.
TEST(MainWindowPages, FixedFoldersHideTheTableAndConnectionChoices) {
    PagesConsole c;
    c.env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    c.client(5, "0", 4, "ACR");
    TFMain *m = c.open();
    m->show();
    QApplication::setActiveWindow(m);
    // Activation arrives through the event loop, so the state is polled until it holds or the time
    // runs out.
    QTRY_VERIFY(m->isActiveWindow());
    SettingsPage *p = test::control<SettingsPage>(m, "SettingsPage");
    // The check uses isHidden(), which tells whether a control was hidden itself. A check for
    // visibility would also fail for controls that merely sit on a tab that is not in front.
    for (QWidget *w : std::initializer_list<QWidget *>{test::control<QComboBox>(p, "CBTabla"),
                                                       test::control<QComboBox>(p, "CBTipoTabla"),
                                                       test::control<QComboBox>(p, "CBConexion"),
                                                       test::control<QLabel>(p, "lblTipoTabla"),
                                                       test::control<QLabel>(p, "lblTipoConexion")})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(test::control<QLabel>(p, "lblAcronimo")->isHidden());
}

// Runs three edits under the FixedFolders layout: one refused at the fetch, one saved and
// published, and one whose server package cannot be opened.
TEST(MainWindowPages, FixedFoldersFtpStepsGoThroughTheHooks) {
    PagesConsole c;
    c.env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    // Saved before the window is opened, so that the edit finds a connection already chosen.
    DialSettings dial;
    dial.kind = ConnectionKind::Other;  // a connection is chosen
    saveDialSettings(dial);
    c.client(5, "0", 6);  // FTP *.TBL
    // The client's old table must give way to the one in the package. The package also carries a
    // one-byte settings file; the value 3 read back after the save shows that it does not replace
    // the client's settings.
    c.env.writeFile("work/LOC05/VIEJA.TBL", "old");
    c.env.writeFile("pkg/NUEVA.TBL", "new");
    c.env.writeFile("pkg/Telyarvo.tcp", "x");

    bool fetchAllowed = false;
    QByteArray serverPackage;
    QStringList tablesAtPublication;
    // Answers at once, before it returns, so the tests need no waiting. The flag is captured by
    // reference and read at each call, which lets one window see first a refusal and then a
    // permission.
    c.services.fetchPackage = [&](TFMain *, std::function<void(std::optional<EditFetch>)> then) {
        then(fetchAllowed ? EditFetch::MayPublish : EditFetch::SaveRefused);
        return quint64(1);
    };
    // Plays the download by placing Tarifas.zip in the Temporal folder before it reports success,
    // since the save takes the package from there. Bytes set by the test replace the real archive.
    c.services.fetchTables = [&](TFMain *, std::function<void(std::optional<ServerFetch>)> then) {
        QDir().mkpath(c.work("Temporal"));
        if (serverPackage.isEmpty())
            createZip(c.work("Temporal/Tarifas.zip"), c.env.path("pkg"), {"*"});
        else
            c.env.writeFile("work/Temporal/Tarifas.zip", serverPackage);
        then(ServerFetch::Fetched);
        return quint64(1);
    };
    // The tables are listed at this moment because the save removes them once publication is over.
    c.services.publish = [&](TFMain *, const QString &) {
        tablesAtPublication = QDir(c.work("LOC05")).entryList({"*.TBL"}, QDir::Files);
    };

    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Cancelar");
    EXPECT_TRUE(test::control<QPushButton>(m, "BNuevo")->isHidden()) << "a refused fetch leaves only Cancelar";
    // The same button now cancels, and the page returns to browsing with no save made.
    click(test::control<QPushButton>(m, "BEditar"));
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");

    fetchAllowed = true;
    click(test::control<QPushButton>(m, "BEditar"));
    ASSERT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    retype(test::control<QLineEdit>(m, "edtDiasSinTelesupervision"), "3");
    click(test::control<QPushButton>(m, "BNuevo"));
    ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    EXPECT_EQ(tablesAtPublication, QStringList({"NUEVA.TBL"})) << "the server's tables replace the old ones";
    EXPECT_TRUE(QDir(c.work("LOC05")).entryList({"*.TBL"}, QDir::Files).isEmpty()) << "and leave after publication";
    EXPECT_FALSE(QFileInfo::exists(c.work("Temporal/Tarifas.zip")));
    // The marker stays because this publication only looks at the folder and uploads nothing.
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/Upload")));
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
    EXPECT_EQ(setting("dias sin telesupervision", 5), "3");

    // A package that is no archive: the settings stay saved, nothing is
    // published and the edit is cancelled.
    serverPackage = "not a zip";
    // Publishing would overwrite this list, even with an empty one. Finding "none" afterwards
    // proves that publication was not called.
    tablesAtPublication = {"none"};
    click(test::control<QPushButton>(m, "BEditar"));
    retype(test::control<QLineEdit>(m, "edtDiasSinTelesupervision"), "4");
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_TRUE(c.dialogs.texts().contains("Proceso abortado [seguridad insuficiente]"));
    EXPECT_EQ(tablesAtPublication, QStringList({"none"}));
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
    // The settings were written before the package was opened, so the aborted step does not take
    // them back.
    EXPECT_EQ(setting("dias sin telesupervision", 5), "4");
    // The unusable package is removed as well, so a later save cannot pick it up.
    EXPECT_FALSE(QFileInfo::exists(c.work("Temporal/Tarifas.zip")));
}

// The settings are written but their log lines cannot be: the error is
// shown, and what was written waits for the shop with its record, so no
// fetch from the server puts the old settings back.
TEST(MainWindowPages, ASaveWhoseLogFailsStillWaitsForTheShop) {
    PagesConsole c;
    c.client(5, "0", 4, "ACR");  // FTP *.TAB
    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    SettingsPage *p = test::control<SettingsPage>(m, "SettingsPage");
    retype(test::control<QLineEdit>(p, "edtDiasSinTelesupervision"), "7");
    // A log file cannot be opened for writing where a folder has its name. The folder is made
    // after the edit has begun, so only the save meets it.
    ASSERT_TRUE(QDir().mkpath(c.work("Log.dat")));  // a folder where the log belongs
    click(test::control<QPushButton>(m, "BNuevo"));
    // The failure is reported once, and its text has to say that the settings were saved, since
    // the user would otherwise believe the edit lost.
    ASSERT_EQ(c.errors.size(), 1);
    EXPECT_TRUE(c.errors[0].contains(QString::fromUtf8("se grabó"))) << c.errors[0].toStdString();
    EXPECT_EQ(setting("dias sin telesupervision", 5), "7");
    EXPECT_TRUE(ClientFolder(c.env.workingFolder(), 5).waits());
}

// Tries two saves that must write nothing: one without the right to save, and one with the right
// but with a field that holds no number.
TEST(MainWindowPages, SaveNeedsRightFiveAndAFailedSaveKeepsTheEdit) {
    PagesConsole c;
    c.client(5, "0", 1);  // MODEM *.TAB: no marker, no publication
    // The rights string is 24 characters long, here 5 digits and 19 blanks with the 5 left out.
    // The second string adds that digit and has 18 blanks, which keeps the length.
    session::setUserRights("12346" + QString(19, ' '));
    TFMain *m = c.open();
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    SettingsPage *p = test::control<SettingsPage>(m, "SettingsPage");
    retype(test::control<QLineEdit>(p, "edtDiasSinTelesupervision"), "9");
    // Showing and editing the client read its settings: no settings file was made.
    const auto settingsFile = [&] { return QFileInfo::exists(c.work("LOC05/Telyarvo.TCP")); };
    EXPECT_FALSE(settingsFile());
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar") << "without right 5 nothing happens";
    EXPECT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_FALSE(settingsFile());
    EXPECT_FALSE(QFileInfo::exists(c.work("Log.dat")));

    // With the right, a field that is not a number stops the save: the edit
    // goes on with what was typed and nothing is written.
    session::setUserRights("123456" + QString(18, ' '));
    // The password is valid by itself and is typed next to the bad field. Had the save written
    // field by field, the settings file would exist afterwards.
    retype(test::control<QLineEdit>(p, "edtPassword"), "nueva");
    retype(test::control<QLineEdit>(p, "edtDiasSinTelesupervision"), "");
    click(test::control<QPushButton>(m, "BNuevo"));
    // The count covers both attempts: the save without the right raised no error, and the empty
    // number raised this one.
    EXPECT_EQ(c.errors.size(), 1);
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    EXPECT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_EQ(test::control<QLineEdit>(p, "edtPassword")->text(), "nueva");
    EXPECT_FALSE(settingsFile());
    EXPECT_FALSE(QFileInfo::exists(c.work("Log.dat")));
    // The record still carries the date it was created with, so it was not rewritten either.
    EXPECT_EQ(readClientRecord(c.work("LOC05")).Modified, "05/03/2024");
}

// Checks the periodic collection timer of the main window against the options window: set on
// opening, changed while the options are shown, stopped, and finally disconnected.
TEST(MainWindowPages, OptionsWindowReloadsAndArmsTheCollectionTimer) {
    PagesConsole c;
    QDir().mkpath(c.env.root() + "peers");
    // The phonebook folder is set before the options window is built, so the window works with the
    // test's folder.
    optionsDialer().setPhonebook(c.env.root() + "peers");
    DialSettings dial;
    dial.kind = ConnectionKind::Other;
    dial.periodicCheck = true;
    dial.minutes = "5";
    saveDialSettings(dial);
    // Built while the saved interval is 5 minutes. The value on disk then becomes 7, so a timer of
    // 7 * 60000 = 420000 ms can come only from a reload.
    auto options = std::make_unique<TFConfiguracion>();
    c.options = options.get();  // the program's options window, given to the main window
    dial.minutes = "7";         // changed behind the options window's back
    saveDialSettings(dial);

    TFMain *m = c.open();
    ui::MainWindowLink link;  // m is the current main window
    // Through this link the options window reaches the main window, which it disables while open
    // and enables again on closing.
    link.setCurrent(m);
    options->setMainWindowLink(&link);
    EXPECT_TRUE(test::control<QTimer>(m, "Timer2")->isActive());
    EXPECT_EQ(test::control<QTimer>(m, "Timer2")->interval(), 7 * 60000)
        << "a new main window reloads the options first";

    test::control<QAction>(m, "Configuracin1")->trigger();
    EXPECT_TRUE(options->isVisible());
    EXPECT_FALSE(m->isEnabled()) << "the options window holds the main window until it closes";
    test::control<QSpinBox>(options, "SpinEdit1")->setValue(15);
    // Applying the options leaves their window open, so the same button can be clicked again
    // below. The running timer takes the new interval at once: 15 * 60000 = 900000 ms.
    click(test::control<QPushButton>(options, "Button2"));
    EXPECT_TRUE(test::control<QTimer>(m, "Timer2")->isActive());
    EXPECT_EQ(test::control<QTimer>(m, "Timer2")->interval(), 15 * 60000);
    test::control<QCheckBox>(options, "CheckBox3")->setChecked(false);
    click(test::control<QPushButton>(options, "Button2"));
    EXPECT_FALSE(test::control<QTimer>(m, "Timer2")->isActive());
    options->close();
    EXPECT_TRUE(m->isEnabled());

    // The link is cleared before the main window is destroyed, so that it does not point to a
    // window that is gone.
    link.setCurrent(nullptr);
    c.window.reset();
    // With no receiver named, disconnect() removes whatever is connected to the signal and returns
    // false if there was nothing. False therefore means that the destroyed window left no
    // connection. The test has to come after the window's reset.
    EXPECT_FALSE(QObject::disconnect(options.get(), &TFConfiguracion::collectionTimerChanged, nullptr, nullptr))
        << "a destroyed main window leaves no timer link";
}
