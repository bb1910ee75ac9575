#pragma once
// TRF traffic files: a plain sequence of 44-byte little-endian call records.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstring>
#include <memory>

#include "traffic/TrafficFiles.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {

inline constexpr int kTrfRecordSize = 44;

struct TrfRecord {
    quint16 ticketSecond = 0;  // offset 0
    quint16 ticketFirst = 0;   // offset 2
    quint8 cabin = 0;          // 1..30
    quint8 dialled[10] = {};   // packed decimal, nibble 15 is filler
    quint16 rateCode = 0;
    quint16 reserved17 = 0;
    quint16 promoHundredths = 0;
    quint16 promoUnits = 0;
    quint16 reserved23 = 0;
    quint16 reserved25 = 0;
    quint16 year = 0;
    quint8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    quint16 duration = 0;
    quint16 pulses = 0;
    quint16 totalUnits = 0;
    quint8 totalHundredths = 0;
    quint16 airUnits = 0;
    quint8 airHundredths = 0;

    bool cabinInRange() const { return cabin >= 1 && cabin <= 30; }
    // Amounts in hundredths as the record text reads them.
    qint64 totalAmount() const { return joinedAmountValue(totalUnits, totalHundredths, 2); }
    qint64 airAmount() const { return joinedAmountValue(airUnits, airHundredths, 2); }
    // Dialled digits into buf (at most 40 characters, and room for 3 more
    // that may be overwritten); returns their count.
    int dialledDigits(char *buf) const;
};

// What one byte of a packed dialled number reads as: its two nibbles in turn,
// 15 adding nothing and 10 to 14 written as "1" followed by their last digit.
struct DialledByteText {
    char text[4];
    int size;
};
inline constexpr std::array<DialledByteText, 256> kDialledByteText = [] {
    std::array<DialledByteText, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int nib : {b >> 4, b & 0x0F}) {
            if (nib == 15) continue;
            if (nib >= 10) t[b].text[n++] = '1', nib -= 10;
            t[b].text[n++] = char('0' + nib);
        }
        t[b].size = n;
    }
    return t;
}();
// The text of a packed dialled number into out, a byte at a time: room for
// 4 characters a byte is needed.
inline int dialledText(const unsigned char *bytes, int count, char *out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const DialledByteText &t = kDialledByteText[bytes[i]];
        std::memcpy(out + n, t.text, 4);
        n += t.size;
    }
    return n;
}

namespace trfbytes {
inline quint16 le16(const unsigned char *p) { return quint16(p[0] | p[1] << 8); }
// joinedAmountValue(units, hundredths, 2) of the 16-bit units at p and the
// hundredths byte after them: a byte above 99 has three digits, so the
// units are then worth a thousand each; nothing can reach the limits.
inline qint64 amount(const unsigned char *p) {
    const unsigned frac = p[2];
    return qint64(le16(p)) * (frac < 100 ? 100 : 1000) + frac;
}
}  // namespace trfbytes
inline TrfRecord decodeTrfRecord(const char *bytes) {  // 44 bytes; inline: read once per call
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    TrfRecord r;
    r.ticketSecond = trfbytes::le16(p + 0);
    r.ticketFirst = trfbytes::le16(p + 2);
    r.cabin = p[4];
    std::memcpy(r.dialled, p + 5, 10);
    r.rateCode = trfbytes::le16(p + 15);
    r.reserved17 = trfbytes::le16(p + 17);
    r.promoHundredths = trfbytes::le16(p + 19);
    r.promoUnits = trfbytes::le16(p + 21);
    r.reserved23 = trfbytes::le16(p + 23);
    r.reserved25 = trfbytes::le16(p + 25);
    r.year = trfbytes::le16(p + 27);
    r.month = p[29];
    r.day = p[30];
    r.hour = p[31];
    r.minute = p[32];
    r.second = p[33];
    r.duration = trfbytes::le16(p + 34);
    r.pulses = trfbytes::le16(p + 36);
    r.totalUnits = trfbytes::le16(p + 38);
    r.totalHundredths = p[40];
    r.airUnits = trfbytes::le16(p + 41);
    r.airHundredths = p[43];
    return r;
}

QByteArray encodeTrfRecord(const TrfRecord &r);
// The twelve TAB-separated fields of a record, without a final TAB.
QString trfRecordText(const TrfRecord &r);
// The same text as Latin-1 bytes into out; returns their count.
inline constexpr int kTrfRecordTextMax = 192;  // room enough for any record
int trfRecordTextBytes(const TrfRecord &r, char *out);
// The record's date and time, DD/MM/YYYY hh:mm:ss for a sound date; odd
// values in the same order, each but the year padded to two digits. At most
// 25 bytes at out; returns how many were written.
int trfDetailDate(const TrfRecord &r, char *out);
// The date field: DD/MM/YYYY hh:mm:ss for a normal record.
QString trfDateText(const TrfRecord &r);

// -1 missing; 0 size not a multiple of 44; 1 otherwise (empty included).
int TrfFormatTest(const QString &path);
// Size / 44 - 1 (so -1 when empty); 0 when missing.
qint64 TrfLastIndex(const QString &path);
// Text of record index; empty when the file is missing or the cabin is outside
// 1..30. Throws FileError when the file cannot be read or index is beyond it.
QString TrfRecordText(const QString &path, qint64 index);

// Sequential reader over a whole file, a block at a time, so files of any
// length are read without being held in memory.
class TrfReader {
public:
    explicit TrfReader(const QString &path);  // throws FileError when it cannot be opened
    // Goes on from a file already opened (its file must be open).
    explicit TrfReader(OpenedTrafficFile &&opened);
    qint64 size() const { return size_; }
    // Next whole record; false at the end. Throws FileError on a read failure.
    bool next(const char *&record) {
        if (filled_ - pos_ >= kTrfRecordSize) {  // the usual case inline
            record = buffer_.constData() + pos_;
            pos_ += kTrfRecordSize;
            return true;
        }
        return refill(record);
    }
    // The whole records at hand, at least one, count of them from records on;
    // false at the end. Throws FileError on a read failure.
    bool nextRecords(const char *&records, qsizetype &count) {
        if (filled_ - pos_ < kTrfRecordSize) {
            if (!refill(records)) return false;
            pos_ -= kTrfRecordSize;  // refill took one; it is given with the rest
        }
        records = buffer_.constData() + pos_;
        count = (filled_ - pos_) / kTrfRecordSize;
        pos_ += count * kTrfRecordSize;
        return true;
    }

private:
    bool refill(const char *&record);
    ReadOnlyFile file_;
    qint64 size_ = 0;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype filled_ = 0;
    bool atEnd_ = false;
};

}  // namespace yarvo
