// The main window offscreen: browsing with real clicks, showing a client and
// the record-button states.
#include "clients/ClientRecord.h"
#include "console/ConsoleRules.h"
#include "console/ui/MainWindowFixture.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFMain.h"
#include "core/ActivityLog.h"
#include "core/CollectionOptions.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "platform/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;

namespace {

using Console = test::MainWindowFixture;
using test::click;

// A client record in work/<folder>, the folder spelled as given.
void writeClientIn(const Console &c, const QString &folder, int office, const QString &name, const QString &kind,
                   int tableCode = 0) {
    // The office goes into the record and the folder name is given separately, so a test can vary
    // the letter case of the folder.
    ClientRecord r = BlankClientRecord(office);
    r.Denomination = name;
    r.EquipmentKind = kind;
    r.TableCode = tableCode;
    r.Modified = "05/03/2024";
    // Pads the seven letters with 13 blanks to 20 characters; the window shows the blanks too, as
    // the check of txtModificado expects.
    r.User = "MAESTRA" + QString(13, ' ');
    // Each contact is name=number closed by an asterisk. Here two are filled and two are empty, so
    // Luis lands in row 1 of the phone grid.
    r.Contacts = "Ana=4555-1*Luis=15-6677*=*=*";
    c.env.writeFile("work/" + folder + "/DATO.TCP", encodeClientRecord(r));
}

}  // namespace

TEST(MainWindow, OpensOnFirstClientAndStepsInOfficeOrder) {
    Console c;
    // Folder names in any mix of case count as client folders: loc03, LOC12 and Loc150 are all
    // found.
    writeClientIn(c, "loc03", 3, "Tres", "0");
    writeClientIn(c, "LOC12", 12, "Doce", "1", 3);
    // The name holds day, month, year and time, so this one reads 01/02/2024 10:30:00. The next
    // name sorts higher as text, but its date, 15 January, is earlier; the window must show the
    // February time.
    c.env.writeFile("work/LOC12/01022024103000.TRF", "");
    c.env.writeFile("work/LOC12/15012024080000.DAZ", "");
    // Present in the folder order but not readable as a record, so browsing has to deal with it
    // between 12 and 150.
    c.env.writeFile("work/LOC20/DATO.TCP", QByteArray(300, 'x'));  // damaged
    writeClientIn(c, "Loc150", 150, "Ciento cincuenta", "");
    QDir().mkpath(c.env.workingFolder() + "LOC7");  // not a client folder

    TFMain *m = c.openWindow();
    // The window opened is the program's main window: the log names its user.
    AppendLogEntry("0000", "S", "abierta");
    EXPECT_EQ(readLogEntries(c.work("Log.dat")).back().user.trimmed(), "MAESTRA");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0003");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtDenominacion")->text(), "Tres");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtModificado")->text(), "05/03/2024 [MAESTRA" + QString(13, ' ') + "]");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtModificado2")->text(),
              test::control<QLineEdit>(m, "txtModificado")->text());
    EXPECT_EQ(test::control<QTableWidget>(m, "GTelefonos")->item(1, 0)->text(), "Luis");
    EXPECT_EQ(test::control<QTableWidget>(m, "GTelefonos")->item(1, 1)->text(), "15-6677");
    // Client 3 has no data files, so there is no report time to show.
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtReporte")->text().isEmpty());
    // The equipment kind decides which configuration tab is visible: kind 0 shows tab 1 and kind 1
    // shows tab 2.
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2));
    EXPECT_TRUE(c.errors.isEmpty());

    // In this test SpeedButton4 steps forward, SpeedButton3 back, SpeedButton1 goes to the first
    // client and SpeedButton2 to the last.
    click(test::control<QToolButton>(m, "SpeedButton4"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0012");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente1")->text(), "0012");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtReporte")->text(), "01/02/2024 10:30:00");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtReporte2")->text(), "01/02/2024 10:30:00");
    EXPECT_EQ(test::control<QComboBox>(m, "cbEquipo")->currentIndex(), 1);
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2));

    // The damaged client is reported and stepped over.
    click(test::control<QToolButton>(m, "SpeedButton4"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0150");
    // The error shows that folders are taken in numeric order. As text, 150 would come before 20,
    // and this click would have reached it without meeting the damaged record.
    ASSERT_EQ(c.errors.size(), 1);
    EXPECT_TRUE(c.errors[0].contains("LOC20")) << c.errors[0].toStdString();
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1))
        << "an empty kind shows the settings tab";

    click(test::control<QToolButton>(m, "SpeedButton4"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0150") << "nothing after the last";
    click(test::control<QToolButton>(m, "SpeedButton3"));
    // Going back from 150 also passes over the damaged 20 and lands on 12.
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0012");
    click(test::control<QToolButton>(m, "SpeedButton1"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0003");
    click(test::control<QToolButton>(m, "SpeedButton3"));
    // Browsing stops at the first client and does not wrap round to the last.
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0003");
    click(test::control<QToolButton>(m, "SpeedButton2"));
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "0150");
    EXPECT_EQ(test::control<QLineEdit>(m, "txtDenominacion")->text(), "Ciento cincuenta");
}

TEST(MainWindow, RecordButtonsFollowBrowsingAndEditing) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    TFMain *m = c.openWindow();
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Nuevo");
    // isHidden tells whether the button itself was hidden, whereas isVisible would also depend on
    // its parents being shown.
    EXPECT_FALSE(test::control<QPushButton>(m, "bEliminar")->isHidden());
    EXPECT_TRUE(test::control<QPushButton>(m, "BOrden")->isHidden());
    EXPECT_TRUE(test::control<QWidget>(m, "Panel4")->isEnabled());
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtDenominacion")->isReadOnly());
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtCliente")->isReadOnly());

    // During an edit the same two buttons change their roles: BNuevo saves and BEditar cancels.
    click(test::control<QPushButton>(m, "BEditar"));  // general page: edit
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Cancelar");
    EXPECT_TRUE(test::control<QPushButton>(m, "bEliminar")->isHidden());
    // Both configuration tabs go away during a general edit, so the user cannot change page
    // halfway through.
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2));
    EXPECT_FALSE(test::control<QLineEdit>(m, "txtDenominacion")->isReadOnly());
    EXPECT_FALSE(test::control<QWidget>(m, "Panel10")->isEnabled());
    EXPECT_FALSE(test::control<QToolButton>(m, "BChange")->isEnabled());
    // The program can still be left during an edit: SpeedButton7 is the button that ends it.
    EXPECT_TRUE(test::control<QToolButton>(m, "SpeedButton7")->isEnabled());
    EXPECT_TRUE(test::control<QToolButton>(m, "SpeedButton10")->isEnabled());
    EXPECT_EQ(m->operation(), TFMain::Operation::EditClient);
    // The office shown when the edit began is kept, since txtCliente can be edited meanwhile.
    EXPECT_EQ(m->officeBeforeEdit(), "0005");

    test::control<QLineEdit>(m, "txtDenominacion")->setText("typed, then cancelled");
    click(test::control<QPushButton>(m, "BEditar"));  // "Cancelar": browsing again, the client shown from its file
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Nuevo");
    EXPECT_EQ(test::control<QPushButton>(m, "BEditar")->text(), "Editar");
    EXPECT_FALSE(test::control<QPushButton>(m, "bEliminar")->isHidden());
    // Cancel reads the record again, so the typed name gives way to the stored one.
    EXPECT_EQ(test::control<QLineEdit>(m, "txtDenominacion")->text(), "Cinco");
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2))
        << "only the tab of the client's equipment";
    EXPECT_TRUE(test::control<QWidget>(m, "Panel10")->isEnabled());
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtDenominacion")->isReadOnly());

    // Settings page: "Editar", "Replicar" while browsing.
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    EXPECT_TRUE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_FALSE(test::control<QPushButton>(m, "BOrden")->isHidden());
    EXPECT_TRUE(test::control<QPushButton>(m, "bEliminar")->isHidden());
    click(test::control<QPushButton>(m, "BEditar"));
    EXPECT_EQ(test::control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    EXPECT_FALSE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    // A settings edit hides the general tab, as a general edit hides the configuration tabs.
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(0));
    click(test::control<QPushButton>(m, "BEditar"));
    EXPECT_TRUE(test::control<QPushButton>(m, "BNuevo")->isHidden());
    EXPECT_FALSE(test::control<QPushButton>(m, "BOrden")->isHidden());
    EXPECT_TRUE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(0));
    // Transfer work runs apart from the window, so the test waits for it to finish before it reads
    // the abort flag.
    ASSERT_TRUE(test::waitForFtpWork());
    EXPECT_TRUE(m->abortRequested()) << "leaving the settings edit drops the connections";
}

TEST(MainWindow, RightSixGatesTheRecordPanel) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    // Each right has its own place in the text. Places 1 to 5 are filled and the rest are blank,
    // so right six is missing. It is set before the window opens, because the panel is checked
    // straight after that.
    session::setUserRights("12345" + QString(19, ' '));
    TFMain *m = c.openWindow();
    EXPECT_FALSE(test::control<QWidget>(m, "Panel4")->isEnabled());
    // Changing page sets the record buttons anew, which must not enable the panel again.
    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    EXPECT_FALSE(test::control<QWidget>(m, "Panel4")->isEnabled());
}

TEST(MainWindow, NoClientFolderHidesBothConfigurationTabs) {
    Console c;
    TFMain *m = c.openWindow();
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtCliente")->text().isEmpty());
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(test::control<QTabWidget>(m, "PageControl1")->isTabVisible(2));
    // With no client to go to, next and last must leave the number empty and report no error.
    click(test::control<QToolButton>(m, "SpeedButton4"));
    click(test::control<QToolButton>(m, "SpeedButton2"));
    EXPECT_TRUE(test::control<QLineEdit>(m, "txtCliente")->text().isEmpty());
    EXPECT_TRUE(c.errors.isEmpty());
}

TEST(MainWindow, WindowRulesAndCollectionTimer) {
    Console c;
    // Five minutes, given as text, become 5 x 60 x 1000 = 300000 milliseconds on the timer.
    setCollectionOptionsSource([] { return CollectionOptions{true, "5"}; });
    TFMain *m = c.openWindow();
    EXPECT_TRUE(test::control<QTimer>(m, "Timer2")->isActive());
    EXPECT_EQ(test::control<QTimer>(m, "Timer2")->interval(), 300000);
    // 800 x 600 outside, its frame included.
    const QSize frame = m->frameGeometry().size() - m->size();
    // A widget's minimum size leaves out the window frame, so the frame is added before comparing
    // with 800 x 600.
    EXPECT_GE(m->minimumWidth() + frame.width(), 800);
    EXPECT_GE(m->minimumHeight() + frame.height(), 600);
    EXPECT_FALSE(m->windowFlags() & Qt::WindowCloseButtonHint);
    QCloseEvent close;
    // A close event starts out accepted, so finding it not accepted proves that the window refused
    // it.
    QApplication::sendEvent(m, &close);
    EXPECT_FALSE(close.isAccepted());
    setCollectionOptionsSource([] { return CollectionOptions{true, "0"}; });
    // The options are read when the timer is armed, so the changed source takes effect with this
    // call; it must also stop the timer that was already running.
    m->ArmCollectionTimer();
    EXPECT_FALSE(test::control<QTimer>(m, "Timer2")->isActive()) << "invalid minutes leave the timer off";
    // The source is global and would otherwise stay in place for later tests.
    setCollectionOptionsSource({});
    // Destroys the window while the program goes on, so the next log entry has no window to take a
    // user from.
    c.window.reset();
    // Nothing refers to the window gone: the log names no user.
    AppendLogEntry("0000", "S", "cerrada");
    EXPECT_EQ(readLogEntries(c.work("Log.dat")).back().user, "");
}

TEST(MainWindow, KeyFiltersWhileEditing) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    TFMain *m = c.openWindow();
    // Offscreen no window becomes active by itself, and without an active window setFocus would
    // not give the edit the keyboard focus.
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    test::control<QLineEdit>(m, "txtFax")->setFocus();
    test::control<QLineEdit>(m, "txtFax")->clear();
    QTest::keyClicks(test::control<QLineEdit>(m, "txtFax"), "12(3-4/5a");
    // Digits, the hyphen and the slash pass; the bracket and the letter are dropped without
    // stopping the keys that follow.
    EXPECT_EQ(test::control<QLineEdit>(m, "txtFax")->text(), "123-4/5");
    test::control<QLineEdit>(m, "txtCliente")->setFocus();
    test::control<QLineEdit>(m, "txtCliente")->clear();
    QTest::keyClicks(test::control<QLineEdit>(m, "txtCliente"), "0a7");
    // The letter is refused and the digits around it stay, leading zero included.
    EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), "07");
}

TEST(MainWindow, EmailOpensAnEncodedMailto) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    // The desktop's opener is one of the test's own: it writes what it is given.
    const QString bin = c.env.path("bin/");
    // Qt hands the address to xdg-open on the desktop. This script takes its place and appends its
    // first argument to a file, one line for each call.
    c.env.writeFile("bin/xdg-open", ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + bin + "args\"\n").toUtf8());
    // Without the execute permission the script would not be taken as a program.
    QFile::setPermissions(bin + "xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test's folder goes in front, so its xdg-open is found before an installed one.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    TFMain *m = c.openWindow();
    // The empty address is clicked first; if it opened something, the file would hold one more
    // line.
    test::control<QLineEdit>(m, "txtEmail")->setText("");
    click(test::control<QPushButton>(m, "BEmail"));
    test::control<QLineEdit>(m, "txtEmail")->setText("ana@example.com?bcc=x@evil.example&body=hi");
    click(test::control<QPushButton>(m, "BEmail"));
    // The opener is a separate process that may finish after the click returns, so its file is
    // waited for.
    const bool opened = QTest::qWaitFor([&] { return QFileInfo::exists(bin + "args"); }, 120000);
    // Restored before the ASSERT, which leaves the test at once when it fails and would keep the
    // changed PATH for later tests.
    qputenv("PATH", path);
    ASSERT_TRUE(opened);
    (void)QTest::qWaitFor([&] { return c.env.readFile("bin/args").endsWith('\n'); }, 120000);
    // An empty address opened nothing: one line. The address cannot add headers.
    const QList<QByteArray> lines = c.env.readFile("bin/args").split('\n');
    // One line with its line end splits into two parts, the address and an empty rest.
    ASSERT_EQ(lines.size(), 2) << c.env.readFile("bin/args").constData();
    const QUrl u(QString::fromUtf8(lines[0]));
    EXPECT_EQ(u.scheme(), "mailto");
    // A bare question mark would start the query and make bcc a header of the message. Encoded, it
    // stays in the path, which decodes to exactly the text typed.
    EXPECT_TRUE(u.query().isEmpty()) << u.toString().toStdString();
    EXPECT_EQ(u.path(), "ana@example.com?bcc=x@evil.example&body=hi");
    EXPECT_TRUE(c.dialogs.asked.empty());
}

TEST(MainWindow, SalirEndsTheProgramAndHelpOpensAtTheAnchor) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    c.env.writeFile("prog/Help/castellano.htm",
                    "<html><body><h1>Ayuda</h1><a name=\"CLIENTES\"></a><h2>Clientes</h2></body></html>");
    TFMain *m = c.openWindow();
    int ended = 0;
    // The hook takes the place of the real end of the program, so the test can count the request
    // and go on.
    ui::setEndProgramHook([&ended] { ++ended; });
    click(test::control<QToolButton>(m, "SpeedButton7"));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(m->abortRequested());
    ui::setEndProgramHook({});
    // The request to end would otherwise still stand for the rest of this test and for later ones.
    ui::resetEndRequest();

    click(test::control<QToolButton>(m, "BChange"));  // "Usuario": the console waits, disabled, for the login
    EXPECT_FALSE(m->isEnabled());
    EXPECT_EQ(m->operation(), TFMain::Operation::ChangeOfUser);
    // No login follows here, so the test enables the window itself; a disabled window would take
    // no further clicks.
    m->setEnabled(true);

    test::control<QTabWidget>(m, "PageControl1")->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    // Created without a parent, so the test owns it and deletes it at the end.
    TFBrowser *b = new TFBrowser;  // the program's help window, serving m
    m->setHelpWindow(b);
    test::control<QTimer>(b, "Timer1")->setInterval(10);
    // Scheduled before the help is opened. With b as its context, the timer cannot fire once b has
    // been deleted.
    QTimer::singleShot(300, b, [b] { b->close(); });
    test::control<QAction>(m, "YarvonetAyuda1")->trigger();
    // The address joins the help file and the anchor; the browser must then have both the fragment
    // and the text of the page.
    EXPECT_TRUE(m->browserUrl().endsWith("Help/castellano.htm#CLIENTES")) << m->browserUrl().toStdString();
    EXPECT_EQ(test::control<QTextBrowser>(b, "WebBrowser1")->source().fragment(), "CLIENTES");
    EXPECT_TRUE(test::control<QTextBrowser>(b, "WebBrowser1")->toPlainText().contains("Clientes"));
    delete b;
}

TEST(MainWindow, EquipmentComboShowsTheRecordsOwnKind) {
    Console c;
    writeClientIn(c, "LOC03", 3, "Tres", "1");
    writeClientIn(c, "LOC05", 5, "Cinco", "");
    writeClientIn(c, "LOC07", 7, "Siete", "2");
    TFMain *m = c.openWindow();
    QApplication::setActiveWindow(m);
    // Each step is a click and the client and combo index expected after it; the first has no
    // button and checks the window as opened. Client 5 names no equipment and is reached once from
    // 3 and once from 7, so an index left over from the client before would show.
    const struct {
        QAbstractButton *button;
        const char *office;
        int kind;
    } steps[] = {
        {nullptr, "0003", 1},
        {test::control<QToolButton>(m, "SpeedButton4"), "0005", -1},
        {test::control<QToolButton>(m, "SpeedButton4"), "0007", 2},
        {test::control<QToolButton>(m, "SpeedButton3"), "0005", -1},
        {test::control<QToolButton>(m, "SpeedButton1"), "0003", 1},
        {test::control<QToolButton>(m, "SpeedButton2"), "0007", 2},
    };
    for (const auto &s : steps) {
        if (s.button) click(s.button);
        EXPECT_EQ(test::control<QLineEdit>(m, "txtCliente")->text(), s.office);
        EXPECT_EQ(test::control<QComboBox>(m, "cbEquipo")->currentIndex(), s.kind) << s.office;
    }
    // Saving the client that names no equipment keeps it so.
    click(test::control<QToolButton>(m, "SpeedButton3"));
    click(test::control<QPushButton>(m, "BEditar"));
    // BNuevo is the save button during the edit.
    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // The combo box stands at -1, which must be written as an empty kind and not turned into a
    // kind such as 0.
    EXPECT_EQ(readClientRecord(c.env.workingFolder() + "LOC05").EquipmentKind, "");
    EXPECT_EQ(test::control<QComboBox>(m, "cbEquipo")->currentIndex(), -1);
}

TEST(MainWindow, CommentTakesOnlyWhatTheRecordKeeps) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    TFMain *m = c.openWindow();
    QApplication::setActiveWindow(m);
    click(test::control<QPushButton>(m, "BEditar"));
    QPlainTextEdit *memo = test::control<QPlainTextEdit>(m, "MComentarios");
    memo->setFocus();

    // Typed: 253 characters and the record's CR LF make 255; more is refused,
    // a line break (two characters in the record) too.
    QTest::keyClicks(memo, QString(250, 'a'));
    QTest::keyClicks(memo, "bcdef");
    // 250 and 3 make 253 characters, so the e and the f are refused.
    EXPECT_EQ(memo->toPlainText(), QString(250, 'a') + "bcd");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText().size(), 253);
    // Two steps back leave 251 characters. The line break then counts as two and the record's
    // closing CR LF as two more: 251 + 2 + 2 = 255, just within the limit.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), QString(250, 'a') + "b\n");
    // commentLength counts what the record will hold, not what the memo shows: the memo has 252
    // characters here, the record 255.
    EXPECT_EQ(commentLength(memo->toPlainText()), 255);

    // Pasted: cut to what fits; CR LF in the pasted text is one line break.
    memo->clear();
    QApplication::clipboard()->setText("uno\r\ndos\r\n" + QString(300, 'x'));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // The two short lines take 3 + 2 + 3 + 2 = 10 characters in the record and the closing CR LF
    // takes 2, so 243 of the 300 x fit into 255.
    EXPECT_EQ(memo->toPlainText(), "uno\ndos\n" + QString(243, 'x'));
    // Typing over a selection frees what it replaces.
    QTextCursor cur = memo->textCursor();
    cur.setPosition(0);
    // Keeping the anchor at 0 selects the first three characters, "uno".
    cur.setPosition(3, QTextCursor::KeepAnchor);
    // textCursor returns a copy, so the selection takes effect when the cursor is set back.
    memo->setTextCursor(cur);
    // The comment is full at this point, so the z is accepted because the three selected
    // characters are counted as freed.
    QTest::keyClicks(memo, "z");
    EXPECT_TRUE(memo->toPlainText().startsWith("z\ndos\n"));

    click(test::control<QPushButton>(m, "BNuevo"));
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    const ClientRecord r = readClientRecord(c.env.workingFolder() + "LOC05");
    EXPECT_EQ(r.Comment, "z\r\ndos\r\n" + QString(243, 'x') + "\r\n") << "saved whole, nothing cut";
    // 1 + 2 + 3 + 2 + 243 + 2 = 253: replacing three letters by one made the full comment two
    // characters shorter.
    EXPECT_EQ(r.Comment.size(), 253);
}

TEST(MainWindow, EditStateFollowsEachEditAndIsAnnounced) {
    Console c;
    writeClientIn(c, "LOC05", 5, "Cinco", "0");
    TFMain *m = c.openWindow();
    QApplication::setActiveWindow(m);
    QStringList heard;
    // Both signals write to one list, so the order of starts and ends can be checked across the
    // whole test.
    QObject::connect(m, &TFMain::editStarted, m, [&] { heard << "started"; });
    QObject::connect(m, &TFMain::editEnded, m, [&] { heard << "ended"; });
    auto *pages = test::control<QTabWidget>(m, "PageControl1");
    auto *nuevo = test::control<QPushButton>(m, "BNuevo");
    auto *editar = test::control<QPushButton>(m, "BEditar");
    EXPECT_EQ(m->editState(), TFMain::EditState::Browsing);

    click(editar);
    EXPECT_EQ(m->editState(), TFMain::EditState::EditingGeneral);
    click(editar);  // "Cancelar"
    EXPECT_EQ(m->editState(), TFMain::EditState::Browsing);

    // The page on show when BEditar is clicked decides which kind of edit begins.
    pages->setCurrentWidget(test::control<QWidget>(m, "TabSheet2"));
    click(editar);
    EXPECT_EQ(m->editState(), TFMain::EditState::EditingSettings);
    EXPECT_TRUE(m->isEditing());
    click(editar);
    EXPECT_FALSE(m->isEditing());

    // "Nuevo", a number, "Grabar": the save ends the edit.
    pages->setCurrentWidget(test::control<QWidget>(m, "TabSheet1"));
    click(nuevo);
    EXPECT_EQ(m->editState(), TFMain::EditState::EditingGeneral);
    EXPECT_EQ(m->operation(), TFMain::Operation::NewClient);
    // Typed without clearing the field first, so a new client has to start with an empty number.
    QTest::keyClicks(test::control<QLineEdit>(m, "txtCliente"), "9");
    click(nuevo);
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    // The typed 9 is filled up to four digits, and the saved client becomes the current one.
    EXPECT_EQ(m->currentOffice(), "0009");
    EXPECT_EQ(m->editState(), TFMain::EditState::Browsing);
    // Three edits, two cancelled and one saved, give three pairs; changing pages between them
    // announces nothing.
    EXPECT_EQ(heard, QStringList({"started", "ended", "started", "ended", "started", "ended"}));
}
