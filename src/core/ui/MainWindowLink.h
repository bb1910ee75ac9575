#pragma once
// How the login window reaches the main window without depending on the
// console: the program entry installs these callbacks.
#include <QString>
#include <functional>

class QWidget;

namespace yarvo::ui {

struct MainWindowLink {
    // Builds a fresh main window (it shows itself maximised while created).
    std::function<QWidget *()> create;
    // Whether the main window waits for a change of user ("Usuario"), and
    // setting it so.
    std::function<bool(QWidget *)> changingUser;
    std::function<void(QWidget *)> beginChangeOfUser;
    // Runs the main window's "Desconectar" (drops both FTP connections).
    std::function<void(QWidget *)> disconnect;
};

void setMainWindowLink(MainWindowLink link);
const MainWindowLink &mainWindowLink();

// The current main window, or nullptr before the first login.
QWidget *currentMainWindow();
void setCurrentMainWindow(QWidget *w);

}  // namespace yarvo::ui
