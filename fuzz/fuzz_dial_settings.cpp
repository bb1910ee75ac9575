// YarvoDial.TCP, the connection settings: its lines parsed and written back.
#include "FuzzSupport.h"
#include "core/DialSettings.h"
#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    const QStringList lines = fromCp1252(fuzz::bytes(data, size)).split('\n');
    const DialSettings s = parseDialSettings(lines);
    (void)parseDialSettings(dialSettingsLines(s));
    (void)validCheckMinutes(s.minutes);
    return 0;
}
