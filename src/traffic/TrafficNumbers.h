#pragma once
// Number texts shared by the traffic readers and the report lines.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>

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

// "00" to "99" one after the other: two digits at a time.
inline constexpr char kDigitPairs[] =
    "000102030405060708091011121314151617181920212223242526272829303132333435363738394041424344454647484950515253545556"
    "57585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The decimal digits of v written backwards so that they end just before end;
// returns where they begin.
inline char *digitsBefore(char *end, quint64 v) {
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + (v % 100) * 2, 2);
        v /= 100;
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + v * 2, 2);
    } else {
        *--end = char('0' + v);
    }
    return end;
}

// Writers into a caller's buffer for lines built per call; each returns the
// count of characters written, with no terminator.
// Decimal of v, "-" in front of a negative value (at most 20 characters).
int formatInteger(char *out, qint64 v);
// Decimal of v padded with "0" on the left to at least `digits` characters.
int formatZeroPadded(char *out, quint64 v, int digits);
// renderAmount into out (at most 22 characters).
int formatAmount(char *out, qint64 value, int decimals);

// Writes the fields of one report line in place: each right-aligned in its
// width with blanks on the left (a longer text is written whole), followed by
// the separator. The caller gives room for the line and kSlack bytes more:
// blanks and numbers are copied in fixed-size steps that may write past the
// end of what they leave.
class FieldWriter {
public:
    static constexpr int kSlack = 64;
    FieldWriter(char *at, const QByteArray &sep) : p_(at), sep_(sep.constData()), sepSize_(sep.size()) {}

    char *end() const { return p_; }
    // Bytes as they are, separators included.
    void raw(const char *text, qsizetype size) {
        std::memcpy(p_, text, size_t(size));
        p_ += size;
    }
    void raw(const QByteArray &text) { raw(text.constData(), text.size()); }
    void text(const char *text, qsizetype size, int width) {
        blanks(width - size);
        raw(text, size);
        separator();
    }
    // Decimal, "-" in front of a negative value.
    void number(qint64 v, int width) {
        char tmp[kTmp];
        char *const e = tmp + kTmpEnd;
        char *s = digitsBefore(e, v < 0 ? quint64(0) - quint64(v) : quint64(v));
        if (v < 0) *--s = '-';
        shortText(s, int(e - s), width);
    }
    // Two numbers' digits one after the other.
    void joinedNumbers(quint16 first, quint16 second, int width) {
        char tmp[kTmp];
        char *const e = tmp + kTmpEnd;
        char *s = digitsBefore(digitsBefore(e, second), first);
        shortText(s, int(e - s), width);
    }
    // v padded with "0" to two digits (v below 100).
    void twoDigits(unsigned v, int width) {
        char tmp[kTmp];
        std::memcpy(tmp, kDigitPairs + v * 2, 2);
        shortText(tmp, 2, width);
    }
    // As formatAmount renders it.
    void amount(qint64 v, int decimals, int width) {
        char tmp[kTmp];
        char *const e = tmp + kTmpEnd;
        quint64 m = v < 0 ? quint64(0) - quint64(v) : quint64(v);
        char *s = e;
        for (int i = 0; i < decimals; ++i) {
            *--s = char('0' + m % 10);
            m /= 10;
        }
        *--s = '.';
        s = digitsBefore(s, m);
        if (v < 0) *--s = '-';
        shortText(s, int(e - s), width);
    }
    void separator() {
        if (sepSize_ == 1) {
            *p_++ = *sep_;
        } else {
            std::memcpy(p_, sep_, size_t(sepSize_));
            p_ += sepSize_;
        }
    }

private:
    // Room for any number with kStep readable bytes from its first digit on.
    static constexpr int kStep = 32;
    static constexpr int kTmpEnd = 32;
    static constexpr int kTmp = kTmpEnd + kStep;
    void blanks(qsizetype n) {
        if (n <= 0) return;
        static constexpr char kBlanks[kStep + 1] = "                                ";
        if (n <= kStep)
            std::memcpy(p_, kBlanks, kStep);
        else
            std::memset(p_, ' ', size_t(n));
        p_ += n;
    }
    // At most kTmpEnd bytes, readable kStep bytes on from text.
    void shortText(const char *text, int size, int width) {
        blanks(width - size);
        std::memcpy(p_, text, kStep);
        p_ += size;
        separator();
    }
    char *p_;
    const char *sep_;
    qsizetype sepSize_;
};

}  // namespace yarvo
