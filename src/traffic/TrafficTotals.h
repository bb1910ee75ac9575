#pragma once
// Totals of one office while a report reads its traffic: per cabin 1..30 and
// for the whole office, 45 values in five groups of nine (one per CallTypeSlot).
#include <QtGlobal>
#include <array>
#include <limits>

#include "traffic/CallTypes.h"

namespace yarvo {

inline constexpr int kCabinCount = 30;

// a + b held at the 64-bit limits: a damaged file can hold amounts near the
// largest value, and a total must not wrap to the other sign.
inline qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

struct TotalsBlock {
    // Amounts in hundredths (TRF) or thousandths (TRB); land and air: TRF only.
    std::array<qint64, kCallTypeCount> amount{}, land{}, air{}, seconds{}, calls{};

    bool anyAmount() const;      // one of the 27 amounts is not zero
    bool anyCallAmount() const;  // one of the nine amounts is not zero
    qint64 amountSum() const;
    void clear() { *this = TotalsBlock{}; }
    // One call, or a whole block's worth when calls is its count; every sum saturates.
    void add(int slot, qint64 amountIn, qint64 landIn, qint64 airIn, qint64 secondsIn, qint64 callsIn = 1) {
        amount[slot] = saturatingAdd(amount[slot], amountIn);
        land[slot] = saturatingAdd(land[slot], landIn);
        air[slot] = saturatingAdd(air[slot], airIn);
        seconds[slot] = saturatingAdd(seconds[slot], secondsIn);
        calls[slot] = saturatingAdd(calls[slot], callsIn);
    }
    // One TRB call: it has no land or air part, and adding nothing leaves a sum as it is.
    void addTrb(int slot, qint64 amountIn, qint64 secondsIn) {
        amount[slot] = saturatingAdd(amount[slot], amountIn);
        seconds[slot] = saturatingAdd(seconds[slot], secondsIn);
        calls[slot] = saturatingAdd(calls[slot], 1);
    }
    // One call without the checks, for a caller that knows no sum can reach the limits.
    void addUnchecked(int slot, qint64 amountIn, qint64 landIn, qint64 airIn, qint64 secondsIn) {
        amount[slot] += amountIn;
        land[slot] += landIn;
        air[slot] += airIn;
        seconds[slot] += secondsIn;
        calls[slot] += 1;
    }
};

// Every value a TRF call adds lies within +-(65535 * 1000 + 255), below 2^26:
// an amount is a 16-bit whole part joined to a hundredths byte (at most three
// digits), land the difference of two amounts, the seconds a 16-bit field and
// the count 1. From zero, this many such calls keep every sum within
// +-(2^63 - 2^37), so none of them would have been held at a limit and the
// plain sums equal the saturating ones.
inline constexpr qint64 kUncheckedTrfCalls = (qint64(1) << 37) - 1;
inline constexpr qint64 kTrfCallValueMax = (qint64(1) << 26) - 1;
static_assert(65535 * 1000 + 255 <= kTrfCallValueMax);
static_assert(kUncheckedTrfCalls <= std::numeric_limits<qint64>::max() / kTrfCallValueMax);

struct TrafficTotals {
    std::array<TotalsBlock, kCabinCount + 1> cabin;  // index 1..30; 0 unused
    TotalsBlock office;

    void addCall(int cabinNumber, int slot, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
        addCabinCall(cabinNumber, slot, amount, land, air, seconds);
        TotalsBlock &b = office;
        b.add(slot, amount, land, air, seconds);
    }
    // The cabin's share only, for readers that add many calls: office must
    // then be made again by sumOffice() before it is read.
    void addCabinCall(int cabinNumber, int slot, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
        TotalsBlock &b = cabin[cabinNumber];
        b.add(slot, amount, land, air, seconds);
    }
    void addCabinCallUnchecked(int cabinNumber, int slot, qint64 amount, qint64 land, qint64 air, qint64 seconds) {
        cabin[cabinNumber].addUnchecked(slot, amount, land, air, seconds);
    }
    // office as the sum of the cabins.
    void sumOffice();
    void LimpiarOficina();
};

}  // namespace yarvo
