// DATO.TCP: the 1040-byte client record, decoded and written back.
#include "FuzzSupport.h"
#include "clients/ClientRecord.h"
#include "platform/Errors.h"

// Decodes the input into a client record and encodes it again, aborting unless the result is
// kClientRecordSize bytes long; a FileError ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    try {
        const ClientRecord rec = decodeClientRecord(fuzz::bytes(data, size));
        const QByteArray again = encodeClientRecord(rec);
        if (again.size() != kClientRecordSize) abort();
    } catch (const FileError &) {
    }
    return 0;
}
