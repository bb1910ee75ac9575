// The main window offscreen: browsing with real clicks, showing a client and
// the record-button states.
#include "console/ConsoleRules.h"
#include "console/ClientRecord.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "platform/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/FtpWorkWait.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;

namespace {

// Collects as text the exceptions that reach the program-wide handler, so a test can check both
// how many errors came up and what they said. The handler holds a pointer to this object, so the
// object has to stay in place until its destructor takes the handler out again.
class ErrorCapture {
public:
    ErrorCapture() {
        ui::setExceptionHandler([this](std::exception_ptr e) {
            try {
                // Rethrowing is the only way to get at what an exception_ptr holds. YarvoError is
                // tried first so that its own message text is kept; an exception of neither type
                // would leave the handler.
                std::rethrow_exception(e);
            } catch (const YarvoError &y) {
                errors << y.message();
            } catch (const std::exception &s) {
                errors << QString::fromStdString(s.what());
            }
        });
    }
    ~ErrorCapture() { ui::setExceptionHandler({}); }
    QStringList errors;
};

// What the window tests share: a signed-in user, client folders on disk and the window itself.
// Clients and settings have to be in place before open(), because the window already shows its
// first client when open() returns.
struct Console {
    Console() {
        // Rights are a string of 24 characters, here "123456" and 18 blanks, so rights one to six
        // are granted.
        session::setUserRights("123456" + QString(18, ' '));
        session::setStartupParams({"/opt/yarvo/yarvo"});
    }
    // Runs before the members are destroyed, so the FTP work is reset while the window and the
    // temporary folder still exist.
    ~Console() { test::resetFtpWork(); }
    // The folder name and the office number are given separately, so a test can vary the case of
    // the name without touching the record.
    void client(const QString &folder, int office, const QString &name, const QString &kind, int tableCode = 0) const {
        ClientRecord r = BlankClientRecord(office);
        r.Denomination = name;
        r.EquipmentKind = kind;
        r.TableCode = tableCode;
        r.Modified = "05/03/2024";
        // The name is padded to 20 characters, and the window shows it with the padding kept.
        r.User = "MAESTRA" + QString(13, ' ');
        // '*' ends a contact and '=' parts its name from its number: two filled contacts, then two
        // empty ones. The second becomes row 1 of the grid, "Luis" and "15-6677".
        r.Contacts = "Ana=4555-1*Luis=15-6677*=*=*";
        env.writeFile("work/" + folder + "/DATO.TCP", encodeClientRecord(r));
    }
    TFMain *open() {
        window = std::make_unique<TFMain>();
        window->setWindowTitle("MAESTRA" + QString(17, ' '));
        return window.get();
    }
    test::TempEnv env;
    ErrorCapture errors;
    // Declared last so that it is destroyed first: the error handler and the folder outlast the
    // window that uses them.
    std::unique_ptr<TFMain> window;
};

void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

}  // namespace

TEST(MainWindow, OpensOnFirstClientAndStepsInOfficeOrder) {
    Console c;
    // Folder names differ in case on purpose: loc03, LOC12 and Loc150 all count as clients and are
    // stepped through by number.
    c.client("loc03", 3, "Tres", "0");
    c.client("LOC12", 12, "Doce", "1", 3);
    // The name is day, month, year and time: 01022024103000 is shown as 01/02/2024 10:30:00. The
    // .DAZ name below is of 15 January, earlier in time although it sorts later as text, so
    // comparing the names as they stand would pick the wrong one.
    c.env.writeFile("work/LOC12/01022024103000.TRF", "");
    c.env.writeFile("work/LOC12/15012024080000.DAZ", "");
    c.env.writeFile("work/LOC20/DATO.TCP", QByteArray(300, 'x'));  // damaged
    c.client("Loc150", 150, "Ciento cincuenta", "");
    QDir().mkpath(c.env.workingFolder() + "LOC7");  // not a client folder

    TFMain *m = c.open();
    EXPECT_EQ(FMain, m);
    EXPECT_EQ(m->txtCliente->text(), "0003");
    EXPECT_EQ(m->txtDenominacion->text(), "Tres");
    EXPECT_EQ(m->txtModificado->text(), "05/03/2024 [MAESTRA" + QString(13, ' ') + "]");
    EXPECT_EQ(m->txtModificado2->text(), m->txtModificado->text());
    EXPECT_EQ(m->GTelefonos->item(1, 0)->text(), "Luis");
    EXPECT_EQ(m->GTelefonos->item(1, 1)->text(), "15-6677");
    EXPECT_TRUE(m->txtReporte->text().isEmpty());
    // Kind "0" shows tab 1 and hides tab 2; the next client, of kind "1", has them the other way
    // round.
    EXPECT_TRUE(m->PageControl1->isTabVisible(1));
    EXPECT_FALSE(m->PageControl1->isTabVisible(2));
    // The damaged LOC20 has not been reported yet: it is met only when browsing reaches it.
    EXPECT_TRUE(c.errors.errors.isEmpty());

    click(m->SpeedButton4);
    EXPECT_EQ(m->txtCliente->text(), "0012");
    EXPECT_EQ(m->txtCliente1->text(), "0012");
    EXPECT_EQ(m->txtReporte->text(), "01/02/2024 10:30:00");
    EXPECT_EQ(m->txtReporte2->text(), "01/02/2024 10:30:00");
    EXPECT_EQ(m->cbEquipo->currentIndex(), 1);
    EXPECT_FALSE(m->PageControl1->isTabVisible(1));
    EXPECT_TRUE(m->PageControl1->isTabVisible(2));

    // The damaged client is reported and stepped over.
    click(m->SpeedButton4);
    EXPECT_EQ(m->txtCliente->text(), "0150");
    // Exactly one error: a single click reports LOC20 and still goes on to 0150.
    ASSERT_EQ(c.errors.errors.size(), 1);
    EXPECT_TRUE(c.errors.errors[0].contains("LOC20")) << c.errors.errors[0].toStdString();
    EXPECT_TRUE(m->PageControl1->isTabVisible(1)) << "an empty kind shows the settings tab";

    click(m->SpeedButton4);
    EXPECT_EQ(m->txtCliente->text(), "0150") << "nothing after the last";
    // Going back from 0150 passes over the damaged folder too and lands on 0012.
    click(m->SpeedButton3);
    EXPECT_EQ(m->txtCliente->text(), "0012");
    click(m->SpeedButton1);
    EXPECT_EQ(m->txtCliente->text(), "0003");
    // Already on the first client, so a step back stays there.
    click(m->SpeedButton3);
    EXPECT_EQ(m->txtCliente->text(), "0003");
    click(m->SpeedButton2);
    EXPECT_EQ(m->txtCliente->text(), "0150");
    EXPECT_EQ(m->txtDenominacion->text(), "Ciento cincuenta");
}

TEST(MainWindow, RecordButtonsFollowBrowsingAndEditing) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    TFMain *m = c.open();
    EXPECT_EQ(m->BNuevo->text(), "Nuevo");
    EXPECT_FALSE(m->bEliminar->isHidden());
    EXPECT_TRUE(m->BOrden->isHidden());
    EXPECT_TRUE(m->Panel4->isEnabled());
    EXPECT_TRUE(m->txtDenominacion->isReadOnly());
    EXPECT_TRUE(m->txtCliente->isReadOnly());

    // Two buttons serve both states: BEditar starts the edit and then cancels it, BNuevo creates
    // and then saves. The captions tell which state the window is in.
    click(m->BEditar);  // general page: edit
    EXPECT_EQ(m->BNuevo->text(), "Grabar");
    EXPECT_EQ(m->BEditar->text(), "Cancelar");
    EXPECT_TRUE(m->bEliminar->isHidden());
    EXPECT_FALSE(m->PageControl1->isTabVisible(1));
    EXPECT_FALSE(m->PageControl1->isTabVisible(2));
    EXPECT_FALSE(m->txtDenominacion->isReadOnly());
    // Browsing and changing user are shut off during an edit, while SpeedButton7, which ends the
    // program, stays usable.
    EXPECT_FALSE(m->Panel10->isEnabled());
    EXPECT_FALSE(m->BChange->isEnabled());
    EXPECT_TRUE(m->SpeedButton7->isEnabled());
    EXPECT_TRUE(m->SpeedButton10->isEnabled());
    EXPECT_EQ(m->MainWindowMode, "Editar");
    EXPECT_EQ(m->OfficeBeforeEdit, "0005");

    // Text that is in no file: if cancelling did not read the record again, it would still be
    // shown below.
    m->txtDenominacion->setText("typed, then cancelled");
    click(m->BEditar);  // "Cancelar": browsing again, the client shown from its file
    EXPECT_EQ(m->BNuevo->text(), "Nuevo");
    EXPECT_EQ(m->BEditar->text(), "Editar");
    EXPECT_FALSE(m->bEliminar->isHidden());
    EXPECT_EQ(m->txtDenominacion->text(), "Cinco");
    EXPECT_TRUE(m->PageControl1->isTabVisible(1));
    EXPECT_FALSE(m->PageControl1->isTabVisible(2)) << "only the tab of the client's equipment";
    EXPECT_TRUE(m->Panel10->isEnabled());
    EXPECT_TRUE(m->txtDenominacion->isReadOnly());

    // Settings page: "Editar", "Replicar" while browsing.
    m->PageControl1->setCurrentWidget(m->TabSheet2);
    // The buttons depend on the page as well as the state: here BOrden takes the place of BNuevo
    // until an edit needs BNuevo for saving.
    EXPECT_TRUE(m->BNuevo->isHidden());
    EXPECT_FALSE(m->BOrden->isHidden());
    EXPECT_TRUE(m->bEliminar->isHidden());
    click(m->BEditar);
    EXPECT_EQ(m->BNuevo->text(), "Grabar");
    EXPECT_FALSE(m->BNuevo->isHidden());
    EXPECT_FALSE(m->PageControl1->isTabVisible(0));
    click(m->BEditar);
    EXPECT_TRUE(m->BNuevo->isHidden());
    EXPECT_FALSE(m->BOrden->isHidden());
    EXPECT_TRUE(m->PageControl1->isTabVisible(0));
    // Leaving the edit starts work in the background; it has to be over before the flag is checked
    // and the fixture goes away.
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(m->AbortRequested) << "leaving the settings edit drops the connections";
}

TEST(MainWindow, RightSixGatesTheRecordPanel) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    // Position six is blank, and the string keeps its 24 characters.
    session::setUserRights("12345" + QString(19, ' '));
    TFMain *m = c.open();
    EXPECT_FALSE(m->Panel4->isEnabled());
    // Changing page sets the record buttons anew, which must not enable the panel again.
    m->PageControl1->setCurrentWidget(m->TabSheet2);
    EXPECT_FALSE(m->Panel4->isEnabled());
}

TEST(MainWindow, NoClientFolderHidesBothConfigurationTabs) {
    Console c;
    TFMain *m = c.open();
    EXPECT_TRUE(m->txtCliente->text().isEmpty());
    EXPECT_FALSE(m->PageControl1->isTabVisible(1));
    EXPECT_FALSE(m->PageControl1->isTabVisible(2));
    // With no client to go to, next and last have to do nothing, without an error.
    click(m->SpeedButton4);
    click(m->SpeedButton2);
    EXPECT_TRUE(m->txtCliente->text().isEmpty());
    EXPECT_TRUE(c.errors.errors.isEmpty());
}

TEST(MainWindow, WindowRulesAndCollectionTimer) {
    Console c;
    // Set before open(), since the timer is already armed when the window opens. The text is in
    // minutes: "5" gives 5 * 60 * 1000 = 300000 ms.
    setCollectionOptionsSource([] { return CollectionOptions{true, "5"}; });
    TFMain *m = c.open();
    EXPECT_TRUE(m->Timer2->isActive());
    EXPECT_EQ(m->Timer2->interval(), 300000);
    // 800 x 600 outside, its frame included.
    const QSize frame = m->frameGeometry().size() - m->size();
    // The minimum size leaves out the frame, so the two are added: with a frame 10 wide, a minimum
    // of 790 is enough.
    EXPECT_GE(m->minimumWidth() + frame.width(), 800);
    EXPECT_GE(m->minimumHeight() + frame.height(), 600);
    EXPECT_FALSE(m->windowFlags() & Qt::WindowCloseButtonHint);
    // Taking away the close button is not enough, as a close event can come from elsewhere; the
    // window has to refuse it.
    QCloseEvent close;
    QApplication::sendEvent(m, &close);
    EXPECT_FALSE(close.isAccepted());
    // A new source has no effect until the timer is armed again, and arming has to stop the timer
    // that is already running.
    setCollectionOptionsSource([] { return CollectionOptions{true, "0"}; });
    m->ArmCollectionTimer();
    EXPECT_FALSE(m->Timer2->isActive()) << "invalid minutes leave the timer off";
    // The source is global and would carry over into the next test.
    setCollectionOptionsSource({});
    // From here on m points to a destroyed window; the window's end also clears FMain.
    c.window.reset();
    EXPECT_EQ(FMain, nullptr);
}

TEST(MainWindow, KeyFiltersWhileEditing) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    TFMain *m = c.open();
    // Focus and typed keys need an active window, which nothing else provides offscreen.
    QApplication::setActiveWindow(m);
    click(m->BEditar);
    m->txtFax->setFocus();
    m->txtFax->clear();
    // The fax field keeps digits, '-' and '/', and drops '(' and 'a'. The client number below
    // keeps digits alone.
    QTest::keyClicks(m->txtFax, "12(3-4/5a");
    EXPECT_EQ(m->txtFax->text(), "123-4/5");
    m->txtCliente->setFocus();
    m->txtCliente->clear();
    QTest::keyClicks(m->txtCliente, "0a7");
    EXPECT_EQ(m->txtCliente->text(), "07");
}

TEST(MainWindow, EmailOpensAnEncodedMailto) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    // The desktop's opener is one of the test's own: it writes what it is given.
    const QString bin = c.env.path("bin/");
    // The script adds one line per call, so the number of lines tells how often an address was
    // opened.
    c.env.writeFile("bin/xdg-open", ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + bin + "args\"\n").toUtf8());
    QFile::setPermissions(bin + "xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test's folder goes first in PATH, so its xdg-open is found before one of the system's.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    ui::DialogScript dialogs;
    TFMain *m = c.open();
    m->txtEmail->setText("");
    click(m->BEmail);
    m->txtEmail->setText("ana@example.com?bcc=x@evil.example&body=hi");
    click(m->BEmail);
    // The opener runs as a process of its own, so its file appears some time after the click.
    const bool opened = QTest::qWaitFor([&] { return QFileInfo::exists(bin + "args"); }, 120000);
    // Put back before the assertion, which would otherwise leave the changed PATH to later tests.
    qputenv("PATH", path);
    ASSERT_TRUE(opened);
    (void)QTest::qWaitFor([&] { return c.env.readFile("bin/args").endsWith('\n'); }, 120000);
    // An empty address opened nothing: one line. The address cannot add headers.
    const QList<QByteArray> lines = c.env.readFile("bin/args").split('\n');
    // One line ending in a line break splits into two parts, the second empty.
    ASSERT_EQ(lines.size(), 2) << c.env.readFile("bin/args").constData();
    const QUrl u(QString::fromUtf8(lines[0]));
    EXPECT_EQ(u.scheme(), "mailto");
    // '?' and '&' travel encoded as part of the address: the query is empty, and the decoded path
    // gives back the text as typed.
    EXPECT_TRUE(u.query().isEmpty()) << u.toString().toStdString();
    EXPECT_EQ(u.path(), "ana@example.com?bcc=x@evil.example&body=hi");
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST(MainWindow, SalirEndsTheProgramAndHelpOpensAtTheAnchor) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    c.env.writeFile("prog/Help/castellano.htm",
                    "<html><body><h1>Ayuda</h1><a name=\"CLIENTES\"></a><h2>Clientes</h2></body></html>");
    TFMain *m = c.open();
    int ended = 0;
    // The hook stands in for the real end of the program, so the test can count the request and go
    // on.
    ui::setEndProgramHook([&ended] { ++ended; });
    click(m->SpeedButton7);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(m->AbortRequested);
    // The hook refers to a local variable and must not outlive it; the pending request is global
    // and is cleared with it.
    ui::setEndProgramHook({});
    ui::resetEndRequest();

    click(m->BChange);  // "Usuario": the console waits, disabled, for the login
    EXPECT_FALSE(m->isEnabled());
    EXPECT_EQ(m->MainWindowMode, "Cambio de usuario");
    // No login takes place here, so the window is enabled again by hand.
    m->setEnabled(true);

    m->PageControl1->setCurrentWidget(m->TabSheet2);
    TFBrowser *b = helpWindow();
    b->Timer1->setInterval(10);
    // Scheduled before the help is opened, so the window closes even if that call waits for it.
    // Its contents are read after closing, and the test deletes it itself.
    QTimer::singleShot(300, b, [b] { b->close(); });
    m->YarvonetAyuda1Click();
    EXPECT_TRUE(m->BrowserUrl.endsWith("Help/castellano.htm#CLIENTES")) << m->BrowserUrl.toStdString();
    EXPECT_EQ(b->WebBrowser1->source().fragment(), "CLIENTES");
    EXPECT_TRUE(b->WebBrowser1->toPlainText().contains("Clientes"));
    delete b;
}


TEST(MainWindow, EquipmentComboShowsTheRecordsOwnKind) {
    Console c;
    c.client("LOC03", 3, "Tres", "1");
    c.client("LOC05", 5, "Cinco", "");
    c.client("LOC07", 7, "Siete", "2");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    // Walks 3, 5, 7, 5, 3, 7, so the client without a kind is reached from both sides and an index
    // left over from its neighbour would show. The first step has no button: it checks the client
    // shown on opening. -1 means nothing is selected.
    const struct { QAbstractButton *button; const char *office; int kind; } steps[] = {
        {nullptr, "0003", 1},           {m->SpeedButton4, "0005", -1}, {m->SpeedButton4, "0007", 2},
        {m->SpeedButton3, "0005", -1},  {m->SpeedButton1, "0003", 1},  {m->SpeedButton2, "0007", 2},
    };
    for (const auto &s : steps) {
        if (s.button) click(s.button);
        EXPECT_EQ(m->txtCliente->text(), s.office);
        EXPECT_EQ(m->cbEquipo->currentIndex(), s.kind) << s.office;
    }
    // Saving the client that names no equipment keeps it so.
    click(m->SpeedButton3);
    // Edit and save with nothing changed: the empty kind must come back empty, not as "0", which
    // would be the first entry of the list.
    click(m->BEditar);
    click(m->BNuevo);
    EXPECT_TRUE(c.errors.errors.isEmpty()) << c.errors.errors.join('\n').toStdString();
    EXPECT_EQ(readClientRecord(c.env.workingFolder() + "LOC05").EquipmentKind, "");
    EXPECT_EQ(m->cbEquipo->currentIndex(), -1);
}

TEST(MainWindow, CommentTakesOnlyWhatTheRecordKeeps) {
    Console c;
    c.client("LOC05", 5, "Cinco", "0");
    TFMain *m = c.open();
    QApplication::setActiveWindow(m);
    click(m->BEditar);
    QPlainTextEdit *memo = m->MComentarios;
    memo->setFocus();

    // Typed: 253 characters and the record's CR LF make 255; more is refused,
    // a line break (two characters in the record) too.
    QTest::keyClicks(memo, QString(250, 'a'));
    // Three of the five characters fit: 250 + 3 = 253, and "ef" is refused.
    QTest::keyClicks(memo, "bcdef");
    EXPECT_EQ(memo->toPlainText(), QString(250, 'a') + "bcd");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText().size(), 253);
    // Two characters have to go before a line break fits: 251 + 2 for the break + 2 for the
    // closing CR LF = 255. After one backspace it would be 256.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), QString(250, 'a') + "b\n");
    EXPECT_EQ(commentLength(memo->toPlainText()), 255);

    // Pasted: cut to what fits; CR LF in the pasted text is one line break.
    memo->clear();
    QApplication::clipboard()->setText("uno\r\ndos\r\n" + QString(300, 'x'));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // "uno" and "dos" with their breaks take 3 + 2 + 3 + 2 = 10 of the 253, which leaves 243 for
    // the x's.
    EXPECT_EQ(memo->toPlainText(), "uno\ndos\n" + QString(243, 'x'));
    // Typing over a selection frees what it replaces.
    QTextCursor cur = memo->textCursor();
    // The comment is full at this point, so the "z" gets in only if the three selected characters
    // are counted as freed.
    cur.setPosition(0);
    cur.setPosition(3, QTextCursor::KeepAnchor);
    memo->setTextCursor(cur);
    QTest::keyClicks(memo, "z");
    EXPECT_TRUE(memo->toPlainText().startsWith("z\ndos\n"));

    click(m->BNuevo);
    EXPECT_TRUE(c.errors.errors.isEmpty()) << c.errors.errors.join('\n').toStdString();
    const ClientRecord r = readClientRecord(c.env.workingFolder() + "LOC05");
    // The record holds CR LF for a line break and one more at the end: 1 + 2 + 3 + 2 + 243 + 2 =
    // 253, two under the limit because "z" replaced "uno".
    EXPECT_EQ(r.Comment, "z\r\ndos\r\n" + QString(243, 'x') + "\r\n") << "saved whole, nothing cut";
    EXPECT_EQ(r.Comment.size(), 253);
}
