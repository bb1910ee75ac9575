#pragma once
// Tests that run the program's windows from the login window on.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Wiring.h"
#include "console/ui/TFMain.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TFSplash.h"
#include "core/ui/TFUsuarios.h"
#include "support/Controls.h"

namespace yarvo::test {

// Types the user and password into the login window and clicks "Aceptar".
inline void typeLogin(::TFUsuarios &login, const QString &user = QStringLiteral("MAESTRA"),
                      const QString &password = QStringLiteral("907")) {
    QTest::keyClicks(control<QLineEdit>(&login, "txtNombre"), user);
    QTest::keyClicks(control<QLineEdit>(&login, "txtPassword"), password);
    QTest::mouseClick(control<QPushButton>(&login, "BAceptar"), Qt::LeftButton);
}

// The program's start as the operator sees it: the login window wired to
// the windows, the start-up windows made, the login shown and typed in.
// Returns the main window it opened, nullptr when none.
inline ::TFMain *startFromLogin(app::Windows &windows, ::TFUsuarios &login) {
    windows.installWiring(login);
    windows.createStartupWindows();
    login.show();
    typeLogin(login);
    return qobject_cast<::TFMain *>(windows.mainWindowLink().current());
}

// The end of a case: the current main window goes, and so does a login's
// splash, which would end itself only after its two seconds.
inline void closeProgramWindows(ui::MainWindowLink &link) {
    delete link.current();
    link.setCurrent(nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<::TFSplash *>(w)) delete w;
}

}  // namespace yarvo::test
