#include "traffic/TrafficListing.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "clients/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "traffic/TrafficFiles.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {
namespace {

bool allDigits(const QString &s) {
    for (QChar c : s)
        if (c < '0' || c > '9') return false;
    return !s.isEmpty();
}

// The file key from the 18-character name at the end of a path.
QString fileKeyOf(const QString &path) { return trafficKey(path.right(kTrafficNameLength)); }

// The date field of a TRB detail line, DD/MM/YY hh:mm:ss, taken from the
// characters of the call's key text YYMMDDhhmmss (each byte padded to two
// digits, so a byte above 99 shifts the characters after it).
int trbDetailDate(const unsigned char *call, char *out) {
    const unsigned char *b = call + 12;  // year, month, day, hour, minute, second
    if (b[0] < 100 && b[1] < 100 && b[2] < 100 && b[3] < 100 && b[4] < 100 && b[5] < 100) {
        std::memcpy(out, kDigitPairs + b[2] * 2, 2);
        out[2] = '/';
        std::memcpy(out + 3, kDigitPairs + b[1] * 2, 2);
        out[5] = '/';
        std::memcpy(out + 6, kDigitPairs + b[0] * 2, 2);
        out[8] = ' ';
        std::memcpy(out + 9, kDigitPairs + b[3] * 2, 2);
        out[11] = ':';
        std::memcpy(out + 12, kDigitPairs + b[4] * 2, 2);
        out[14] = ':';
        std::memcpy(out + 15, kDigitPairs + b[5] * 2, 2);
        return 17;
    }
    char key[24];
    int k = 0;
    for (int i = 0; i < 6; ++i) k += formatZeroPadded(key + k, b[i], 2);
    auto mid = [&](int from, char *to) {
        int n = 0;
        for (int i = from; i < from + 2 && i < k; ++i) to[n++] = key[i];
        return n;
    };
    int d = mid(4, out);
    out[d++] = '/';
    d += mid(2, out + d);
    out[d++] = '/';
    d += mid(0, out + d);
    out[d++] = ' ';
    d += mid(6, out + d);
    out[d++] = ':';
    d += mid(8, out + d);
    out[d++] = ':';
    d += mid(10, out + d);
    return d;
}

}  // namespace

TrafficReportUnit::TrafficReportUnit(const ListingFilter &filter) : filter_(filter) {
    separator_ = toCp1252(filter.separator);
    prefix_ = toCp1252(filter.phonePrefix);
    trfColumnOfCode_.fill(-1);
    // The first list (in filter order) that holds the code and whose button is down wins.
    for (int col = 0; col < kCallTypeCount; ++col) {
        if (!filter.buttons[col]) continue;
        for (const QString &code : filter.rateFilter[col]) {
            if (code.size() != 3 || !allDigits(code)) continue;
            const int n = code.toInt();
            if (trfColumnOfCode_[n] < 0) trfColumnOfCode_[n] = static_cast<signed char>(col);
        }
    }
    for (int code = 0; code < 1000; ++code)
        trfSlotOfCode_[code] =
            static_cast<signed char>(trfColumnOfCode_[code] < 0 ? -1 : callTypes()[trfColumnOfCode_[code]].slot);
    for (int code = 0; code < 256; ++code) {
        const int col = callTypeColumnOfCode(code);
        trbColumnOfCode_[code] = static_cast<signed char>(col >= 0 && filter.buttons[col] ? col : -1);
    }
    numericKeys_ = filter.startKey.size() == 14 && filter.endKey.size() == 14 && allDigits(filter.startKey) &&
                   allDigits(filter.endKey);
    if (numericKeys_) {
        startNum_ = filter.startKey.toLongLong();
        endNum_ = filter.endKey.toLongLong();
        // yyyymmddhhnnss as its fields a byte each (the year two).
        const auto packed = [](qint64 n) {
            quint64 out = 0;
            for (int shift = 0; shift < 40; shift += 8, n /= 100) out |= quint64(n % 100) << shift;
            return out | quint64(n) << 40;
        };
        startPacked_ = packed(startNum_);
        endPacked_ = packed(endNum_);
        // A TRB call holds the year within the century.
        startPackedTrb_ = packed(startNum_ % 1000000000000LL);
        endPackedTrb_ = packed(endNum_ % 1000000000000LL);
    }
    startKeyTrb_ = filter.startKey.mid(2);
    endKeyTrb_ = filter.endKey.mid(2);
}

void TrafficReportUnit::beginOffice(const QStringList &cabinAniList) {
    LimpiarOficina();
    officePeriodFlag_ = -1;
    cabinAniList_ = cabinAniList;
    aniMax_ = 0;
    // The cabins beyond the list share one blank field.
    const QByteArray blank = aniField(separator_, QByteArray());
    for (int c = 1; c <= kCabinCount; ++c) {
        aniField_[c] = c <= cabinAniList_.size() ? aniField(separator_, aniOf(c)) : blank;
        aniMax_ = std::max(aniMax_, aniField_[c].size());
    }
}

QByteArray TrafficReportUnit::aniOf(int cabin) const {
    return cabin >= 1 && cabin <= cabinAniList_.size() ? toCp1252(cabinAniList_[cabin - 1]) : QByteArray();
}

bool TrafficReportUnit::dateCheckOn(const QString &fileKey) const {
    return fileKey > filter_.endKey || fileKey < filter_.startKey ||
           (fileKey > filter_.startKey && officePeriodFlag_ == -1);
}

namespace {

// A TRF date as the number yyyymmddhhnnss, -1 when a field is outside what
// that number can show (such dates compare by their text).
qint64 trfDateNumber(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1000 || year > 9999 || month > 99 || day > 99 || hour > 99 || minute > 99 || second > 99) return -1;
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

}  // namespace

bool TrafficReportUnit::insidePeriodTrf(const TrfRecord &r) {
    const qint64 key = numericKeys_ ? trfDateNumber(r.year, r.month, r.day, r.hour, r.minute, r.second) : -1;
    bool inside;
    if (key >= 0) {
        inside = key >= startNum_ && key <= endNum_;
    } else {
        // Odd dates compare by the characters of their text, as the key is defined.
        const QString d = trfDateText(r);
        const QString text = d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2) + d.mid(11, 2) + d.mid(14, 2) + d.mid(17, 2);
        inside = !(text > filter_.endKey || text < filter_.startKey);
    }
    if (inside) officePeriodFlag_ = 1;
    return inside;
}

bool TrafficReportUnit::insidePeriodTrb(const unsigned char *call) {
    const unsigned char *d = call + 12;  // year, month, day, hour, minute, second
    bool inside;
    if (numericKeys_ && d[0] <= 99 && d[1] <= 99 && d[2] <= 99 && d[3] <= 99 && d[4] <= 99 && d[5] <= 99) {
        const qint64 key = ((((qint64(d[0]) * 100 + d[1]) * 100 + d[2]) * 100 + d[3]) * 100 + d[4]) * 100 + d[5];
        inside = key >= startNum_ % 1000000000000LL && key <= endNum_ % 1000000000000LL;
    } else {
        // Odd bytes compare by the characters of their text, as the key is defined.
        char text[24];
        int n = 0;
        for (int i = 0; i < 6; ++i) n += formatZeroPadded(text + n, d[i], 2);
        const QString key = QString::fromLatin1(text, n);
        inside = !(key > endKeyTrb_ || key < startKeyTrb_);
    }
    if (inside) officePeriodFlag_ = 1;
    return inside;
}

QByteArray TrafficReportUnit::officeFields(const QString &office, const QString &denomination) const {
    return officeLineHead(separator_, toCp1252(office), toCp1252(denomination));
}

void TrafficReportUnit::listarTRF(const QString &path, const QString &office, const QString &denomination,
                                  ReportTextFile *detail, const ReportHooks &hooks) {
    TrfReader reader(path);
    listTrf(reader, fileKeyOf(path), office, denomination, detail, hooks);
}

void TrafficReportUnit::listTrf(TrfReader &reader, const QString &fileKey, const QString &office,
                                const QString &denomination, ReportTextFile *detail, const ReportHooks &hooks) {
    const bool check = dateCheckOn(fileKey);
    officeStale_ = true;
    const QByteArray head = detail ? officeFields(office, denomination) : QByteArray();
    // The longest line: the office, the cabin's line and thirteen fields of at
    // most 40 characters (the dialled number) with their separators.
    const qsizetype lineMax = head.size() + aniMax_ + 13 * (40 + separator_.size());
    const auto &types = callTypes();
    char digits[48];
    if (!detail && prefix_.isEmpty()) {
        // "Totales" without a prefix: only the fields it adds up and, when
        // the file asks for it, the date, a block of records at a time. The
        // records of a block are polled before each but the first, which the
        // loop below polls; false when the run was asked to stop.
        const auto addRecords = [&](const unsigned char *p, const unsigned char *end, auto hook, auto unchecked) {
            for (;;) {
                const int cabin = p[4];
                const int rate = trfbytes::le16(p + 15);
                const int slot = rate < 1000 ? trfSlotOfCode_[rate] : -1;
                if (cabin >= 1 && cabin <= kCabinCount && (!check || insidePeriodTrfBytes(p)) && slot >= 0) {
                    const qint64 total = trfbytes::amount(p + 38), air = trfbytes::amount(p + 41);
                    if constexpr (decltype(unchecked)::value)
                        totals_.addCabinCallUnchecked(cabin, slot, total, total - air, air, trfbytes::le16(p + 34));
                    else
                        totals_.addCabinCall(cabin, slot, total, total - air, air, trfbytes::le16(p + 34));
                }
                p += kTrfRecordSize;
                if (p == end) return true;
                if constexpr (decltype(hook)::value) hooks.beforeRecord();
                if (stopRequested()) return false;
            }
        };
        const auto addBlock = [&](const unsigned char *p, const unsigned char *end, auto unchecked) {
            return hooks.beforeRecord ? addRecords(p, end, std::true_type{}, unchecked)
                                      : addRecords(p, end, std::false_type{}, unchecked);
        };
        for (;;) {
            if (poll(hooks)) return;
            const char *records;
            qsizetype count;
            if (!reader.nextRecords(records, count)) return;
            const auto *p = reinterpret_cast<const unsigned char *>(records);
            const unsigned char *end = p + count * kTrfRecordSize;
            // Every record of the block is counted, whether it adds a call or not.
            const bool unchecked = uncheckedTrfCalls_ >= count;
            uncheckedTrfCalls_ = unchecked ? uncheckedTrfCalls_ - count : 0;
            if (!(unchecked ? addBlock(p, end, std::true_type{}) : addBlock(p, end, std::false_type{}))) return;
        }
    }
    for (;;) {
        if (poll(hooks)) return;
        const char *bytes;
        if (!reader.next(bytes)) return;
        const TrfRecord r = decodeTrfRecord(bytes);
        if (!r.cabinInRange()) continue;
        if (check && !insidePeriodTrf(r)) continue;
        const int col = r.rateCode < 1000 ? trfColumnOfCode_[r.rateCode] : -1;
        if (col < 0) continue;
        int ndigits = -1;
        if (!prefix_.isEmpty()) {
            ndigits = r.dialledDigits(digits);
            if (ndigits < prefix_.size() || std::memcmp(digits, prefix_.constData(), prefix_.size()) != 0) continue;
        }
        const qint64 total = r.totalAmount();
        const qint64 air = r.airAmount();
        const qint64 land = total - air;
        if (detail) {
            if (ndigits < 0) ndigits = r.dialledDigits(digits);
            FieldWriter w(detail->lineRoom(lineMax), separator_);
            w.raw(head);
            w.joinedNumbers(r.ticketFirst, r.ticketSecond, 10);
            w.twoDigits(r.cabin, 6);
            w.raw(aniField_[r.cabin]);
            w.text(digits, ndigits, 20);
            w.number(r.rateCode, 6);
            w.text(types[col].letters, 4, 4);
            w.amount(joinedAmountValue(r.promoUnits, r.promoHundredths, 2), 2, 11);
            char date[48];
            w.text(date, trfDetailDate(r, date), 19);
            w.number(r.duration, 8);
            w.number(r.pulses, 5);
            w.amount(total, 2, 15);
            w.amount(air, 2, 15);
            w.amount(land, 2, 15);
            detail->lineDone(w.end());
        }
        addTrfCall(r.cabin, types[col].slot, total, land, air, r.duration);
    }
}

void TrafficReportUnit::listarTRB(const QString &path, const QString &office, const QString &denomination,
                                  ReportTextFile *detail, const ReportHooks &hooks) {
    TrbScanner scan(path, filter_.trbPlausibility);
    listTrb(scan, fileKeyOf(path), office, denomination, detail, hooks);
}

namespace {

qint32 be32(const unsigned char *p) {
    return qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]));
}

// The dialled digits of a call record: its bytes from offset 28 on.
int trbDialled(const unsigned char *record, int size, char *out) {
    return size > 28 ? dialledText(record + 28, size - 28, out) : 0;
}

}  // namespace

void TrafficReportUnit::listTrb(TrbScanner &scan, const QString &fileKey, const QString &office,
                                const QString &denomination, ReportTextFile *detail, const ReportHooks &hooks) {
    const bool check = dateCheckOn(fileKey);
    officeStale_ = true;
    uncheckedTrfCalls_ = 0;  // a TRB amount may reach the limits
    const QByteArray head = detail ? officeFields(office, denomination) : QByteArray();
    const auto &types = callTypes();
    // Records are read where they lie; a and b take one cut by the end of a
    // block, kept the current one when the next read goes over it.
    unsigned char a[TrbScanner::kTrbMaxRecord], b[TrbScanner::kTrbMaxRecord], kept[TrbScanner::kTrbMaxRecord];
    const unsigned char *current = nullptr, *next = nullptr;
    int currentSize = 0, nextSize = 0;
    qint64 offset = 0;
    char dialled[1024];
    // The longest line but its dialled number: the office, the cabin's line and
    // eleven fields of at most 24 characters with their separators.
    const qsizetype lineMax = head.size() + aniMax_ + 11 * (24 + separator_.size());
    // One pass over the file: each record with the one after it at hand, for a call's promotion.
    bool haveNext = scan.nextView(offset, next, nextSize, a, current, currentSize, kept);
    while (haveNext) {
        if (poll(hooks)) return;
        current = next;
        currentSize = nextSize;
        haveNext = scan.nextView(offset, next, nextSize, current == a ? b : a, current, currentSize, kept);
        if (current[0] != 2) continue;  // headers pass; a promotion is read with its call
        const unsigned char *c = current;
        const int cabin = c[10];
        if (cabin < 1 || cabin > kCabinCount) continue;
        if (check && !insidePeriodTrbBytes(c)) continue;
        const int col = trbColumnOfCode_[c[11]];
        if (col < 0) continue;
        int ndialled = -1;
        if (!prefix_.isEmpty()) {
            ndialled = trbDialled(c, currentSize, dialled);
            if (ndialled < prefix_.size() || std::memcmp(dialled, prefix_.constData(), prefix_.size()) != 0) continue;
        }
        const qint64 amount = joinedAmountValue(be32(c + 20), be32(c + 24), 3);
        const int duration = c[18] << 8 | c[19];
        if (detail) {
            if (ndialled < 0) ndialled = trbDialled(c, currentSize, dialled);
            int promoCode = 0;
            qint64 promoAmount = 0;
            if (haveNext && next[0] == 3) {
                promoCode = next[2];
                promoAmount = joinedAmountValue(be32(next + 3), be32(next + 7), 3);
            }
            FieldWriter w(detail->lineRoom(lineMax + ndialled), separator_);
            w.raw(head);
            w.number(be32(c + 6), 10);
            w.number(cabin, 6);
            w.raw(aniField_[cabin]);
            w.text(types[col].letters, 4, 4);
            char date[48];
            w.text(date, trbDetailDate(c, date), 17);
            w.number(duration, 8);
            w.amount(amount, 3, 15);
            w.text(dialled, ndialled, 20);
            w.number(promoCode, 9);
            w.amount(promoAmount, 3, 17);
            detail->lineDone(w.end());
        }
        totals_.cabin[cabin].addTrb(types[col].slot, amount, duration);
    }
}

}  // namespace yarvo
