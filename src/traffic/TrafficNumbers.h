#pragma once
// Number texts shared by the traffic readers and the report lines.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace yarvo {

// The value of the text "whole" immediately followed by "frac" padded with "0"
// to `pad` digits, read as one decimal number (so units 12 and hundredths 5 give
// 1205, and a hundredths byte of 140 gives 5140 for units 5). A negative frac
// cannot be written that way; it gives whole * 10^pad + frac instead.
// Saturates at the 64-bit limits.
qint64 joinedAmountValueSlow(qint64 whole, qint64 frac, int pad);
inline qint64 joinedAmountValue(qint64 whole, qint64 frac, int pad) {
    // The common case, a fraction within its digits, without the general arithmetic.
    if (pad == 2 && whole >= 0 && whole < (qint64(1) << 40) && frac >= 0 && frac < 100) return whole * 100 + frac;
    if (pad == 3 && whole >= 0 && whole < (qint64(1) << 40) && frac >= 0 && frac < 1000) return whole * 1000 + frac;
    return joinedAmountValueSlow(whole, frac, pad);
}
// The text of such an amount: whole followed by frac padded to `pad` digits;
// with a negative frac the decimal of joinedAmountValue with at least pad + 1
// digits after the sign, so the text always reads back as a number.
QString joinedAmountText(qint64 whole, qint64 frac, int pad);

// Amount of `decimals` (2 or 3) places: digits padded with "0" to decimals + 1,
// "." before the last `decimals`, "-" in front of a negative value.
QByteArray renderAmount(qint64 value, int decimals);
// Text right-aligned in width with blanks on the left; a longer text is kept whole.
QByteArray rightAlign(const QByteArray &text, int width);
void appendRightAligned(QByteArray &out, const char *text, qsizetype size, int width);

// Writers into a caller's buffer for lines built per call; each returns the
// count of characters written, with no terminator.
// Decimal of v, "-" in front of a negative value (at most 20 characters).
int formatInteger(char *out, qint64 v);
// Decimal of v padded with "0" on the left to at least `digits` characters.
int formatZeroPadded(char *out, quint64 v, int digits);
// renderAmount into out (at most 22 characters).
int formatAmount(char *out, qint64 value, int decimals);

}  // namespace yarvo
