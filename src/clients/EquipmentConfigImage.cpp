/*
 * Recognises, upgrades and merges controller configuration images, and encodes the numbers inside
 * them. A merge first brings the prepared image to the 00 06 layout, because the table of
 * controller ranges uses that layout's offsets, then copies those ranges from the received image
 * and computes the check byte last, over the finished content. The remaining functions convert
 * big-endian integers, line speeds and decimal amounts to and from their stored form.
 */
#include "clients/EquipmentConfigImage.h"

#include "platform/Errors.h"

#include <iterator>

namespace yarvo::equipment {

namespace {
bool markerAt(const QByteArray &image, int offset) {
    return image.size() >= offset + kMarkerSize && image.mid(offset, kMarkerSize) == kRedialerMarker;
}

// The last range ends at 985, just before the 00 FF pair, so the merge leaves the prepared image's
// marker and rows alone.
const OwnedRange kOwnedRanges[] = {
    {298, 4, false},  {302, 4, false},   {306, 2, false}, {343, 4, false}, {347, 12, false}, {359, 4, false},
    {413, 6, false},  {420, 216, false}, {636, 4, false}, {640, 4, false}, {644, 16, false}, {660, 4, false},
    {664, 8, false},  {672, 8, false},   {680, 4, false}, {684, 4, false}, {688, 4, false},  {692, 4, false},
    {697, 84, false}, {903, 16, false},  {857, 8, true},  {903, 8, false}, {932, 53, false},
};
}  // namespace

void putBe16At(QByteArray &b, int o, quint16 v) {
    b[o] = char(v >> 8);
    b[o + 1] = char(v & 0xFF);
}
void putBe32At(QByteArray &b, int o, quint32 v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * (3 - i))) & 0xFF);
}
quint16 be16At(const QByteArray &b, int o) { return quint16(quint8(b[o]) << 8 | quint8(b[o + 1])); }
quint32 be32At(const QByteArray &b, int o) {
    return quint32(quint8(b[o])) << 24 | quint32(quint8(b[o + 1])) << 16 | quint32(quint8(b[o + 2])) << 8 |
           quint32(quint8(b[o + 3]));
}

// The order matters because each marker place is ordinary data in the other layout: 934 lies
// inside the 00 06 controller block, and 987 inside the first row of 00 05.
Layout detectLayout(const QByteArray &image) {
    const bool tag05 = image.size() >= 4 && image[2] == 0 && image[3] == 5;
    if (tag05) {
        if (markerAt(image, kMarker05)) return Layout::V05;
        if (markerAt(image, kMarker06)) return Layout::V06;
    } else {
        if (markerAt(image, kMarker06)) return Layout::V06;
        if (markerAt(image, kMarker05)) return Layout::V05;
    }
    return Layout::Damaged;
}

QByteArray constantBlock() {
    QByteArray b(84, '\0');
    // Takes offsets of the whole image, so 735 lands on byte 38 of the block.
    auto at = [&](int offset) -> char & { return b[offset - off::ConstantBlock]; };
    at(735) = 0x01;
    at(739) = 0x01;
    for (int o = 740; o <= 754; ++o) at(o) = '0';
    at(759) = 0x01;
    at(777) = 0x01;
    at(778) = 0x40;
    return b;
}

QByteArray defaultControllerBlock() {
    QByteArray b(50, '\0');
    b += char(0x01);
    b += char(0x01);
    b += char(0x01);
    return b;
}

QByteArray migrateToCurrentLayout(const QByteArray &image) {
    switch (detectLayout(image)) {
    case Layout::V06: return image;
    case Layout::V05: {
        // Inserting 53 bytes at 932 moves the 00 FF to 985, the marker to 987 and the rows to 997.
        QByteArray out = image.left(off::ControllerBlock);
        out += defaultControllerBlock();
        out += image.mid(off::ControllerBlock);
        out[2] = 0;
        out[3] = 6;
        return out;
    }
    case Layout::Damaged: break;
    }
    throw YarvoError(QStringLiteral("Imagen de configuración dañada: falta \"REDISCADOR\" en su lugar"));
}

const OwnedRange *equipmentOwnedRanges(int *count) {
    *count = int(std::size(kOwnedRanges));
    return kOwnedRanges;
}

quint8 checkByte(const QByteArray &image, ControllerId id) {
    // The sum starts at 2 because the first two bytes hold the result itself. Bytes 00 06 41 (hex)
    // from there give 47, or 06 for a KTR-730.
    qsizetype end = image.size();
    if (id == ControllerId::Ktr730 && end > 2) --end;
    quint8 x = 0;
    for (qsizetype i = 2; i < end; ++i) x ^= quint8(image[i]);
    return x;
}

QByteArray mergeReceivedImage(const QByteArray &prepared, const QByteArray &received, ControllerId id) {
    // The received image comes from the controller over the line: without its
    // whole fixed part its ranges would be partly missing.
    if (received.size() < kRows06)
        throw YarvoError(
            QStringLiteral("La configuración recibida del equipo está incompleta (%1 bytes)").arg(received.size()));
    QByteArray out = migrateToCurrentLayout(prepared);
    // Needed even after the conversion, which returns an image with its marker at 987 untouched
    // whatever its tag says.
    out[2] = 0;
    out[3] = 6;
    const QByteArray noBalance = thousandthsPairBytes({kNoBalanceCredit, 0});
    for (const OwnedRange &r : kOwnedRanges) {
        if (r.creditRule) {
            // Working without balance is decided by the prepared image: its 100000000.000 stays
            // whatever was received. If the prepared image does use a balance, a received
            // 100000000.000 becomes zero credit instead of switching the balance off.
            if (out.mid(r.offset, r.length) == noBalance) continue;
            QByteArray got = received.mid(r.offset, r.length);
            if (got == noBalance) got = QByteArray(r.length, '\0');
            out.replace(r.offset, r.length, got);
        } else {
            out.replace(r.offset, r.length, received.mid(r.offset, r.length));
        }
    }
    out[0] = 0;
    out[1] = char(checkByte(out, id));
    return out;
}

quint16 speedDivisor(int speed) {
    if (speed <= 0) throw YarvoError(QStringLiteral("Velocidad no válida: %1").arg(speed));
    const qint64 d = 24000000LL / (16LL * speed);
    // Speeds from 23 to 1500000 pass; 22 would need 68181, too large for 16 bits.
    if (d < 1 || d > 0xFFFF) throw YarvoError(QStringLiteral("Velocidad no válida: %1").arg(speed));
    return quint16(d);
}

int speedFromDivisor(quint16 divisor) {
    if (divisor == 0) return 0;  // never written by the save: shown like a speed below 1200
    // Rounding down to a listed speed undoes the truncation in speedDivisor: 9600 is stored as
    // 156, which computes back to 9615 and is shown as 9600.
    const qint64 speed = 24000000LL / (16LL * divisor);
    for (int s : {9600, 4800, 2400, 1200})
        if (s <= speed) return s;
    return 0;
}

QByteArray thousandthsPairBytes(const Thousandths &t) {
    QByteArray b(8, '\0');
    putBe32At(b, 0, t.integer);
    putBe32At(b, 4, t.thousandths);
    return b;
}

Thousandths readThousandthsPair(const QByteArray &image, int offset) {
    return {be32At(image, offset), be32At(image, offset + 4)};
}

// The second number counts thousandths, so 12 and 5 give "12.005", not "12.5".
QString thousandthsText(const Thousandths &t) {
    return QString::number(t.integer) + '.' + QString::number(t.thousandths).rightJustified(3, '0');
}

}  // namespace yarvo::equipment
