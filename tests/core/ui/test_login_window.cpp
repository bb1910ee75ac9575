/*
 * Drives the login window TFUsuarios with key strokes and clicks and checks what it leaves behind:
 * files, dialogs, requests to end the program and the main window. Its constructor runs the start
 * checks and prepares the working folder, so config.ini and the screen size must be set before one
 * is built. A good login calls the factory set by login() and puts the new window in the
 * MainWindowLink; a refused login or start reaches the end hook, which counts in place of ending.
 * The count sits in the fixture, so tests with several scenes reset it between them.
 */
#include <gtest/gtest.h>

#include "core/Session.h"
#include "core/UserFile.h"
#include "core/ui/MainWindowApi.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace yarvo;

namespace {

// Kept outside the window so that the counts outlast it: a change of user deletes one main window
// and builds another on the same FakeMain.
struct FakeMain {
    bool changingUser = false;
    int created = 0;
    int disconnects = 0;
};

// A main window that counts what the login window asks of it.
class FakeMainWindow : public QWidget, public ui::MainWindowApi {
public:
    explicit FakeMainWindow(FakeMain &fake) : fake_(fake) { setObjectName("FakeMain"); }
    QWidget *asWidget() override { return this; }
    bool isChangingUser() const override { return fake_.changingUser; }
    // Sets the flag in the shared FakeMain, which nothing here clears, so a window built later
    // reports it as well.
    void beginChangeOfUser() override { fake_.changingUser = true; }
    void disconnectFtp() override { ++fake_.disconnects; }
    QString currentOffice() const override { return {}; }
    QString shownClientOffice() const override { return {}; }
    void showClientInFolder(const QString &) override {}
    void showCurrentAgain() override {}
    void refreshAcronyms() override {}
    QString selectedAcronym() const override { return {}; }
    void hideAcronymList() override {}
    int collectionInterval() const override { return 0; }
    void setCollectionTimerRunning(bool) override {}
    void dropOneOffCollection() override {}

private:
    FakeMain &fake_;
};

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetEndRequest();
        ended = 0;
        env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
        ui::setEndProgramHook([this] { ++ended; });
        // The process id keeps the instance lock apart from that of another test process running
        // at the same time, which would otherwise get this start refused.
        TFUsuarios::setInstanceNameForTests(QStringLiteral("YarvoLoginTest%1").arg(QCoreApplication::applicationPid()));
        TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1024, 768); });
    }
    void TearDown() override {
        // The factory makes the main window without a parent, so the fixture deletes the current
        // one, then clears the link so that it does not keep a dangling pointer.
        delete link.current();
        link.setCurrent(nullptr);
        // A login's splash ends itself after its two seconds; a case ends sooner.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFSplash *>(w)) delete w;
        // These hooks are process-wide and the end hook captures this fixture, so they must not
        // outlast it.
        ui::setEndProgramHook({});
        ui::setExceptionHandler({});
        TFUsuarios::setScreenSizeSourceForTests({});
    }
    // Types into the fields and accepts. keyClicks adds to the text already there, so the fields
    // must be empty; showForChangeOfUser empties the name for a second login. The click is handled
    // before mouseClick returns, so the outcome can be checked at once.
    void login(TFUsuarios &w, const QString &name, const QString &pw) {
        w.setMainWindowFactory([this]() -> ui::MainWindowApi * {
            ++fake.created;
            return new FakeMainWindow(fake);
        });
        QTest::keyClicks(test::control<QLineEdit>(&w, "txtNombre"), name);
        QTest::keyClicks(test::control<QLineEdit>(&w, "txtPassword"), pw);
        QTest::mouseClick(test::control<QPushButton>(&w, "BAceptar"), Qt::LeftButton);
    }
    test::TempEnv env;
    ui::DialogScript dialogs;
    FakeMain fake;
    int ended = 0;
    ui::MainWindowLink link;  // what the login windows make current
};

}  // namespace

TEST_F(LoginWindowTest, DefaultAdministratorLogsInWithAllRights) {
    TFUsuarios w(link);
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "PASSWORD.TCP").isFile());
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "Temporal").isDir());
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "UPGRADE").isDir());
    w.show();
    login(w, "MAESTRA", "907");
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(fake.created, 1);
    ASSERT_NE(link.current(), nullptr);
    EXPECT_EQ(link.current()->windowTitle(), "MAESTRA" + QString(17, ' '));
    EXPECT_EQ(session::userRights(), padTo24("123456"));
    for (QChar r : QStringLiteral("123456")) EXPECT_TRUE(session::hasRight(r));
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(LoginWindowTest, RefusedLoginsEndTheProgram) {
    // Wrong password, wrong letter case, and Null typed as name or as password: Null marks an
    // unused slot and is refused as a login.
    const struct {
        QString name, pw;
    } cases[] = {{"MAESTRA", "908"}, {"maestra", "907"}, {"Null", "907"}, {"MAESTRA", "Null  "}};
    for (const auto &c : cases) {
        ended = 0;
        // Built afresh per case; the previous window is gone by then, so its instance lock does
        // not get this start refused.
        TFUsuarios w(link);
        w.show();
        login(w, c.name, c.pw);
        EXPECT_EQ(ended, 1) << c.name.toStdString() << "/" << c.pw.toStdString();
        EXPECT_EQ(fake.created, 0);
    }
}

TEST_F(LoginWindowTest, MissingUserFileRefusesLogin) {
    TFUsuarios w(link);
    // The constructor has just made the file, so it is removed afterwards; the login must go by
    // the file as it is at the click and not by what was there at the start.
    QFile::remove(env.workingFolder() + "PASSWORD.TCP");
    w.show();
    login(w, "MAESTRA", "907");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(fake.created, 0);
}

TEST_F(LoginWindowTest, CancelEndsFirstLoginAndReturnsAtChangeOfUser) {
    {
        TFUsuarios w(link);
        w.show();
        QTest::mouseClick(test::control<QPushButton>(&w, "BCancelar"), Qt::LeftButton);
        EXPECT_EQ(ended, 1);
    }
    ended = 0;
    TFUsuarios w(link);
    w.show();
    login(w, "MAESTRA", "907");
    QWidget *first = link.current();
    // A change of user keeps the current main window but disables it, so that cancelling can hand
    // it back.
    w.showForChangeOfUser();
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(fake.changingUser);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(test::control<QLineEdit>(&w, "txtNombre")->text().isEmpty());
    QTest::mouseClick(test::control<QPushButton>(&w, "BCancelar"), Qt::LeftButton);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(link.current(), first);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(w.isVisible());
    // Aceptar at a change of user builds a fresh main window; the old one
    // goes once control is back in the event loop.
    w.showForChangeOfUser();
    QPointer<QWidget> old(first);
    login(w, "MAESTRA", "907");
    EXPECT_EQ(fake.created, 2);
    EXPECT_NE(link.current(), nullptr);
    // Comparing addresses works here because the old window still exists, so the new one cannot
    // have been given its memory.
    EXPECT_NE(link.current(), first);
    ASSERT_FALSE(old.isNull());
    EXPECT_FALSE(old->isVisible());
    // deleteLater is carried out by an event loop, and this test runs none, so the pending
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(LoginWindowTest, SecondInstanceIsRefusedAndFirstKeepsItsLock) {
    TFUsuarios first(link);
    EXPECT_EQ(ended, 0);
    {
        // Refused while first holds the lock. Its destruction at the end of the scope must leave
        // that lock alone, which third then proves.
        TFUsuarios second(link);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(dialogs.texts(), QStringList{"El programa ya esta corriendo. Esta instancia se cerrara"});
    }
    ended = 0;
    dialogs.asked.clear();
    TFUsuarios third(link);  // the first one still holds the lock
    EXPECT_EQ(ended, 1);
}

// With no runtime folder the lock goes beside the program; a folder where it
// cannot be made is said as such, not taken for a running instance.
TEST_F(LoginWindowTest, LockThatCannotBeMadeIsSaidAsSuch) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // A plain file where a folder is needed: nothing can be created under plain/prog/, so making
    // the lock there fails whatever rights the user has.
    env.writeFile("plain", "not a folder");
    const QString folder = env.path("plain/prog/");
    setProgramFolderForTests(folder);
    {
        TFUsuarios w(link);
        EXPECT_EQ(ended, 1);
        ASSERT_EQ(dialogs.texts().size(), 1);
        const QString text = dialogs.texts().first();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("No se pudo tomar el bloqueo de instancia única ") + folder))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Esta instancia se cerrara"))) << text.toStdString();
    }
    setProgramFolderForTests(env.programFolder());
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST_F(LoginWindowTest, SmallScreenGetsThreeLineMessage) {
    // Wide enough at 1024 but 24 short of the 600 in height, so one failing dimension is enough.
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1024, 576); });
    TFUsuarios w(link);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_EQ(dialogs.texts()[0].split('\n'),
              (QStringList{QStringLiteral("El programa necesita una resolución mínima de 800 X 600"),
                           "Resolución actual = 1024 X 576", QStringLiteral("La aplicación se cerrará")}));
}

TEST_F(LoginWindowTest, ExceptionHandlerShowsOfficeNumbersAndDisconnectsOnReset) {
    TFUsuarios w(link);
    w.show();
    // The login puts a main window in the link; the connection reset needs one to receive
    // disconnectFtp.
    login(w, "MAESTRA", "907");
    ui::dispatchException(std::make_exception_ptr(FileError("No se puede abrir LOC621/DATO.TCP")));
    // A phonebook error is dropped without a dialog, so two texts are expected from three errors.
    ui::dispatchException(std::make_exception_ptr(DialError("phonebook", ErrorKind::DialPhonebook)));
    ui::dispatchException(std::make_exception_ptr(FtpError("reset", 56, 0, ErrorKind::ConnectionReset)));
    EXPECT_EQ(dialogs.texts(), (QStringList{"ERROR : No se puede abrir LOC621/DATO.TCP", "ERROR : reset"}));
    EXPECT_EQ(fake.disconnects, 1);
    // An error escaping an event handler reaches the same handler. (A plain
    // event: one thrown through Qt's mouse handling leaves Qt's event data
    // behind, which the leak check would count against the test.)
    struct Thrower : QObject {
        bool event(QEvent *e) override {
            if (e->type() == QEvent::User) throw YarvoError("desde un botón");
            return QObject::event(e);
        }
    } thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("ERROR : desde un botón"));
}

// Ended at the screen check, the program changes no file: a missing working
// folder is neither reported nor written back, and no user file or scratch
// folder appears in the program folder.
TEST_F(LoginWindowTest, SmallScreenEndsBeforeAnyFileChanges) {
    const QByteArray ini = "[Directorio]\r\nDirbase=/no/such/folder/\r\n";
    env.writeFile("prog/config.ini", ini);
    // Taken after config.ini is written, so the later comparison shows any file or folder the
    // refused start adds or removes.
    const QStringList before = QDir(env.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(640, 480); });
    {
        TFUsuarios w(link);
        EXPECT_EQ(ended, 1);
        ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("El programa necesita una resolución mínima")));
    }
    EXPECT_EQ(env.readFile("prog/config.ini"), ini);
    EXPECT_EQ(QDir(env.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "PASSWORD.TCP"));

    // The same start on a large screen reports the folder and falls back.
    ui::resetEndRequest();
    ended = 0;
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1024, 768); });
    TFUsuarios w(link);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(dialogs.texts().last(),
              "Directorio inexistente(/no/such/folder/)\nDirectorio actual(" + env.programFolder() + ")");
    // The fallback makes the program folder the working folder, so the user file is created there.
    EXPECT_TRUE(QFileInfo::exists(env.programFolder() + "PASSWORD.TCP"));
}
