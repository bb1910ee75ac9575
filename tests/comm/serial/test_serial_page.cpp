// The serial page inside the main window, offscreen: "Conectar", the window
// locked during the call, steps on the 100 ms timer, and the ends of a call.
#include "comm/serial/SerialWire.h"
#include "console/ClientRecord.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/SerialPage.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/SerialPort.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/TestSupport.h"
#include "ControllerSim.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace yarvo;
using namespace yarvo::serial;

namespace {

// A main window wired to a simulated controller. The session, config.ini and the record of client
// 7 are in place before TFMain is built, so the window comes up with that client loaded. Members
// are destroyed in reverse order of declaration, so env, sim, dialogs and errors outlive main.
struct PageFixture {
    PageFixture() {
        session::setUserRights("123456" + QString(18, ' '));
        session::setStartupParams({"yarvo", "+P"});
        // COM2 is mapped to the simulator's device and the combo is set to "2" below, so opening
        // the port reaches sim.
        env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM2=" + sim.device().toLocal8Bit() + "\r\n");
        ClientRecord r = BlankClientRecord(7);
        r.Denomination = "Siete";
        r.EquipmentKind = "1";
        env.writeFile("work/LOC07/DATO.TCP", encodeClientRecord(r));
        // Exceptions handed to this handler end up in errors, which a test can check for
        // emptiness. It catches types derived from std::exception; anything else leaves the
        // lambda. It captures this, so it must be removed before the fixture is gone.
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
        page = main->EquipmentPages1->SerialPage1;
        // An empty hook, so waits that go through it cost the test no time.
        page->waitHook = [](int) {};
        page->CBCom->setCurrentText("2");
    }
    // The window goes first, while the handler can still record what its teardown raises. The
    // handler is cleared next because it points into this fixture. Ports are addressed by number
    // alone, so the whole range is closed to keep one test's port from reaching the next.
    ~PageFixture() {
        main.reset();
        ui::setExceptionHandler({});
        for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
    }
    // Polls for up to 250 x 20 ms, about 5 seconds. qWait keeps the event loop running, which the
    // page's timers need to advance the call. The result is whatever has arrived, fewer or more
    // bytes than count, so callers compare the exact content.
    QByteArray awaitBytes(qsizetype count) {
        for (int i = 0; i < 250 && sim.inbox().size() < count; ++i) QTest::qWait(20);
        return sim.take();
    }
    test::TempEnv env;
    test::ControllerSim sim;
    ui::DialogScript dialogs;
    QStringList errors;
    std::unique_ptr<TFMain> main;
    SerialPage *page = nullptr;
};

}  // namespace

TEST(SerialPageWindow, CallFromConectarToQuit) {
    PageFixture f;
    ASSERT_TRUE(f.page);
    EXPECT_EQ(f.main->txtCliente->text(), "0007");
    EXPECT_EQ(f.page->CBCom->count(), 8);
    EXPECT_FALSE(f.page->cbSeteo->isHidden());  // "+P"
    EXPECT_EQ(f.page->cbSeteo->currentText(), "9600");
    EXPECT_FALSE(f.page->Timer4->isActive());

    QTest::mouseClick(f.page->Button1, Qt::LeftButton);
    EXPECT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    EXPECT_FALSE(f.page->Button1->isEnabled());
    EXPECT_FALSE(f.main->Panel4->isEnabled());
    EXPECT_FALSE(f.main->PageControl1->isTabVisible(f.main->PageControl1->indexOf(f.main->TabSheet1)));
    EXPECT_FALSE(f.main->EquipmentPages1->PageControl2->isTabVisible(
        f.main->EquipmentPages1->PageControl2->indexOf(f.main->EquipmentPages1->TabSheet4)));
    EXPECT_TRUE(f.page->Timer4->isActive());
    EXPECT_EQ(f.page->Timer4->interval(), 100);
    EXPECT_TRUE(f.page->Timer5->isActive());
    EXPECT_EQ(f.page->Timer5->interval(), 5000);

    f.sim.write(test::loginPacket("KTR-730"));
    // Two bytes of AckPair and six of OkFrame: three of header, "OK" and the sum.
    EXPECT_EQ(f.awaitBytes(8).toHex(), (AckPair + OkFrame).toHex());
    EXPECT_TRUE(f.page->MM1->toPlainText().contains(QString::fromUtf8("***Conectada al centro de supervisión***")));

    f.sim.write(commandFrame("QUIT"));
    EXPECT_EQ(f.awaitBytes(2).toHex(), AckPair.toHex());
    // The answer to QUIT can arrive before the window is unlocked, so the button is polled instead
    // of being checked at once.
    for (int i = 0; i < 250 && !f.page->Button1->isEnabled(); ++i) QTest::qWait(20);
    EXPECT_TRUE(f.page->Button1->isEnabled());
    EXPECT_TRUE(f.main->Panel4->isEnabled());
    EXPECT_TRUE(f.main->PageControl1->isTabVisible(f.main->PageControl1->indexOf(f.main->TabSheet1)));
    // Unlocking does not show every tab: TabSheet2 is hidden after the call although TabSheet1 is
    // back.
    EXPECT_FALSE(f.main->PageControl1->isTabVisible(f.main->PageControl1->indexOf(f.main->TabSheet2)));
    EXPECT_FALSE(f.page->Timer4->isActive());
    EXPECT_FALSE(f.page->Timer5->isActive());
    EXPECT_TRUE(f.page->MM1->toPlainText().contains(QString::fromUtf8(" supervisón terminada con exito!!")));
    EXPECT_EQ(f.page->panelText(0), "Paquetes recibidos:");
    // The login packet and the QUIT frame leave this count at 0.
    EXPECT_EQ(f.page->panelText(1), "0");
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join("|").toStdString();
}

TEST(SerialPageWindow, WatchdogUnlocksAndMakesFieldsReadOnly) {
    PageFixture f;
    f.page->Button1Click();
    EXPECT_EQ(f.awaitBytes(2).toHex(), NakPair.toHex());
    // The timeout is called directly, which spares the 5 second wait for Timer5.
    f.page->Timer5Timer();
    EXPECT_EQ(f.awaitBytes(10).toHex(), CancelSequence.toHex());
    EXPECT_TRUE(f.page->MM1->toPlainText().contains(QString::fromUtf8(" Error: Abortando conexión (Time Out)")));
    EXPECT_TRUE(f.page->Button1->isEnabled());
    EXPECT_TRUE(f.main->txtCliente->isReadOnly());
    EXPECT_FALSE(f.page->Timer4->isActive());
    EXPECT_FALSE(f.page->Timer5->isActive());
}

TEST(SerialPageWindow, PortThatCannotOpenIsReportedInABox) {
    PageFixture f;
    f.page->CBCom->setCurrentText("5");
    // This replaces the whole file, so COM2 is no longer mapped either. The COM5 entry leads to a
    // device path that does not exist, which makes the open fail.
    f.env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM5=/dev/no-such-port\r\n");
    f.page->Button1Click();
    EXPECT_EQ(f.dialogs.texts(), QStringList({"Error: ERROR, COM5 NOT FOUND. "}));
    // The failed open leaves the watchdog running.
    EXPECT_TRUE(f.page->Timer5->isActive());
}
