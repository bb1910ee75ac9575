// TRB report run, and traffic files that are empty, cut short or gone by the
// time their turn comes: reported in the report and skipped, in both kinds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/ReportRunKit.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

QByteArray call(int cabin, int type, int day, qint32 units, qint32 thousandths, int duration,
                const char *hex = "0114FF") {
    TrbCall c;
    c.ticket = 500 + day;
    c.cabin = quint8(cabin);
    c.callType = quint8(type);
    c.year = 3;
    c.month = 6;
    c.day = quint8(day);
    c.hour = 9;
    c.minute = 5;
    c.duration = quint16(duration);
    c.units = units;
    c.thousandths = thousandths;
    c.dialled = QByteArray::fromHex(hex);
    return encodeTrbCall(c);
}

using test::ChildOutcome;
using test::F;
using test::runWithFileSizeLimit;

QList<QByteArray> lines(const QByteArray &text) {
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    for (QByteArray &l : out) l.chop(1);
    return out;
}

// Each call type classifies its own code only.
ReportCriteria criteria(const test::TempEnv &env, TrafficKind kind) {
    RateFilterLists filter;
    for (int i = 0; i < kCallTypeCount; ++i) filter[i] = {QString("%1").arg(callTypes()[i].code, 3, 10, QChar('0'))};
    return test::juneReportCriteria(env, kind, filter);
}

QByteArray trfCall(int cabin, int code, int day) {
    TrfRecord r;
    r.cabin = quint8(cabin);
    r.rateCode = quint16(code);
    r.year = 2003;
    r.month = 6;
    r.day = quint8(day);
    r.totalUnits = 1;
    r.duration = 10;
    return encodeTrfRecord(r);
}

}  // namespace

TEST(TrafficReportRun, TrbReportTotalsPromotionsAndRepeatedHeads) {
    test::TempEnv env;
    QDir().mkpath(env.workingFolder() + "Loc12");
    const QByteArray head = encodeTrbHeader(1, 2, 3, 4);
    // Two files with the same first 50 bytes: only the later one is read.
    const QByteArray common = head + call(1, 1, 13, 9, 0, 1) + call(1, 1, 13, 9, 0, 1);
    env.writeFile("work/Loc12/13062003000000.TRB", common);
    env.writeFile("work/Loc12/14062003000000.TRB",
                  common + call(1, 1, 15, 12, 5, 95) + encodeTrbPromotion({4, 1, 500}) + call(2, 10, 16, 0, -7, 30) +
                      call(2, 11, 30, 1, 0, 20) + call(3, 4, 17, 0, 0, 40) + call(0, 1, 17, 5, 0, 1) +
                      call(31, 1, 17, 5, 0, 1) + call(3, 5, 17, 5, 0, 1) + call(3, 6, 17, 5, 0, 1) +
                      call(3, 12, 17, 5, 0, 1) + call(3, 0, 17, 5, 0, 1) + call(4, 2, 18, 123, 456, 7, "0225"));
    ReportCriteria c = criteria(env, TrafficKind::Trb);
    c.offices = {{"S", "00012", "Kiosco"}};
    TrafficReportUnit unit(listingFilterOf(c));
    BiffSheetWriter sheet;
    const ReportRunResult r = runTrafficReport(c, env.path("out.txt"), env.programFolder(), sheet, unit);
    EXPECT_EQ(r.filesListed, 1);
    EXPECT_TRUE(r.problems.isEmpty());
    EXPECT_TRUE(QFile::exists(env.path("out.txt.TXT")) || QFile::exists(env.path("out.txt")));

    const QList<QByteArray> t1 = lines(env.readFile("prog/temp1.txt"));
    ASSERT_EQ(t1[14], QString::fromUtf8("Nº oficina;                  denominacion;    ticket;cabina;"
                                        "                           ani;tipo;            fecha;duracion;"
                                        "  importe total;            telefono;promocion;importe promocion;")
                          .toLatin1());
    const QList<QByteArray> detail = t1.mid(15);
    const QByteArray h = F("00012", 10) + F("Kiosco", 30);
    ASSERT_EQ(detail.size(), 7);  // two calls of the repeated head, then five; odd calls do not end the file
    EXPECT_EQ(detail[2], h + F("515", 10) + F("1", 6) + F("", 30) + "   L;" + F("15/06/03 09:05:00", 17) + F("95", 8) +
                             F("12.005", 15) + F("0114", 20) + F("4", 9) + F("1.500", 17));
    EXPECT_EQ(detail[3], h + F("516", 10) + F("2", 6) + F("", 30) + "  OC;" + F("16/06/03 09:05:00", 17) + F("30", 8) +
                             F("-0.007", 15) + F("0114", 20) + F("0", 9) + F("0.000", 17));
    EXPECT_TRUE(detail[4].contains("30/06/03 09:05:00"));
    EXPECT_TRUE(detail[4].contains(";  IC;"));
    EXPECT_TRUE(detail[6].contains(F("123.456", 15) + F("0225", 20)));

    const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
    ASSERT_EQ(t2.size(), 3 + 3 + 1);  // cabins 1, 2 and 4; cabin 3 only had a free call
    EXPECT_EQ(t2[2].size(), 10 + 30 + 6 + 30 + 27 * 15 + 14 + 32);
    auto cells = [](const QByteArray &l) { return l.split(';'); };
    // Cabin 1: Local 9.000 + 9.000 + 12.005 = 30.005 in 97 s, three calls.
    const QList<QByteArray> c1 = cells(t2[3]);
    EXPECT_EQ(c1[2].trimmed(), "01");
    EXPECT_EQ(c1[4].trimmed(), "30.005");
    EXPECT_EQ(c1[5].trimmed(), "97");
    EXPECT_EQ(c1[6].trimmed(), "3");
    EXPECT_EQ(c1[31].trimmed(), "30.005");
    // Cabin 2: R.Cel -0.007 (fields 13..15), I.Cel 1.000 (fields 25..27).
    const QList<QByteArray> c2 = cells(t2[4]);
    EXPECT_EQ(c2[13].trimmed(), "-0.007");
    EXPECT_EQ(c2[25].trimmed(), "1.000");
    EXPECT_EQ(c2[31].trimmed(), "0.993");
    const QList<QByteArray> todas = cells(t2[6]);
    EXPECT_EQ(todas[2], " TODAS");
    EXPECT_EQ(todas[28 + 3].trimmed(), "154.454");  // 30.005 - 0.007 + 1.000 + 0 + 123.456
    EXPECT_EQ(todas[29].trimmed(), "40");           // Grat. seconds
    EXPECT_EQ(todas[30].trimmed(), "1");            // Grat. calls
}

TEST(TrafficReportRun, TotalsOfHugeDamagedAmountsHoldAtTheLargestValue) {
    // Units and thousandths that join into more than 19 digits read as the
    // largest amount; calls that each fit can still add up past it. Either
    // way the totals stay at the largest amount, never wrapping to negative.
    const QByteArray largest = "9223372036854775.807";
    const struct {
        const char *what;
        QByteArray calls;
        const char *localCalls;
    } cases[] = {
        {"joined past 19 digits, then 1.000",
         call(1, 1, 13, 2147483647, 2147483647, 1) + call(1, 1, 13, 1, 0, 1) + call(2, 2, 13, 5, 0, 1), "2"},
        {"five calls of 2147483647999999.999",
         call(1, 1, 13, 2147483647, 999999999, 1) + call(1, 1, 13, 2147483647, 999999999, 1) +
             call(1, 1, 13, 2147483647, 999999999, 1) + call(2, 1, 13, 2147483647, 999999999, 1) +
             call(2, 1, 13, 2147483647, 999999999, 1) + call(2, 2, 13, 5, 0, 1),
         "5"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        test::TempEnv env;
        QDir().mkpath(env.workingFolder() + "Loc12");
        env.writeFile("work/Loc12/13062003000000.TRB", encodeTrbHeader(1, 2, 3, 4) + tc.calls);
        ReportCriteria c = criteria(env, TrafficKind::Trb);
        c.offices = {{"S", "00012", "Kiosco"}};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        ASSERT_EQ(runTrafficReport(c, env.path("out.txt"), env.programFolder(), sheet, unit).filesListed, 1);
        const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
        ASSERT_EQ(t2.size(), 3 + 2 + 1);
        const QList<QByteArray> todas = t2[5].split(';');
        ASSERT_EQ(todas[2], " TODAS");
        EXPECT_EQ(todas[4].trimmed(), largest);        // $ Local
        EXPECT_EQ(todas[6].trimmed(), tc.localCalls);  // Cant. Local: every call counted
        EXPECT_EQ(todas[31].trimmed(), largest);       // $ Total, with the 5.000 of another type
        for (const QByteArray &cell : todas) EXPECT_FALSE(cell.trimmed().startsWith('-')) << cell.constData();
    }
}

TEST(TrafficReportRun, DamagedEmptyAndVanishedFilesAreReportedAndSkipped) {
    // A TRF file that is empty or cut inside a record is reported and skipped;
    // a TRB file gives its whole records, an empty one nothing, without a word.
    // A file gone by its turn is reported in both kinds.
    for (TrafficKind kind : {TrafficKind::Trf, TrafficKind::Trb}) {
        const bool trf = kind == TrafficKind::Trf;
        SCOPED_TRACE(trf ? "TRF" : "TRB");
        test::TempEnv env;
        const QString ext = trf ? "TRF" : "TRB";
        QDir().mkpath(env.workingFolder() + "loc01");
        QDir().mkpath(env.workingFolder() + "loc02");
        const QByteArray good = trf ? trfCall(1, 1, 20) : call(1, 1, 20, 1, 0, 10);
        const QByteArray other = trf ? trfCall(1, 1, 21) : call(1, 1, 21, 1, 0, 10);
        env.writeFile("work/loc01/13062003000000." + ext, good);
        env.writeFile("work/loc01/14062003000000." + ext, {});                     // empty
        env.writeFile("work/loc01/15062003000000." + ext, good + other.left(20));  // short last record
        env.writeFile("work/loc01/16062003000000." + ext, other);                  // removed during the run
        env.writeFile("work/loc01/17062003000000." + ext, other + good);
        env.writeFile("work/loc02/20062003000000." + ext, good);

        ReportCriteria c = criteria(env, kind);
        c.offices = {{"S", "1", "Uno"}, {"S", "2", "Dos"}};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        ReportHooks hooks;
        hooks.fileStatus = [&](const QString &status) {
            if (status.startsWith("Archivo=13062003"))
                QFile::remove(env.workingFolder() + "loc01/16062003000000." + ext);
        };
        const ReportRunResult r = runTrafficReport(c, env.path("r.txt"), env.programFolder(), sheet, unit, hooks);
        const QStringList problems = trf ? QStringList{"14062003000000.TRF", "15062003000000.TRF", "16062003000000.TRF"}
                                         : QStringList{"16062003000000.TRB"};
        EXPECT_EQ(r.problems, problems);
        EXPECT_EQ(r.filesListed, trf ? 3 : 5);
        const QByteArray t1 = env.readFile("prog/temp1.txt");
        EXPECT_EQ(t1.count(" ERROR\r\n"), problems.size());
        for (const QString &p : problems)
            EXPECT_TRUE(t1.contains("\r\n" + p.toLatin1() + " ERROR\r\n")) << p.toStdString();
        // Both offices are totalled to the end: in loc01 three calls (TRF) or
        // four with the whole call before the cut (TRB); one in loc02.
        const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
        ASSERT_EQ(t2.size(), 3 + 2 + 2);
        const int localCalls = trf ? 8 : 6;
        EXPECT_EQ(t2[4].split(';')[localCalls].trimmed(), trf ? "3" : "4");
        EXPECT_EQ(t2[6].split(';')[localCalls].trimmed(), "1");
        EXPECT_TRUE(t2[6].startsWith(F("2", 10)));
    }
}

TEST(TrafficReportRun, ChecksTargetsAndSettings) {
    test::TempEnv env;
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    EXPECT_EQ(checkReportCriteria(c), "Debe selecionar al menos una oficina");
    c.offices = {{"S", "00001", "x"}};
    c.startDate = QDate(2003, 7, 1);
    EXPECT_EQ(checkReportCriteria(c), "Periodo incorrecto");
    c.startDate = c.endDate;
    c.startTime = c.endTime;
    EXPECT_EQ(checkReportCriteria(c), "");  // equal keys pass
    c.buttons.fill(false);
    EXPECT_EQ(checkReportCriteria(c), "Debe selecionar al menos un filtro");

    EXPECT_EQ(reportTargetName("/x/List", ReportOutput::Txt), "/x/List.TXT");
    EXPECT_EQ(reportTargetName("/x/a.txt", ReportOutput::Xls), "/x/a.txt.XLS");
    EXPECT_EQ(reportTargetName("/x/a.Xls", ReportOutput::Xls), "/x/a.Xls");

    // Settings go to config.ini and come back.
    c.buttons.fill(false);
    c.buttons[2] = c.buttons[8] = true;
    c.phonePrefix = "011";
    c.separator = "|";
    c.type = ReportType::Detalle;
    c.output = ReportOutput::Xls;
    IniFile ini(env.programFolder() + "config.ini");
    saveReportSettings(c, ini);
    const QByteArray text = env.readFile("prog/config.ini");
    EXPECT_TRUE(text.contains("SbDDN=1"));
    EXPECT_TRUE(text.contains("DIni=30/06/03"));
    EXPECT_TRUE(text.contains("TFini=23:59:59"));
    ReportCriteria back;
    loadReportSettings(IniFile(env.programFolder() + "config.ini"), back);
    EXPECT_EQ(back.buttons, c.buttons);
    EXPECT_EQ(back.phonePrefix, "011");
    EXPECT_EQ(back.separator, "|");
    EXPECT_EQ(back.type, ReportType::Detalle);
    EXPECT_EQ(back.output, ReportOutput::Xls);
    EXPECT_EQ(back.startKey(), c.startKey());
    EXPECT_EQ(back.endKey(), c.endKey());
}

TEST(ReportLayout, LocaleSeparatorsAndAmounts) {
    CallTypeSelection b{};
    b[0] = true;
    DateTimeSeparators s;
    s.date = ".";
    s.time = ".";
    const auto block =
        filtroBlock(QDateTime(QDate(2003, 6, 1), QTime(12, 0, 1)), QDateTime(QDate(2003, 6, 2), QTime(1, 2, 3)), b, s);
    EXPECT_EQ(block[1], "Priodo Inicial= 01.06.2003 12.00.01");
    EXPECT_EQ(block[3], "Local= Si");
    EXPECT_EQ(block[4], "Local Celular= No");
    // An empty separator gives fixed-width fields; a long text is kept whole.
    TotalsBlock t;
    t.amount[0] = -7;
    const QByteArray line = todasLine(TrafficKind::Trb, "", "1", QByteArray(35, 'd'), t);
    EXPECT_TRUE(line.startsWith("         1" + QByteArray(35, 'd') + " TODAS"));
    EXPECT_TRUE(line.endsWith("        -0.007"));
}

TEST(TrafficReportRun, FirstRecordsWithoutTextNeverMakeAFileARepeat) {
    // Two TRF files whose first records have a cabin outside 1..30 render as
    // empty texts: both files are read, so no call of the first is lost.
    test::TempEnv env;
    QDir().mkpath(env.workingFolder() + "LOC03");
    env.writeFile("work/LOC03/13062003000000.TRF", trfCall(0, 1, 13) + trfCall(1, 1, 14));
    env.writeFile("work/LOC03/14062003000000.TRF", trfCall(31, 1, 15) + trfCall(2, 1, 16));
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    c.offices = {{"S", "3", "Tres"}};
    TrafficReportUnit unit(listingFilterOf(c));
    BiffSheetWriter sheet;
    const ReportRunResult r = runTrafficReport(c, env.path("r.txt"), env.programFolder(), sheet, unit);
    EXPECT_EQ(r.filesListed, 2);
    const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
    ASSERT_EQ(t2.size(), 3 + 2 + 1);  // cabins 1 and 2, then TODAS
    EXPECT_EQ(t2.last().split(';')[8].trimmed(), "2");
}

TEST(TrafficReportRun, TheTargetIsReplacedOnlyByAFinishedReport) {
    test::TempEnv env;
    QDir().mkpath(env.workingFolder() + "LOC01");
    env.writeFile("work/LOC01/13062003000000.TRF", trfCall(1, 1, 13));
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    c.offices = {{"S", "1", "Uno"}};
    env.writeFile("informe.TXT", "kept");
    EXPECT_EQ(targetBlockedMessage(env.path("informe.TXT")), "");  // nothing is deleted to find out

    // The merged report cannot be written: the run fails and the target stays.
    QDir().mkpath(env.programFolder() + "temp3.txt");
    {
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        EXPECT_THROW(runTrafficReport(c, env.path("informe.TXT"), env.programFolder(), sheet, unit), FileError);
    }
    EXPECT_EQ(env.readFile("informe.TXT"), "kept");
    QDir(env.programFolder() + "temp3.txt").removeRecursively();
    {
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        runTrafficReport(c, env.path("informe.TXT"), env.programFolder(), sheet, unit);
    }
    EXPECT_EQ(env.readFile("informe.TXT"), env.readFile("prog/temp3.txt"));
    EXPECT_EQ(QDir(env.root()).entryList({"informe*"}, QDir::Files), QStringList{"informe.TXT"});  // no stray copy

    // A folder in the way is refused; a name with an extension appended is asked about.
    QDir().mkpath(env.path("carpeta.TXT"));
    EXPECT_EQ(targetBlockedMessage(env.path("carpeta.TXT")),
              "Error: No se tiene permiso para eliminar " + env.path("carpeta.TXT"));
    env.writeFile("informe.txt.XLS", "other");
    struct Case {
        const char *chosen, *target;
        bool asked;
    };
    const Case cases[] = {{"informe.txt", "informe.txt.XLS", true},  // exists, never chosen
                          {"informe.TXT", "informe.TXT", false},     // the chosen name itself
                          {"nuevo", "nuevo.XLS", false}};            // nothing to replace
    for (const Case &k : cases)
        EXPECT_EQ(!targetReplaceQuestion(env.path(k.chosen), env.path(k.target)).isEmpty(), k.asked) << k.chosen;
    EXPECT_EQ(targetReplaceQuestion(env.path("informe.txt"), env.path("informe.txt.XLS")),
              "El archivo " + env.path("informe.txt.XLS") + " ya existe. ¿Desea reemplazarlo?");
    EXPECT_EQ(env.readFile("informe.txt.XLS"), "other");
}

// A detailed report that does not fit on the disk ends the run with the
// reason, naming the file that could not be written, also when the disk has
// room again for what follows: the failed write is neither taken for an
// unreadable traffic file nor left as a block missing from the report.
TEST(TrafficReportRun, AReportThatDoesNotFitFailsAndKeepsTheOldTarget) {
    test::TempEnv env;
    QByteArray calls;
    for (int i = 0; i < 3000; ++i) calls += trfCall(1, 1, 13);
    env.writeFile("work/LOC01/13062003000000.TRF", calls);
    env.writeFile("work/LOC02/13062003000000.TRF", trfCall(2, 1, 14));
    env.writeFile("informe.TXT", "kept");
    ReportCriteria c = criteria(env, TrafficKind::Trf);
    c.offices = {{"S", "1", "Uno"}, {"S", "2", "Dos"}};
    const qint64 room = qint64(1) << 30;
    const ChildOutcome r = runWithFileSizeLimit(room, [&] {
        // The disk is full while the first office is read, and has room again for the second.
        ReportHooks hooks;
        hooks.officeStatus = [&](const QString &status) {
            const rlimit limit{rlim_t(status.endsWith('1') ? 200000 : room), rlim_t(room)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        const ReportRunResult done =
            runTrafficReport(c, env.path("informe.TXT"), env.programFolder(), sheet, unit, hooks);
        return "finished, problems: " + done.problems.join(' ');
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.error.toStdString(),
              QStringLiteral("Error de escritura en %1: %2")
                  .arg(env.programFolder() + "temp1.txt", QString::fromLocal8Bit(strerror(EFBIG)))
                  .toStdString());
    EXPECT_EQ(env.readFile("informe.TXT"), "kept");
    EXPECT_FALSE(QFile::exists(env.programFolder() + "temp3.txt"));
    for (const QString &folder : {env.root(), env.programFolder()})
        EXPECT_EQ(QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList()) << qPrintable(folder);
}

TEST(TrafficReportRun, ARepeatedTrfFileIsFoundByTheTextOfItsFirstRecord) {
    // Tickets 1|23 and 12|3 are different bytes with the same text "123": the
    // earlier file counts as a repeat of the later one. A first record that
    // differs only in its text is no repeat.
    auto first = [](int ticketFirst, int ticketSecond, int cabin) {
        TrfRecord r;
        r.ticketFirst = quint16(ticketFirst);
        r.ticketSecond = quint16(ticketSecond);
        r.cabin = quint8(cabin);
        r.rateCode = 1;
        r.year = 2003;
        r.month = 6;
        r.day = 13;
        r.totalUnits = 1;
        return encodeTrfRecord(r);
    };
    const struct {
        int laterFirst, laterSecond, laterCabin;
        int listed;
    } cases[] = {{12, 3, 1, 1}, {1, 23, 1, 1}, {1, 24, 1, 2}, {12, 3, 2, 2}};
    for (const auto &k : cases) {
        test::TempEnv env;
        QDir().mkpath(env.workingFolder() + "LOC03");
        env.writeFile("work/LOC03/13062003000000.TRF", first(1, 23, 1) + trfCall(1, 1, 13));
        env.writeFile("work/LOC03/14062003000000.TRF", first(k.laterFirst, k.laterSecond, k.laterCabin));
        ReportCriteria c = criteria(env, TrafficKind::Trf);
        c.offices = {{"S", "3", "Tres"}};
        TrafficReportUnit unit(listingFilterOf(c));
        BiffSheetWriter sheet;
        const ReportRunResult r = runTrafficReport(c, env.path("r.txt"), env.programFolder(), sheet, unit);
        EXPECT_EQ(r.filesListed, k.listed) << k.laterFirst << '|' << k.laterSecond << " cabin " << k.laterCabin;
        // The office line counts the calls of the files read.
        const QList<QByteArray> t2 = lines(env.readFile("prog/temp2.txt"));
        EXPECT_EQ(t2.last().split(';')[8].trimmed(), k.listed == 1 ? "1" : "3") << k.laterFirst;
    }
}
