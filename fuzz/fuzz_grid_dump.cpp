// Grid dump (".inc"): the seven grids read back from a file.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "ratetables/TableFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    const QString path = fuzz::inputFile("work/01022024.inc", data, size);
    ratetables::TableSet set;
    try {
        ratetables::readGridDump(path, set);
        (void)ratetables::gridDumpLines(set);
    } catch (const FileError &) {
    }
    return 0;
}
