// Log.dat, the activity log: its 308-byte records read whole.
#include "FuzzSupport.h"
#include "core/ActivityLog.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    const QString path = fuzz::inputFile("work/Log.dat", data, size);
    try {
        for (const LogEntry &e : readLogEntries(path)) (void)encodeLogEntry(e);
    } catch (const FileError &) {
    }
    return 0;
}
