// The program's road from login to the main window, through the real wiring.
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
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TrafficWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace yarvo;

namespace {
// Each test builds its own login window inside the test body, so it is gone before TearDown closes
// what is left. Members are destroyed in reverse order: windows goes first and env last, so the
// temporary folder is still there while the windows are taken down.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before a test body builds the login window, so that Dirbase leads the program to
        // the temporary working folder.
        env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
        ui::resetEndRequest();
        // The hook body only counts, so a request to end the program becomes a number the tests
        // can compare.
        ui::setEndProgramHook([this] { ++ended; });
        TFUsuarios::setInstanceNameForTests(
            QStringLiteral("YarvoProgramTest%1").arg(QCoreApplication::applicationPid()));
        TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    }
    void TearDown() override {
        // Closing comes before the hook is cleared, so an end of program that the closing asks for
        // still finds it. The hook holds this fixture's address and must not outlive it.
        test::closeProgramWindows(windows.mainWindowLink());
        ui::setEndProgramHook({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    test::TempEnv env;
    ui::DialogScript dialogs;
    int ended = 0;
    app::Windows windows;
};
}  // namespace

TEST_F(ProgramTest, LoginOpensMainWindowCaptionedWithTheUser) {
    // The lower number is made second and in lower case, and a plain byte order would put LOC03
    // first ('L' is 76, 'l' is 108). The main window is still expected to show client 1.
    QDir(env.workingFolder()).mkpath("LOC03");
    QDir(env.workingFolder()).mkpath("loc01");
    TFUsuarios login(windows.mainWindowLink());
    windows.installWiring(login);
    windows.createStartupWindows();
    EXPECT_NE(windows.optionsWindow(), nullptr);
    EXPECT_NE(windows.helpWindow(), nullptr);
    // The pointer is tested before isVisible, so a window that was not created fails the
    // expectation and does not crash the test.
    for (QWidget *w :
         std::initializer_list<QWidget *>{windows.searchWindow(), windows.replicationWindow(),
                                          windows.traffic().logWindow(), windows.traffic().reportsWindow(),
                                          windows.upgrades().addWindow(), windows.upgrades().upgradeWindow(),
                                          windows.traffic().rateFilterWindow()})
        EXPECT_TRUE(w && !w->isVisible());
    EXPECT_FALSE(windows.optionsWindow()->isVisible());
    login.show();
    test::typeLogin(login);
    ASSERT_EQ(ended, 0);
    auto *main = qobject_cast<TFMain *>(windows.mainWindowLink().current());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(windows.helpWindow()->mainWindow(), main);  // the start-up windows serve it
    // The name is expected with its padding: 7 letters and 17 spaces make 24 characters.
    EXPECT_EQ(main->windowTitle(), "MAESTRA" + QString(17, ' '));
    EXPECT_EQ(test::control<QLineEdit>(main, "txtCliente")->text().toInt(), 1);
    // Change of user: "Usuario" then "Cancelar" returns to the same window.
    QTest::mouseClick(test::control<QToolButton>(main, "BChange"), Qt::LeftButton);
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(main->operation(), TFMain::Operation::ChangeOfUser);
    QTest::mouseClick(test::control<QPushButton>(&login, "BCancelar"), Qt::LeftButton);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(windows.mainWindowLink().current(), main);
    EXPECT_EQ(ended, 0);
}

TEST_F(ProgramTest, TableCommandOpensNumberedEditorWindows) {
    QDir(env.workingFolder()).mkpath("TABLAS/ABC");
    TFUsuarios login(windows.mainWindowLink());
    windows.installWiring(login);
    login.show();
    test::typeLogin(login);
    auto *main = qobject_cast<TFMain *>(windows.mainWindowLink().current());
    ASSERT_NE(main, nullptr);
    test::control<QAction>(main, "Ver1")->trigger();
    ASSERT_EQ(test::control<QListWidget>(main, "ListBox2")->count(), 1);
    test::control<QListWidget>(main, "ListBox2")->setCurrentRow(0);
    // setCurrentRow moves the selection without the itemClicked signal, which Qt sends for a mouse
    // click, so the test emits it itself.
    emit test::control<QListWidget>(main, "ListBox2")
        ->itemClicked(test::control<QListWidget>(main, "ListBox2")->currentItem());
    EXPECT_EQ(main->selectedAcronym(), "ABC");
    test::control<QAction>(main, "AB2")->trigger();
    test::control<QAction>(main, "COS1")->trigger();
    EXPECT_EQ(main->tableWindowCounter(), 2);
    QStringList captions;
    // topLevelWidgets also returns hidden windows and gives no fixed order, hence the filter and
    // the sort before comparing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith("Tabla ")) captions << w->windowTitle();
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Tabla 1", "Tabla 2"}));
    EXPECT_FALSE(test::control<QListWidget>(main, "ListBox2")->isVisible());
}
