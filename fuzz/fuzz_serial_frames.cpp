// Serial protocol: received packets (command frames and 132-byte file
// blocks) checked, the login text's controller identification and the
// firmware version payload read.
#include "FuzzSupport.h"
#include "comm/serial/SerialWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo::serial;
    const QByteArray packet = yarvo::fuzz::bytes(data, size);
    for (bool command : {true, false}) {
        QByteArray payload;
        if (checkSerialPacket(packet, command, &payload)) {
            (void)trafficExtensionOf(payload);
            const QByteArray id = loginControllerId(payload);
            if (controllerIdAccepted(id)) (void)controllerIdDisplay(id);
        }
    }
    const QByteArray id = loginControllerId(packet);
    (void)controllerIdAccepted(id);
    (void)controllerIdDisplay(id);
    (void)trafficExtensionOf(packet);
    return 0;
}
