// Program entry: creates the start-up windows in their order, then runs the
// event loop, which shows the login window first.
#include "app/Wiring.h"
#include "comm/FtpService.h"
#include "console/Replication.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Process.h"
#include "platform/ui/Application.h"

int main(int argc, char **argv) {
    // Under a file size limit a write that goes beyond it fails (EFBIG) and
    // is told as a full disk is, instead of killing the program half-way.
    yarvo::ignoreFileSizeSignal();
    yarvo::ui::Application app(argc, argv);
    // The program ends through "Salir" or a refused login, never because
    // the last visible window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    // The start-up windows live until the end of the program, after the
    // FTP work has stopped.
    yarvo::app::Windows windows;
    auto *login = new TFUsuarios(windows.mainWindowLink());  // the login window runs the start-up sequence
    // What a killed run left half done is completed or undone before any window or FTP work touches the clients.
    if (!yarvo::ui::endRequested()) yarvo::finishInterruptedReplications(yarvo::session::workingFolder());
    windows.installWiring(*login);
    windows.createStartupWindows();

    int code = 0;
    if (!yarvo::ui::endRequested()) {
        login->show();
        code = app.exec();
    }
    delete login;
    // Running FTP work stops and both connections are quit before the end.
    yarvo::comm::shutdownFtpService();
    return code;
}
