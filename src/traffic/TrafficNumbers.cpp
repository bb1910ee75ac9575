/*
 * Turns whole and fraction pairs into single scaled integers and renders such integers as report
 * text. Joining goes through a 128-bit step that clamps to the 64-bit limits. The integer and
 * amount formatters share one zero-padding writer, which puts characters without a terminator into
 * the caller's buffer and returns their count, so calls can be chained.
 */
#include "traffic/TrafficNumbers.h"

#include <cstring>
#include <limits>

namespace yarvo {
namespace {

int digitCount(quint64 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// GCC's 128-bit integer, an extension (the keyword keeps -Wpedantic quiet):
// the product below is compared with the 64-bit bounds before it is narrowed.
__extension__ typedef __int128 Wide;

// The product cannot overflow Wide: digits is at most 19 for a 64-bit frac and a small pad, which
// keeps it below 10^38.
qint64 saturatedScaleAdd(qint64 whole, int digits, qint64 add) {
    Wide scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    const Wide r = Wide(whole) * scale + add;
    if (r > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
    if (r < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
    return qint64(r);
}

}  // namespace

qint64 joinedAmountValueSlow(qint64 whole, qint64 frac, int pad) {
    if (frac < 0) return saturatedScaleAdd(whole, pad, frac);
    // A fraction wider than pad shifts whole further: 5 and 140 with pad 2 scale by 1000, giving
    // 5140.
    const int digits = std::max(pad, digitCount(quint64(frac)));
    // "-12" followed by "005" reads as -12005.
    return saturatedScaleAdd(whole, digits, whole < 0 ? -frac : frac);
}

QString joinedAmountText(qint64 whole, qint64 frac, int pad) {
    if (frac >= 0) return QString::number(whole) + QStringLiteral("%1").arg(frac, pad, 10, QLatin1Char('0'));
    const qint64 v = joinedAmountValue(whole, frac, pad);
    const quint64 mag = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    // Padding keeps a digit ahead of the decimals: 0 and -5 with pad 2 give "-005".
    QString digits = QString::number(mag);
    while (digits.size() < pad + 1) digits.prepend('0');
    return v < 0 ? '-' + digits : digits;
}

int formatZeroPadded(char *out, quint64 v, int digits) {
    char tmp[24];
    const char *s = digitsBefore(tmp + sizeof tmp, v);
    const int n = int(tmp + sizeof tmp - s);
    int w = 0;
    for (int i = n; i < digits; ++i) out[w++] = '0';
    std::memcpy(out + w, s, size_t(n));
    return w + n;
}

int formatInteger(char *out, qint64 v) {
    if (v >= 0) return formatZeroPadded(out, quint64(v), 1);
    out[0] = '-';
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive
    // counterpart.
    return 1 + formatZeroPadded(out + 1, quint64(0) - quint64(v), 1);
}

int formatAmount(char *out, qint64 value, int decimals) {
    const quint64 mag = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    int w = 0;
    if (value < 0) out[w++] = '-';
    char digits[24];
    // One digit more than decimals guarantees one before the point: 5 with 2 decimals becomes
    // "005", then "0.05".
    const int n = formatZeroPadded(digits, mag, decimals + 1);
    std::memcpy(out + w, digits, size_t(n - decimals));
    w += n - decimals;
    out[w++] = '.';
    std::memcpy(out + w, digits + n - decimals, size_t(decimals));
    return w + decimals;
}

QByteArray renderAmount(qint64 value, int decimals) {
    char buf[32];
    return QByteArray(buf, formatAmount(buf, value, decimals));
}

void appendRightAligned(QByteArray &out, const char *text, qsizetype size, int width) {
    if (size < width) out.append(width - size, ' ');
    out.append(text, size);
}

QByteArray rightAlign(const QByteArray &text, int width) {
    QByteArray out;
    appendRightAligned(out, text.constData(), text.size(), width);
    return out;
}

}  // namespace yarvo
