/*
 * Writes fixed-size little-endian call records, turns them into tab-separated text and reads them
 * from a file. Single records are reached by index times record size, while the sequential reader
 * goes through the file in blocks. Its inline methods serve whole records from the unread part of
 * the buffer, and refill joins a record cut by a block end. The pointers they give lead into that
 * buffer, so they hold only until a later call refills it.
 */
#include "traffic/TrfFile.h"

#include <QFileInfo>
#include <cstring>

#include "platform/Errors.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {
namespace {

void putLe16(unsigned char *p, quint16 v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

}  // namespace

int TrfRecord::dialledDigits(char *buf) const { return dialledText(dialled, int(sizeof dialled), buf); }

// Several 16-bit fields start at odd offsets, such as 15 and 41, so the struct cannot be copied as
// it stands. The offsets must match those in decodeTrfRecord.
QByteArray encodeTrfRecord(const TrfRecord &r) {
    QByteArray out(kTrfRecordSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    putLe16(p + 0, r.ticketSecond);
    putLe16(p + 2, r.ticketFirst);
    p[4] = r.cabin;
    std::memcpy(p + 5, r.dialled, 10);
    putLe16(p + 15, r.rateCode);
    putLe16(p + 17, r.reserved17);
    putLe16(p + 19, r.promoHundredths);
    putLe16(p + 21, r.promoUnits);
    putLe16(p + 23, r.reserved23);
    putLe16(p + 25, r.reserved25);
    putLe16(p + 27, r.year);
    p[29] = r.month;
    p[30] = r.day;
    p[31] = r.hour;
    p[32] = r.minute;
    p[33] = r.second;
    putLe16(p + 34, r.duration);
    putLe16(p + 36, r.pulses);
    putLe16(p + 38, r.totalUnits);
    p[40] = r.totalHundredths;
    putLe16(p + 41, r.airUnits);
    p[43] = r.airHundredths;
    return out;
}

// The ranges tested keep each pair index within 0 to 99 and the result at 19 characters; 2024 is
// copied as pairs 20 and 24. No terminator is written, so callers need the count.
int trfDetailDate(const TrfRecord &r, char *out) {
    if (r.day < 100 && r.month < 100 && r.year >= 1000 && r.year <= 9999 && r.hour < 100 && r.minute < 100 &&
        r.second < 100) {
        std::memcpy(out, kDigitPairs + r.day * 2, 2);
        out[2] = '/';
        std::memcpy(out + 3, kDigitPairs + r.month * 2, 2);
        out[5] = '/';
        std::memcpy(out + 6, kDigitPairs + (r.year / 100) * 2, 2);
        std::memcpy(out + 8, kDigitPairs + (r.year % 100) * 2, 2);
        out[10] = ' ';
        std::memcpy(out + 11, kDigitPairs + r.hour * 2, 2);
        out[13] = ':';
        std::memcpy(out + 14, kDigitPairs + r.minute * 2, 2);
        out[16] = ':';
        std::memcpy(out + 17, kDigitPairs + r.second * 2, 2);
        return 19;
    }
    // Reached when a value has more than two digits or the year has not four. Month 200 is written
    // as 200, so positions are counted as the text grows.
    int d = formatZeroPadded(out, r.day, 2);
    out[d++] = '/';
    d += formatZeroPadded(out + d, r.month, 2);
    out[d++] = '/';
    d += formatInteger(out + d, r.year);
    out[d++] = ' ';
    d += formatZeroPadded(out + d, r.hour, 2);
    out[d++] = ':';
    d += formatZeroPadded(out + d, r.minute, 2);
    out[d++] = ':';
    d += formatZeroPadded(out + d, r.second, 2);
    return d;
}

QString trfDateText(const TrfRecord &r) {
    char text[32];
    return QString::fromLatin1(text, trfDetailDate(r, text));
}

int trfRecordTextBytes(const TrfRecord &r, char *out) {
    // Every field is unsigned, so an amount is its units followed by its
    // hundredths padded to two digits, and a padded field is never cut.
    int n = formatInteger(out, r.ticketFirst);
    // No separator stands between the two ticket parts: 12 and 345 read as 12345.
    n += formatInteger(out + n, r.ticketSecond);
    out[n++] = '\t';
    n += formatZeroPadded(out + n, r.cabin, 2);
    out[n++] = '\t';
    n += r.dialledDigits(out + n);
    out[n++] = '\t';
    n += formatInteger(out + n, r.rateCode);
    out[n++] = '\t';
    n += formatInteger(out + n, r.reserved17);
    out[n++] = '\t';
    n += formatInteger(out + n, r.promoUnits);
    // Hundredths above 99 are written in full: 3 units and 5 give 305, 3 units and 150 give 3150.
    n += formatZeroPadded(out + n, r.promoHundredths, 2);
    out[n++] = '\t';
    n += formatInteger(out + n, r.reserved25);
    n += formatInteger(out + n, r.reserved23);
    out[n++] = '\t';
    n += trfDetailDate(r, out + n);
    out[n++] = '\t';
    n += formatInteger(out + n, r.duration);
    out[n++] = '\t';
    n += formatInteger(out + n, r.pulses);
    out[n++] = '\t';
    n += formatInteger(out + n, r.totalUnits);
    n += formatZeroPadded(out + n, r.totalHundredths, 2);
    out[n++] = '\t';
    n += formatInteger(out + n, r.airUnits);
    n += formatZeroPadded(out + n, r.airHundredths, 2);
    return n;
}

QString trfRecordText(const TrfRecord &r) {
    // The longest record takes 145 characters: 134 for the values, up to 40 of them dialled
    // digits, and 11 tabs.
    char text[kTrfRecordTextMax];
    return QString::fromLatin1(text, trfRecordTextBytes(r, text));
}

int TrfFormatTest(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return -1;
    return info.size() % kTrfRecordSize == 0 ? 1 : 0;
}

qint64 TrfLastIndex(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return 0;
    // A partial record at the end is not counted: 100 bytes give 100 / 44 - 1 = 1.
    return info.size() / kTrfRecordSize - 1;
}

QString TrfRecordText(const QString &path, qint64 index) {
    QFile f(path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, f.errorString()));
    // The whole record must lie inside the file: with 100 bytes, index 1 ends at 88 and is read,
    // while index 2 would end at 132 and throws.
    if (index < 0 || (index + 1) * kTrfRecordSize > f.size())
        throw FileError(QStringLiteral("Error de lectura en %1: registro %2 fuera del archivo").arg(path).arg(index));
    char buf[kTrfRecordSize];
    if (!f.seek(index * kTrfRecordSize) || f.read(buf, kTrfRecordSize) != kTrfRecordSize)
        throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(path, f.errorString()));
    const TrfRecord r = decodeTrfRecord(buf);
    if (!r.cabinInRange()) return {};
    return trfRecordText(r);
}

TrfReader::TrfReader(const QString &path) {
    if (!file_.open(path)) throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, file_.errorString()));
    size_ = file_.size();
    buffer_.resize(OpenedTrafficFile::kBlockSize);
}

TrfReader::TrfReader(OpenedTrafficFile &&opened) : file_(std::move(opened.file)), size_(opened.size) {
    buffer_ = std::move(opened.first);
    filled_ = buffer_.size();
    atEnd_ = opened.whole;
    // A file read whole needs no room for more.
    if (!atEnd_) buffer_.resize(OpenedTrafficFile::kBlockSize);
}

// Moves the unread tail to the front and reads behind it until one record is whole, as a read may
// give less than asked. With 12 bytes left, 32 more are needed. The move overwrites records handed
// out earlier, so they must no longer be used.
bool TrfReader::refill(const char *&record) {
    if (filled_ - pos_ < kTrfRecordSize) {
        const qsizetype rest = filled_ - pos_;
        if (rest > 0) std::memmove(buffer_.data(), buffer_.constData() + pos_, rest);
        filled_ = rest;
        pos_ = 0;
        while (filled_ < kTrfRecordSize) {
            // Nothing is left to fetch after a whole read. Bytes short of a record are dropped
            // without an error, as they are at the end of the file below.
            if (atEnd_) return false;
            const qint64 got = file_.read(buffer_.data() + filled_, buffer_.size() - filled_);
            if (got < 0)
                throw FileError(
                    QStringLiteral("Error de lectura en %1: %2").arg(file_.fileName(), file_.errorString()));
            if (got == 0) return false;
            filled_ += got;
        }
    }
    record = buffer_.constData() + pos_;
    pos_ += kTrfRecordSize;
    return true;
}

}  // namespace yarvo
