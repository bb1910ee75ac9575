// The report windows driven by clicks: a TRF report over a small client
// folder, the days-without-report alarm listing with its save and history,
// and the activity-log viewer over entries appended to Log.dat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "clients/ClientRecord.h"
#include "clients/TrafficFileName.h"
#include "console/ui/MainWindowFixture.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ui/MainWindowLink.h"
#include "platform/IniFile.h"
#include "platform/WordFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/EventWait.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"
#include "traffic/ReportRunKit.h"
#include "traffic/TrafficReportJob.h"
#include "traffic/TrfFile.h"
#include "traffic/ui/AlarmListing.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficServices.h"
#include "traffic/ui/TrafficWindows.h"

using namespace yarvo;

namespace {

// Errors that reach the program's handler, kept for the test to look at.
struct ErrorCatcher {
    QStringList errors;
    // The handler captures this object, so the catcher has to stay alive while errors can arrive.
    // Tests check that the list is empty after the steps in which no error is expected.
    ErrorCatcher() {
        ui::setExceptionHandler([this](std::exception_ptr e) {
            // The handler receives an exception_ptr, which has to be thrown again before its text
            // can be read.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors << QString::fromUtf8(x.what());
            }
        });
    }
    // Takes the handler out again, because it points into this object.
    ~ErrorCatcher() { ui::setExceptionHandler({}); }
};

// The report viewer is a program that does nothing.
void quietViewer(const test::TempEnv &env, const QByteArray &more = {}) {
    // Writes config.ini from scratch, dropping settings stored earlier. The extra text follows the
    // Instalacion section, so it has to open with its own section name.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nTextViewer=true\r\n" + more);
}

// A viewer that ends at once with exitCode, as config.ini's TextViewer.
QString failingViewer(const test::TempEnv &env, int exitCode) {
    // The script has to be made executable after it is written. It is then entered in the existing
    // config.ini, whose other settings are kept because the file is loaded, changed and saved.
    env.writeFile("failing-viewer", QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
    const QString viewer = env.path("failing-viewer");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    IniFile ini(env.programFolder() + "config.ini");
    ini.setValue("Instalacion", "TextViewer", viewer);
    ini.save();
    return viewer;
}

// The box of a report that was written but could not be shown.
QString notShown(const QString &why, const QString &report) {
    // Builds the whole message, so the comparison also covers the reason and the full path of the
    // report, not just the kind of box.
    return QString::fromUtf8("No se pudo mostrar el listado: no hay un programa disponible para abrirlo (") + why +
           QString::fromUtf8("). El listado quedó escrito en ") + report + ".";
}

// The folder name and the office number are passed separately, so a test can make them disagree,
// as LOC08 with a record for office 6 does.
void addClient(const test::TempEnv &env, const QString &folder, int office, const QString &denomination) {
    QDir().mkpath(env.workingFolder() + folder);
    ClientRecord rec = BlankClientRecord(office);
    rec.Denomination = denomination;
    writeClientRecord(env.workingFolder() + folder, rec);
}

// Builds one encoded call for a TRF file. The seconds of the start time are not taken from when,
// and the ticket is the same in each call, so calls differ by cabin, rate, date, amount and
// duration.
QByteArray trfCall(int cabin, int rate, const QDateTime &when, int units, int hundredths, int seconds) {
    TrfRecord r;
    r.cabin = quint8(cabin);
    r.rateCode = quint16(rate);
    // The number is filled with its end mark first and then given one byte, so it reads "01".
    std::fill(std::begin(r.dialled), std::end(r.dialled), 0xFF);
    r.dialled[0] = 0x01;
    r.year = quint16(when.date().year());
    r.month = quint8(when.date().month());
    r.day = quint8(when.date().day());
    r.hour = quint8(when.time().hour());
    r.minute = quint8(when.time().minute());
    r.totalUnits = quint16(units);
    r.totalHundredths = quint8(hundredths);
    r.duration = quint16(seconds);
    r.ticketFirst = 1;
    r.ticketSecond = 7;
    return encodeTrfRecord(r);
}

// Row and column are those of the grid widget itself. In StringGridClientes the first office is
// row 0, while officeCell counts it as row 1.
void clickCell(QTableWidget *grid, int row, int column) {
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table.
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

constexpr auto &fileLines = test::crlfLines;

// The report window's status line as the operator reads it, panel by panel.
QStringList statusPanels(QWidget *w) {
    // Panel 0 holds the message about the run, panel 1 the office and panel 2 the file. Tests that
    // care only about the place skip the first with mid(1).
    QStringList out;
    for (const QLabel *panel :
         test::control<QStatusBar>(w, "StatusBar1")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        out << panel->text();
    return out;
}

// One office, LOC07, with one TRF file of three calls; a filter of Local and DDN.
void trfFixture(const test::TempEnv &env, traffic::ui::TrafficWindows &windows) {
    // The period covers June 2003 only, which is what leaves the third call of the file out of the
    // report. The two-digit years are read as 2003.
    quietViewer(env, "[Periodo]\r\nDIni=01/06/03\r\nDFini=30/06/03\r\nTIni=00:00:00\r\nTFini=23:59:59\r\n"
                     "[Botones]\r\ntxtSeparador=;\r\n");
    // Local lists code 001 and DDN code 003, matching the rate codes 1 and 3 of the calls below.
    // The other rate classes stay empty.
    env.writeFile("prog/actual.trl", "Local\r\n001\r\nDDN\r\n003\r\n");
    addClient(env, "LOC07", 7, "Casa Central");
    QDir().mkpath(env.workingFolder() + "LOC15");  // no DATO.TCP: not an office
    addClient(env, "LOCX1", 1, "Nombre raro");     // not an office number
    // Within the period the calls add up to 12.50 + 1.00 = 13.50; the July call would bring 9.00
    // more.
    env.writeFile("work/LOC07/15062003000000.TRF",
                  trfCall(1, 1, QDateTime(QDate(2003, 6, 15), QTime(10, 0)), 12, 50, 60) +
                      trfCall(2, 3, QDateTime(QDate(2003, 6, 16), QTime(11, 0)), 1, 0, 30) +
                      trfCall(2, 3, QDateTime(QDate(2003, 7, 2), QTime(11, 0)), 9, 0, 30));  // after the period
    // The filter window is replaced after actual.trl is written, so that its lists come from the
    // new file. Deleting a null pointer does nothing, so it need not exist beforehand.
    delete windows.rateFilterWindow();
    windows.createRateFilterWindow();
}

}  // namespace

TEST(TrafficReportWindow, TrfReportFromClicksWritesTheReportAndRemembersTheChoices) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    trfFixture(env, windows);
    ASSERT_EQ(windows.rateFilterWindow()->lists()[0], QStringList{"001"});

    ui::DialogScript script;
    auto *w = new TFTrafico1("TRF", windows);
    w->show();
    EXPECT_TRUE(test::control<QPushButton>(w, "btnListar")->isVisible());
    EXPECT_FALSE(test::control<QPushButton>(w, "btnListarTRB")->isVisible());
    // One heading row and one office: the folder without a record and the one with a letter in its
    // number are left out.
    ASSERT_EQ(w->officeRowCount(), 2);
    EXPECT_EQ(w->officeCell(1, 1), "00007");
    EXPECT_EQ(w->officeCell(1, 2), "Casa Central");

    // The two refused clicks are made in this order because the messages are compared as a list
    // further down.
    QTest::mouseClick(test::control<QPushButton>(w, "btnListar"), Qt::LeftButton);   // nothing ticked
    QTest::mouseClick(test::control<QToolButton>(w, "sbRegional"), Qt::LeftButton);  // its rate list is empty
    // A rate button whose list is empty does not stay down, so a report cannot be asked for with a
    // class that matches no code.
    EXPECT_FALSE(test::control<QToolButton>(w, "sbRegional")->isChecked());
    QTest::mouseClick(test::control<QToolButton>(w, "sbLocal"), Qt::LeftButton);
    QTest::mouseClick(test::control<QToolButton>(w, "sbDDN"), Qt::LeftButton);
    EXPECT_TRUE(test::control<QToolButton>(w, "sbLocal")->isChecked());
    clickCell(test::control<QTableWidget>(w, "StringGridClientes"), 0, 0);
    EXPECT_EQ(w->officeCell(1, 0), "S");
    EXPECT_EQ(script.texts(), (QStringList{"Debe selecionar al menos una oficina", "Falta configurar el filtro"}));

    // The answer is queued before the click, since the dialog is met while the click is handled.
    // The name has no extension, and the report is written as informe.TXT.
    script.answer(env.path("informe"));
    QTest::mouseClick(test::control<QPushButton>(w, "btnListar"), Qt::LeftButton);
    // The click only starts the run; the file can be read once the run is over.
    ASSERT_TRUE(test::waitUntil([&] { return !w->reportRunning(); }));
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    const QByteArray report = env.readFile("informe.TXT");
    // The report is the same, byte for byte, as the scratch file temp3.txt in the program folder.
    EXPECT_EQ(report, env.readFile("prog/temp3.txt"));
    const QList<QByteArray> lines = fileLines(report);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "FILTRO");
    // The closing line holds the totals of the office over all its cabins, so a call wrongly let
    // in or left out changes its last column.
    const QByteArray todas = lines.last();
    EXPECT_TRUE(todas.startsWith("     00007;                  Casa Central; TODAS;")) << todas.constData();
    EXPECT_TRUE(todas.endsWith("         13.50;")) << todas.constData();  // July's call is outside
    // The controls blocked during the run must be usable again, or the second report below could
    // not be started.
    EXPECT_TRUE(test::control<QGroupBox>(w, "GroupBox1")->isEnabled());
    EXPECT_TRUE(test::control<QPushButton>(w, "btnListar")->isEnabled());

    // Loaded after the run, so it shows what the window stored: the two buttons that were down as
    // 1, the refused one as 0, and the period in the same two-digit form it was read in.
    const IniFile ini(env.programFolder() + "config.ini");
    EXPECT_EQ(ini.value("Botones", "sbLocal"), "1");
    EXPECT_EQ(ini.value("Botones", "SbDDN"), "1");
    EXPECT_EQ(ini.value("Botones", "SbRegional"), "0");
    EXPECT_EQ(ini.value("Periodo", "DFini"), "30/06/03");

    // A text viewer that cannot be run is said; the report is written all the same.
    IniFile missing(env.programFolder() + "config.ini");
    missing.setValue("Instalacion", "TextViewer", "/nonexistent/viewer");
    missing.save();
    // Removed so that the file compared below can only come from this run.
    QFile::remove(env.path("informe.TXT"));
    // Questions and messages of the first run are dropped, so the positions below count from this
    // one: 0 asks for the file, 1 is the error.
    script.asked.clear();
    script.answer(env.path("informe"));
    QTest::mouseClick(test::control<QPushButton>(w, "btnListar"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !w->reportRunning(); }));
    ASSERT_EQ(script.asked.size(), 2u);  // where to write, then the viewer
    EXPECT_EQ(script.asked[1].kind, ui::DialogKind::Error);
    EXPECT_EQ(script.asked[1].text, notShown("no se pudo ejecutar /nonexistent/viewer: revise TextViewer en config.ini",
                                             env.path("informe.TXT")));
    EXPECT_EQ(env.readFile("informe.TXT"), report);

    // A viewer that ends with an error (xdg-open finding no program for the
    // file) is said once it has ended, with where the report is.
    const QString failing = failingViewer(env, 3);
    QFile::remove(env.path("informe.TXT"));
    script.asked.clear();
    script.answer(env.path("informe"));
    QTest::mouseClick(test::control<QPushButton>(w, "btnListar"), Qt::LeftButton);
    // The viewer ends in its own time, after the report is finished, so the wait is for the second
    // dialog and not for the end of the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.asked.size() >= 2u; }, 120000))
        << "the viewer's failure is not said";
    EXPECT_EQ(script.asked[1].kind, ui::DialogKind::Error);
    EXPECT_EQ(script.asked[1].text, notShown(failing + " terminó con el código 3", env.path("informe.TXT")));
    EXPECT_EQ(env.readFile("informe.TXT"), report);
    w->close();
    delete w;
    delete windows.rateFilterWindow();
}

// A run works off the window thread, in its middle here (a later traffic
// file holds it) while the window takes a close or "Cancelar". Either stops
// it: the earlier report stays whole, nothing is opened, and a closed window
// is released once the run has ended.
TEST(TrafficReportWindow, AStoppedRunKeepsTheEarlierReport) {
    // Both ways of stopping share the set-up. They differ in what becomes of the window: the
    // closed one is released by itself, the cancelled one stays and runs again.
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "Cancelar");
        test::TempEnv env;
        traffic::ui::TrafficWindows windows;
        ErrorCatcher errors;
        trfFixture(env, windows);
        // Its date puts it after the file of 15/06/2003, so the run has already read calls when it
        // comes to wait here.
        test::HeldFile held(env.workingFolder() + "LOC07/16062003000000.TRF");
        ASSERT_TRUE(held.held());
        // The answer below names this same file, so a stopped run that wrote its partial result
        // would overwrite this text.
        env.writeFile("parcial.txt", "el informe anterior\r\n");
        ui::DialogScript script;
        // The pointer turns null when the window is destroyed, which is how the release is checked
        // at the end.
        QPointer<TFTrafico1> w(windows.createTrafficReportWindow("TRF"));
        w->show();
        QTest::mouseClick(test::control<QToolButton>(w.data(), "sbLocal"), Qt::LeftButton);
        clickCell(test::control<QTableWidget>(w.data(), "StringGridClientes"), 0, 0);
        script.answer(env.path("parcial.txt"));
        auto *list = test::control<QPushButton>(w.data(), "btnListar");
        // Runs after the click has returned, never inside the run.
        bool returned = false, ranInside = false;
        // A timer of zero waits for the event loop. It is meant to fire in the wait below, once
        // the click that starts the run has returned.
        QTimer::singleShot(0, w, [&] {
            // True if the timer fired before the click returned, which would mean that starting a
            // run handles events inside the click.
            ranInside = !returned;
            if (close) {
                // A log listing asked for while a run is under way, and a
                // report asked for while a closed window's run stops, are
                // refused: they share the scratch files.
                AppendLogEntry("0007", "C", "Creación");
                TFLog *log = windows.createLogWindow();
                log->show();
                QTest::mouseClick(test::control<QPushButton>(log, "sbListar"), Qt::LeftButton);
                log->close();
                w->close();
                auto *next = windows.createTrafficReportWindow("TRF");
                // While the closed window's run is still stopping, asking for a report window must
                // give a new one and not the one that is going away.
                EXPECT_NE(next, w.data());
                next->show();
                QTest::mouseClick(test::control<QPushButton>(next, "btnListar"), Qt::LeftButton);
                // The new window refuses to start because another run is still ending. Its refusal
                // is the second of the two messages expected below.
                EXPECT_FALSE(next->reportRunning());
                next->close();
                delete next;
            } else {
                // During a run the same button reads "Cancelar", so a second click on it asks the
                // run to stop.
                QTest::mouseClick(list, Qt::LeftButton);
            }
            // Let go only after the stop has been asked for. Released earlier, the run could
            // finish and replace the report before it was told to stop.
            held.release();
        });
        QTest::mouseClick(list, Qt::LeftButton);
        returned = true;
        // The click has returned and the run is still going, which shows that the work is not done
        // inside the click.
        EXPECT_TRUE(w->reportRunning()) << "the run waits inside the held file";
        if (!close) {
            EXPECT_EQ(list->text(), "Cancelar");
            EXPECT_TRUE(list->isEnabled());
            EXPECT_FALSE(test::control<QGroupBox>(w.data(), "GroupBox1")->isEnabled());
        }
        // Asked of the windows object and not of the window, because a closed window may be gone
        // while its run still counts.
        ASSERT_TRUE(test::waitUntil([&] { return !windows.reportRunning(); }));
        EXPECT_FALSE(ranInside);
        EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
        EXPECT_EQ(env.readFile("parcial.txt"), "el informe anterior\r\n");
        // Where to write, and the refused report: a stopped report is not shown.
        EXPECT_EQ(script.texts().mid(1), (close ? QStringList{kReportUnderWay, kReportUnderWay} : QStringList{}))
            << script.texts().join(" | ").toStdString();
        if (close) {
            EXPECT_EQ(windows.trafficReportWindow(), nullptr);
            // The closed window goes by a deferred delete. Sending those events by hand makes it
            // happen now, before the pointer is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(w.isNull());
        } else {
            EXPECT_EQ(list->text(), "Listar");
            EXPECT_TRUE(test::control<QGroupBox>(w.data(), "GroupBox1")->isEnabled());
            // The next run, with the file let go, is whole and replaces the report.
            script.answer(env.path("parcial.txt"));
            QTest::mouseClick(list, Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return !windows.reportRunning(); }));
            // The earlier text is replaced only now, by a run that reached its end.
            EXPECT_EQ(env.readFile("parcial.txt"), env.readFile("prog/temp3.txt"));
            w->close();
            delete w.data();
        }
        delete windows.rateFilterWindow();
    }
}

// A stopped run says so in the status line, beside the office and file where
// it stopped: "Cancelar" in the window itself; a closed window (a change of
// user closes it too) in the next report window, once.
TEST(TrafficReportWindow, AStoppedRunSaysSoInTheStatusLine) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "Cancelar");
        test::TempEnv env;
        traffic::ui::TrafficWindows windows;
        ErrorCatcher errors;
        trfFixture(env, windows);
        test::HeldFile held(env.workingFolder() + "LOC07/16062003000000.TRF");
        ASSERT_TRUE(held.held());
        ui::DialogScript script;
        QPointer<TFTrafico1> w(windows.createTrafficReportWindow("TRF"));
        w->show();
        QTest::mouseClick(test::control<QToolButton>(w.data(), "sbLocal"), Qt::LeftButton);
        clickCell(test::control<QTableWidget>(w.data(), "StringGridClientes"), 0, 0);
        script.answer(env.path("parcial.txt"));
        auto *list = test::control<QPushButton>(w.data(), "btnListar");
        QTest::mouseClick(list, Qt::LeftButton);
        // The run reads the first file and waits inside the later one it looks at.
        const QStringList whereStopped{"Nº Oficina=00007", "Archivo=15062003000000.TRF"};
        ASSERT_TRUE(test::waitUntil([&] { return statusPanels(w.data()).mid(1) == whereStopped; }))
            << statusPanels(w.data()).join(" | ").toStdString();
        if (close)
            w->close();
        else
            QTest::mouseClick(list, Qt::LeftButton);  // "Cancelar"
        // As above, the file is let go only after the stop, so the run cannot end normally first.
        held.release();
        ASSERT_TRUE(test::waitUntil([&] { return !windows.reportRunning(); }));
        EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
        if (close) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(w.isNull());
            // The next window takes over the message and the place of the stopped run. It is
            // filled in on creation, as the panels are read without showing the window.
            TFTrafico1 *next = windows.createTrafficReportWindow("TRF");
            EXPECT_EQ(statusPanels(next), QStringList{TFTrafico1::kRunStoppedByClose} + whereStopped);
            next->close();
            delete next;
            TFTrafico1 *third = windows.createTrafficReportWindow("TRF");
            // Creating the second window used up the message, so the third starts with three empty
            // panels.
            EXPECT_EQ(statusPanels(third), (QStringList{"", "", ""})) << "told once";
            third->close();
            delete third;
        } else {
            // A cancelled run leaves the place where it stopped on view and puts its own message
            // in front of it, different from the one for a closed window.
            EXPECT_EQ(statusPanels(w.data()), QStringList{TFTrafico1::kRunCancelled} + whereStopped);
            // The next run starts with a clean status line and ends whole.
            script.answer(env.path("parcial.txt"));
            QTest::mouseClick(list, Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return !windows.reportRunning(); }));
            // A run that ends whole leaves the message panel empty, so an empty first panel tells
            // it from a stopped one.
            EXPECT_EQ(statusPanels(w.data()), (QStringList{"", "Nº Oficina=00007", "Archivo=15062003000000.TRF"}));
            w->close();
            delete w.data();
        }
        delete windows.rateFilterWindow();
    }
}

TEST(TrafficReportWindow, MenuOpensOneWindowThatKeepsItsMode) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    ASSERT_EQ(windows.trafficReportWindow(), nullptr);
    traffic::ui::showTrafficReport(windows, nullptr, "TRB");
    ASSERT_NE(windows.trafficReportWindow(), nullptr);
    TFTrafico1 *first = windows.trafficReportWindow();
    first->showMinimized();
    // The second request asks for the other mode while a window is open. That window is brought
    // back from its minimised state and keeps TRB; the new mode is not applied.
    traffic::ui::showTrafficReport(windows, nullptr, "TRF");
    EXPECT_EQ(windows.trafficReportWindow(), first);
    EXPECT_EQ(first->trafficMode(), "TRB");
    EXPECT_FALSE(first->isMinimized());
    // The buttons follow the mode the window was made with: its own listing button is shown and
    // the rate configuration is hidden.
    EXPECT_TRUE(test::control<QPushButton>(first, "btnListarTRB")->isVisible());
    EXPECT_FALSE(test::control<QPushButton>(first, "btnConfigurar")->isVisible());
    first->close();
    // The pointer is cleared as soon as the window closes, although the object itself is deleted
    // later with the deferred events.
    EXPECT_EQ(windows.trafficReportWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A client folder whose record cannot be read (5 bytes) leaves its office out
// of the office list, names it, and every other office is listed.
TEST(TrafficReportWindow, AnOfficeWhoseRecordCannotBeReadIsNamedAndTheOthersAreListed) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    for (int office : {1, 2, 3, 4, 5})
        addClient(env, QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0')), office, "C");
    // Overwrites a good record with five bytes, so the folder still has a record file but one that
    // cannot be read.
    env.writeFile("work/LOC03/DATO.TCP", "12345");
    ui::DialogScript script;
    auto *w = new TFTrafico1("TRF", windows);
    QStringList offices;
    // Starts at 1 because row 0 holds the headings.
    for (int r = 1; r < w->officeRowCount(); ++r) offices << w->officeCell(r, 1);
    EXPECT_EQ(offices, (QStringList{"00001", "00002", "00004", "00005"}));
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    // The window is not shown in this test: the office list is read, and the message given, while
    // it is being constructed. One message covers the whole list.
    ASSERT_EQ(script.texts().size(), 1);
    // Compares the start of the message: the heading, then on the next line the folder and its
    // reason.
    EXPECT_TRUE(script.texts()[0].startsWith(TFTrafico1::kOfficesLeftOut + "\r\nLOC03: El archivo " +
                                             env.workingFolder() + "LOC03/DATO.TCP está dañado"))
        << script.texts()[0].toStdString();
    delete w;
}

// The status line names the office of the file it shows: an office with no
// file to read shows none, never the file of the office before it.
TEST(TrafficReportWindow, TheStatusLineNamesTheOfficeOfTheFileItShows) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    trfFixture(env, windows);
    // Office 303 sorts after office 7 and has no traffic, so the run ends on an office without a
    // file.
    addClient(env, "LOC303", 303, "Sin archivos");
    ui::DialogScript script;
    TFTrafico1 *w = windows.createTrafficReportWindow("TRF");
    w->show();
    QTest::mouseClick(test::control<QToolButton>(w, "sbLocal"), Qt::LeftButton);
    QTest::mouseClick(test::control<QToolButton>(w, "SpeedButton1"), Qt::LeftButton);  // every office
    // The heading row and two offices, both ticked by the button above.
    ASSERT_EQ(w->officeRowCount(), 3);
    script.answer(env.path("informe"));
    QTest::mouseClick(test::control<QPushButton>(w, "btnListar"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !w->reportRunning(); }));
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(env.path("informe.TXT")));
    // The office panel moved on to 303 and the file panel was emptied. The file name of office 7
    // left standing would read as a file of office 303.
    EXPECT_EQ(statusPanels(w), (QStringList{"", "Nº Oficina=00303", ""}));
    w->close();
    delete w;
    delete windows.rateFilterWindow();
}

// Typed digits set each date and time of a period, section by section, in the
// report window and the log window: with the cursor where the control left
// it, after a click into a section, and after a first digit. The display
// format stays, and a day or an hour out of range is never taken.
TEST(PeriodFields, TypedDigitsSetEachDateAndTime) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    TFTrafico1 *report = windows.createTrafficReportWindow("TRF");
    report->show();
    TFLog *log = windows.createLogWindow();
    log->show();
    // A click on the right end of a field: the last section.
    const auto clickLastSection = [](QAbstractSpinBox *edit) {
        QLineEdit *line = edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 3, line->height() / 2));
    };
    // Both windows use the same names for their period controls, so one body serves the two.
    for (QWidget *w : std::initializer_list<QWidget *>{report, log}) {
        SCOPED_TRACE(w->objectName().toStdString());
        auto *dIni = test::control<QDateEdit>(w, "DIni"), *dFin = test::control<QDateEdit>(w, "DFin");
        auto *tIni = test::control<QTimeEdit>(w, "TIni"), *tFin = test::control<QTimeEdit>(w, "TFin");
        // Fixed starting values, each different from what is typed later, so that ignored keys
        // cannot pass for accepted ones.
        dIni->setDate(QDate(2003, 1, 8));
        dFin->setDate(QDate(2003, 4, 5));
        tIni->setTime(QTime(0, 0, 1));
        tFin->setTime(QTime(23, 59, 59));

        // Typed without placing the cursor: eight digits have to run through day, month and year
        // by themselves and give 15/06/2004.
        QTest::keyClicks(dIni, "15062004");
        EXPECT_EQ(dIni->date(), QDate(2004, 6, 15));
        EXPECT_EQ(dIni->text(), "15/06/2004");
        QTest::keyClicks(tIni, "073005");
        EXPECT_EQ(tIni->time(), QTime(7, 30, 5));
        EXPECT_EQ(tIni->text(), "07:30:05");

        clickLastSection(dFin);  // the year
        // Only the clicked section may change: 05/04/2003 becomes 05/04/2009 with day and month as
        // they were.
        QTest::keyClicks(dFin, "2009");
        EXPECT_EQ(dFin->date(), QDate(2009, 4, 5));
        clickLastSection(tFin);  // the seconds
        QTest::keyClicks(tFin, "30");
        EXPECT_EQ(tFin->time(), QTime(23, 59, 30));

        // Out of range: the control keeps a valid date and time.
        dFin->setDate(QDate(2003, 4, 5));
        QTest::keyClicks(dFin, "39");
        EXPECT_TRUE(dFin->date().isValid());
        EXPECT_LE(dFin->date().day(), 30);
        tFin->setTime(QTime(23, 59, 59));
        // No hour starts with 7 and has a second digit, so "77" has to leave an hour of 23 or
        // less.
        QTest::keyClicks(tFin, "77");
        EXPECT_TRUE(tFin->time().isValid());
        EXPECT_LE(tFin->time().hour(), 23);
        // Typing must not change how the fields are shown, with four digits for the year and
        // seconds in the time.
        EXPECT_EQ(dIni->displayFormat(), "dd/MM/yyyy");
        EXPECT_EQ(tIni->displayFormat(), "HH:mm:ss");
    }
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    log->close();
    delete log;
    report->close();
    delete report;
}

TEST(RateFilterWindow, SavePadsShortCodesAndKeepsTheLoadedLists) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    // One Local code, so the window opens with a heading row and a single row of codes.
    env.writeFile("prog/actual.trl", "Local\r\n001\r\n");
    delete windows.rateFilterWindow();
    TFFiltroTrafico1 *w = windows.createRateFilterWindow();
    EXPECT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->cell(1, 0), "Tarifa");
    QTableWidget *grid = test::control<QTableWidget>(w, "GTarifas");
    grid->setFocus();
    // Row 0 of the grid widget is row 1 for cell(). It is the last row, which is where the Down
    // key adds a new one.
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Down);  // on the last row: one more row
    EXPECT_EQ(w->rowCount(), 3);
    EXPECT_EQ(w->cell(2, 0), "Tarifa");
    // Columns follow the rate classes after a label column: 1 is Local and 3 is DDN, the classes
    // at positions 0 and 2 of lists().
    w->setCell(2, 1, "7");
    w->setCell(1, 3, "12");
    ui::DialogScript script;
    script.answer(env.path("nuevo.trl"));
    QTest::mouseClick(test::control<QPushButton>(w, "btnGuardar"), Qt::LeftButton);
    // Each class is written with its name even when it has no code, and codes are padded to three
    // digits: "7" becomes 007 and "12" becomes 012.
    const QByteArray saved = "Local\r\n001\r\n007\r\nRegional\r\nDDN\r\n012\r\nDDI\r\nGratuita\r\nLocal Celular\r\n"
                             "Regional Celular\r\nDDN Celular\r\nDDI Celular\r\n";
    EXPECT_EQ(env.readFile("nuevo.trl"), saved);
    // Saving writes the chosen file and also actual.trl, the file this window was loaded from.
    EXPECT_EQ(env.readFile("prog/actual.trl"), saved);
    EXPECT_EQ(w->cell(2, 1), "007");
    // The new codes are in the grid and in the files, but lists() still answers with the codes
    // read at loading.
    EXPECT_EQ(w->lists()[0], QStringList{"001"});  // classification keeps the last load
    EXPECT_TRUE(w->lists()[2].isEmpty());
    delete w;
}

TEST(AlarmReportsWindow, DaysWithoutReportListsSavesAndShowsHistory) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    const QDate today = QDate::currentDate();
    addClient(env, "LOC01", 1, "Uno");
    addClient(env, "LOC02", 2, "Dos");
    addClient(env, "loc03", 3, "Tres");
    const QString old = today.addDays(-10).toString("ddMMyyyy");
    // Two files of the same day, one hour apart. The listing has to show 09:00:00, from the file
    // that is not a TRF.
    env.writeFile("work/LOC01/" + (old + "080000.TRF").toUtf8(), "");
    env.writeFile("work/LOC01/" + (old + "090000.DAZ").toUtf8(), "");
    // Reported today, so with a limit of five days this client stays out of the listing.
    env.writeFile("work/loc03/" + (today.toString("ddMMyyyy") + "070000.TRF").toUtf8(), "");

    QWidget main;
    main.show();
    ui::MainWindowLink link;  // the current main window
    link.setCurrent(&main);
    // Set before the window is shown, because showing it disables the current main window and
    // closing it enables that window again.
    windows.setMainWindowLink(&link);
    ui::DialogScript script;
    TFReportes *w = windows.createReportsWindow();
    // The limit is entered before show(), since showing the window makes the first listing.
    test::control<QLineEdit>(w, "txtDias")->setText("5");
    w->show();
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    // A heading row, the client with old files and the one without files.
    ASSERT_EQ(test::control<QTableWidget>(w, "StringGrid1")->rowCount(), 3);
    EXPECT_EQ(w->cell(0, 1), "Fecha de reporte");
    EXPECT_EQ(w->cell(1, 0), "0001");
    EXPECT_EQ(w->cell(1, 1), today.addDays(-10).toString("dd/MM/yyyy") + " 09:00:00");
    EXPECT_EQ(w->cell(1, 2), "Uno");
    EXPECT_EQ(w->cell(2, 0), "0002");
    EXPECT_EQ(w->cell(2, 1), "No reportado");

    script.answer(env.path("LIST.TXT"));
    QTest::mouseClick(test::control<QToolButton>(w, "ToolButton1"), Qt::LeftButton);
    const QList<QByteArray> saved = fileLines(env.readFile("LIST.TXT"));
    ASSERT_EQ(saved.size(), 3);
    // Cells are padded on the left to a fixed width and closed with a bar; the heading line is
    // laid out in the same way.
    EXPECT_TRUE(saved[0].startsWith("Cliente|         Fecha de reporte|")) << saved[0].constData();
    EXPECT_TRUE(saved[2].startsWith("   0002|             No reportado|                      Dos|"))
        << saved[2].constData();

    // In StringGrid1 the headings are row 0 of the widget itself, so row 1 is client 0001.
    test::control<QTableWidget>(w, "StringGrid1")->setCurrentCell(1, 0);
    QTest::mouseClick(test::control<QToolButton>(w, "ToolButton4"), Qt::LeftButton);
    EXPECT_EQ(test::control<QTableWidget>(w, "StringGrid1")->columnCount(), 1);
    EXPECT_EQ(w->cell(0, 0), "Cliente = 0001");
    ASSERT_EQ(test::control<QTableWidget>(w, "StringGrid1")->rowCount(), 3);
    // The history lists each traffic file of the client from the oldest to the newest with its
    // kind; the DAZ file is shown as DAW.
    EXPECT_EQ(w->cell(1, 0), today.addDays(-10).toString("dd/MM/yyyy") + " 08:00:00   [TRF]");
    EXPECT_EQ(w->cell(2, 0), today.addDays(-10).toString("dd/MM/yyyy") + " 09:00:00   [DAW]");
    // While the history is on view the two buttons change places: ToolButton4, which opened it, is
    // off and ToolButton3 is on.
    EXPECT_TRUE(test::control<QToolButton>(w, "ToolButton3")->isEnabled());
    EXPECT_FALSE(test::control<QToolButton>(w, "ToolButton4")->isEnabled());

    w->close();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    link.setCurrent(nullptr);
    delete w;
}

TEST(LogWindow, ListsTheEntriesOfThePeriodThatPassTheFilters) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    // 24 characters with the padding. The listing shows the user in a column of 20, so the last
    // four blanks must be cut.
    setLogUserSource([] { return QString("MAESTRA") + QString(17, ' '); });
    QTime clock(12, 0, 0);
    // The clock variable is captured by reference, so setting it before each entry gives that
    // entry its time.
    setLogClock([&clock] { return QDateTime(QDate(2003, 1, 1), clock); });
    struct Entry {
        QTime at;
        const char *office, *kind, *text;
    };
    // All five go into one log, and each one except the second and the fourth fails a filter. No
    // period is stored in config.ini, so the window's own starting values apply: 12:00:00 falls
    // outside and 12:00:01 inside.
    const Entry entries[] = {{QTime(12, 0, 0), "0042", "C", "Creación de cliente"},  // before the start
                             {QTime(12, 0, 1), "0042", "C", "crea algo"},
                             {QTime(13, 0, 0), "0007", "C", "Creación"},  // another client
                             {QTime(14, 0, 0), "0000", "S", "Opciones"},
                             {QTime(15, 0, 0), "0042", "M", "CREA campo"}};  // kind not chosen
    for (const Entry &e : entries) {
        clock = e.at;
        AppendLogEntry(e.office, e.kind, QString::fromUtf8(e.text));
    }
    // Both sources are reset before the window is used. The clock one refers to a local variable
    // and must not outlast this test.
    setLogClock({});
    setLogUserSource({});

    ui::DialogScript script;
    TFLog *w = windows.createLogWindow();
    w->show();
    EXPECT_TRUE(test::control<QToolButton>(w, "sbTxt")->isChecked());
    EXPECT_EQ(test::control<QDateEdit>(w, "DIni")->date(), QDate(2003, 1, 1));
    // Client and system entries are chosen; the modification entry of 15:00:00 is left out by its
    // kind although its client matches.
    QTest::mouseClick(test::control<QToolButton>(w, "sbCliente"), Qt::LeftButton);
    QTest::mouseClick(test::control<QToolButton>(w, "sbSistema"), Qt::LeftButton);
    QTest::keyClicks(test::control<QLineEdit>(w, "txtCliente"),
                     "0042x7");  // the fifth digit and the letter are refused
    EXPECT_EQ(test::control<QLineEdit>(w, "txtCliente")->text(), "0042");
    // Blanks inside the name do not count: after a listing the field holds MAESTRA padded to 20
    // characters.
    test::control<QLineEdit>(w, "txtUsuario")->setText(" MAES TRA");

    // The file is in a one-byte encoding, where \xf3 is the accented o of the heading.
    const QByteArray head = "N\tT\t   Fecha  \t  Hora  \t       Usuario      \tCli.\t  Descripci\xf3n";
    const QByteArray user = "MAESTRA             ";
    struct Pass {
        const char *text;
        QList<QByteArray> listed;
    };
    // The first column is the position in the whole log, so 2 and 4 and not 1 and 2. The system
    // entry passes with office 0000, because the client number does not filter that kind. The text
    // filter ignores case: "CREA" finds "crea algo".
    const Pass passes[] = {
        {"",
         {"2\tC\t01/01/2003\t12:00:01\t" + user + "\t0042\tcrea algo",
          "4\tS\t01/01/2003\t14:00:00\t" + user + "\t0000\tOpciones"}},
        {"CREA", {"2\tC\t01/01/2003\t12:00:01\t" + user + "\t0042\tcrea algo"}},
    };
    for (const Pass &p : passes) {
        test::control<QLineEdit>(w, "txtDescripcion")->setText(p.text);
        script.answer(env.path("log"));
        // The second time "log.TXT" exists, a name the dialog did not ask about.
        const bool asked = QFileInfo::exists(env.path("log.TXT"));
        // Queued after the file name, so it answers the second question, whether to replace the
        // existing file.
        if (asked) script.answer(true);
        QTest::mouseClick(test::control<QPushButton>(w, "sbListar"), Qt::LeftButton);
        if (asked) {
            EXPECT_TRUE(script.texts().last().contains("log.TXT ya existe")) << script.texts().join('|').toStdString();
        }
        EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
        // Read straight after the click: unlike the traffic report, this listing is complete when
        // the click returns.
        EXPECT_EQ(fileLines(env.readFile("log.TXT")), QList<QByteArray>{head} + p.listed) << p.text;
        EXPECT_EQ(test::control<QLineEdit>(w, "txtUsuario")->text(), "MAESTRA" + QString(13, ' '));
    }
    const IniFile ini(env.programFolder() + "config.ini");
    EXPECT_EQ(ini.value("Botones", "sbCliente"), "1");
    EXPECT_EQ(ini.value("Botones", "SbConfig"), "0");
    // The log window stores its period under keys ending in 1, apart from those of the report
    // window.
    EXPECT_EQ(ini.value("Periodo", "TFini1"), "23:59:59");

    // A text viewer that cannot be run is said; the listing is written all the same.
    IniFile missing(env.programFolder() + "config.ini");
    missing.setValue("Instalacion", "TextViewer", "/nonexistent/viewer");
    missing.save();
    QFile::remove(env.path("log.TXT"));
    script.asked.clear();
    script.answer(env.path("log"));
    QTest::mouseClick(test::control<QPushButton>(w, "sbListar"), Qt::LeftButton);
    // The listing is already written when the viewer fails to start, so the error comes second,
    // after the question for the file name.
    ASSERT_EQ(script.asked.size(), 2u);  // where to write, then the viewer
    EXPECT_EQ(script.asked[1].kind, ui::DialogKind::Error);
    EXPECT_EQ(script.asked[1].text, notShown("no se pudo ejecutar /nonexistent/viewer: revise TextViewer en config.ini",
                                             env.path("log.TXT")));
    EXPECT_TRUE(QFileInfo::exists(env.path("log.TXT")));

    // A viewer that ends with an error is said too.
    const QString failing = failingViewer(env, 4);
    QFile::remove(env.path("log.TXT"));
    script.asked.clear();
    script.answer(env.path("log"));
    QTest::mouseClick(test::control<QPushButton>(w, "sbListar"), Qt::LeftButton);
    // A viewer that starts and then fails is noticed only when its process ends, so this message
    // has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.asked.size() >= 2u; }, 120000))
        << "the viewer's failure is not said";
    EXPECT_EQ(script.asked[1].text, notShown(failing + " terminó con el código 4", env.path("log.TXT")));
    EXPECT_TRUE(QFileInfo::exists(env.path("log.TXT")));
    w->close();
    delete w;
}

TEST(TrafficReportWindow, OfficeListHoldsTheClientFoldersInOfficeOrderAndFiltersByTraffic) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    // The traffic filter is stored as down, so the list is already filtered when the window is
    // created.
    quietViewer(env, "[Botones]\r\nsbTrafico=1\r\n");
    addClient(env, "LOC10", 10, "Diez");
    addClient(env, "loc04", 4, "Cuatro");
    addClient(env, "LOC02", 2, "Dos");
    addClient(env, "loc03", 3, "Tres");
    addClient(env, "LOC7", 7, "Siete");  // not a client folder name: in no list
    // Lower-case extensions must count as TRF traffic too. LOC7 also gets a file, so it is its
    // name and not a lack of traffic that keeps it out.
    for (const char *f : {"LOC10", "loc04", "LOC02", "LOC7"})
        env.writeFile("work/" + QByteArray(f) + "/15062003000000.trf", "");
    // In a TRF window this file does not count, so office 3 is hidden while the filter is down.
    env.writeFile("work/loc03/15062003000000.TRB", "");  // traffic of the other kind

    auto *w = new TFTrafico1("TRF", windows);
    EXPECT_TRUE(test::control<QToolButton>(w, "sbTrafico")->isChecked());
    auto offices = [w] {
        QStringList out;
        for (int r = 1; r < w->officeRowCount(); ++r) out << w->officeCell(r, 1) + " " + w->officeCell(r, 2);
        return out;
    };
    // Sorted by office number: upper-case and lower-case folder names are mixed together, which an
    // order by name would not do.
    EXPECT_EQ(offices(), (QStringList{"00002 Dos", "00004 Cuatro", "00010 Diez"}));
    w->show();
    QTest::mouseClick(test::control<QToolButton>(w, "sbTrafico"), Qt::LeftButton);
    // With the filter up, office 3 joins the list in its place; LOC7 still does not.
    EXPECT_EQ(offices(), (QStringList{"00002 Dos", "00003 Tres", "00004 Cuatro", "00010 Diez"}));
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    w->close();
    delete w;
}

TEST(AlarmReportsWindow, DaysListingMarksAnImpossibleDateAndGoesOnInOfficeOrder) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    const QDate today = QDate::currentDate();
    addClient(env, "LOC04", 4, "Cuatro");
    addClient(env, "loc03", 3, "Tres");
    addClient(env, "LOC02", 2, "Dos");
    addClient(env, "LOC01", 1, "Uno");
    addClient(env, "LOC7", 7, "Siete");                  // not a client folder name
    // 31 February sorts after 1 February, so it is taken as the newest file even though no such
    // day exists.
    env.writeFile("work/LOC01/31022004120000.TRF", "");  // newest file, impossible date
    env.writeFile("work/LOC01/01022004120000.TRF", "");
    env.writeFile("work/LOC02/" + (today.toString("ddMMyyyy") + "070000.TRF").toUtf8(), "");

    ui::DialogScript script;
    TFReportes *w = windows.createReportsWindow();
    test::control<QLineEdit>(w, "txtDias")->setText("5");
    w->show();
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    ASSERT_EQ(test::control<QTableWidget>(w, "StringGrid1")->rowCount(), 4);
    EXPECT_EQ(w->cell(1, 0), "0001");
    // The impossible date is shown as the file name gives it, followed by the mark, and the
    // clients after it are still listed.
    EXPECT_EQ(w->cell(1, 1), "31/02/2004 12:00:00" + traffic::kBadDateMark);
    // Office 2 reported today and is missing between 0001 and 0003.
    EXPECT_EQ(w->cell(2, 0), "0003");
    EXPECT_EQ(w->cell(2, 1), "No reportado");
    EXPECT_EQ(w->cell(3, 0), "0004");
    w->close();
    delete w;
}

// What the listings read from each folder: the newest traffic date in key
// order (not name order), any case of the extension, folders never; and the
// amounts of the folder's own settings file, also when a file of the working
// folder takes the folder's name in another case, and whatever office the
// record names. A missing settings file reads as no amount and stays missing.
TEST(AlarmListing, ReadsTheNewestDateAndTheAmountsOfEachFoldersOwnFiles) {
    test::TempEnv env;
    addClient(env, "LOC01", 1, "Uno");
    // By name, 31122025 sorts after 01012026; by date, 1 January 2026 is the newer. The listing
    // has to show the latter.
    env.writeFile("work/LOC01/31122025235959.TRF", "");
    env.writeFile("work/LOC01/01012026000000.daz", "");
    // Taken as traffic, 1 February would be 28 days before the day used here, within the limit of
    // 30, and LOC01 would drop out of the listing.
    QDir().mkpath(env.workingFolder() + "LOC01/01022026000000.TRF");  // a folder, no traffic
    for (const char *folder : {"loc05", "loc06"}) {
        addClient(env, folder, QString(folder).mid(3).toInt(), folder);
        const QString settings = env.workingFolder() + folder + "/Telyarvo.TCP";
        createClientSettingsFile(settings);
        // Amounts are pairs of words in thousandths: position 14 holds the amount to update,
        // 1.500, and position 34 the current one, -0.250.
        WordFile(settings).write(14, {0, 1500});
        WordFile(settings).write(34, {0, quint32(-250)});
    }
    env.writeFile("work/LOC05", "");                     // a file: office 5 has no client folder by name
    addClient(env, "LOC08", 6, "ocho");                  // its record names office 6: its own files count
    env.writeFile("work/LOC08/28022026120000.TRF", "");  // recent: not listed by days, unlike loc06

    const QDate today(2026, 3, 1);
    const traffic::AlarmListing days = traffic::buildAlarmListing(traffic::AlarmKind::Days, "30", today);
    // Office 6 here is the folder loc06. LOC08, whose record also says 6, reported the day before
    // and is not listed.
    ASSERT_EQ(days.folders, (QList<int>{1, 5, 6}));
    EXPECT_EQ(days.rows[0][1], "01/01/2026 00:00:00");
    EXPECT_EQ(days.rows[1][1], "No reportado");

    const traffic::AlarmListing change = traffic::buildAlarmListing(traffic::AlarmKind::BalanceChange, "0", today);
    // Folders 1 and 8 have no settings file and so nothing to update; they are left out and not
    // shown with a zero.
    ASSERT_EQ(change.folders, (QList<int>{5, 6}));
    EXPECT_EQ(change.rows[0][2], "1.500");
    EXPECT_EQ(change.rows[1][2], "1.500");
    const traffic::AlarmListing minimum = traffic::buildAlarmListing(traffic::AlarmKind::MinimumBalance, "0", today);
    // The limit of 0 includes amounts equal to it, so the two folders read as 0 are listed beside
    // the two at -0.250.
    ASSERT_EQ(minimum.folders, (QList<int>{1, 5, 6, 8}));  // no settings file: the defaults, 0
    EXPECT_EQ(minimum.rows[0][2], "0.000");
    EXPECT_EQ(minimum.rows[1][2], "-0.250");
    EXPECT_EQ(minimum.rows[2][2], "-0.250");
    EXPECT_EQ(minimum.rows[3][0], "0006");  // the record's office, shown as it is
    EXPECT_EQ(minimum.rows[3][2], "0.000");
    // Reading the amounts must not create the settings file that was missing.
    for (const char *folder : {"LOC01", "LOC08"})
        EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + folder + "/Telyarvo.TCP")) << folder;
    EXPECT_TRUE(minimum.unreadable.isEmpty());
}

// One client folder whose record or settings cannot be read (a record of 5
// bytes, a settings file cut short) leaves every other client listed; the
// folders left out are named to the operator, each with its reason.
TEST(AlarmReportsWindow, AFolderThatCannotBeReadIsNamedAndTheOthersAreListed) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    for (int office = 1; office <= 12; ++office) {
        const QString folder = QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0'));
        addClient(env, folder, office, "Cliente " + QString::number(office));
        const QString settings = env.workingFolder() + folder + "/Telyarvo.TCP";
        createClientSettingsFile(settings);
        // Every client gets an amount to update, so the third listing would show all twelve if the
        // two damaged folders did not drop out.
        WordFile(settings).write(14, {0, 1500});
    }
    env.writeFile("work/LOC04/DATO.TCP", "12345");                // damaged record
    env.writeFile("work/LOC09/Telyarvo.TCP", QByteArray(40, 0));  // settings cut before the balances
    const QString damagedRecord =
        "LOC04: El archivo " + env.workingFolder() + "LOC04/DATO.TCP está dañado: tiene 5 bytes";

    struct Case {
        int kind;
        const char *limit;
        QStringList left;  // the folders named
    };
    // The listing by days does not need the settings, so LOC09 is still listed there and only
    // LOC04 is named. The two money listings name both.
    const Case cases[] = {{0, "0", {"LOC04"}}, {1, "0", {"LOC04", "LOC09"}}, {2, "0", {"LOC04", "LOC09"}}};
    ui::DialogScript script;
    TFReportes *w = windows.createReportsWindow();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        // Each listing must give its own message, so the earlier one is dropped before the count
        // below.
        script.asked.clear();
        test::control<QComboBox>(w, "ComboBox1")->setCurrentIndex(k.kind);
        test::control<QLineEdit>(w, "txtDias")->setText(k.limit);
        // The first listing is made by showing the window, the later ones by the button, so both
        // ways are covered.
        if (w->isVisible())
            QTest::mouseClick(test::control<QPushButton>(w, "Button1"), Qt::LeftButton);
        else
            w->show();
        EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
        QStringList listed;
        for (int r = 1; r < test::control<QTableWidget>(w, "StringGrid1")->rowCount(); ++r) listed << w->cell(r, 0);
        QStringList expected;
        // The expected rows are worked out as all twelve offices less the folders named, which
        // also checks their order.
        for (int office = 1; office <= 12; ++office)
            if (!k.left.contains(QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0'))))
                expected << QStringLiteral("%1").arg(office, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(listed, expected);
        ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
        const QStringList lines = script.texts()[0].split("\r\n");
        // One heading line and one line for each folder left out.
        ASSERT_EQ(lines.size(), k.left.size() + 1) << script.texts()[0].toStdString();
        EXPECT_EQ(lines[0], "No figuran en el listado estas carpetas de cliente: no se pudieron leer sus archivos.");
        EXPECT_TRUE(lines[1].startsWith(damagedRecord)) << lines[1].toStdString();
        if (k.left.size() > 1) {
            EXPECT_TRUE(lines[2].startsWith("LOC09: ") && lines[2].contains("Telyarvo.TCP")) << lines[2].toStdString();
        }
    }
    w->close();
    delete w;
}

// Every listing reads the record the rest of the program reads, whatever
// its spelling; a folder or a pipe of that name is no client and never
// waited on.
TEST(AlarmListing, EachListingReadsTheRecordTheProgramReads) {
    test::TempEnv env;
    // writeClientRecord writes DATO.TCP, so the record is made in a scratch folder and then copied
    // under the spelling to be tested.
    const auto record = [&](const QString &folder, const QString &name, int office, const QString &denomination) {
        QTemporaryDir scratch;
        ClientRecord rec = BlankClientRecord(office);
        rec.Denomination = denomination;
        writeClientRecord(scratch.path(), rec);
        QDir().mkpath(env.workingFolder() + folder);
        ASSERT_TRUE(QFile::copy(scratch.path() + "/DATO.TCP", env.workingFolder() + folder + "/" + name));
    };
    record("LOC01", "dato.tcp", 1, "minúsculas");
    // LOC02 holds two spellings, one of them exact; LOC03 holds two and neither is exact. The
    // names inside differ, so the listing shows which file was read.
    record("LOC02", "Dato.Tcp", 2, "otra");
    record("LOC02", "DATO.TCP", 2, "exacta");
    record("LOC03", "Dato.tcp", 3, "una");
    record("LOC03", "dato.TCP", 3, "otra");
    QDir().mkpath(env.workingFolder() + "LOC04/DATO.TCP");
    QDir().mkpath(env.workingFolder() + "LOC05");
    // Opening a pipe for reading waits for a writer, and none comes here. A listing that opened it
    // would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.workingFolder() + "LOC05/DATO.TCP").constData(), 0600), 0);
    record("LOC06", "DATO.TCP", 6, "normal");

    const QList<int> clients{1, 2, 3, 6};
    for (const traffic::AlarmKind kind :
         {traffic::AlarmKind::Days, traffic::AlarmKind::MinimumBalance, traffic::AlarmKind::BalanceChange}) {
        const traffic::AlarmListing l =
            traffic::buildAlarmListing(kind, kind == traffic::AlarmKind::BalanceChange ? "0" : "1", QDate(2026, 3, 1));
        if (kind == traffic::AlarmKind::BalanceChange) {
            // No rows are expected, yet anyClient must be true, so that an empty listing can be
            // told from a folder without clients.
            EXPECT_TRUE(l.anyClient);
            continue;  // no client has an amount to update
        }
        ASSERT_EQ(l.folders, clients) << int(kind);
        // The money listings have one more column before the name, the amount.
        const int denomination = kind == traffic::AlarmKind::Days ? 2 : 3;
        for (int i = 0; i < clients.size(); ++i) {
            const QString folder =
                env.workingFolder() + QStringLiteral("LOC%1").arg(clients[i], 2, 10, QLatin1Char('0'));
            // The expected name comes from readClientRecord and not from a fixed text, so the test
            // asks for agreement with it whichever spelling it picks.
            EXPECT_EQ(l.rows[i][denomination], readClientRecord(folder).Denomination) << int(kind) << " " << clients[i];
        }
    }
}

TEST(AlarmReportsWindow, PrintWithoutThePrintProgramSaysSoAndLeavesTheGrid) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    quietViewer(env);
    addClient(env, "LOC01", 1, "Uno");
    const QByteArray path = qgetenv("PATH");
    QDir().mkpath(env.path("bin"));
    // PATH is set to an empty folder, so the print program cannot be found whatever the machine
    // has installed. The old value is put back at the end.
    qputenv("PATH", env.path("bin").toUtf8());  // no lp anywhere

    ui::DialogScript script;
    TFReportes *w = windows.createReportsWindow();
    w->show();
    ASSERT_EQ(w->cell(1, 0), "0001");
    QTest::mouseClick(test::control<QToolButton>(w, "ToolButton2"), Qt::LeftButton);
    EXPECT_EQ(script.texts(), QStringList{TFReportes::kPrintFailed});
    // A failed print must leave the cells as they were, without the padding used for printing.
    EXPECT_EQ(w->cell(1, 0), "0001");
    EXPECT_EQ(w->cell(0, 1), "Fecha de reporte");

    // Stands in for the print program and reports success. Its first line gives the shell by full
    // path, so it runs with the reduced PATH.
    env.writeFile("bin/lp", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(env.path("bin/lp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTest::mouseClick(test::control<QToolButton>(w, "ToolButton2"), Qt::LeftButton);
    // Still the one message of the failed attempt: a print that works says nothing.
    EXPECT_EQ(script.texts().size(), 1);
    EXPECT_EQ(w->cell(1, 0), "   0001");  // printed: the grid shows the padded cells
    EXPECT_TRUE(fileLines(env.readFile("prog/temp.txt"))[1].startsWith("   0001|"));
    qputenv("PATH", path);
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
    w->close();
    delete w;
}

TEST(AlarmReportsWindow, BalanceListingsAndHistoryLoadingTheClient) {
    test::MainWindowFixture fx;
    traffic::ui::TrafficWindows windows;
    quietViewer(fx.env);
    struct Client {
        const char *folder;
        int office;
        const char *name;
        qint64 current, change;
    };
    // Amounts in thousandths. The current ones lie on the three sides of the limit 0; the changes
    // are zero, positive and negative.
    const Client clients[] = {{"LOC01", 1, "Uno", -250, 0},       // "-.250": below the limit
                              {"LOC02", 2, "Dos", 0, 1500},       // at the limit
                              {"loc05", 5, "Cinco", 5000, -50}};  // above it
    for (const Client &c : clients) {
        addClient(fx.env, c.folder, c.office, c.name);
        const QString settings = fx.work(QString(c.folder) + "/Telyarvo.TCP");
        createClientSettingsFile(settings);
        qint32 high = 0, low = 0;
        // Splits one amount into the two words the settings file keeps, which are written at 34
        // for the current amount and at 14 for the change.
        splitMoney(c.current, high, low);
        WordFile(settings).write(34, {quint32(high), quint32(low)});
        splitMoney(c.change, high, low);
        WordFile(settings).write(14, {quint32(high), quint32(low)});
    }
    TFMain *main = fx.openWindow();
    main->show();
    ui::MainWindowLink link;  // the current main window
    link.setCurrent(main);
    windows.setMainWindowLink(&link);
    TFReportes *w = windows.createReportsWindow();
    test::control<QComboBox>(w, "ComboBox1")->setCurrentIndex(1);  // "Monto Mínimo (Cliente)"
    EXPECT_TRUE(test::control<QLineEdit>(w, "txtDias")->isEnabled());
    // The kind and the limit are set before show(), which makes the first listing with them.
    test::control<QLineEdit>(w, "txtDias")->setText("0");
    w->show();
    auto column = [w](int c) {
        QStringList out;
        for (int r = 1; r < test::control<QTableWidget>(w, "StringGrid1")->rowCount(); ++r) out << w->cell(r, c);
        return out;
    };
    EXPECT_EQ(w->cell(0, 2), "Monto");
    EXPECT_EQ(column(0), (QStringList{"0001", "0002"}));
    EXPECT_EQ(column(2), (QStringList{"-0.250", "0.000"}));
    // The limit is typed with two decimals and compared as thousandths: -0.25 equals the stored
    // -250, and the comparison includes equal amounts.
    test::control<QLineEdit>(w, "txtDias")->setText("-0.25");  // -0.250 is at this limit too, 0 above it
    QTest::mouseClick(test::control<QPushButton>(w, "Button1"), Qt::LeftButton);
    EXPECT_EQ(column(0), QStringList{"0001"});

    test::control<QLineEdit>(w, "txtDias")->setText("7");
    test::control<QComboBox>(w, "ComboBox1")->setCurrentIndex(2);  // "Modificacion del Monto"
    // Choosing this kind puts the limit back to 0 and locks the field, since the listing takes any
    // change that is not zero.
    EXPECT_EQ(test::control<QLineEdit>(w, "txtDias")->text(), "0");
    EXPECT_FALSE(test::control<QLineEdit>(w, "txtDias")->isEnabled());
    QTest::mouseClick(test::control<QPushButton>(w, "Button1"), Qt::LeftButton);
    EXPECT_EQ(w->cell(0, 2), "Monto a actualizar");
    // Office 1 has a change of 0 and is left out; the negative change of office 5 is listed like
    // the positive one.
    EXPECT_EQ(column(0), (QStringList{"0002", "0005"}));
    EXPECT_EQ(column(2), (QStringList{"1.500", "-0.050"}));

    // Row 2 is client 0005, the second listed, so loading by mistake the client of the first row
    // would show below.
    test::control<QTableWidget>(w, "StringGrid1")->setCurrentCell(2, 0);
    QTest::mouseClick(test::control<QToolButton>(w, "ToolButton4"), Qt::LeftButton);
    // Asking for the history also makes that client the current one of the main window.
    EXPECT_EQ(main->currentClient().Denomination, "Cinco");
    EXPECT_TRUE(test::control<QToolButton>(w, "ToolButton3")->isEnabled());
    EXPECT_FALSE(test::control<QToolButton>(w, "ToolButton4")->isEnabled());
    EXPECT_TRUE(fx.errors.isEmpty()) << fx.errors.join('\n').toStdString();
    w->close();
    link.setCurrent(nullptr);
    delete w;
}

TEST(LogWindow, ExactlyOneOutputKindIsDown) {
    test::TempEnv env;
    traffic::ui::TrafficWindows windows;
    ErrorCatcher errors;
    struct Case {
        const char *ini;
        bool txt;
    };
    // Stored values that contradict each other, both up or both down, fall back to text; only a
    // clear choice of the other kind is followed.
    const Case cases[] = {{"SbTxt1=0\r\nSbExcel1=0\r\n", true},
                          {"SbTxt1=1\r\nSbExcel1=1\r\n", true},
                          {"SbTxt1=0\r\nSbExcel1=1\r\n", false}};
    for (const Case &k : cases) {
        // config.ini is written again for each case, so that nothing the previous window stored
        // carries over.
        quietViewer(env, "[Botones]\r\n" + QByteArray(k.ini));
        TFLog *w = windows.createLogWindow();
        w->show();
        QToolButton *txt = test::control<QToolButton>(w, "sbTxt"), *excel = test::control<QToolButton>(w, "sbExcel");
        EXPECT_EQ(txt->isChecked(), k.txt) << k.ini;
        // Exactly one down means that the two states differ, whatever the stored values were.
        EXPECT_NE(txt->isChecked(), excel->isChecked()) << k.ini;
        QToolButton *down = k.txt ? txt : excel, *up = k.txt ? excel : txt;
        // Clicking the button that is down must not release it, or no output kind would be left.
        QTest::mouseClick(down, Qt::LeftButton);  // the one down stays down
        EXPECT_TRUE(down->isChecked());
        EXPECT_FALSE(up->isChecked());
        QTest::mouseClick(up, Qt::LeftButton);  // the other takes its place
        EXPECT_TRUE(up->isChecked());
        EXPECT_FALSE(down->isChecked());
        w->close();
        delete w;
    }
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join('\n').toStdString();
}
