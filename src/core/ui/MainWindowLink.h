#pragma once
// The main window the login made current, as the windows below the console
// see it: a window to disable and keep others above, and what it offers them
// (MainWindowApi). The login window sets it; src/app owns the one link of
// the program and hands it to the windows that follow the main window.
#include <QPointer>

class QWidget;

namespace yarvo::ui {

class MainWindowApi;

class MainWindowLink {
public:
    // The current main window, or nullptr before the first login.
    QWidget *current() const;
    void setCurrent(QWidget *w);
    // What the current main window offers the other windows; nullptr when
    // there is none or it offers nothing.
    MainWindowApi *currentApi() const;

private:
    QPointer<QWidget> main_;
};

}  // namespace yarvo::ui
