// TRB traffic files: typed records, their texts, the listing and its totals.
#include "TrafficHarness.h"
#include "traffic/TrbFile.h"

// Lists the input as a TRB file, then indexes that same file with a separate reader and renders at
// most its first 16 records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    fuzz::listTrafficFile(TrafficKind::Trb, data, size);
    const QString path = fuzz::root() + "work/LOC01/13062003000000.TRB";
    try {
        // A first byte of 2 passes true here, as it does for the listing's trbPlausibility.
        TrbReader reader(size > 0 && (data[0] & 2));
        reader.TrbBuildIndex(path);
        for (qsizetype i = 0; i < std::min<qsizetype>(reader.index().size(), 16); ++i)
            (void)reader.TrbRecordText(path, i);
        (void)TrbFileHead(path);
    } catch (const FileError &) {
    }
    return 0;
}
