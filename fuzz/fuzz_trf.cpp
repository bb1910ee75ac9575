// TRF traffic files: 44-byte records, their texts, the listing and its totals.
#include "TrafficHarness.h"
#include "traffic/TrfFile.h"

// Decodes records straight from memory, then lists the input as a TRF file and reads at most nine
// record texts back from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    // A tail shorter than one record is skipped: 100 bytes give 44-byte records at 0 and 44 only.
    for (size_t at = 0; at + kTrfRecordSize <= size; at += kTrfRecordSize) {
        const TrfRecord r = decodeTrfRecord(reinterpret_cast<const char *>(data + at));
        char text[kTrfRecordTextMax];
        (void)trfRecordTextBytes(r, text);
        (void)trfRecordText(r);
        (void)trfDateText(r);
    }
    fuzz::listTrafficFile(TrafficKind::Trf, data, size);
    const QString path = fuzz::root() + "work/LOC01/13062003000000.TRF";
    try {
        for (qint64 i = 0; i <= std::min<qint64>(TrfLastIndex(path), 8); ++i) (void)TrfRecordText(path, i);
    } catch (const FileError &) {
    }
    return 0;
}
