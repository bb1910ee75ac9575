// Commands that hand work to a program of the machine say so when that
// program is missing, instead of doing nothing.
#include "console/ui/MainWindowFixture.h"
#include "support/Controls.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <functional>

using namespace yarvo;

namespace {
// The commands through their controls: the dial button, the help menu's
// "Actualización" and the "E-mail" button.
void dial(TFMain *w) { test::control<QToolButton>(w, "SpeedButton12")->click(); }
void openUpdatePage(TFMain *w) { test::control<QAction>(w, "Actualizacin1")->trigger(); }
void sendEmail(TFMain *w) { test::control<QPushButton>(w, "BEmail")->click(); }
}  // namespace

// Each case runs in a fresh fixture with its own config.ini. An empty dialer value and a path that
// does not exist must give different messages, and the second names the path alone, without the
// "--nuevo" argument.
TEST(MissingPrograms, DialerAndUpdatePageSayWhatIsMissing) {
    struct Case {
        const char *config;
        void (*command)(TFMain *);
        const char *message;
    } cases[] = {
        {"PhoneDialer=\r\n", &dial, "No hay un marcador telefónico configurado (PhoneDialer en config.ini)."},
        {"PhoneDialer=/nonexistent/yarvo-dialer --nuevo\r\n", &dial,
         "No se pudo iniciar el marcador telefónico \"/nonexistent/yarvo-dialer\"."},
        {"UpdatePage=\r\n", &openUpdatePage,
         "No hay una página de actualizaciones configurada (UpdatePage en config.ini)."},
    };
    for (const Case &c : cases) {
        test::MainWindowFixture f;
        f.env.writeFile("prog/config.ini", QByteArray("[Instalacion]\r\n") + c.config);
        TFMain *w = f.openWindow();
        // Forgets what opening the window may have asked, so the list compared below holds the
        // command's message alone.
        f.dialogs.asked.clear();
        c.command(w);
        // Read at once, without running the event loop: these messages must be there when the
        // command returns.
        EXPECT_EQ(f.dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.config;
    }
}

namespace {

// An xdg-open of the test's own on PATH: it writes what it was given and ends
// with the exit code written beside it (3: no program for the address).
struct FakeOpener {
    // Relies on the trailing slash of folder, since file names are appended to it directly. With
    // exit code 3 the script adds its first argument to the file args in that folder and ends with
    // "exit 3".
    explicit FakeOpener(const test::TempEnv &env, int exitCode) : folder(env.path("bin/")) {
        env.writeFile("bin/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"%1args\"\nexit %2\n")
                                          .arg(folder)
                                          .arg(exitCode)
                                          .toUtf8());
        QFile::setPermissions(folder + "xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        // Goes in front of the old PATH, so this xdg-open is found before an installed one while
        // other programs can still be found.
        qputenv("PATH", folder.toUtf8() + ":" + oldPath);
    }
    // PATH belongs to the whole process; left changed, later tests would search this folder too.
    ~FakeOpener() { qputenv("PATH", oldPath); }
    QString folder;
    QByteArray oldPath;
};

// The opener's end comes through the event loop.
QStringList messagesOnceAnswered(test::MainWindowFixture &f) {
    // Returns as soon as one message is there. After 120 seconds without any it records a failure
    // and still returns the empty list, so the caller's comparison fails too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.dialogs.asked.empty(); }, 120000)) << "nothing said";
    return f.dialogs.texts();
}

}  // namespace

TEST(MissingPrograms, UpdatePageAndEmailSayWhenNoProgramTakesThem) {
    struct Case {
        const char *config;
        const char *email;
        void (*command)(TFMain *);
        const char *message;
    } cases[] = {
        {"UpdatePage=http://ejemplo.com/actualizar\r\n", "", &openUpdatePage,
         "No se pudo abrir la página de actualizaciones \"http://ejemplo.com/actualizar\": no hay un navegador "
         "disponible (xdg-open terminó con el código 3)."},
        {"", "ana@ejemplo.com", &sendEmail,
         "No se pudo abrir un mensaje para \"ana@ejemplo.com\": no hay un programa de correo disponible "
         "(xdg-open terminó con el código 3)."},
    };
    for (const Case &c : cases) {
        test::MainWindowFixture f;
        f.env.writeFile("prog/config.ini", QByteArray("[Instalacion]\r\n") + c.config);
        // Declared after the fixture, so it is destroyed first and PATH is restored before the
        // fixture goes.
        FakeOpener opener(f.env, 3);
        TFMain *w = f.openWindow();
        test::control<QLineEdit>(w, "txtEmail")->setText(QString::fromUtf8(c.email));
        f.dialogs.asked.clear();
        c.command(w);
        EXPECT_EQ(messagesOnceAnswered(f), QStringList{QString::fromUtf8(c.message)}) << c.config;
    }
    // No xdg-open at all: said as well.
    test::MainWindowFixture f;
    const QByteArray path = qgetenv("PATH");
    // PATH becomes this one folder, in which the test puts nothing, so starting xdg-open itself
    // fails instead of a script ending with a code.
    qputenv("PATH", f.env.path("empty").toUtf8());
    TFMain *w = f.openWindow();
    test::control<QLineEdit>(w, "txtEmail")->setText("ana@ejemplo.com");
    f.dialogs.asked.clear();
    test::control<QPushButton>(w, "BEmail")->click();
    const QStringList said = messagesOnceAnswered(f);
    // Put back only once the message has come, so the whole attempt runs under the bare PATH.
    qputenv("PATH", path);
    EXPECT_EQ(said, QStringList{QString::fromUtf8("No se pudo abrir un mensaje para \"ana@ejemplo.com\": no hay un "
                                                  "programa de correo disponible (no se pudo ejecutar xdg-open: "
                                                  "instale xdg-utils).")});
}
