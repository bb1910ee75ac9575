/*
 * Tests a block for non-zero amounts, sums it with saturation, rebuilds the office block from the
 * cabins and zeroes everything for the next office.
 */
#include "traffic/TrafficTotals.h"

#include <cstring>
#include <type_traits>

namespace yarvo {

bool TotalsBlock::anyAmount() const {
    // Seconds and calls are not looked at: a cabin with only zero-amount calls gives false.
    for (int k = 0; k < kCallTypeCount; ++k)
        if (amount[k] != 0 || land[k] != 0 || air[k] != 0) return true;
    return false;
}

bool TotalsBlock::anyCallAmount() const {
    for (qint64 v : amount)
        if (v != 0) return true;
    return false;
}

qint64 TotalsBlock::amountSum() const {
    qint64 sum = 0;
    for (qint64 v : amount) sum = saturatingAdd(sum, v);
    return sum;
}

void TrafficTotals::sumOffice() {
    // Cleared first, so calling this again does not double the sums; cabin 0 is left out.
    office.clear();
    for (int c = 1; c <= kCabinCount; ++c) {
        const TotalsBlock &b = cabin[c];
        for (int k = 0; k < kCallTypeCount; ++k)
            office.add(k, b.amount[k], b.land[k], b.air[k], b.seconds[k], b.calls[k]);
    }
}

void TrafficTotals::LimpiarOficina() {
    // Zeroing raw bytes needs a trivially copyable type; adding a QString member, for example,
    // would stop the build here.
    static_assert(std::is_trivially_copyable_v<TrafficTotals>);
    std::memset(static_cast<void *>(this), 0, sizeof *this);
}

}  // namespace yarvo
