// Every window of the program on the smallest screen it accepts (the offscreen
// screen is 800 x 600, and the X sessions' screens): it fits, and every control
// it shows lies inside it at no less than its minimum size. Under a real window
// manager the frames it adds count, and a window opened from another stays
// above it. Standard dialogs speak Spanish.
#include <gtest/gtest.h>

#include "clients/ClientRecord.h"
#include "windows/XWindows.h"

#include "app/Wiring.h"
#include "comm/FtpService.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/TFBrowser.h"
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
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficServices.h"
#include "traffic/ui/TrafficWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace yarvo;

namespace {

bool isControl(const QWidget *w) {
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QProgressBar *>(w) ||
           qobject_cast<const QGroupBox *>(w);
}

// Cells of a grid or list, a combo box's popup and a spin box's editor
// belong to their control.
bool partOfAnotherControl(const QWidget *w, const QWidget *top) {
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if ((qobject_cast<const QAbstractScrollArea *>(p) && !qobject_cast<const QScrollArea *>(p)) ||
            qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
            qobject_cast<const QTabBar *>(p))
            return true;
    }
    return false;
}

// What a control must lie in: the window, or the content of the scroll area
// that holds it (reached by scrolling).
QWidget *boundOf(QWidget *w, QWidget *top) {
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) return area->widget();
    return top;
}

QString describe(const QWidget *w) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w)) text = g->title();
    return text.isEmpty() ? name : name + " \"" + text + "\"";
}

// Problems of the window as it is shown now: outside the screen, controls
// outside the window or squeezed below their minimum size.
// The outer frame: as the window manager placed it when there is one.
QRect outerOf(QWidget *window) {
    return test::xwm::running() ? test::xwm::outerFrame(window) : window->frameGeometry();
}

void settle() {
    if (test::xwm::running())
        test::xwm::settle();
    else
        QCoreApplication::processEvents();
}

QStringList problemsOf(QWidget *window) {
    QStringList out;
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = outerOf(window);
    if (!screen.contains(frame))
        out << QStringLiteral("window %1x%2 at %3,%4 leaves the screen %5x%6")
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(screen.width())
                   .arg(screen.height());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // A tab bar is read across: its tabs and arrows show without scrolling sideways.
        if (auto *tabs = qobject_cast<QTabWidget *>(w); tabs && w->isVisible() && boundOf(w, window) != window) {
            QWidget *bound = boundOf(w, window);
            auto *area =
                qobject_cast<QScrollArea *>(bound->parentWidget() ? bound->parentWidget()->parentWidget() : nullptr);
            const QRect bar(tabs->tabBar()->mapTo(bound, QPoint(0, 0)), tabs->tabBar()->size());
            if (area && bar.right() >= area->viewport()->width())
                out << QStringLiteral("%1's tabs end at %2, beyond the visible width %3 of its page")
                           .arg(describe(w))
                           .arg(bar.right() + 1)
                           .arg(area->viewport()->width());
        }
        if (!w->isVisible() || !isControl(w) || w->isWindow() || partOfAnotherControl(w, window)) continue;
        QWidget *bound = boundOf(w, window);
        const QRect inside = bound->rect();
        const QRect r(w->mapTo(bound, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            out << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the window %6x%7")
                       .arg(describe(w))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(inside.width())
                       .arg(inside.height());
        const QSize min = w->minimumSize().isEmpty() ? w->minimumSizeHint() : w->minimumSize();
        if (min.isValid() && (w->width() < min.width() || w->height() < min.height()))
            out << QStringLiteral("%1 is %2x%3, below its minimum %4x%5")
                       .arg(describe(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(min.width())
                       .arg(min.height());
    }
    return out;
}

// Brings the page holding w to the front of every tab widget above it.
void reveal(QWidget *w, QWidget *top) {
    for (QWidget *child = w; child && child != top; child = child->parentWidget()) {
        QWidget *stack = child->parentWidget();
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (!tabs || tabs->indexOf(child) < 0) continue;
        tabs->setTabVisible(tabs->indexOf(child), true);  // pages hidden for another kind of client
        tabs->setCurrentWidget(child);
    }
}

// Every page of every tab widget of the window is checked in turn.
QStringList problemsOnEveryPage(QWidget *window) {
    QStringList out = problemsOf(window);
    QSet<QString> seen(out.begin(), out.end());
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            reveal(tabs->widget(i), window);
            settle();
            for (const QString &p : problemsOf(window))
                if (!seen.contains(p)) {
                    seen.insert(p);
                    out << "[" + tabs->tabText(i) + "] " + p;
                }
        }
    }
    return out;
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
        QDir(env.workingFolder()).mkpath("LOC01");
        ui::resetEndRequest();
        ui::setEndProgramHook([this] { ++ended; });
        TFUsuarios::setInstanceNameForTests(QStringLiteral("YarvoFitTest%1").arg(QCoreApplication::applicationPid()));
        TFUsuarios::setScreenSizeSourceForTests([] { return QSize(800, 600); });
        // One client, with a dedicated controller, so the reports open and
        // the equipment pages show.
        ClientRecord client;
        client.Office = QStringLiteral("0001");
        client.Denomination = QStringLiteral("Cabinas Centro");
        client.EquipmentKind = QStringLiteral("1");
        env.writeFile("work/LOC01/DATO.TCP", encodeClientRecord(client));
    }
    void TearDown() override {
        test::closeProgramWindows(windows.mainWindowLink());
        ui::setEndProgramHook({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    // The screen the windows are shown on: the offscreen one, or the X session's.
    static QSize expectedScreen() {
        const QByteArray x = qgetenv("YARVO_TEST_XSCREEN");
        if (x.isEmpty()) return QSize(800, 600);
        const QList<QByteArray> wh = x.split('x');
        return QSize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    void expectFits(QWidget *w, const char *name, bool hideAfter = true) {
        ASSERT_NE(w, nullptr) << name;
        w->show();
        settle();
        const QStringList problems = problemsOnEveryPage(w);
        const QRect outer = outerOf(w);
        EXPECT_TRUE(problems.isEmpty()) << name << " (outer " << outer.width() << "x" << outer.height() << "):\n  "
                                        << problems.join("\n  ").toStdString();
        std::printf("%s outer %dx%d at %d,%d\n", name, outer.width(), outer.height(), outer.x(), outer.y());
        if (hideAfter) w->hide();
    }
    // Signs in as the master user through the login window's controls.
    TFMain *signIn(TFUsuarios &login) {
        test::typeLogin(login);
        settle();
        return qobject_cast<TFMain *>(windows.mainWindowLink().current());
    }
    test::TempEnv env;
    ui::DialogScript dialogs;
    int ended = 0;
    app::Windows windows;
};

}  // namespace

TEST_F(WindowFitTest, EveryWindowFitsTheScreen) {
    ASSERT_EQ(QApplication::primaryScreen()->availableGeometry().size(), expectedScreen());
    TFUsuarios login(windows.mainWindowLink());
    windows.installWiring(login);
    windows.createStartupWindows();
    expectFits(&login, "TFUsuarios");
    login.show();
    auto *main = signIn(login);
    ASSERT_EQ(ended, 0);
    ASSERT_NE(main, nullptr);
    // Maximised at its first show, frame and all.
    expectFits(main, "TFMain", false);
    if (test::xwm::running()) {
        EXPECT_EQ(outerOf(main).size(), expectedScreen());
    }
    expectFits(windows.optionsWindow(), "TFConfiguracion");
    expectFits(windows.helpWindow(), "TFBrowser");
    expectFits(windows.searchWindow(), "TFBusqueda");
    expectFits(windows.replicationWindow(), "TFReplicar");
    traffic::ui::TrafficWindows &traffic = windows.traffic();
    expectFits(traffic.logWindow(), "TFLog");
    expectFits(traffic.reportsWindow(), "TFReportes");
    expectFits(windows.upgrades().upgradeWindow(), "TFZip");
    expectFits(windows.upgrades().addWindow(), "TFAZip");
    expectFits(traffic.rateFilterWindow(), "TFFiltroTrafico1");
    test::control<QAction>(main, "RF1")->trigger();
    expectFits(traffic.trafficReportWindow(), "TFTrafico1");
    if (TFTrafico1 *report = traffic.trafficReportWindow()) report->close();
    test::control<QAction>(main, "AB2")->trigger();
    auto *tables = main->findChild<yarvo::ratetables::ui::TfTablas *>();
    expectFits(tables, "TfTablas");
    if (tables) tables->close();

    // A change of user builds a new main window: it fits as the first did.
    test::control<QToolButton>(main, "BChange")->click();
    settle();
    main = signIn(login);
    ASSERT_NE(main, nullptr);
    expectFits(main, "TFMain after a change of user", false);
    if (test::xwm::running()) {
        EXPECT_EQ(outerOf(main).size(), expectedScreen());
    }
}

namespace {

// A point of window that shows on the screen (no other window over it) and
// where a click does nothing: a caption, or the empty ground of a page.
std::optional<QPoint> harmlessPoint(QWidget *window) {
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (int y = area.top() + 6; y < area.bottom(); y += 12)
        for (int x = area.left() + 6; x < area.right(); x += 12) {
            QWidget *w = QApplication::widgetAt(QPoint(x, y));
            if (!w || w->window() != window) continue;
            bool harmless = true;
            for (QWidget *p = w; p && p != window && harmless; p = p->parentWidget())
                harmless = !qobject_cast<QAbstractButton *>(p) && !qobject_cast<QLineEdit *>(p) &&
                           !qobject_cast<QComboBox *>(p) && !qobject_cast<QAbstractSpinBox *>(p) &&
                           !qobject_cast<QTabBar *>(p) && !qobject_cast<QAbstractItemView *>(p) &&
                           !qobject_cast<QPlainTextEdit *>(p) && !qobject_cast<QTextEdit *>(p);
            if (harmless) return QPoint(x, y);
        }
    return std::nullopt;
}

}  // namespace

class WindowManager : public WindowFitTest {
protected:
    // Shows upper (opened from lower), clicks lower where it shows and
    // checks that upper is still above it.
    void expectStaysAbove(QWidget *upper, QWidget *lower, const char *name) {
        ASSERT_NE(upper, nullptr) << name;
        ASSERT_NE(lower, nullptr) << name;
        settle();
        ASSERT_TRUE(upper->isVisible()) << name;
        std::optional<QPoint> at = harmlessPoint(lower);
        if (!at) {
            // Covered whole: the upper window is moved aside, as an operator would.
            upper->move(upper->pos() + QPoint(0, lower->height() / 3));
            settle();
            at = harmlessPoint(lower);
        }
        ASSERT_TRUE(at.has_value()) << name << ": no free point of the window below";
        test::xwm::clickAt(*at);
        settle();
        EXPECT_GT(test::xwm::stackPosition(upper), test::xwm::stackPosition(lower))
            << name << ": a click on the window below brought it over the window opened from it";
    }
};

TEST_F(WindowManager, WindowsOpenedFromAnotherStayAboveIt) {
    ASSERT_TRUE(test::xwm::running());
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    settle();
    ASSERT_NE(main, nullptr);

    traffic::ui::TrafficWindows &traffic = windows.traffic();
    test::control<QAction>(main, "Reportes1")->trigger();
    expectStaysAbove(traffic.reportsWindow(), main, "Reportes");
    traffic.reportsWindow()->close();
    traffic::ui::showLogWindow(traffic);
    expectStaysAbove(traffic.logWindow(), main, "Log");
    traffic.logWindow()->close();
    test::control<QAction>(main, "Configuracin1")->trigger();
    expectStaysAbove(windows.optionsWindow(), main, "Opciones");
    windows.optionsWindow()->close();
    test::control<QToolButton>(main, "SpeedButton5")->click();
    expectStaysAbove(windows.searchWindow(), main, "Buscar");
    windows.searchWindow()->close();
    windows.replicationWindow()->show();
    expectStaysAbove(windows.replicationWindow(), main, "Replicar");
    windows.replicationWindow()->close();
    test::control<QAction>(main, "RF1")->trigger();
    TFTrafico1 *report = traffic.trafficReportWindow();
    expectStaysAbove(report, main, "*.TRF");
    ASSERT_NE(report, nullptr);
    test::control<QPushButton>(report, "btnConfigurar")->click();
    expectStaysAbove(traffic.rateFilterWindow(), report, "Configurar (filtro de tarifas)");
    traffic.rateFilterWindow()->close();
    report->close();
    settle();
    test::control<QAction>(main, "AB2")->trigger();
    expectStaysAbove(main->findChild<yarvo::ratetables::ui::TfTablas *>(), main, "Tabla");
    if (auto *tables = main->findChild<yarvo::ratetables::ui::TfTablas *>()) tables->close();
    test::control<QToolButton>(main, "BChange")->click();
    expectStaysAbove(&login, main, "Usuario (cambio de usuario)");
    test::control<QPushButton>(&login, "BCancelar")->click();
}

// Without a task bar a minimised window comes back only through the command
// that opened it: minimising the traffic report must leave the main window
// as it was.
TEST_F(WindowManager, MinimisingTheTrafficReportLeavesTheMainWindowAsItWas) {
    ASSERT_TRUE(test::xwm::running());
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    settle();
    ASSERT_NE(main, nullptr);
    test::control<QAction>(main, "RF1")->trigger();
    TFTrafico1 *report = windows.traffic().trafficReportWindow();
    ASSERT_NE(report, nullptr);
    settle();
    ASSERT_FALSE(test::xwm::iconified(main));
    report->showMinimized();
    settle();
    EXPECT_TRUE(test::xwm::iconified(report));
    EXPECT_FALSE(test::xwm::iconified(main)) << "the main window was minimised with the traffic report";
    EXPECT_FALSE(main->isMinimized());
    // "*.TRF" again brings it back, over the main window.
    test::control<QAction>(main, "RF1")->trigger();
    settle();
    EXPECT_FALSE(test::xwm::iconified(report));
    EXPECT_GT(test::xwm::stackPosition(report), test::xwm::stackPosition(main));
    report->close();
}

// Under the window manager the old user's windows were owned by a main
// window that is gone: after a change of user through the login window none
// of them is left on the screen.
TEST_F(WindowManager, AChangeOfUserLeavesNoneOfTheOldUsersWindowsOnTheScreen) {
    ASSERT_TRUE(test::xwm::running());
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    settle();
    ASSERT_NE(main, nullptr);
    test::control<QAction>(main, "RF1")->trigger();
    test::control<QAction>(main, "AB2")->trigger();
    test::control<QAction>(main, "Reportes1")->trigger();
    settle();
    ASSERT_TRUE(windows.traffic().trafficReportWindow() && windows.traffic().trafficReportWindow()->isVisible());
    ASSERT_TRUE(windows.traffic().reportsWindow()->isVisible());
    // The alarm reports disable the main window: "Usuario" is asked for as its button asks.
    login.showForChangeOfUser();
    settle();
    auto *after = signIn(login);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after, main);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    QStringList left;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != after && !qobject_cast<TFSplash *>(w))
            left << w->objectName() + " \"" + w->windowTitle() + "\"";
    EXPECT_EQ(left.join(", ").toStdString(), "");
    EXPECT_TRUE(after->isEnabled());
}

// A box comes up above the window the operator is using, even one that stays
// above the main window, and takes a click there. The box here is the
// refusal of FTP work, which the main window shows ("Comprobar archivos
// ahora" in the options during a collection).
TEST_F(WindowManager, ABoxComesUpAboveTheWindowInUseAndTakesAClick) {
    ASSERT_TRUE(test::xwm::running());
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    settle();
    ASSERT_NE(main, nullptr);
    traffic::ui::TrafficWindows &traffic = windows.traffic();
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } cases[] = {
        {"Opciones",
         [&]() -> QWidget * {
             test::control<QAction>(main, "Configuracin1")->trigger();
             return windows.optionsWindow();
         }},
        {"Reportes",
         [&]() -> QWidget * {
             test::control<QAction>(main, "Reportes1")->trigger();
             return traffic.reportsWindow();
         }},
        {"*.TRF",
         [&]() -> QWidget * {
             test::control<QAction>(main, "RF1")->trigger();
             return traffic.trafficReportWindow();
         }},
    };
    const QString refusal = QString::fromUtf8("No se inicia la recolección de tráfico: ya hay una en curso");
    // Real boxes: a script that goes at once leaves none installed, the
    // fixture's included.
    { ui::DialogScript none; }
    ASSERT_EQ(ui::activeScript(), nullptr);
    for (const auto &c : cases) {
        QWidget *window = c.open();
        ASSERT_NE(window, nullptr) << c.name;
        settle();
        ASSERT_TRUE(window->isVisible()) << c.name;
        // The operator works in it.
        const std::optional<QPoint> at = harmlessPoint(window);
        ASSERT_TRUE(at.has_value()) << c.name;
        test::xwm::clickAt(*at);
        settle();

        QString shown;  // the box goes with its exec: what it showed is kept
        bool active = false, tookClick = false;
        int boxAt = -1, windowAt = -1;
        // Runs inside the box's own loop, once it shows.
        QTimer::singleShot(0, window, [&] {
            settle();
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            active = QApplication::activeWindow() == box;
            boxAt = test::xwm::stackPosition(box);
            windowAt = test::xwm::stackPosition(window);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            if (ok) test::xwm::clickAt(ok->mapToGlobal(ok->rect().center()));
            settle();
            tookClick = !box->isVisible();
            if (box->isVisible()) box->done(QMessageBox::Ok);  // never left blocking the test
        });
        emit comm::ftpService().message(refusal);
        ASSERT_EQ(shown, refusal) << c.name << ": the box did not come up";
        EXPECT_TRUE(active) << c.name << ": the box is not the active window";
        EXPECT_GT(boxAt, windowAt) << c.name << ": the box came up under the window in use";
        EXPECT_TRUE(tookClick) << c.name << ": the box did not take the click on its button";
        window->close();
        settle();
    }
}

// The FTP memo reads collection and publication: six lines of sixty
// characters at least on the smallest screen, more on larger ones, inside the
// main window as the window manager framed it.
TEST_F(WindowFitTest, FtpMemoShowsSixLinesOfSixtyCharacters) {
    TFUsuarios login(windows.mainWindowLink());
    auto *main = test::startFromLogin(windows, login);
    settle();
    ASSERT_NE(main, nullptr);
    settle();
    auto *memo = test::control<QPlainTextEdit>(main, "MemoFtp");
    ASSERT_TRUE(memo->isVisible());
    const QFontMetrics fm(memo->font());
    const QSize room = memo->viewport()->size();
    const int lines = room.height() / fm.lineSpacing(), columns = room.width() / fm.averageCharWidth();
    std::printf("MemoFtp %dx%d: %d lines of %d characters\n", memo->width(), memo->height(), lines, columns);
    EXPECT_GE(lines, 6);
    EXPECT_GE(columns, 60);
    if (expectedScreen().height() >= 1024) {
        EXPECT_GE(lines, 8);
    }
    EXPECT_TRUE(QRect(QPoint(), main->size()).contains(QRect(memo->mapTo(main, QPoint()), memo->size())));
    // Nothing in English over the progress bar.
    for (QGroupBox *g : main->findChildren<QGroupBox *>()) EXPECT_NE(g->title().toStdString(), "progress bar");
}

TEST(StandardDialogs, QuestionButtonsReadInSpanish) {
    auto box = ui::createQuestionBox(QStringLiteral("¿Seguro?"));
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Sí"));
    EXPECT_EQ(box->button(QMessageBox::No)->text().remove('&'), QStringLiteral("No"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
}
