// The serial page inside the main window, offscreen: "Conectar", the window
// locked during the call, steps on the 100 ms timer, and the ends of a call.
#include "clients/ClientRecord.h"
#include "comm/serial/ControllerSim.h"
#include "comm/serial/SerialWire.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/SerialPage.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/SerialPort.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;
using namespace yarvo::serial;

namespace {

// Runs the serial page of a real main window against a simulated controller and checks what both
// sides see. PageFixture writes the settings and two client records, builds the window on them and
// points COM2 at the simulator's device. A test then presses Button1, trades bytes with the
// simulator through write and awaitBytes, and looks at widgets, timers and the port. Timers and
// port replies need the event loop, so a test has to wait for the bytes or the widget state it
// expects before it checks further. windowState and endByTenBadLogins serve the test that compares
// the window before and after a call.
struct PageFixture {
    PageFixture() {
        session::setUserRights("123456" + QString(18, ' '));
        session::setStartupParams({"yarvo", "+P"});
        // The settings and both client records have to be on disk before TFMain is built below,
        // because the window opens on client 7 straight away. COM2 names the simulator's device,
        // so whatever the page sends on that port lands in the simulator's inbox.
        env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM2=" + sim.device().toLocal8Bit() + "\r\n");
        ClientRecord r = BlankClientRecord(7);
        r.Denomination = "Siete";
        r.EquipmentKind = "1";
        env.writeFile("work/LOC07/DATO.TCP", encodeClientRecord(r));
        ClientRecord nine = BlankClientRecord(9);
        nine.Denomination = "Nueve";
        nine.EquipmentKind = "1";
        env.writeFile("work/LOC09/DATO.TCP", encodeClientRecord(nine));
        // Exceptions that reach the application's handler are kept as text in errors, so a test
        // can require that none occurred. The handler captures this fixture, which is why the
        // destructor replaces it.
        ui::setExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors << QString::fromStdString(x.what());
            }
        });
        main = std::make_unique<TFMain>();
        main->setWindowTitle("MAESTRA" + QString(17, ' '));
        main->show();
        page = test::control<SerialPage>(main, "SerialPage");
        // With an empty hook the tests do not sit through the pause at the end of a call.
        // TheEndPauseRunsNothingInsideIt sets the hook to null to get the real pause.
        page->waitHook = [](int) {};
        test::control<QComboBox>(page, "CBCom")->setCurrentText("2");
        // The watchdog's timer runs, but it fires when the test says so
        // (Timer5Timer), never because the machine was slow.
        test::control<QTimer>(page, "Timer5")->blockSignals(true);
    }
    // The window goes first, while the simulator, the dialog script and the error list it may
    // still reach are alive. Ports are closed by number, outside any object of the fixture, so a
    // test that ends in mid-call does not leave one open for the next test.
    ~PageFixture() {
        main.reset();
        ui::setExceptionHandler({});
        for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
    }
    // Waits on the event itself; the bound only stops a broken test.
    static bool waitFor(const std::function<bool()> &done) {
        // qWait runs the event loop in 10 ms slices, so the page's own timers fire while a test
        // waits here. After 60 seconds the loop gives up without failing the test; the caller
        // learns it from the false result.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000) QTest::qWait(10);
        return done();
    }
    // Waits for at least count bytes but returns all that have arrived, so surplus bytes show up
    // as a mismatch in the caller's comparison. On a time-out it returns the shorter content,
    // which fails the same way.
    QByteArray awaitBytes(qsizetype count) {
        waitFor([&] { return sim.inbox().size() >= count; });
        return sim.take();
    }
    // The equipment pages with the serial page in front, as the operator reaches it.
    void openSerialPage() {
        test::control<QTabWidget>(main, "PageControl1")->setCurrentWidget(test::control<QWidget>(main, "TabSheet3"));
        test::control<QTabWidget>(main, "PageControl2")->setCurrentWidget(test::control<QWidget>(main, "TabSheet9"));
    }
    test::TempEnv env;
    test::ControllerSim sim;
    ui::DialogScript dialogs;
    QStringList errors;
    std::unique_ptr<TFMain> main;
    // Looked up inside main and not owned here; it must not be used once main has been reset.
    SerialPage *page = nullptr;
};

}  // namespace

TEST(SerialPageWindow, CallFromConectarToQuit) {
    PageFixture f;
    ASSERT_TRUE(f.page);
    // Of the two clients written, 7 and 9, the window opens on the lower one and shows its number
    // padded to four digits.
    EXPECT_EQ(test::control<QLineEdit>(f.main, "txtCliente")->text(), "0007");
    EXPECT_EQ(test::control<QComboBox>(f.page, "CBCom")->count(), 8);
    EXPECT_FALSE(test::control<QComboBox>(f.page, "cbSeteo")->isHidden());  // "+P"
    EXPECT_EQ(test::control<QComboBox>(f.page, "cbSeteo")->currentText(), "9600");
    EXPECT_FALSE(test::control<QTimer>(f.page, "Timer4")->isActive());

    QTest::mouseClick(test::control<QPushButton>(f.page, "Button1"), Qt::LeftButton);
    // The page speaks first. Seeing its two bytes proves that the port is open and the call has
    // begun, so the lock and timer checks that follow do not run too early.
    EXPECT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    EXPECT_FALSE(test::control<QPushButton>(f.page, "Button1")->isEnabled());
    EXPECT_FALSE(test::control<QWidget>(f.main, "Panel4")->isEnabled());
    EXPECT_FALSE(test::control<QTabWidget>(f.main, "PageControl1")
                     ->isTabVisible(test::control<QTabWidget>(f.main, "PageControl1")
                                        ->indexOf(test::control<QWidget>(f.main, "TabSheet1"))));
    EXPECT_FALSE(test::control<QTabWidget>(f.main, "PageControl2")
                     ->isTabVisible(test::control<QTabWidget>(f.main, "PageControl2")
                                        ->indexOf(test::control<QWidget>(f.main, "TabSheet4"))));
    EXPECT_TRUE(test::control<QTimer>(f.page, "Timer4")->isActive());
    EXPECT_EQ(test::control<QTimer>(f.page, "Timer4")->interval(), 100);
    EXPECT_TRUE(test::control<QTimer>(f.page, "Timer5")->isActive());
    EXPECT_EQ(test::control<QTimer>(f.page, "Timer5")->interval(), 5000);

    f.sim.write(test::loginPacket("KTR-730"));
    // Eight bytes are the two of AckPair and the six of OkFrame; waiting for fewer could take the
    // answer in two pieces.
    EXPECT_EQ(f.awaitBytes(8).toHex(), (AckPair + OkFrame).toHex());
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")
                    ->toPlainText()
                    .contains(QString::fromUtf8("***Conectada al centro de supervisión***")));

    f.sim.write(commandFrame("QUIT"));
    EXPECT_EQ(f.awaitBytes(2).toHex(), AckPair.toHex());
    // The acknowledgement of QUIT can arrive before the page has finished the call, so the checks
    // below wait until Button1 is enabled again.
    EXPECT_TRUE(f.waitFor([&] { return test::control<QPushButton>(f.page, "Button1")->isEnabled(); }));
    EXPECT_TRUE(test::control<QWidget>(f.main, "Panel4")->isEnabled());
    EXPECT_TRUE(test::control<QTabWidget>(f.main, "PageControl1")
                    ->isTabVisible(test::control<QTabWidget>(f.main, "PageControl1")
                                       ->indexOf(test::control<QWidget>(f.main, "TabSheet1"))));
    // Unlocking does not simply show every page: TabSheet2 is still hidden after the call.
    EXPECT_FALSE(test::control<QTabWidget>(f.main, "PageControl1")
                     ->isTabVisible(test::control<QTabWidget>(f.main, "PageControl1")
                                        ->indexOf(test::control<QWidget>(f.main, "TabSheet2"))));
    EXPECT_FALSE(test::control<QTimer>(f.page, "Timer4")->isActive());
    EXPECT_FALSE(test::control<QTimer>(f.page, "Timer5")->isActive());
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")
                    ->toPlainText()
                    .contains(QString::fromUtf8(" supervisón terminada con exito!!")));
    EXPECT_EQ(f.page->panelText(0), "Paquetes recibidos:");
    // The count reads 0 at the end even though a login and a QUIT came in during this call.
    EXPECT_EQ(f.page->panelText(1), "0");
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join("|").toStdString();
}

namespace {

// What the operator sees of the window's mode: pages, record buttons,
// navigation, toolbar and whether the fields take typing.
QStringList windowState(PageFixture &f) {
    TFMain &m = *f.main;
    EquipmentPages &e = *test::control<EquipmentPages>(&m, "EquipmentPages");
    QStringList out;
    for (QWidget *page : {test::control<QWidget>(&m, "TabSheet1"), test::control<QWidget>(&m, "TabSheet2"),
                          test::control<QWidget>(&m, "TabSheet3")})
        out << page->objectName() +
                   (test::control<QTabWidget>(&m, "PageControl1")
                            ->isTabVisible(test::control<QTabWidget>(&m, "PageControl1")->indexOf(page))
                        ? " shown"
                        : " hidden");
    QTabWidget *equipmentTabs = test::control<QTabWidget>(&e, "PageControl2");
    // Goes by index so that every tab of this control is in the snapshot, whatever its name.
    for (int i = 0; i < equipmentTabs->count(); ++i)
        out << equipmentTabs->widget(i)->objectName() + (equipmentTabs->isTabVisible(i) ? " shown" : " hidden");
    // The caption is part of the state: while a record is being edited, BNuevo reads "Grabar" and
    // BEditar reads "Cancelar". isHidden() tells whether the button itself was hidden, and does
    // not change because a parent is out of view.
    for (QPushButton *b : {test::control<QPushButton>(&m, "BNuevo"), test::control<QPushButton>(&m, "BEditar"),
                           test::control<QPushButton>(&m, "bEliminar"), test::control<QPushButton>(&m, "BOrden")})
        out << b->objectName() + " '" + b->text() + (b->isHidden() ? "' hidden" : "' shown");
    // isEnabled() is also false when a parent is disabled, so this records what the operator can
    // really use. The casts give the list one element type, which the loop needs.
    for (QWidget *w :
         {static_cast<QWidget *>(test::control<QWidget>(&m, "Panel4")),
          static_cast<QWidget *>(test::control<QWidget>(&m, "Panel10")),
          static_cast<QWidget *>(test::control<QToolButton>(&m, "SpeedButton3")),
          static_cast<QWidget *>(test::control<QToolButton>(&m, "BChange")),
          static_cast<QWidget *>(test::control<QToolButton>(&m, "SpeedButton8")),
          static_cast<QWidget *>(test::control<QGroupBox>(&e, "GroupBox4")),
          static_cast<QWidget *>(test::control<QGroupBox>(&e, "GroupBox9")), test::control<QWidget>(f.page, "Panel1"),
          static_cast<QWidget *>(test::control<QPushButton>(f.page, "Button1"))})
        out << w->objectName() + (w->isEnabled() ? " enabled" : " disabled");
    out << QStringLiteral("txtCliente ") +
               (test::control<QLineEdit>(&m, "txtCliente")->isReadOnly() ? "read-only" : "editable");
    return out;
}

void endByTenBadLogins(PageFixture &f) {
    QByteArray bad = test::loginPacket("KTR-730");
    // One changed byte is enough to have the packet refused. The sum is cut back to one byte, so
    // 255 would become 0.
    bad[131] = char(quint8(bad[131]) + 1);
    for (int i = 0; i < 9; ++i) {
        // Each refusal is read before the next packet is sent, so the nine errors are counted one
        // by one.
        f.sim.write(bad);
        ASSERT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    }
    f.sim.write(bad);
    // The tenth refusal ends the call: two bytes of NakPair followed by the ten of CancelSequence.
    ASSERT_EQ(f.awaitBytes(12).toHex(), (NakPair + CancelSequence).toHex());
    ASSERT_TRUE(f.waitFor([&] { return test::control<QPushButton>(f.page, "Button1")->isEnabled(); }));
}

}  // namespace

// Whatever mode the window was in when "Conectar" was pressed, the call's end
// brings exactly that mode back: an open edit stays open with its buttons and
// the navigation stays off, so "<" cannot leave it without a word.
TEST(SerialPageWindow, CallEndRestoresTheWindowAsConectarFoundIt) {
    struct Case {
        const char *name;
        bool editing;
        bool timeOut;  // else too many errors
    };
    for (const Case &c : {Case{"browsing, time-out", false, true}, Case{"browsing, too many errors", false, false},
                          Case{"editing, time-out", true, true}, Case{"editing, too many errors", true, false}}) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no mode or log carries over from the one before.
        PageFixture f;
        f.openSerialPage();
        if (c.editing) {
            test::control<QPushButton>(f.main, "BEditar")->click();
            ASSERT_EQ(test::control<QPushButton>(f.main, "BNuevo")->text(), "Grabar");
            ASSERT_EQ(test::control<QPushButton>(f.main, "BEditar")->text(), "Cancelar");
        }
        // Taken after the edit was opened and before the call, so it holds the very mode that the
        // call's end must bring back.
        const QStringList before = windowState(f);

        test::control<QPushButton>(f.page, "Button1")->click();
        ASSERT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
        EXPECT_FALSE(
            test::control<QWidget>(f.main, "Panel10")->isEnabled());  // the call's client cannot change under it
        if (c.timeOut) {
            f.page->Timer5Timer();
            EXPECT_EQ(f.awaitBytes(10).toHex(), CancelSequence.toHex());
        } else {
            endByTenBadLogins(f);
        }
        EXPECT_EQ(windowState(f), before);
        // Named checks besides the snapshot: two equal snapshots would not show that the mode was
        // the right one to begin with.
        EXPECT_EQ(test::control<QToolButton>(f.main, "SpeedButton3")->isEnabled(), !c.editing);
        EXPECT_EQ(test::control<QPushButton>(f.main, "BNuevo")->text(), c.editing ? "Grabar" : "Nuevo");
        EXPECT_FALSE(test::control<QTimer>(f.page, "Timer4")->isActive());
        EXPECT_FALSE(test::control<QTimer>(f.page, "Timer5")->isActive());
        EXPECT_FALSE(ComIsOpen(2));
        EXPECT_FALSE(f.page->call().active());
        EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join("|").toStdString();
    }
}

// The call log and counts belong to the client of the call.
TEST(SerialPageWindow, ShowingAnotherClientClearsTheCallLog) {
    PageFixture f;
    f.openSerialPage();
    test::control<QPushButton>(f.page, "Button1")->click();
    ASSERT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    f.page->Timer5Timer();
    // Empties the inbox of the cancel bytes; otherwise they would precede the NakPair expected
    // from the next call.
    f.awaitBytes(10);
    const QString timeOut = QString::fromUtf8(" Error: Abortando conexión (Time Out)");
    ASSERT_TRUE(test::control<QTextEdit>(f.page, "MM1")->toPlainText().contains(timeOut));

    f.main->refreshClient();  // the same client again keeps its log
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")->toPlainText().contains(timeOut));

    QTest::mouseClick(test::control<QToolButton>(f.main, "SpeedButton4"), Qt::LeftButton);  // ">"
    ASSERT_EQ(test::control<QLineEdit>(f.main, "txtCliente")->text(), "0009");
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")->toPlainText().isEmpty());
    EXPECT_EQ(f.page->panelText(5), "0");

    test::control<QPushButton>(f.page, "Button1")->click();
    ASSERT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    f.page->Timer5Timer();
    f.awaitBytes(10);
    // Exactly one time-out line, from client 9's call; two would mean that client 7's log had
    // survived the change of client.
    EXPECT_EQ(test::control<QTextEdit>(f.page, "MM1")->toPlainText().count(timeOut), 1);
    QTest::mouseClick(test::control<QToolButton>(f.main, "SpeedButton3"), Qt::LeftButton);  // "<"
    ASSERT_EQ(test::control<QLineEdit>(f.main, "txtCliente")->text(), "0007");
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")->toPlainText().isEmpty());
}

TEST(SerialPageWindow, WatchdogUnlocksAndMakesFieldsReadOnly) {
    PageFixture f;
    test::control<QPushButton>(f.page, "Button1")->click();
    EXPECT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    f.page->Timer5Timer();
    EXPECT_EQ(f.awaitBytes(10).toHex(), CancelSequence.toHex());
    EXPECT_TRUE(test::control<QTextEdit>(f.page, "MM1")
                    ->toPlainText()
                    .contains(QString::fromUtf8(" Error: Abortando conexión (Time Out)")));
    EXPECT_TRUE(test::control<QPushButton>(f.page, "Button1")->isEnabled());
    // After the time-out the client number cannot be typed over.
    EXPECT_TRUE(test::control<QLineEdit>(f.main, "txtCliente")->isReadOnly());
    EXPECT_FALSE(test::control<QTimer>(f.page, "Timer4")->isActive());
    EXPECT_FALSE(test::control<QTimer>(f.page, "Timer5")->isActive());
    EXPECT_FALSE(ComIsOpen(2));
}

// The end pause is a timer: nothing runs inside it. Until it has passed the
// window stays locked and the port open; a deferred delete posted meanwhile
// waits for the event loop, which then also ends the call.
TEST(SerialPageWindow, TheEndPauseRunsNothingInsideIt) {
    PageFixture f;
    f.page->waitHook = nullptr;
    test::control<QPushButton>(f.page, "Button1")->click();
    EXPECT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    QPointer<QObject> victim = new QObject;
    // The delete is asked for from a zero timer, so it needs a running event loop. Had Timer5Timer
    // run one of its own, victim would already be gone at the check below.
    QTimer::singleShot(0, victim, [v = victim.data()] { v->deleteLater(); });
    f.page->Timer5Timer();  // the watchdog ends the call: the pause begins
    EXPECT_FALSE(test::control<QPushButton>(f.page, "Button1")->isEnabled()) << "the call's end waits for the pause";
    EXPECT_TRUE(ComIsOpen(2)) << "the last bytes get the pause to leave";
    EXPECT_FALSE(victim.isNull()) << "nothing ran inside the pause";
    QElapsedTimer clock;
    clock.start();
    while (!test::control<QPushButton>(f.page, "Button1")->isEnabled() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents called outside a running event loop leaves deferred deletes waiting, so
        // they are delivered here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(test::control<QPushButton>(f.page, "Button1")->isEnabled());
    EXPECT_FALSE(ComIsOpen(2));
    EXPECT_TRUE(victim.isNull());
}

TEST(SerialPageWindow, PortThatCannotOpenIsReportedInABox) {
    PageFixture f;
    test::control<QComboBox>(f.page, "CBCom")->setCurrentText("5");
    // COM5 leads to a device path that does not exist, so opening the port fails.
    f.env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM5=/dev/no-such-port\r\n");
    test::control<QPushButton>(f.page, "Button1")->click();
    EXPECT_EQ(f.dialogs.texts(), QStringList({"Error: ERROR, COM5 NOT FOUND. "}));
    // The watchdog is expected to be running even though the port did not open.
    EXPECT_TRUE(test::control<QTimer>(f.page, "Timer5")->isActive());
}
