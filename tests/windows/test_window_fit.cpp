// Every window of the program on the smallest screen it accepts (the offscreen
// screen is 800 x 600): it fits, and every control it shows lies inside it at
// no less than its minimum size. Standard dialogs speak Spanish.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFConfiguracion.h"
#include "core/ui/TFUsuarios.h"
#include "platform/ui/Dialogs.h"
#include "ratetables/ui/TfTablas.h"
#include "support/TestSupport.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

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
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w)) text = g->title();
    return text.isEmpty() ? name : name + " \"" + text + "\"";
}

// Problems of the window as it is shown now: outside the screen, controls
// outside the window or squeezed below their minimum size.
QStringList problemsOf(QWidget *window) {
    QStringList out;
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!screen.contains(frame))
        out << QStringLiteral("window %1x%2 at %3,%4 leaves the screen %5x%6")
                   .arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())
                   .arg(screen.width()).arg(screen.height());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isControl(w) || w->isWindow() || partOfAnotherControl(w, window)) continue;
        QWidget *bound = boundOf(w, window);
        const QRect inside = bound->rect();
        const QRect r(w->mapTo(bound, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            out << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the window %6x%7")
                       .arg(describe(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                       .arg(inside.width()).arg(inside.height());
        const QSize min = w->minimumSize().isEmpty() ? w->minimumSizeHint() : w->minimumSize();
        if (min.isValid() && (w->width() < min.width() || w->height() < min.height()))
            out << QStringLiteral("%1 is %2x%3, below its minimum %4x%5")
                       .arg(describe(w)).arg(w->width()).arg(w->height()).arg(min.width()).arg(min.height());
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
            QCoreApplication::processEvents();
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
        app::installWiring();
    }
    void TearDown() override {
        delete ui::currentMainWindow();
        ui::setCurrentMainWindow(nullptr);
        ui::setEndProgramHook({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    void expectFits(QWidget *w, const char *name) {
        ASSERT_NE(w, nullptr) << name;
        w->show();
        QCoreApplication::processEvents();
        const QStringList problems = problemsOnEveryPage(w);
        EXPECT_TRUE(problems.isEmpty()) << name << " (" << w->width() << "x" << w->height() << "):\n  "
                                        << problems.join("\n  ").toStdString();
        std::printf("%s %dx%d\n", name, w->frameGeometry().width(), w->frameGeometry().height());
        w->hide();
    }
    test::TempEnv env;
    ui::DialogScript dialogs;
    int ended = 0;
};

}  // namespace

TEST_F(WindowFitTest, EveryWindowFitsAnEightHundredBySixHundredScreen) {
    ASSERT_EQ(QApplication::primaryScreen()->availableGeometry().size(), QSize(800, 600));
    TFUsuarios login;
    app::createStartupWindows();
    expectFits(&login, "TFUsuarios");
    login.show();
    QTest::keyClicks(login.txtNombre, "MAESTRA");
    QTest::keyClicks(login.txtPassword, "907");
    QTest::mouseClick(login.BAceptar, Qt::LeftButton);
    ASSERT_EQ(ended, 0);
    auto *main = qobject_cast<TFMain *>(ui::currentMainWindow());
    ASSERT_NE(main, nullptr);
    expectFits(main, "TFMain");
    main->show();
    expectFits(FConfiguracion, "TFConfiguracion");
    expectFits(FBrowser, "TFBrowser");
    expectFits(FBusqueda, "TFBusqueda");
    expectFits(FReplicar, "TFReplicar");
    expectFits(FLog, "TFLog");
    expectFits(FReportes, "TFReportes");
    expectFits(FZip, "TFZip");
    expectFits(FAZip, "TFAZip");
    expectFits(FFiltroTrafico1, "TFFiltroTrafico1");
    main->RF1Click();
    expectFits(FTrafico1, "TFTrafico1");
    if (FTrafico1) FTrafico1->close();
    main->AB2Click();
    auto *tables = main->findChild<yarvo::ratetables::ui::TfTablas *>();
    expectFits(tables, "TfTablas");
    if (tables) tables->close();
}

TEST(StandardDialogs, QuestionButtonsReadInSpanish) {
    auto box = ui::createQuestionBox(QStringLiteral("¿Seguro?"));
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Sí"));
    EXPECT_EQ(box->button(QMessageBox::No)->text().remove('&'), QStringLiteral("No"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
}
