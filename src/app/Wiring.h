#pragma once
// Connects the windows of the subsystems to one another: the login window to
// the main window, the main window's menus to the rate-table editor and the
// options window. Called once by the program entry (and by tests).
namespace yarvo::app {

void installWiring();
// Creates the start-up windows after the login window, in their order.
void createStartupWindows();

}  // namespace yarvo::app
