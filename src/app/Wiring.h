#pragma once
// The program's windows and the wiring between them: the login window to the
// main windows it builds, each main window to the services of the
// rate-table editor, the communication and the reports, the options window
// to the log window. The program entry makes one Windows (tests one each).
#include <memory>

class TFBrowser;
class TFBusqueda;
class TFConfiguracion;
class TFReplicar;
class TFUsuarios;

namespace yarvo::ui {
class MainWindowLink;
}

namespace yarvo::comm::ui {
class UpgradeWindows;
}
namespace yarvo::traffic::ui {
class TrafficWindows;
}

namespace yarvo::app {

// Holds the start-up windows of the subsystems and the services every main
// window is given; deletes the windows it holds with itself. It outlives the
// main windows it wires.
class Windows {
public:
    Windows();
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;
    ~Windows();

    // The main window the login made current; the login window is given it
    // when created, the windows that follow the main window read it.
    ui::MainWindowLink &mainWindowLink();
    // The login window builds its main windows through this wiring.
    void installWiring(TFUsuarios &login);
    // Creates the start-up windows after the login window, in their order.
    void createStartupWindows();

    // The start-up windows (null before createStartupWindows).
    TFBusqueda *searchWindow() const;
    TFReplicar *replicationWindow() const;
    TFBrowser *helpWindow() const;
    TFConfiguracion *optionsWindow() const;
    comm::ui::UpgradeWindows &upgrades();
    traffic::ui::TrafficWindows &traffic();

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace yarvo::app
