// Report runs over a small working folder: selection, classification, totals
// per cabin and office, the report text line by line, and damaged files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Startup.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "support/EventWait.h"
#include "support/TestSupport.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/ReportRunKit.h"
#include "traffic/TrafficFiles.h"
#include "traffic/TrafficReportJob.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

struct Call {
    int cabin, code;
    QDateTime when;
    const char *dialled;
    int totalUnits, totalHundredths, airUnits, airHundredths, duration;
    int ticketFirst = 1, ticketSecond = 10;
};

QByteArray trf(const QList<Call> &calls) {
    QByteArray out;
    for (const Call &c : calls) {
        TrfRecord r;
        r.cabin = quint8(c.cabin);
        r.rateCode = quint16(c.code);
        std::fill(std::begin(r.dialled), std::end(r.dialled), 0xFF);
        const QByteArray d(c.dialled);
        for (int i = 0; i < d.size(); ++i) {
            const int nib = d[i] - '0';
            r.dialled[i / 2] = i % 2 ? (r.dialled[i / 2] & 0xF0) | nib : (nib << 4) | 0x0F;
        }
        r.year = quint16(c.when.date().year());
        r.month = quint8(c.when.date().month());
        r.day = quint8(c.when.date().day());
        r.hour = quint8(c.when.time().hour());
        r.minute = quint8(c.when.time().minute());
        r.second = quint8(c.when.time().second());
        r.totalUnits = quint16(c.totalUnits);
        r.totalHundredths = quint8(c.totalHundredths);
        r.airUnits = quint16(c.airUnits);
        r.airHundredths = quint8(c.airHundredths);
        r.duration = quint16(c.duration);
        r.pulses = 2;
        r.ticketFirst = quint16(c.ticketFirst);
        r.ticketSecond = quint16(c.ticketSecond);
        out += encodeTrfRecord(r);
    }
    return out;
}

QDateTime at(int d, int m, int y, int h = 10, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

using test::F;

QByteArray cp(const char *utf8) { return QString::fromUtf8(utf8).toLatin1(); }

RateFilterLists sampleFilter() {
    RateFilterLists f;
    f[0] = {"001", "002"};  // Local
    f[1] = {"001", "009"};  // Regional shares 001 with Local
    f[2] = {"003"};
    f[3] = {"004"};
    f[4] = {"005"};
    f[5] = {"007"};
    f[6] = {"010"};
    f[7] = {"008"};
    f[8] = {"011"};
    return f;
}

ReportCriteria criteria(const test::TempEnv &env, TrafficKind kind) {
    return test::juneReportCriteria(env, kind, sampleFilter());
}

constexpr auto &lines = test::crlfLines;

// Values of one call type in report order: amount, air, land, seconds, calls.
using Five = std::array<qint64, 5>;
// In report column order: Local, L.Cel, Reg., R.Cel, Nac., N.Cel, Int., I.Cel, Grat.
using Row = std::array<Five, 9>;

QByteArray money(qint64 v, int dec) {
    QByteArray d = QByteArray::number(v < 0 ? -v : v).rightJustified(dec + 1, '0');
    d.insert(d.size() - dec, '.');
    return v < 0 ? "-" + d : d;
}

QByteArray trfTotalsLine(const QByteArray &office, const QByteArray &denom, const QByteArray &cabin,
                         const QByteArray &ani, const Row &row) {
    QByteArray l = F(office, 10) + F(denom, 30) + F(cabin, 6) + F(ani, 30);
    qint64 sum = 0;
    for (const Five &v : row) {
        l += F(money(v[0], 2), 15) + F(money(v[1], 2), 15) + F(money(v[2], 2), 15) + F(QByteArray::number(v[3]), 15) +
             F(QByteArray::number(v[4]), 15);
        sum += v[0];
    }
    return l + F(money(sum, 2), 14);
}

}  // namespace

TEST(TrafficSelection, OneFileBeforeThePeriodToTheLast) {
    const QStringList keys{"20030601000000", "20030610000000", "20030620000000"};
    EXPECT_EQ(selectTrafficFiles(keys, "20030612000000"), std::make_pair(1, 2));
    EXPECT_EQ(selectTrafficFiles(keys, "20030601000000"), std::make_pair(0, 2));
    EXPECT_EQ(selectTrafficFiles(keys, "20030530000000"), std::make_pair(0, 2));
    EXPECT_EQ(selectTrafficFiles({"20030601000000"}, "20040101000000"), std::make_pair(0, 0));
    // All before the period: the newest file may still hold calls of it.
    EXPECT_EQ(selectTrafficFiles(keys, "20040101000000"), std::make_pair(2, 2));
    EXPECT_EQ(selectTrafficFiles({}, "20040101000000"), std::make_pair(-1, -1));
}

TEST(TrafficReportRun, TrfReportTotalsAndTextLineByLine) {
    test::TempEnv env;
    // The office folder and its files are spelled in other capitals than the
    // program builds them: they must still be found.
    QDir().mkpath(env.workingFolder() + "LOC07");
    env.writeFile("work/LOC07/ani.txt", "4441111\r\n4442222\r\n");
    env.writeFile("work/LOC07/01062003000000.TRF", trf({{1, 1, at(15, 6, 2003), "0114", 99, 0, 0, 0, 1}}));
    env.writeFile("work/LOC07/10062003000000.TRF",
                  trf({{1, 1, at(5, 6, 2003, 9), "0114", 5, 0, 0, 0, 10},  // before the period
                       {1, 1, at(15, 6, 2003), "0114", 12, 50, 3, 0, 60},
                       {2, 9, at(16, 6, 2003, 11, 30), "0225", 1, 0, 0, 0, 30},
                       {2, 2, at(17, 6, 2003), "0225", 0, 80, 1, 30, 40}}));
    env.writeFile("work/LOC07/20062003000000.trf",
                  trf({{1, 3, at(1, 7, 2003, 8), "0331", 2, 5, 0, 0, 100},  // after the end, file inside: counted
                       {3, 4, at(21, 6, 2003), "00541", 0, 7, 0, 0, 5},
                       {3, 5, at(21, 6, 2003), "0800", 0, 0, 0, 0, 20},
                       {31, 1, at(21, 6, 2003), "0114", 9, 0, 0, 0, 1},
                       {4, 1234, at(21, 6, 2003), "0114", 9, 0, 0, 0, 1},
                       {4, 7, at(22, 6, 2003), "15", 1, 10, 1, 10, 10},
                       {4, 10, at(22, 6, 2003), "15", 2, 20, 2, 0, 11},
                       {4, 8, at(22, 6, 2003), "15", 3, 30, 0, 30, 12},
                       {4, 11, at(22, 6, 2003), "15", 4, 40, 4, 40, 13},
                       {6, 5, at(23, 6, 2003), "0800", 0, 0, 0, 0, 15}}));
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    c.offices = {{"S", "00007", "Casa Central"}, {"", "00009", "No elegida"}, {"S", "00012", "Sin carpeta"}};
    ASSERT_EQ(checkReportCriteria(c), "");

    TrafficReportUnit unit(listingFilterOf(c));
    BiffSheetWriter sheet;
    const QString target = env.path("out.TXT");
    const ReportRunResult r = runTrafficReport(c, target, env.programFolder(), sheet, unit);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.filesListed, 2);

    const QList<QByteArray> t1 = lines(env.readFile("prog/temp1.txt"));
    const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
    EXPECT_EQ(env.readFile("prog/temp3.txt"), env.readFile("prog/temp1.txt") + env.readFile("prog/temp2.txt"));
    EXPECT_EQ(env.readFile("out.TXT"), env.readFile("prog/temp3.txt"));

    const QList<QByteArray> filtro{"FILTRO",
                                   "Priodo Inicial= 12/06/2003 00:00:00",
                                   "Priodo Final= 30/06/2003 23:59:59",
                                   "Local= Si",
                                   "Local Celular= Si",
                                   "DDN= Si",
                                   "DDN Celular= Si",
                                   "DDI= Si",
                                   "DDI Celular= Si",
                                   "Regional= Si",
                                   "Regional Celular= Si",
                                   "Gratuita= Si",
                                   " "};
    ASSERT_GE(t1.size(), 15);
    EXPECT_EQ(t1.mid(0, 13), filtro);
    EXPECT_EQ(t1[13], "DETALLE");
    EXPECT_EQ(t1[14], cp("Nº oficina;                  denominacion;    ticket;cabina;"
                         "                           ani;            telefono;tarifa;tipo;  promocion;"
                         "              fecha;duracion;pulso;  importe total;   importe aire; Importe Tierra;"));
    const QByteArray head = F("00007", 10) + F("Casa Central", 30);
    const QList<QByteArray> detail = t1.mid(15);
    ASSERT_EQ(detail.size(), 12);  // eleven calls and the missing folder
    EXPECT_EQ(detail[0], head + F("110", 10) + F("01", 6) + F("4441111", 30) + F("0114", 20) + F("1", 6) + "   L;" +
                             F("0.00", 11) + F("15/06/2003 10:00:00", 19) + F("60", 8) + F("2", 5) + F("12.50", 15) +
                             F("3.00", 15) + F("9.50", 15));
    EXPECT_EQ(detail[2], head + F("110", 10) + F("02", 6) + F("4442222", 30) + F("0225", 20) + F("2", 6) + "   L;" +
                             F("0.00", 11) + F("17/06/2003 10:00:00", 19) + F("40", 8) + F("2", 5) + F("0.80", 15) +
                             F("1.30", 15) + F("-0.50", 15));
    EXPECT_TRUE(detail[1].contains(";   O;"));
    EXPECT_TRUE(detail[3].contains("01/07/2003 08:00:00"));
    EXPECT_TRUE(detail[4].contains(F("", 30) + F("00541", 20)));  // cabin 3: ANI.TXT has two lines
    const char *letters[] = {"   L", "   O", "   L", "   N", "   I", "   G", "  LC", "  OC", "  NC", "  IC", "   G"};
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(detail[i].contains(QByteArray(";") + letters[i] + ";")) << i;
    EXPECT_EQ(detail[11], "loc12 ERROR");

    const Five z{0, 0, 0, 0, 0};
    const Row cabin1{Five{1250, 300, 950, 60, 1}, z, z, z, Five{205, 0, 205, 100, 1}, z, z, z, z};
    const Row cabin2{Five{80, 130, -50, 40, 1}, z, Five{100, 0, 100, 30, 1}, z, z, z, z, z, z};
    const Row cabin3{z, z, z, z, z, z, Five{7, 0, 7, 5, 1}, z, Five{0, 0, 0, 20, 1}};
    const Row cabin4{Five{0, 0, 0, 0, 0},
                     Five{110, 110, 0, 10, 1},
                     z,
                     Five{220, 200, 20, 11, 1},
                     z,
                     Five{330, 30, 300, 12, 1},
                     z,
                     Five{440, 440, 0, 13, 1},
                     z};
    const Row office{Five{1330, 430, 900, 100, 2}, Five{110, 110, 0, 10, 1},  Five{100, 0, 100, 30, 1},
                     Five{220, 200, 20, 11, 1},    Five{205, 0, 205, 100, 1}, Five{330, 30, 300, 12, 1},
                     Five{7, 0, 7, 5, 1},          Five{440, 440, 0, 13, 1},  Five{0, 0, 0, 35, 2}};
    const Row none{z, z, z, z, z, z, z, z, z};

    QByteArray header = cp("Nº Oficina;                  denominacion;cabina;                           ani;");
    for (const char *t : {"Local", "L.Cel", "Reg. ", "R.Cel", "Nac. ", "N.Cel", "Int.", "I.Cel", "Grat."}) {
        const QByteArray a(t);
        const QByteArray base = a.trimmed() == "Nac." || a.trimmed() == "Int." || a.trimmed() == "Grat."
                                    ? a.trimmed().chopped(1)
                                    : a.trimmed();
        const QByteArray air = base == "Reg." ? "Reg._Aire " : base == "Grat" ? "Grat_Aire " : base + "_Aire";
        header += F("$ " + a, 15) + F("$ " + (base == "Nac" || base == "Int" ? base + "_Aire  " : air), 15) +
                  F("$ " + base + "_Tierra", 15) + F("(Sg.) " + a, 15) + F("Cant. " + a, 15);
    }
    header += "       $ Total;";
    const QList<QByteArray> expected2{" ",
                                      "TOTAL",
                                      header,
                                      trfTotalsLine("00007", "Casa Central", "01", "4441111", cabin1),
                                      trfTotalsLine("00007", "Casa Central", "02", "4442222", cabin2),
                                      trfTotalsLine("00007", "Casa Central", "03", "", cabin3),
                                      trfTotalsLine("00007", "Casa Central", "04", "", cabin4),
                                      trfTotalsLine("00007", "Casa Central", " TODAS", "                         TODAS",
                                                    office),
                                      trfTotalsLine("00012", "Sin carpeta", " TODAS", "                         TODAS",
                                                    none)};
    ASSERT_EQ(t2.size(), expected2.size());
    for (int i = 0; i < t2.size(); ++i) EXPECT_EQ(t2[i], expected2[i]) << "line " << i;
    EXPECT_EQ(t2[2].size(), 10 + 30 + 6 + 30 + 45 * 15 + 14 + 50);

    // The same report as a worksheet: the converted text, copied to the target.
    c.output = ReportOutput::Xls;
    TrafficReportUnit unit2(listingFilterOf(c));
    runTrafficReport(c, env.path("out.XLS"), env.programFolder(), sheet, unit2);
    EXPECT_EQ(env.readFile("out.XLS"), env.readFile("prog/temp.xls"));
    EXPECT_TRUE(env.readFile("out.XLS").startsWith(QByteArray::fromHex("0908060000021000")));
}

TEST(TrafficListing, FilterOverlapPrefixAndStop) {
    test::TempEnv env;
    const QString path = env.path("15062003000000.TRF");
    env.writeFile("15062003000000.TRF", trf({{1, 1, at(15, 6, 2003), "0114", 1, 0, 0, 0, 5},
                                             {2, 1, at(15, 6, 2003), "0224", 2, 0, 0, 0, 5},
                                             {3, 5, at(15, 6, 2003), "0114", 3, 0, 0, 0, 5}}));
    auto run = [&](std::function<void(ReportCriteria &)> tweak, const ReportHooks &hooks = {}) {
        ReportCriteria c = criteria(env, TrafficKind::Trf);
        tweak(c);
        auto unit = std::make_unique<TrafficReportUnit>(listingFilterOf(c));
        unit->beginOffice({});
        unit->listarTRF(path, "1", "d", nullptr, hooks);
        return unit;
    };
    // Code 001 stands in the Local and Regional lists: the first list whose button is down wins.
    auto u = run([](ReportCriteria &) {});
    EXPECT_EQ(u->totals().office.calls[0], 2);
    u = run([](ReportCriteria &c) { c.buttons[0] = false; });
    EXPECT_EQ(u->totals().office.calls[0], 0);
    EXPECT_EQ(u->totals().office.calls[1], 2);
    u = run([](ReportCriteria &c) { c.buttons[0] = c.buttons[1] = false; });
    EXPECT_EQ(u->totals().office.calls[0] + u->totals().office.calls[1], 0);
    EXPECT_EQ(u->totals().office.calls[8], 1);
    // A dialled-number prefix keeps only the numbers that begin with it.
    u = run([](ReportCriteria &c) { c.phonePrefix = "011"; });
    EXPECT_EQ(u->totals().office.calls[0], 1);
    EXPECT_EQ(u->totals().cabin[1].amount[0], 100);
    EXPECT_EQ(u->totals().cabin[2].amount[0], 0);
    // A stop request between records keeps what was counted so far.
    TrafficReportUnit *self = nullptr;
    int polls = 0;
    ReportHooks hooks;
    hooks.beforeRecord = [&] {
        if (++polls == 2 && self) self->requestStop();
    };
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    TrafficReportUnit unit(listingFilterOf(c));
    self = &unit;
    unit.beginOffice({});
    unit.listarTRF(path, "1", "d", nullptr, hooks);
    EXPECT_EQ(unit.totals().office.calls[0], 1);
    unit.LimpiarOficina();
    EXPECT_EQ(unit.totals().cabin[1].amount[0], 0);
}

// "Totales" without a prefix reads only the bytes it adds up, the date too
// when the file asks for it: it must take the same calls as the detailed
// listing, which reads whole records, at the period's edges and for dates
// whose fields are too large to be a number.
TEST(TrafficListing, TotalsOnlyListingTakesThePeriodAsTheDetailDoes) {
    test::TempEnv env;
    const struct {
        int year, month, day, hour, minute, second;
    } dates[] = {{2003, 6, 12, 0, 0, 0},
                 {2003, 6, 11, 23, 59, 59},
                 {2003, 6, 30, 23, 59, 59},
                 {2003, 7, 1, 0, 0, 0},
                 {2003, 6, 99, 99, 99, 99},
                 {2003, 6, 20, 99, 0, 0},
                 {2003, 6, 20, 100, 0, 0},
                 {2003, 6, 20, 10, 0, 128},
                 {2003, 6, 20, 10, 228, 0},
                 {2003, 6, 20, 10, 0, 255},
                 {2003, 0, 0, 0, 0, 0},
                 {999, 6, 20, 0, 0, 0},
                 {1000, 6, 20, 0, 0, 0},
                 {9999, 6, 20, 0, 0, 0},
                 {10000, 6, 20, 0, 0, 0},
                 {2003, 6, 13, 0, 0, 0},
                 {65535, 255, 255, 255, 255, 255},
                 {2003, 6, 30, 23, 59, 100},
                 {2003, 6, 11, 23, 100, 0}};
    QByteArray file;
    int cabin = 0;
    for (const auto &d : dates) {
        TrfRecord r;
        r.cabin = quint8(++cabin);
        r.rateCode = 1;
        r.year = quint16(d.year);
        r.month = quint8(d.month), r.day = quint8(d.day), r.hour = quint8(d.hour);
        r.minute = quint8(d.minute), r.second = quint8(d.second);
        r.totalUnits = quint16(cabin);
        r.duration = 7;
        file += encodeTrfRecord(r);
    }
    env.writeFile("15062003000000.TRF", file);
    const ReportCriteria c = criteria(env, TrafficKind::Trf);
    TrafficReportUnit totalsOnly(listingFilterOf(c)), detailed(listingFilterOf(c));
    totalsOnly.beginOffice({});
    detailed.beginOffice({});
    totalsOnly.listarTRF(env.path("15062003000000.TRF"), "1", "d", nullptr, {});
    {
        ReportTextFile lines(env.path("lines.txt"));
        detailed.listarTRF(env.path("15062003000000.TRF"), "1", "d", &lines, {});
    }
    const TotalsBlock &a = totalsOnly.totals().office, &b = detailed.totals().office;
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_EQ(a.seconds, b.seconds);
    for (int k = 1; k <= kCabinCount; ++k)
        EXPECT_EQ(totalsOnly.totals().cabin[k].calls, detailed.totals().cabin[k].calls) << k;
    EXPECT_EQ(totalsOnly.officePeriodFlag(), detailed.officePeriodFlag());
    // The three sound dates inside and at the edges, and some odd ones.
    EXPECT_GE(b.calls[0], 4);
    EXPECT_LT(b.calls[0], int(std::size(dates)));
}

// A TRB call's date bytes are compared packed when each is at most 99, else
// by the text of the bytes padded to two digits: calls at the period's edges
// and with a byte of three digits, whose text reads otherwise than its number.
TEST(TrafficListing, TrbPeriodAtItsEdgesAndForBytesOfThreeDigits) {
    test::TempEnv env;
    const struct {
        int year, month, day, hour, minute, second;
        bool inside;
    } dates[] = {
        {3, 6, 12, 0, 0, 0, true},     {3, 6, 11, 23, 59, 59, false}, {3, 6, 30, 23, 59, 59, true},
        {3, 7, 1, 0, 0, 0, false},     {3, 6, 20, 10, 0, 0, true},    {3, 6, 30, 23, 59, 100, true},
        {3, 6, 11, 23, 100, 0, false}, {3, 6, 20, 99, 99, 99, true},  {3, 6, 30, 99, 0, 0, false},
        {3, 6, 12, 0, 0, 128, true},   {103, 6, 20, 0, 0, 0, false},  {2, 12, 31, 23, 59, 59, false},
    };
    QByteArray file = encodeTrbHeader(1, 2, 3, 4);
    int cabin = 0, inside = 0;
    for (const auto &d : dates) {
        TrbCall c;
        c.cabin = quint8(++cabin);
        c.callType = 1;
        c.year = quint8(d.year), c.month = quint8(d.month), c.day = quint8(d.day);
        c.hour = quint8(d.hour), c.minute = quint8(d.minute), c.second = quint8(d.second);
        c.units = 1;
        c.dialled = QByteArray::fromHex("1123");
        file += encodeTrbCall(c);
        inside += d.inside;
    }
    env.writeFile("15062003000000.TRB", file);
    TrafficReportUnit unit(listingFilterOf(criteria(env, TrafficKind::Trb)));
    unit.beginOffice({});
    unit.listarTRB(env.path("15062003000000.TRB"), "1", "d", nullptr, {});
    for (int k = 0; k < int(std::size(dates)); ++k)
        EXPECT_EQ(unit.totals().cabin[k + 1].amountSum() != 0, dates[k].inside) << "call " << k;
    EXPECT_EQ(unit.totals().office.amountSum(), inside * 1000);
}

namespace {
// Two offices of three files each, many calls: a run that can be stopped in
// its middle. The target holds a report of an earlier run.
struct JobFixture {
    test::TempEnv env;
    ReportCriteria c;
    QString target;
    BiffSheetWriter sheet;
    JobFixture() {
        for (const char *office : {"LOC07", "LOC08"}) {
            QDir().mkpath(env.workingFolder() + office);
            for (int day : {13, 14, 15}) {
                QList<Call> calls;
                for (int i = 0; i < 200; ++i)
                    calls.append({1 + i % 4, 1, at(day, 6, 2003, i % 24), "0114", 1, 0, 0, 0, 10});
                env.writeFile(QStringLiteral("work/") + office + "/" + QString::number(day) + "062003000000.TRF",
                              trf(calls));
            }
        }
        c = criteria(env, TrafficKind::Trf);
        c.offices = {{"S", "00007", "Casa Central"}, {"S", "00008", "Sucursal"}};
        target = env.path("informe.TXT");
        env.writeFile("informe.TXT", "el informe anterior\r\n");
    }
    struct End {
        ReportRunResult result;
        std::exception_ptr error;
        int count = 0;
    };
    // Follows a job's signals until it has finished.
    void follow(TrafficReportJob &job, End &end, QStringList &statuses) {
        QObject::connect(&job, &TrafficReportJob::finished, [&](const ReportRunResult &r, std::exception_ptr e) {
            end.result = r, end.error = e, ++end.count;
        });
        QObject::connect(&job, &TrafficReportJob::progress, [&](const QString &office, const QString &file) {
            if (file.isEmpty()) statuses << office;
        });
    }
};
}  // namespace

// The report runs on a thread of its own: start() returns at once, the office
// status and the end come as signals on the window thread, and only a whole
// report replaces the earlier one. Stopped in its middle (from the window
// thread, as "Cancelar" or a closing window do), the earlier report stays as
// it was and nothing is opened.
TEST(TrafficReportJob, RunsOffTheWindowThreadAndOnlyAWholeReportReplacesTheTarget) {
    JobFixture f;
    {
        TrafficReportJob job(f.c, f.target, f.env.programFolder(), f.sheet);
        JobFixture::End end;
        QStringList statuses;
        f.follow(job, end, statuses);
        std::atomic<bool> offWindowThread{true};
        QThread *const window = QThread::currentThread();
        job.setBeforeRecord([&] {
            if (QThread::currentThread() == window) offWindowThread = false;
        });
        job.start();
        EXPECT_TRUE(job.isRunning());
        ASSERT_TRUE(test::waitUntil([&] { return end.count > 0; }));
        EXPECT_FALSE(job.isRunning());
        EXPECT_TRUE(offWindowThread);
        EXPECT_EQ(end.count, 1);
        EXPECT_FALSE(end.error);
        EXPECT_FALSE(end.result.stopped);
        EXPECT_EQ(end.result.filesListed, 6);
        EXPECT_EQ(statuses, (QStringList{"Nº Oficina=00007", "Nº Oficina=00008"}));
        EXPECT_EQ(f.env.readFile("informe.TXT"), f.env.readFile("prog/temp3.txt"));
    }

    // Stopped at a record of the second office's first file.
    f.env.writeFile("informe.TXT", "el informe anterior\r\n");
    TrafficReportJob job(f.c, f.target, f.env.programFolder(), f.sheet);
    JobFixture::End end;
    QStringList statuses;
    f.follow(job, end, statuses);
    std::atomic<int> records{0};
    std::atomic<bool> reached{false}, released{false};
    job.setBeforeRecord([&] {
        if (++records == 650) {
            reached = true;
            while (!released) QThread::yieldCurrentThread();
        }
    });
    job.start();
    ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }));
    job.stop();
    released = true;
    ASSERT_TRUE(test::waitUntil([&] { return end.count > 0; }));
    EXPECT_TRUE(end.result.stopped);
    EXPECT_FALSE(end.error);
    EXPECT_LE(records.load(), 651);
    EXPECT_EQ(f.env.readFile("informe.TXT"), "el informe anterior\r\n");
    // Nothing of the unfinished report is left: no merged report, no half-written copy.
    EXPECT_FALSE(QFile::exists(f.env.programFolder() + "temp3.txt"));
    for (const QString &folder : {f.env.root(), f.env.programFolder()})
        EXPECT_EQ(QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList()) << qPrintable(folder);
}

// The program's end (and a window deleted with its run) deletes the job in
// the middle of a run: the run stops, its thread is waited for, and the
// earlier report stays whole.
TEST(TrafficReportJob, DeletedInTheMiddleOfARunStopsItAndWaitsForIt) {
    JobFixture f;
    auto job = std::make_unique<TrafficReportJob>(f.c, f.target, f.env.programFolder(), f.sheet);
    std::atomic<bool> reached{false};
    TrafficReportJob *const raw = job.get();
    job->setBeforeRecord([&, raw] {
        if (reached) return;
        reached = true;
        // Held here until the deletion has asked the run to stop.
        while (!raw->stopRequested()) QThread::yieldCurrentThread();
    });
    int finished = 0;
    QObject::connect(job.get(), &TrafficReportJob::finished, [&] { ++finished; });
    job->start();
    while (!reached) QThread::yieldCurrentThread();
    job.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finished, 0) << "a deleted job tells nothing";
    EXPECT_EQ(f.env.readFile("informe.TXT"), "el informe anterior\r\n");
}

// A run killed while it writes the report leaves its temporary copy of the
// target, as large as the report, beside the target outside the working
// folder; the next report into that folder removes it, and nothing else:
// neither files that only look alike nor the copy of a rewrite still running.
namespace {

// Runs f's report into target in a child process killed while it writes
// (in the second office, the target's copy half written).
void killMidReport(JobFixture &f, const QString &target) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int records = 0;
        ReportHooks hooks;
        hooks.beforeRecord = [&] {
            if (++records == 700) ::raise(SIGKILL);
        };
        try {
            TrafficReportUnit unit(listingFilterOf(f.c));
            runTrafficReport(f.c, target, f.env.programFolder(), f.sheet, unit, hooks);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(TrafficReportRun, NextReportRemovesTheCopyAKilledRunLeftBesideTheTarget) {
    JobFixture f;
    const QString folder = f.env.path("salida/");
    QDir().mkpath(folder);
    const QString target = folder + "informe.TXT";
    killMidReport(f, target);
    const auto hidden = entriesOf;
    const QStringList left = hidden(folder);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".informe.TXT.") && QFileInfo(folder + left[0]).size() > 0);

    // Look-alikes: another target's copy, names not of the program's form,
    // a folder, a link, a second name of a file, a file of another user.
    const QStringList alike = {".otro.TXT.abc.tmp",         ".informe.TXT.ABC.tmp", "informe.TXT.abc.tmp",
                               ".informe.TXT.abcdefgh.tmp", ".informe.TXT..tmp",    ".informe.TXT.abc.tmp.bak"};
    for (const QString &name : alike) f.env.writeFile("salida/" + name, "x");
    QDir().mkpath(folder + ".informe.TXT.dir1.tmp");
    QFile::link(folder + ".otro.TXT.abc.tmp", folder + ".informe.TXT.ln1.tmp");
    ASSERT_EQ(::link(QFile::encodeName(folder + "informe.TXT.abc.tmp").constData(),
                     QFile::encodeName(folder + ".informe.TXT.hl1.tmp").constData()),
              0);
    f.env.writeFile("salida/.informe.TXT.uid1.tmp", "x");
    const bool otherUser = ::chown(QFile::encodeName(folder + ".informe.TXT.uid1.tmp").constData(), 4321, -1) == 0;
    if (!otherUser) QFile::remove(folder + ".informe.TXT.uid1.tmp");
    // A rewrite of the same target still under way.
    AtomicFile running(target);
    running.write("en curso");
    const QStringList before = hidden(folder);

    TrafficReportUnit unit(listingFilterOf(f.c));
    const ReportRunResult r = runTrafficReport(f.c, target, f.env.programFolder(), f.sheet, unit);
    ASSERT_FALSE(r.stopped);
    QStringList want = before;
    want.removeOne(left[0]);
    want << "informe.TXT";
    want.sort();
    EXPECT_EQ(hidden(folder).join(' ').toStdString(), want.join(' ').toStdString());
    EXPECT_TRUE(QFileInfo::exists(running.temporaryPath()));
    EXPECT_EQ(f.env.readFile("salida/informe.TXT"), f.env.readFile("prog/temp3.txt"));
    // Nor is the killed run's merged report left in the program folder.
    for (const QString &name : hidden(f.env.programFolder())) EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
    running.abort();
}

// Killed while it wrote a report outside the program's folders, the run left
// its target noted: the next start-up removes the copy beside the target.
TEST(TrafficReportRun, StartUpRemovesTheCopyAKilledRunLeftBesideTheTarget) {
    JobFixture f;
    const QString folder = f.env.path("salida/");
    QDir().mkpath(folder);
    killMidReport(f, folder + "informe.TXT");
    ASSERT_EQ(entriesOf(folder).size(), 1);
    f.env.writeFile("salida/.otro.TXT.abc.tmp", "x");
    removeLeftoverTemporaryFiles(f.env.workingFolder());
    EXPECT_EQ(entriesOf(folder), QStringList{".otro.TXT.abc.tmp"});
    EXPECT_FALSE(QFileInfo::exists(f.env.programFolder() + kNotedRewritesFile));
    // A run that ends leaves nothing noted.
    TrafficReportUnit unit(listingFilterOf(f.c));
    runTrafficReport(f.c, folder + "informe.TXT", f.env.programFolder(), f.sheet, unit);
    EXPECT_FALSE(QFileInfo::exists(f.env.programFolder() + kNotedRewritesFile));
}

namespace {

// TRF calls of every amount byte, air above and below the total, over several
// of the reader's blocks; rate codes 1, 3 and 4 (Local, DDN, DDI in sampleFilter).
QByteArray trfCallsOfEveryAmount(int count) {
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        TrfRecord r;
        r.cabin = quint8(1 + i % 30);
        r.rateCode = quint16(i % 3 == 0 ? 1 : i % 3 == 1 ? 3 : 4);
        r.year = 2003, r.month = 6, r.day = 20, r.hour = 10;
        r.totalUnits = quint16(i % 7 == 0 ? 65535 : i * 37);
        r.totalHundredths = quint8(i % 256);
        r.airUnits = quint16(i % 5 == 0 ? 65535 : i * 11);
        r.airHundredths = quint8((i * 7) % 256);
        r.duration = quint16(i % 11 == 0 ? 65535 : i);
        file += encodeTrfRecord(r);
    }
    return file;
}

}  // namespace

// An amount byte above 99 has three digits: the units are then worth a thousand.
TEST(TrafficListing, TrfAmountBytesReadAsTheirText) {
    unsigned char bytes[3];
    for (int whole : {0, 1, 99, 100, 12345, 65535}) {
        for (int frac = 0; frac < 256; ++frac) {
            bytes[0] = quint8(whole), bytes[1] = quint8(whole >> 8), bytes[2] = quint8(frac);
            EXPECT_EQ(trfbytes::amount(bytes), joinedAmountValue(whole, frac, 2)) << whole << " " << frac;
        }
    }
}

// The totals-only listing reads a block of records at a time and adds without
// the saturating checks: it gives the sums of every call, cabin by cabin, as
// the detail listing and a plain sum do, with or without a hook per record.
TEST(TrafficListing, TotalsOnlyListingSumsEveryCallOverSeveralBlocks) {
    test::TempEnv env;
    const int count = 5000;  // more than three blocks of the reader
    env.writeFile("20062003000000.TRF", trfCallsOfEveryAmount(count));
    const ReportCriteria c = criteria(env, TrafficKind::Trf);
    std::array<TotalsBlock, kCabinCount + 1> want{};
    const QByteArray file = env.readFile("20062003000000.TRF");
    for (int i = 0; i < count; ++i) {
        const TrfRecord r = decodeTrfRecord(file.constData() + i * kTrfRecordSize);
        const int col = r.rateCode == 1 ? 0 : r.rateCode == 3 ? 2 : 3;
        const qint64 total = r.totalAmount(), air = r.airAmount();
        want[r.cabin].add(callTypes()[col].slot, total, total - air, air, r.duration);
    }
    int hooked = 0;
    ReportHooks hooks;
    hooks.beforeRecord = [&] { ++hooked; };
    for (bool withHook : {false, true}) {
        SCOPED_TRACE(withHook);
        TrafficReportUnit totalsOnly(listingFilterOf(c)), detailed(listingFilterOf(c));
        totalsOnly.beginOffice({});
        detailed.beginOffice({});
        totalsOnly.listarTRF(env.path("20062003000000.TRF"), "1", "d", nullptr, withHook ? hooks : ReportHooks{});
        {
            ReportTextFile lines(env.path("lines.txt"));
            detailed.listarTRF(env.path("20062003000000.TRF"), "1", "d", &lines, {});
        }
        for (int k = 1; k <= kCabinCount; ++k) {
            for (const TrafficTotals *t : {&totalsOnly.totals(), &detailed.totals()}) {
                const TotalsBlock &got = t->cabin[k];
                EXPECT_EQ(got.amount, want[k].amount) << k;
                EXPECT_EQ(got.land, want[k].land) << k;
                EXPECT_EQ(got.air, want[k].air) << k;
                EXPECT_EQ(got.seconds, want[k].seconds) << k;
                EXPECT_EQ(got.calls, want[k].calls) << k;
            }
        }
    }
    // Once before every record and once at the end, as the detail listing polls.
    EXPECT_EQ(hooked, count + 1);
}

// A "Totales" report is the FILTRO part followed by the totals also when its
// copies are written along with the totals: without an ERROR line, and with
// one that comes after more totals than a block.
TEST(TrafficReportRun, TotalsReportIsBothScratchFilesWithAndWithoutAnError) {
    for (bool missingOffice : {false, true}) {
        SCOPED_TRACE(missingOffice);
        test::TempEnv env;
        ReportCriteria c = criteria(env, TrafficKind::Trf);
        c.type = ReportType::Totales;
        for (int o = 1; o <= 6; ++o) {
            env.writeFile(QStringLiteral("work/loc%1/20062003000000.TRF").arg(o, 2, 10, QChar('0')),
                          trfCallsOfEveryAmount(60));
            c.offices << OfficeRow{"S", QString::number(o), "Oficina"};
        }
        if (missingOffice) c.offices << OfficeRow{"S", "77", "Sin carpeta"};
        c.offices << OfficeRow{"S", "1", "Otra vez"};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        const ReportRunResult r = runTrafficReport(c, env.path("out.txt"), env.programFolder(), sheet, unit);
        ASSERT_FALSE(r.stopped);
        const QByteArray got = env.readFile("out.txt");
        EXPECT_GT(env.readFile("prog/temp2.txt").size(), 65536);
        EXPECT_EQ(got, env.readFile("prog/temp1.txt") + env.readFile("prog/temp2.txt"));
        EXPECT_EQ(env.readFile("prog/temp3.txt"), got);
        EXPECT_EQ(got.contains("loc77 ERROR\r\n"), missingOffice);
        EXPECT_EQ(r.problems, missingOffice ? QStringList{"loc77"} : QStringList{});
    }
}

// TRB records are read where they lie in the scanner's block: over several
// blocks, with calls and promotions cut by the end of a block, every call is
// added and listed with the promotion after it.
TEST(TrafficListing, TrbCallsAndPromotionsAcrossBlocks) {
    test::TempEnv env;
    const int count = 6000;  // about three blocks
    QByteArray file = encodeTrbHeader(1, 2, 3, 4);
    std::array<qint64, kCabinCount + 1> amount{}, calls{};
    QList<QByteArray> promoText;
    for (int i = 0; i < count; ++i) {
        TrbCall c;
        c.ticket = i;
        c.cabin = quint8(1 + i % 30);
        c.callType = 1;  // Local
        c.year = 3, c.month = 6, c.day = 20, c.hour = 10;
        c.duration = quint16(i);
        c.units = i;
        c.thousandths = i % 1000;
        c.dialled = QByteArray::fromHex(QByteArray::number(11 + i % 89) + QByteArray(2 * (i % 5), '7'));
        file += encodeTrbCall(c);
        amount[c.cabin] += qint64(i) * 1000 + i % 1000;
        ++calls[c.cabin];
        if (i % 3 == 0) {
            file += encodeTrbPromotion({quint8(i % 9), 0, qint32(i)});
            promoText << F(QByteArray::number(i % 9), 9) + F(money(i, 3), 17);
        } else {
            promoText << F("0", 9) + F("0.000", 17);
        }
    }
    env.writeFile("20062003000000.TRB", file);
    const ReportCriteria c = criteria(env, TrafficKind::Trb);
    TrafficReportUnit totalsOnly(listingFilterOf(c)), detailed(listingFilterOf(c));
    totalsOnly.beginOffice({});
    detailed.beginOffice({});
    totalsOnly.listarTRB(env.path("20062003000000.TRB"), "1", "d", nullptr, {});
    {
        ReportTextFile lines(env.path("lines.txt"));
        detailed.listarTRB(env.path("20062003000000.TRB"), "1", "d", &lines, {});
    }
    for (const TrafficTotals *t : {&totalsOnly.totals(), &detailed.totals()}) {
        for (int k = 1; k <= kCabinCount; ++k) {
            EXPECT_EQ(t->cabin[k].amount[callTypes()[0].slot], amount[k]) << k;
            EXPECT_EQ(t->cabin[k].calls[callTypes()[0].slot], calls[k]) << k;
        }
    }
    const QList<QByteArray> got = lines(env.readFile("lines.txt"));
    ASSERT_EQ(got.size(), count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(got[i].endsWith(promoText[i])) << i << " " << got[i].constData();
}
