// Lines of an FTP directory listing and the server names they give: the
// listing line parse, the traffic name rule, the name's key and time, and the
// entries of a ".DAZ" archive a client folder may receive.
#include "FuzzSupport.h"
#include "clients/TrafficFileName.h"
#include "comm/Collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    using namespace yarvo::comm;
    const QString line = fuzz::latin1(data, size);
    for (const QString &text : {line, QString::fromUtf8(fuzz::bytes(data, size))}) {
        const QString name = ParseListingLine(text);
        for (const QString &n : {name, text}) {
            int office = -1;
            QString local;
            if (takeTrafficName(n, true, true, &office, &local)) {
                if (office < 1 || office > 9999 || !isWellFormedTrafficName(local)) abort();
                (void)trafficTimestamp(local);
                (void)trafficNameFromKey(trafficKey(local), local.right(3));
            }
            (void)isWellFormedTrafficName(n);
            (void)isTrafficFileOfKind(n, "TRB");
            if (n.size() >= kTrafficNameLength) (void)trafficKey(n.right(kTrafficNameLength));
            (void)isUnpackableTrafficEntry(n);
        }
    }
    return 0;
}
