// Detailed reports compared byte for byte with reports kept in
// tests/traffic/golden: odd records of every kind (promotions, negative and
// oversized amounts, impossible dates, cabins and codes outside the filter,
// damaged files) through the whole run, so that any change of the report
// text shows up here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <limits>

#include "support/TestSupport.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/ReportRunKit.h"
#include "traffic/TrafficNumbers.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

struct Lcg {
    quint32 s;
    quint32 operator()(quint32 n) { return s = s * 1664525u + 1013904223u, (s >> 8) % n; }
    qint32 any() { return s = s * 1664525u + 1013904223u, qint32(s); }  // every 32-bit value, the negative ones too
};

// Mostly ordinary calls of the period, with now and then a value a damaged or
// foreign file could hold.
QByteArray trfRecords(Lcg &r, int day, int count) {
    static const int codes[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 555, 1234, 0};
    static const int cabins[] = {1, 2, 3, 3, 29, 30, 0, 31};
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        TrfRecord t;
        t.ticketFirst = quint16(r(3) ? r(40) : r(65536));
        t.ticketSecond = quint16(r(1000));
        t.cabin = quint8(cabins[r(8)]);
        for (quint8 &b : t.dialled) b = r(3) ? quint8(r(256)) : 0xFF;
        t.rateCode = quint16(codes[r(13)]);
        t.reserved17 = quint16(r(4));
        t.promoUnits = quint16(r(4) ? 0 : r(70000));
        t.promoHundredths = quint16(r(3) ? r(100) : r(65536));
        t.year = quint16(r(6) ? 2003 : (r(2) ? 3 : 65535));
        t.month = quint8(r(6) ? 6 : r(16));
        t.day = quint8(r(6) ? day + int(r(3)) : r(256));
        t.hour = quint8(r(8) ? r(24) : r(256));
        t.minute = quint8(r(60));
        t.second = quint8(r(8) ? r(60) : 255);
        t.duration = quint16(r(5) ? r(900) : r(65536));
        t.pulses = quint16(r(100));
        t.totalUnits = quint16(r(5) ? r(50) : r(65536));
        t.totalHundredths = quint8(r(4) ? r(100) : r(256));
        t.airUnits = quint16(r(3) ? r(5) : r(70));
        t.airHundredths = quint8(r(4) ? r(100) : r(256));
        out += encodeTrfRecord(t);
    }
    return out;
}

QByteArray trbRecords(Lcg &r, int day, int count) {
    static const int types[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 5, 0, 255};
    static const int cabins[] = {1, 2, 3, 3, 29, 30, 0, 31};
    QByteArray out = encodeTrbHeader(1, 2, 3, qint32(r(100)));
    for (int i = 0; i < count; ++i) {
        TrbCall c;
        c.leading = qint32(r(10));
        c.ticket = r(6) ? qint32(r(100000)) : -qint32(r(100000));
        c.cabin = quint8(cabins[r(8)]);
        c.callType = quint8(types[r(12)]);
        c.year = quint8(r(6) ? 3 : r(256));
        c.month = quint8(r(6) ? 6 : r(256));
        c.day = quint8(r(6) ? day + int(r(3)) : r(256));
        c.hour = quint8(r(8) ? r(24) : r(256));
        c.minute = quint8(r(60));
        c.second = quint8(r(60));
        c.duration = quint16(r(5) ? r(900) : r(65536));
        c.units = r(4) ? qint32(r(60)) : r.any();
        c.thousandths = r(4) ? qint32(r(1000)) : r.any();
        QByteArray dialled;
        for (int n = 1 + int(r(12)); n > 0; --n) dialled += char(r(4) ? r(256) : 0xFF);
        c.dialled = dialled;
        out += encodeTrbCall(c);
        if (r(3) == 0) {
            const qint32 units = r(3) ? qint32(r(9)) : r.any();
            out += encodeTrbPromotion({quint8(r(256)), units, r(3) ? qint32(r(1000)) : r.any()});
        }
        if (r(10) == 0) out += encodeTrbHeader(4, 5, 6, 7);
        if (r(12) == 0) out += char(0);  // a stray byte between records
    }
    return out;
}

// Two offices with traffic (one with an ANI.TXT of three lines, the middle one
// empty), files before, inside and after the June period, one file of each
// kind that is damaged, and an office without a folder.
void writeFolders(const test::TempEnv &env, TrafficKind kind) {
    Lcg r{kind == TrafficKind::Trf ? 7u : 11u};
    const bool trf = kind == TrafficKind::Trf;
    const char *ext = trf ? ".TRF" : ".TRB";
    env.writeFile("work/loc03/ANI.TXT", "4441111\r\n\r\n55 Pe\xF1"
                                        "a 3\r\n");
    const struct {
        const char *folder, *stamp;
        int day, count;
    } files[] = {
        {"loc03", "01062003000000", 11, 6},  {"loc03", "15062003000000", 15, 14}, {"loc03", "20062003120000", 20, 14},
        {"loc03", "02072003000000", 29, 10}, {"loc04", "14062003000000", 14, 12}, {"loc04", "13072003000000", 30, 10},
    };
    for (const auto &f : files) {
        const QByteArray data = trf ? trfRecords(r, f.day, f.count) : trbRecords(r, f.day, f.count);
        env.writeFile(QString("work/%1/%2%3").arg(f.folder, f.stamp, ext), data);
    }
    // Cut inside a record: reported as damaged (TRF) or read up to its cut (TRB).
    const QByteArray cut = trf ? trfRecords(r, 25, 3) : trbRecords(r, 25, 3);
    env.writeFile(QString("work/loc04/25062003000000%1").arg(ext), cut.left(cut.size() - 5));
}

struct GoldenCase {
    TrafficKind kind;
    const char *golden;
    const char *separator;
    const char *prefix;
    bool allButtons;
};

}  // namespace

TEST(TrafficReportGolden, DetailReportsKeepTheirBytes) {
    const GoldenCase cases[] = {
        {TrafficKind::Trf, "detalle-trf.txt", ";", "", true},
        {TrafficKind::Trf, "detalle-trf-prefix.txt", "|~", "1", false},
        {TrafficKind::Trb, "detalle-trb.txt", ";", "", true},
        {TrafficKind::Trb, "detalle-trb-prefix.txt", "", "1", false},
    };
    for (const GoldenCase &g : cases) {
        SCOPED_TRACE(g.golden);
        test::TempEnv env;
        writeFolders(env, g.kind);
        RateFilterLists filter;
        for (int i = 0; i < kCallTypeCount; ++i)
            filter[i] = {QString("%1").arg(callTypes()[i].code, 3, 10, QChar('0'))};
        filter[1] << "555"
                  << "001";  // a code Local claims first
        ReportCriteria c = test::juneReportCriteria(env, g.kind, filter);
        c.separator = g.separator;
        c.phonePrefix = g.prefix;
        if (!g.allButtons) c.buttons = {true, false, true, true, false, true, false, true, true};
        c.offices = {{"S", "00003", QString::fromUtf8("Peña del Sur, sucursal número tres")},
                     {"", "00009", "No elegida"},
                     {"S", "4", "Centro"},
                     {"S", "00005", "Sin carpeta"}};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        const ReportRunResult r = runTrafficReport(c, env.path("out.txt"), env.programFolder(), sheet, unit);
        ASSERT_FALSE(r.stopped);

        const QByteArray got = env.readFile("out.txt");
        EXPECT_EQ(env.readFile("prog/temp3.txt"), got);
        QFile want(test::sourceDir() + "/tests/traffic/golden/" + g.golden);
        ASSERT_TRUE(want.open(QIODevice::ReadOnly)) << qPrintable(want.fileName());
        if (got != want.readAll()) {
            // Kept beside the build for a look with diff.
            const QString kept = QStringLiteral(YARVO_BINARY_DIR "/") + g.golden;
            QFile out(kept);
            if (out.open(QIODevice::WriteOnly)) out.write(got);
            ADD_FAILURE() << "report differs from " << qPrintable(want.fileName()) << "; written to "
                          << qPrintable(kept);
        }
    }
}

// Fields written in place read as the renderings of the totals lines, also
// at the 64-bit limits and when a text is longer than its column.
TEST(TrafficReportGolden, FieldsWrittenInPlaceMatchTheLineRenderings) {
    const qint64 values[] = {0,
                             5,
                             -5,
                             99,
                             100,
                             -123,
                             4705,
                             -99999,
                             123456789,
                             1000000000,
                             -1000000007,
                             qint64(1) << 53,
                             std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    for (const QByteArray &sep : {QByteArray(";"), QByteArray(), QByteArray("|~|")}) {
        for (const int width : {1, 4, 15, 30}) {
            QByteArray want;
            char buf[64];
            for (const qint64 v : values) {
                for (const int decimals : {2, 3}) {
                    appendRightAligned(want, buf, formatAmount(buf, v, decimals), width);
                    want += sep;
                }
                appendRightAligned(want, buf, formatInteger(buf, v), width);
                want += sep;
            }
            const quint16 tickets[][2] = {{0, 0}, {1, 23}, {65535, 65535}};
            for (const auto &t : tickets) {
                int n = formatInteger(buf, t[0]);
                n += formatInteger(buf + n, t[1]);
                appendRightAligned(want, buf, n, width);
                want += sep;
            }
            for (const unsigned cabin : {1u, 9u, 30u}) {
                appendRightAligned(want, buf, formatZeroPadded(buf, cabin, 2), width);
                want += sep;
            }
            const QByteArray text(40, 'x');
            appendRightAligned(want, text.constData(), text.size(), width);
            want += sep;

            QByteArray room(int(want.size()) + FieldWriter::kSlack, '\0');
            FieldWriter w(room.data(), sep);
            for (const qint64 v : values) {
                w.amount(v, 2, width);
                w.amount(v, 3, width);
                w.number(v, width);
            }
            for (const auto &t : tickets) w.joinedNumbers(t[0], t[1], width);
            for (const unsigned cabin : {1u, 9u, 30u}) w.twoDigits(cabin, width);
            w.text(text.constData(), text.size(), width);
            EXPECT_EQ(QByteArray(room.constData(), w.end() - room.constData()), want)
                << "width " << width << " separator " << sep.constData();
        }
    }
}

namespace {

// Compares got with a kept report; a difference is written beside the build for a look with diff.
void expectGolden(const QByteArray &got, const char *golden) {
    QFile want(test::sourceDir() + "/tests/traffic/golden/" + golden);
    ASSERT_TRUE(want.open(QIODevice::ReadOnly)) << qPrintable(want.fileName());
    if (got == want.readAll()) return;
    const QString kept = QStringLiteral(YARVO_BINARY_DIR "/") + golden;
    QFile out(kept);
    if (out.open(QIODevice::WriteOnly)) out.write(got);
    ADD_FAILURE() << "report differs from " << qPrintable(want.fileName()) << "; written to " << qPrintable(kept);
}

// TRB calls whose amounts are held at the 64-bit limits (a whole part and a
// ten-digit fraction of a damaged file), twice in one cabin and once against
// each other in another.
QByteArray trbCallsAtTheLimits() {
    const qint32 big = std::numeric_limits<qint32>::max(), low = std::numeric_limits<qint32>::min();
    const struct {
        quint8 cabin, type;
        qint32 units, thousandths;
    } calls[] = {{5, 1, big, big},  {5, 1, big, big},  {5, 2, low, big}, {6, 3, big, big}, {6, 3, low, big},
                 {7, 10, low, big}, {7, 10, low, big}, {8, 11, 0, -1},   {8, 4, -1, 0}};
    QByteArray out = encodeTrbHeader(1, 2, 3, 4);
    for (const auto &k : calls) {
        TrbCall c;
        c.ticket = 1;
        c.cabin = k.cabin;
        c.callType = k.type;
        c.year = 3;
        c.month = 6;
        c.day = 16;
        c.hour = 10;
        c.duration = 65535;
        c.units = k.units;
        c.thousandths = k.thousandths;
        c.dialled = QByteArray::fromHex("1123");
        out += encodeTrbCall(c);
    }
    return out;
}

}  // namespace

// "Totales" reports through the whole run: the cabin and TODAS lines of
// offices with and without traffic, negative amounts and, for TRB, totals held
// at the 64-bit limits.
TEST(TrafficReportGolden, TotalsReportsKeepTheirBytes) {
    const GoldenCase cases[] = {
        {TrafficKind::Trf, "totales-trf.txt", ";", "", true},
        {TrafficKind::Trf, "totales-trf-prefix.txt", "|~", "1", false},
        {TrafficKind::Trb, "totales-trb.txt", ";", "", true},
        {TrafficKind::Trb, "totales-trb-prefix.txt", "", "1", false},
    };
    for (const GoldenCase &g : cases) {
        SCOPED_TRACE(g.golden);
        test::TempEnv env;
        writeFolders(env, g.kind);
        if (g.kind == TrafficKind::Trb) env.writeFile("work/loc04/16062003000000.TRB", trbCallsAtTheLimits());
        RateFilterLists filter;
        for (int i = 0; i < kCallTypeCount; ++i)
            filter[i] = {QString("%1").arg(callTypes()[i].code, 3, 10, QChar('0'))};
        ReportCriteria c = test::juneReportCriteria(env, g.kind, filter);
        c.type = ReportType::Totales;
        c.separator = g.separator;
        c.phonePrefix = g.prefix;
        if (!g.allButtons) c.buttons = {true, false, true, true, false, true, false, true, true};
        c.offices = {{"S", "00003", QString::fromUtf8("Peña del Sur, sucursal número tres")},
                     {"S", "4", "Centro"},
                     {"S", "00005", "Sin carpeta"},
                     {"S", "123456789012", QString(31, 'D')}};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        const ReportRunResult r = runTrafficReport(c, env.path("out.txt"), env.programFolder(), sheet, unit);
        ASSERT_FALSE(r.stopped);
        const QByteArray got = env.readFile("out.txt");
        EXPECT_EQ(env.readFile("prog/temp3.txt"), got);
        expectGolden(got, g.golden);
    }
}

// Cabin and TODAS lines of totals at the 64-bit limits, with texts longer than
// their columns and separators of every length, for both kinds.
TEST(TrafficReportGolden, TotalsLinesKeepTheirBytes) {
    const qint64 big = std::numeric_limits<qint64>::max(), low = std::numeric_limits<qint64>::min();
    const qint64 values[] = {0, 1, -1, 99, -100, 123456789, -98765432109, big, low, big - 1, low + 1};
    QByteArray got;
    for (const TrafficKind kind : {TrafficKind::Trf, TrafficKind::Trb}) {
        for (const QByteArray &sep : {QByteArray(";"), QByteArray(), QByteArray("|~|")}) {
            for (int shift = 0; shift < 11; ++shift) {
                TotalsBlock t;
                int n = shift;
                for (int k = 0; k < kCallTypeCount; ++k) {
                    t.amount[k] = values[n++ % 11];
                    t.land[k] = values[n++ % 11];
                    t.air[k] = values[n++ % 11];
                    t.seconds[k] = values[n++ % 11];
                    t.calls[k] = values[n++ % 11];
                }
                const QByteArray office = shift % 2 ? "00007" : "12345678901";
                const QByteArray denomination = shift % 3 ? QByteArray("Centro") : QByteArray(33, '\xF1');
                const QByteArray ani = shift % 4 ? QByteArray("4441111") : QByteArray(31, 'a');
                got += cabinLine(kind, sep, office, denomination, 1 + shift * 29 / 10, ani, t) + "\r\n";
                got += todasLine(kind, sep, office, denomination, t) + "\r\n";
            }
        }
    }
    expectGolden(got, "totales-lineas.txt");
}
