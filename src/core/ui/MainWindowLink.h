#pragma once
// The main window the login made current, as the windows below the console
// see it: a window to disable and keep others above, and what it offers them
// (MainWindowApi).
class QWidget;

namespace yarvo::ui {

class MainWindowApi;

// The current main window, or nullptr before the first login.
QWidget *currentMainWindow();
void setCurrentMainWindow(QWidget *w);
// What the current main window offers the other windows; nullptr when there
// is none or it offers nothing.
MainWindowApi *currentMainWindowApi();

}  // namespace yarvo::ui
