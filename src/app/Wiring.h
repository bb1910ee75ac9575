#pragma once
// Connects the windows of the subsystems to one another: the login window to
// the main windows it builds, each main window to the services of the
// rate-table editor, the communication and the reports, the options window
// to the log window. Called once by the program entry (and by tests).
class TFUsuarios;

namespace yarvo::app {

// The login window builds its main windows through this wiring.
void installWiring(TFUsuarios &login);
// Creates the start-up windows after the login window, in their order.
void createStartupWindows();

}  // namespace yarvo::app
