#pragma once
// A traffic file listed as a detailed report of every call type, then its
// totals lines: the reader, the classification, the detail lines and the sums.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "traffic/CallTypes.h"
#include "traffic/ReportLayout.h"
#include "traffic/TrafficFiles.h"
#include "traffic/TrafficListing.h"

namespace yarvo::fuzz {

inline void listTrafficFile(TrafficKind kind, const uint8_t *data, size_t size) {
    const bool trf = kind == TrafficKind::Trf;
    const QString path = inputFile(trf ? "work/LOC01/13062003000000.TRF" : "work/LOC01/13062003000000.TRB", data, size);
    ListingFilter filter;
    filter.startKey = "20030601000000";
    filter.endKey = "20030630235959";
    filter.buttons.fill(true);
    filter.separator = ";";
    filter.detail = true;
    for (int i = 0; i < kCallTypeCount; ++i)
        filter.rateFilter[i] = {QString("%1").arg(callTypes()[i].code, 3, 10, QChar('0'))};
    // The first byte chooses a phone prefix and the plausibility stop, so both paths run.
    if (size > 0 && data[0] & 1) filter.phonePrefix = "01";
    filter.trbPlausibility = size > 0 && (data[0] & 2);
    TrafficReportUnit unit(filter);
    unit.beginOffice({"111", "222"});
    try {
        ReportTextFile detail(root() + "prog/temp1.txt");
        if (trf)
            unit.listarTRF(path, "00001", "Uno", &detail, {});
        else
            unit.listarTRB(path, "00001", "Uno", &detail, {});
    } catch (const FileError &) {
    }
    const TrafficTotals &t = unit.totals();
    for (int cabin = 1; cabin <= kCabinCount; ++cabin)
        (void)cabinLine(kind, ";", "00001", "Uno", cabin, unit.aniOf(cabin), t.cabin[cabin]);
    (void)todasLine(kind, ";", "00001", "Uno", t.office);
}

}  // namespace yarvo::fuzz
