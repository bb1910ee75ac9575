// INI files (config.ini): parsed, read by section and key, changed and
// turned back into text.
#include "FuzzSupport.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    IniFile ini;
    ini.parse(fromCp1252(fuzz::bytes(data, size)));
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section)) {
            (void)ini.value(section, key);
            (void)ini.intValue(section, key, 7);
            (void)ini.boolValue(section, key, true);
        }
    ini.setValue("Directorio", "Dirbase", "/tmp/x");
    ini.setInt("FTP", "ListadoMaxBytes", 5);
    IniFile again;
    again.parse(ini.toText());
    if (again.value("Directorio", "Dirbase") != "/tmp/x") abort();
    return 0;
}
