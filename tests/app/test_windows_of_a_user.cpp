// A change of user through the login window takes away every window the user
// before opened from the main window, and with them that user's rights: only
// the new main window (and the login's splash) shows afterwards, enabled.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientRecord.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFConfiguracion.h"
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "platform/ui/Dialogs.h"
#include "ratetables/ui/TfTablas.h"
#include "support/Controls.h"
#include "support/EventWait.h"
#include "support/HeldFile.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "traffic/TrfFile.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficServices.h"
#include "traffic/ui/TrafficWindows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace yarvo;

namespace {

// The data folder and the settings are laid out in SetUp, before a test body creates a login
// window. The tests compare the windows on screen before and after signing in, and count requests
// to end the program in ended. Destruction runs backwards through the members, so windows goes
// before the folder in env that it works on.
class WindowsOfAUser : public ::testing::Test {
protected:
    void SetUp() override {
        env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
        ClientRecord client = BlankClientRecord(1);
        client.Denomination = QStringLiteral("Cabinas Centro");
        QDir(env.workingFolder()).mkpath("LOC01");
        env.writeFile("work/LOC01/DATO.TCP", encodeClientRecord(client));
        QDir(env.workingFolder()).mkpath("TABLAS/ABC");
        ui::resetEndRequest();
        ui::setEndProgramHook([this] { ++ended; });
        TFUsuarios::setInstanceNameForTests(
            QStringLiteral("YarvoWindowsOfAUser%1").arg(QCoreApplication::applicationPid()));
        TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    }
    void TearDown() override {
        test::closeProgramWindows(windows.mainWindowLink());
        ui::setEndProgramHook({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    // Types the user and password into the login window and clicks "Aceptar".
    TFMain *signIn(TFUsuarios &login) {
        // A successful login puts a new main window in the link, so the result is read from there
        // afterwards; it is null when the current window is not a TFMain, which the tests check.
        test::typeLogin(login);
        return qobject_cast<TFMain *>(windows.mainWindowLink().current());
    }
    // The windows that show, but the main window and the login's splash.
    QStringList othersShown(QWidget *main) {
        // Each entry holds the object name, or the class name where that is empty, and the
        // caption. Joined into one string, a failed comparison names the windows left on screen.
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != main && !qobject_cast<TFSplash *>(w))
                shown << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->objectName()) +
                             " \"" + w->windowTitle() + "\"";
        return shown;
    }
    test::TempEnv env;
    ui::DialogScript dialogs;
    int ended = 0;
    app::Windows windows;
};

}  // namespace

// Each case opens one set of windows, changes the user and checks the result. main is carried over
// from turn to turn, so a case starts in the window that the previous login produced.
TEST_F(WindowsOfAUser, AChangeOfUserThroughTheLoginWindowLeavesNoneOfTheirWindows) {
    TFUsuarios login(windows.mainWindowLink());
    TFMain *main = test::startFromLogin(windows, login);
    ASSERT_NE(main, nullptr);
    traffic::ui::TrafficWindows &traffic = windows.traffic();

    struct Case {
        const char *what;
        std::function<void(TFMain *)> open;
    } cases[] = {
        {"*.TRF with its rate filter, a rate-table editor and the alarm reports",
         [&](TFMain *m) {
             // btnConfigurar sits on the report window that RF1 opens, so that pointer is checked
             // first. An ASSERT in here leaves just the lambda; the loop then goes on to its own
             // checks.
             test::control<QAction>(m, "RF1")->trigger();
             ASSERT_NE(traffic.trafficReportWindow(), nullptr);
             test::control<QPushButton>(traffic.trafficReportWindow(), "btnConfigurar")->click();
             test::control<QAction>(m, "AB2")->trigger();
             ASSERT_NE(m->findChild<ratetables::ui::TfTablas *>(), nullptr);
             test::control<QAction>(m, "Reportes1")->trigger();
             ASSERT_TRUE(traffic.rateFilterWindow()->isVisible());
             ASSERT_TRUE(traffic.reportsWindow()->isVisible());
         }},
        {"the log window", [&](TFMain *) { traffic::ui::showLogWindow(traffic); }},
        {"the search window", [&](TFMain *m) { test::control<QToolButton>(m, "SpeedButton5")->click(); }},
        {"the replication window", [&](TFMain *) { windows.replicationWindow()->show(); }},
        {"the options window", [&](TFMain *m) { test::control<QAction>(m, "Configuracin1")->trigger(); }},
    };
    for (const Case &c : cases) {
        c.open(main);
        // Without an open window the empty list expected further down would prove nothing.
        ASSERT_FALSE(othersShown(main).isEmpty()) << c.what;
        // Most of these windows disable the main window while they show, so
        // "Usuario" is asked for as its button asks for it.
        login.showForChangeOfUser();
        ASSERT_TRUE(login.isVisible());
        // A QPointer turns null when its object is deleted, so it can tell after the login whether
        // the old main window is gone; a plain pointer would dangle.
        QPointer<TFMain> before = main;
        main = signIn(login);
        ASSERT_NE(main, nullptr) << c.what;
        ASSERT_NE(main, before.data()) << c.what;
        // Objects passed to deleteLater are deleted when their event is delivered. Delivering
        // these events here makes the deletion happen before the check on the old window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(before.isNull()) << c.what;
        EXPECT_EQ(othersShown(main).join(", ").toStdString(), "") << c.what;
        EXPECT_TRUE(main->isEnabled()) << c.what;
        EXPECT_EQ(traffic.trafficReportWindow(), nullptr) << c.what;
    }
    EXPECT_EQ(ended, 0);
}

// A report under way, in its middle (a later traffic file holds it), with an
// earlier report at its target.
struct HeldReport {
    std::unique_ptr<test::HeldFile> held;
    // It does not own the window: null means that the window did not open or has been deleted
    // since.
    QPointer<TFTrafico1> window;
};

// One office with one local call, a filter for it, a viewer that does
// nothing; written before the start-up windows read them.
HeldReport prepareHeldReport(test::TempEnv &env) {
    // The period runs from 1 to 30 June 2003, so both the call of 15 June and the held file of 16
    // June fall inside it.
    env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() +
                                      "\r\n[Instalacion]\r\nTextViewer=true\r\n"
                                      "[Periodo]\r\nDIni=01/06/03\r\nDFini=30/06/03\r\nTIni=00:00:00\r\n"
                                      "TFini=23:59:59\r\n")
                                         .toUtf8());
    env.writeFile("prog/actual.trl", "Local\r\n001\r\n");
    TrfRecord call;
    call.cabin = 1;
    call.rateCode = 1;
    std::fill(std::begin(call.dialled), std::end(call.dialled), 0xFF);
    call.year = 2003;
    call.month = 6;
    call.day = 15;
    call.hour = 10;
    call.totalUnits = 12;
    call.duration = 60;
    env.writeFile("work/LOC01/15062003000000.TRF", encodeTrfRecord(call));
    env.writeFile("informe.txt", "el informe anterior\r\n");
    HeldReport r;
    // Dated one day after the file with the call, so the run has a record behind it when it stops
    // at this file.
    r.held = std::make_unique<test::HeldFile>(env.workingFolder() + "LOC01/16062003000000.TRF");
    EXPECT_TRUE(r.held->held());
    return r;
}

// Brings the report window to the point where a click on btnListar starts the run. If the window
// did not open, r.window stays null and the rest is skipped; callers assert on it.
void openHeldReport(HeldReport &r, app::Windows &windows, TFMain *main, ui::DialogScript &dialogs,
                    const test::TempEnv &env) {
    test::control<QAction>(main, "RF1")->trigger();
    r.window = windows.traffic().trafficReportWindow();
    if (r.window.isNull()) return;
    QTest::mouseClick(test::control<QToolButton>(r.window.data(), "sbLocal"), Qt::LeftButton);
    auto *grid = test::control<QTableWidget>(r.window.data(), "StringGridClientes");
    // visualRect gives the cell's place in viewport coordinates, so the click goes to the viewport
    // and lands in the middle of row 0, column 0.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    dialogs.answer(env.path("informe.txt"));
}

TEST_F(WindowsOfAUser, AReportUnderWayStopsAndItsWindowGoesAtAChangeOfUser) {
    HeldReport report = prepareHeldReport(env);
    TFUsuarios login(windows.mainWindowLink());
    TFMain *main = test::startFromLogin(windows, login);
    ASSERT_NE(main, nullptr);
    openHeldReport(report, windows, main, dialogs, env);
    ASSERT_FALSE(report.window.isNull());
    // The change of user comes after the click has returned, the run in its middle.
    QPointer<TFMain> after;
    bool returned = false, ranInside = false;
    // A zero timer fires the next time events are handled. If the click on btnListar handled
    // events itself, the lambda would run while returned is still false and ranInside would become
    // true; the test wants the click to return first.
    QTimer::singleShot(0, &login, [&] {
        ranInside = !returned;
        login.showForChangeOfUser();
        after = signIn(login);
        report.held->release();
    });
    QTest::mouseClick(test::control<QPushButton>(report.window.data(), "btnListar"), Qt::LeftButton);
    returned = true;
    EXPECT_TRUE(windows.traffic().reportRunning()) << "the run waits inside the held file";
    // Both conditions are needed: the first shows that the timer's login took place, the second
    // that the stopped run has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !after.isNull() && !windows.traffic().reportRunning(); }));
    EXPECT_FALSE(ranInside);
    EXPECT_EQ(env.readFile("informe.txt"), "el informe anterior\r\n");
    EXPECT_EQ(windows.traffic().trafficReportWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(report.window.isNull()) << "the report window outlives the run it stopped";
    EXPECT_EQ(othersShown(after).join(", ").toStdString(), "");
    EXPECT_TRUE(after->isEnabled());
    // The next report window says that the run was stopped.
    test::control<QAction>(after.data(), "RF1")->trigger();
    ASSERT_NE(windows.traffic().trafficReportWindow(), nullptr);
    // The notice reaches a report window opened by the new user from a new main window, so it must
    // be kept outside the window that was closed.
    EXPECT_EQ(windows.traffic().trafficReportWindow()->statusLine().value(0), TFTrafico1::kRunStoppedByClose);
    windows.traffic().trafficReportWindow()->close();
    EXPECT_EQ(ended, 0);
}

// "Salir" in the middle of a run stops it at once, as a change of user does;
// the program's end then finds nothing running, and the earlier report whole.
TEST_F(WindowsOfAUser, SalirInTheMiddleOfAReportKeepsTheEarlierReport) {
    HeldReport report = prepareHeldReport(env);
    TFUsuarios login(windows.mainWindowLink());
    TFMain *main = test::startFromLogin(windows, login);
    ASSERT_NE(main, nullptr);
    openHeldReport(report, windows, main, dialogs, env);
    ASSERT_FALSE(report.window.isNull());
    bool returned = false, ranInside = false;
    // The timer is bound to main, so it would not fire if that window were gone. It clicks
    // SpeedButton7 while the file is still held and only then lets the run continue.
    QTimer::singleShot(0, main, [&] {
        ranInside = !returned;
        QTest::mouseClick(test::control<QToolButton>(main, "SpeedButton7"), Qt::LeftButton);
        report.held->release();
    });
    QTest::mouseClick(test::control<QPushButton>(report.window.data(), "btnListar"), Qt::LeftButton);
    returned = true;
    EXPECT_TRUE(windows.traffic().reportRunning()) << "the run waits inside the held file";
    ASSERT_TRUE(test::waitUntil([&] { return ended > 0 && !windows.traffic().reportRunning(); }));
    EXPECT_FALSE(ranInside);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(env.readFile("informe.txt"), "el informe anterior\r\n");
}
