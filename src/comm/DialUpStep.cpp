#include "comm/DialUpStep.h"

#include "platform/Dialer.h"
#include "platform/Errors.h"

namespace yarvo::comm {

bool dialUpStep(Dialer &dialer, const DialChoice &choice, const std::function<bool()> &stopped) {
    if (!choice.dialUp || dialer.isConnected()) return true;
    if (choice.entry.isEmpty()) return false;
    dialer.setEntryName(choice.entry);
    // Called on the FTP work's thread: dial() blocks it until the link is up.
    if (dialer.dial(stopped)) return true;
    // A stop the operator asked for ("Desconectar") is told as a stop, not as a failure.
    if (dialer.wasStopped()) throw DialError(dialer.errorText());
    throw DialError(QStringLiteral("Error en conexión YarvoDial: ") + dialer.errorText());
}

bool standardDialUpStep(const std::function<bool()> &stopped) {
    return dialUpStep(optionsDialer(), readDialChoice(), stopped);
}

}  // namespace yarvo::comm
