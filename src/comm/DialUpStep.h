#pragma once
// The dial-up step that comes before every FTP connect: when the saved
// connection settings choose "Conexión Dial-up" and no link is up, the entry
// is dialled and the connect waits for it.
#include <functional>

#include "core/DialSettings.h"

namespace yarvo {
class Dialer;
}

namespace yarvo::comm {

// False when nothing may be connected (dial-up chosen without an entry name).
// Throws DialError "Error en conexión YarvoDial: " + the dialer's text when
// the link does not come up.
// stopped, when given, ends the dial and the wait for the link ("Desconectar");
// the DialError then says only "Se detuvo el marcado de [entry]".
bool dialUpStep(Dialer &dialer, const DialChoice &choice, const std::function<bool()> &stopped = {});
// The same with YarvoDial.TCP and the options window's dialer; this is what
// the main window installs as FtpHooks::dialUp.
bool standardDialUpStep(const std::function<bool()> &stopped = {});

}  // namespace yarvo::comm
