// Entry names read from an archive: the safe-name rule, the base name and the
// OEM code page, which decide where an entry may be written.
#include "FuzzSupport.h"
#include "platform/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    const QByteArray raw = fuzz::bytes(data, size);
    for (const QString &name : {fromCp437(raw), QString::fromUtf8(raw)}) {
        const QString base = zipEntryBaseName(name);
        if (isSafeZipEntryName(name)) {
            // A safe name never leads out of the folder it is extracted into.
            if (base.isEmpty() || base == ".." || base.contains('/') || base.contains('\\')) abort();
            for (QChar c : name)
                if (c.unicode() < 32) abort();
        }
        if (fromCp437(toCp437(name)).size() != name.size()) abort();
    }
    return 0;
}
