#include "traffic/TrafficListing.h"

#include <cstring>

#include "console/TrafficFileName.h"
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

void field(QByteArray &line, const char *text, qsizetype size, int width, const QByteArray &sep) {
    appendRightAligned(line, text, size, width);
    line += sep;
}
void field(QByteArray &line, const QByteArray &text, int width, const QByteArray &sep) {
    field(line, text.constData(), text.size(), width, sep);
}

QByteArray pad2(int v) { return QByteArray::number(v).rightJustified(2, '0'); }

// The file key from the 18-character name at the end of a path.
QString fileKeyOf(const QString &path) { return trafficKey(path.right(kTrafficNameLength)); }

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
    numericKeys_ = filter.startKey.size() == 14 && filter.endKey.size() == 14 && allDigits(filter.startKey) &&
                   allDigits(filter.endKey);
    if (numericKeys_) {
        startNum_ = filter.startKey.toLongLong();
        endNum_ = filter.endKey.toLongLong();
    }
    startKeyTrb_ = filter.startKey.mid(2);
    endKeyTrb_ = filter.endKey.mid(2);
}

void TrafficReportUnit::beginOffice(const QStringList &cabinAniList) {
    LimpiarOficina();
    officePeriodFlag_ = -1;
    cabinAniList_ = cabinAniList;
    for (int c = 1; c <= kCabinCount; ++c) {
        aniField_[c].clear();
        const QByteArray ani = aniOf(c);
        field(aniField_[c], ani, 30, separator_);
    }
}

QByteArray TrafficReportUnit::aniOf(int cabin) const {
    return cabin >= 1 && cabin <= cabinAniList_.size() ? toCp1252(cabinAniList_[cabin - 1]) : QByteArray();
}

bool TrafficReportUnit::dateCheckOn(const QString &fileKey) const {
    return fileKey > filter_.endKey || fileKey < filter_.startKey ||
           (fileKey > filter_.startKey && officePeriodFlag_ == -1);
}

bool TrafficReportUnit::poll(const ReportHooks &hooks) {
    if (hooks.processEvents) hooks.processEvents();
    return stopRequested_;
}

bool TrafficReportUnit::insidePeriodTrf(const TrfRecord &r) {
    bool inside;
    if (numericKeys_ && r.year >= 1000 && r.year <= 9999 && r.month <= 99 && r.day <= 99 && r.hour <= 99 &&
        r.minute <= 99 && r.second <= 99) {
        const qint64 key = ((((qint64(r.year) * 100 + r.month) * 100 + r.day) * 100 + r.hour) * 100 + r.minute) * 100 +
                           r.second;
        inside = key >= startNum_ && key <= endNum_;
    } else {
        // Odd dates compare by the characters of their text, as the key is defined.
        const QString d = trfDateText(r);
        const QString key = d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2) + d.mid(11, 2) + d.mid(14, 2) + d.mid(17, 2);
        inside = !(key > filter_.endKey || key < filter_.startKey);
    }
    if (inside) officePeriodFlag_ = 1;
    return inside;
}

bool TrafficReportUnit::insidePeriodTrb(const TrbCall &c) {
    bool inside;
    if (numericKeys_ && c.year <= 99 && c.month <= 99 && c.day <= 99 && c.hour <= 99 && c.minute <= 99 &&
        c.second <= 99) {
        const qint64 key = ((((qint64(c.year) * 100 + c.month) * 100 + c.day) * 100 + c.hour) * 100 + c.minute) * 100 +
                           c.second;
        inside = key >= startNum_ % 1000000000000LL && key <= endNum_ % 1000000000000LL;
    } else {
        const QString key = c.dateKey();
        inside = !(key > endKeyTrb_ || key < startKeyTrb_);
    }
    if (inside) officePeriodFlag_ = 1;
    return inside;
}

void TrafficReportUnit::listarTRF(const QString &path, const QString &office, const QString &denomination,
                                  ReportTextFile *detail, const ReportHooks &hooks) {
    const bool check = dateCheckOn(fileKeyOf(path));
    QByteArray head;  // office and denomination fields of every detail line
    if (detail) {
        field(head, toCp1252(office), 10, separator_);
        field(head, toCp1252(denomination), 30, separator_);
    }
    const auto &types = callTypes();
    TrfReader reader(path);
    QByteArray line;
    char digits[40];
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
            line = head;
            field(line, QByteArray::number(r.ticketFirst) + QByteArray::number(r.ticketSecond), 10, separator_);
            field(line, pad2(r.cabin), 6, separator_);
            line += aniField_[r.cabin];
            field(line, digits, ndigits, 20, separator_);
            field(line, QByteArray::number(r.rateCode), 6, separator_);
            field(line, types[col].letters, 4, 4, separator_);
            field(line, renderAmount(joinedAmountValue(r.promoUnits, r.promoHundredths, 2), 2), 11, separator_);
            field(line, trfDateText(r).toLatin1(), 19, separator_);
            field(line, QByteArray::number(r.duration), 8, separator_);
            field(line, QByteArray::number(r.pulses), 5, separator_);
            field(line, renderAmount(total, 2), 15, separator_);
            field(line, renderAmount(air, 2), 15, separator_);
            field(line, renderAmount(land, 2), 15, separator_);
            detail->appendBytes(line);
        }
        totals_.addCall(r.cabin, types[col].slot, total, land, air, r.duration);
    }
}

ListingOutcome TrafficReportUnit::listarTRB(const QString &path, const QString &office,
                                            const QString &denomination, ReportTextFile *detail,
                                            const ReportHooks &hooks) {
    const bool check = dateCheckOn(fileKeyOf(path));
    trbReader_ = TrbReader(filter_.trbPlausibility);
    trbReader_.TrbBuildIndex(path);
    if (trbReader_.scanEnd().incompleteTail) return ListingOutcome::Damaged;
    const qsizetype count = trbReader_.index().size();

    QByteArray head;
    if (detail) {
        field(head, toCp1252(office), 10, separator_);
        field(head, toCp1252(denomination), 30, separator_);
    }
    const auto &types = callTypes();
    TrbScanner scan(path, filter_.trbPlausibility);
    qint64 offset = 0;
    QByteArray current, next;
    bool haveNext = count > 0 && scan.next(offset, next);
    QByteArray line;
    for (qsizetype p = 0; p < count && haveNext; ++p) {
        if (poll(hooks)) return ListingOutcome::Listed;
        current.swap(next);
        haveNext = p + 1 < count && scan.next(offset, next);
        if (current[0] != 2) continue;  // headers pass; a promotion is read with its call
        const TrbCall c = decodeTrbCall(current);
        if (c.cabin < 1 || c.cabin > kCabinCount) continue;
        if (check && !insidePeriodTrb(c)) continue;
        const int col = callTypeColumnOfCode(c.callType);
        if (col < 0 || !filter_.buttons[col]) continue;
        const QByteArray dialled = c.dialledText().toLatin1();
        if (!prefix_.isEmpty() && !dialled.startsWith(prefix_)) continue;
        const qint64 amount = c.amount();
        if (detail) {
            TrbPromotion promo;
            if (haveNext && next[0] == 3) promo = decodeTrbPromotion(next);
            const QByteArray key = c.dateKey().toLatin1();
            const QByteArray date = key.mid(4, 2) + '/' + key.mid(2, 2) + '/' + key.mid(0, 2) + ' ' + key.mid(6, 2) +
                                    ':' + key.mid(8, 2) + ':' + key.mid(10, 2);
            line = head;
            field(line, QByteArray::number(c.ticket), 10, separator_);
            field(line, QByteArray::number(c.cabin), 6, separator_);
            line += aniField_[c.cabin];
            field(line, types[col].letters, 4, 4, separator_);
            field(line, date, 17, separator_);
            field(line, QByteArray::number(c.duration), 8, separator_);
            field(line, renderAmount(amount, 3), 15, separator_);
            field(line, dialled, 20, separator_);
            field(line, QByteArray::number(promo.code), 9, separator_);
            field(line, renderAmount(promo.amount(), 3), 17, separator_);
            detail->appendBytes(line);
        }
        totals_.addCall(c.cabin, types[col].slot, amount, 0, 0, c.duration);
    }
    return ListingOutcome::Listed;
}

}  // namespace yarvo
