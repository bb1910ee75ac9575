#include "platform/Cp1252.h"

#include <array>
#include <unordered_map>

namespace yarvo {
namespace {

// 0x80..0x9F differ from Latin-1; the five undefined bytes map to the C1
// control of the same value so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const std::unordered_map<char16_t, unsigned char> &reverseHigh() {
    static const std::unordered_map<char16_t, unsigned char> map = [] {
        std::unordered_map<char16_t, unsigned char> m;
        for (int i = 0; i < 32; ++i) m.emplace(kHigh[i], static_cast<unsigned char>(0x80 + i));
        return m;
    }();
    return map;
}

}  // namespace

QChar cp1252ToChar(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return QChar(kHigh[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

unsigned char charToCp1252(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
    const auto &m = reverseHigh();
    auto it = m.find(u);
    return it == m.end() ? '?' : it->second;
}

QString fromCp1252(const char *data, qsizetype size) {
    QString out;
    out.resize(size);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i) dst[i] = cp1252ToChar(static_cast<unsigned char>(data[i]));
    return out;
}

QString fromCp1252(const QByteArray &bytes) { return fromCp1252(bytes.constData(), bytes.size()); }

QByteArray toCp1252(const QString &text) {
    // Log lines and file names are mostly ASCII, written a dozen times per
    // transfer: those characters are copied as they are.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    const QChar *src = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = src[i].unicode();
        dst[i] = u < 0x80 ? static_cast<char>(u) : static_cast<char>(charToCp1252(src[i]));
    }
    return out;
}

}  // namespace yarvo
