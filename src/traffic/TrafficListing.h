#pragma once
// Listing of single traffic files into the detail lines and the totals of the
// office being reported, with the state a report run shares between offices.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <array>
#include <atomic>
#include <functional>

#include "traffic/CallTypes.h"
#include "traffic/RateFilter.h"
#include "traffic/ReportLayout.h"
#include "traffic/TrafficTotals.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

namespace yarvo {

class ReportTextFile;

// What a listing filters by, fixed when a run starts.
struct ListingFilter {
    QString startKey;  // yyyymmddhhnnss
    QString endKey;
    CallTypeSelection buttons{};  // down state by filter column
    QString phonePrefix;          // dialled numbers must begin with it; empty: all
    QString separator;
    bool detail = false;         // "Detalle": write a line per counted call
    RateFilterLists rateFilter;  // classifies TRF rate codes
    // Stop a TRB scan at a call with impossible type or date bytes. Off unless
    // asked for: the listing passes over odd calls anyway, and a stop loses
    // every call after it.
    bool trbPlausibility = false;
};

// What a run tells, on the run's thread (a report runs off the window thread).
struct ReportHooks {
    std::function<void()> beforeRecord;                 // before every record; tests stop a run at a chosen one
    std::function<void(const QString &)> officeStatus;  // "Nº Oficina=..."
    std::function<void(const QString &)> fileStatus;    // "Archivo=..."
};

class TrafficReportUnit {
public:
    explicit TrafficReportUnit(const ListingFilter &filter);

    // Asked from any thread (the window closed, "Cancelar", a change of user,
    // "Salir"); the run stops at its next record or file.
    void requestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }

    // Start of an office: totals to zero, period flag to -1, its cabin lines.
    void beginOffice(const QStringList &cabinAniList);
    void LimpiarOficina() {
        totals_.LimpiarOficina();
        uncheckedTrfCalls_ = kUncheckedTrfCalls;
    }

    // Lists one TRF or TRB file of the current office. office and denomination go
    // into every detail line; detail may be null for "Totales". A TRB file
    // gives every whole record before a cut or an impossible length.
    // Throws FileError when the file cannot be opened or read.
    void listarTRF(const QString &path, const QString &office, const QString &denomination, ReportTextFile *detail,
                   const ReportHooks &hooks);
    void listarTRB(const QString &path, const QString &office, const QString &denomination, ReportTextFile *detail,
                   const ReportHooks &hooks);
    // The same over a file a run has already opened; fileKey: its YYYYMMDDhhmmss.
    void listTrf(TrfReader &reader, const QString &fileKey, const QString &office, const QString &denomination,
                 ReportTextFile *detail, const ReportHooks &hooks);
    void listTrb(TrbScanner &scan, const QString &fileKey, const QString &office, const QString &denomination,
                 ReportTextFile *detail, const ReportHooks &hooks);

    const TrafficTotals &totals() const {
        if (officeStale_) totals_.sumOffice(), officeStale_ = false;
        return totals_;
    }
    int officePeriodFlag() const { return officePeriodFlag_; }
    const QStringList &cabinAniList() const { return cabinAniList_; }
    QByteArray aniOf(int cabin) const;  // Windows-1252; empty beyond the list
    // The cabin's ani as its lines show it (aniField()) and the longest of them.
    const QByteArray &aniFieldOf(int cabin) const { return aniField_[cabin]; }
    qsizetype aniFieldMax() const { return aniMax_; }
    const ListingFilter &filter() const { return filter_; }
    const QByteArray &separatorBytes() const { return separator_; }

private:
    bool dateCheckOn(const QString &fileKey) const;
    bool insidePeriodTrf(const TrfRecord &r);
    // The same from the record's bytes: a sound date is compared packed, a
    // byte a field (year, month, ..., second), which orders as its number does.
    bool insidePeriodTrfBytes(const unsigned char *record) {
        const unsigned year = trfbytes::le16(record + 27);
        const quint64 rest = qFromBigEndian<quint64>(record + 29) >> 24;  // month to second
        if (numericKeys_ && year - 1000u <= 8999u && (((rest + 0x1C1C1C1C1Cull) | rest) & 0x8080808080ull) == 0) {
            const quint64 key = quint64(year) << 40 | rest;
            const bool inside = key >= startPacked_ && key <= endPacked_;
            if (inside) officePeriodFlag_ = 1;
            return inside;
        }
        return insidePeriodTrf(decodeTrfRecord(reinterpret_cast<const char *>(record)));
    }
    bool insidePeriodTrb(const unsigned char *call);
    // The same with the call's six date bytes packed when each is at most 99.
    bool insidePeriodTrbBytes(const unsigned char *call) {
        const quint64 date = qFromBigEndian<quint64>(call + 12) >> 16;  // year to second
        if (numericKeys_ && (((date + 0x1C1C1C1C1C1Cull) | date) & 0x808080808080ull) == 0) {
            const bool inside = date >= startPackedTrb_ && date <= endPackedTrb_;
            if (inside) officePeriodFlag_ = 1;
            return inside;
        }
        return insidePeriodTrb(call);
    }
    QByteArray officeFields(const QString &office, const QString &denomination) const;
    bool poll(const ReportHooks &hooks) {
        if (hooks.beforeRecord) hooks.beforeRecord();
        return stopRequested_.load(std::memory_order_relaxed);
    }

    ListingFilter filter_;
    QByteArray separator_;
    QByteArray prefix_;
    std::array<signed char, 1000> trfColumnOfCode_{};
    std::array<signed char, 1000> trfSlotOfCode_{};   // the CallTypeSlot of that column, -1 alike
    std::array<signed char, 256> trbColumnOfCode_{};  // -1 also when the button is up
    bool numericKeys_ = false;
    qint64 startNum_ = 0, endNum_ = 0;
    quint64 startPacked_ = 0, endPacked_ = 0;        // the same packed as insidePeriodTrfBytes packs a date
    quint64 startPackedTrb_ = 0, endPackedTrb_ = 0;  // yymmddhhnnss as insidePeriodTrbBytes packs it
    QString startKeyTrb_, endKeyTrb_;

    std::atomic<bool> stopRequested_{false};
    int officePeriodFlag_ = -1;
    QStringList cabinAniList_;
    std::array<QByteArray, kCabinCount + 1> aniField_;  // aligned to 30, separator appended
    qsizetype aniMax_ = 0;                              // the longest of them
    // The listings add to the cabins only; the office is their sum, made when asked for.
    mutable TrafficTotals totals_;
    mutable bool officeStale_ = false;
    // TRF calls the office's totals may still take without the saturating
    // checks (kUncheckedTrfCalls); none once another kind of call was added.
    qint64 uncheckedTrfCalls_ = kUncheckedTrfCalls;
    void addTrfCall(int cabin, int slot, qint64 total, qint64 land, qint64 air, qint64 seconds) {
        if (uncheckedTrfCalls_ > 0) {
            --uncheckedTrfCalls_;
            totals_.addCabinCallUnchecked(cabin, slot, total, land, air, seconds);
        } else {
            totals_.addCabinCall(cabin, slot, total, land, air, seconds);
        }
    }
};

}  // namespace yarvo
