#include "traffic/TrafficTotals.h"

namespace yarvo {

bool TotalsBlock::anyAmount() const {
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
    for (qint64 v : amount) sum += v;
    return sum;
}

void TrafficTotals::addCall(int c, int k, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
    for (TotalsBlock *b : {&cabin[c], &office}) {
        b->amount[k] += amount;
        b->land[k] += land;
        b->air[k] += air;
        b->seconds[k] += seconds;
        b->calls[k] += 1;
    }
}

void TrafficTotals::LimpiarOficina() {
    for (int c = 1; c <= kCabinCount; ++c) cabin[c].clear();
    office.clear();
}

}  // namespace yarvo
