#pragma once
// Totals of one office while a report reads its traffic: per cabin 1..30 and
// for the whole office, 45 values in five groups of nine (one per CallTypeSlot).
#include <array>
#include <QtGlobal>

#include "traffic/CallTypes.h"

namespace yarvo {

inline constexpr int kCabinCount = 30;

struct TotalsBlock {
    // Amounts in hundredths (TRF) or thousandths (TRB); land and air: TRF only.
    std::array<qint64, kCallTypeCount> amount{}, land{}, air{}, seconds{}, calls{};

    bool anyAmount() const;      // one of the 27 amounts is not zero
    bool anyCallAmount() const;  // one of the nine amounts is not zero
    qint64 amountSum() const;
    void clear() { *this = TotalsBlock{}; }
};

struct TrafficTotals {
    std::array<TotalsBlock, kCabinCount + 1> cabin;  // index 1..30; 0 unused
    TotalsBlock office;

    void addCall(int cabinNumber, int slot, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
        addCabinCall(cabinNumber, slot, amount, land, air, seconds);
        TotalsBlock &b = office;
        b.amount[slot] += amount;
        b.land[slot] += land;
        b.air[slot] += air;
        b.seconds[slot] += seconds;
        b.calls[slot] += 1;
    }
    // The cabin's share only, for readers that add many calls: office must
    // then be made again by sumOffice() before it is read.
    void addCabinCall(int cabinNumber, int slot, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
        TotalsBlock &b = cabin[cabinNumber];
        b.amount[slot] += amount;
        b.land[slot] += land;
        b.air[slot] += air;
        b.seconds[slot] += seconds;
        b.calls[slot] += 1;
    }
    // office as the sum of the cabins.
    void sumOffice();
    void LimpiarOficina();
};

}  // namespace yarvo
