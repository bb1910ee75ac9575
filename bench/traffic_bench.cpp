// Traffic report over 1,000 TRF files (1,000,000 calls) against plainly
// reading the same files, side by side in one run, with the peak memory.
// Usage: traffic_bench [folder]   (a temporary folder when none is given; a
// folder given again reuses the files made the first time)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "console/TrafficFileName.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

constexpr int kOffices = 10;
constexpr int kFilesPerOffice = 100;
constexpr int kRecordsPerFile = 1000;

const int kCodes[] = {1, 9, 2, 3, 4, 7, 10, 8, 11, 555};

void generate(const QString &work) {
    quint32 seed = 12345;
    auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int o = 1; o <= kOffices; ++o) {
        const QString folder = work + QStringLiteral("LOC%1/").arg(o, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < kFilesPerOffice; ++f) {
            const QDateTime stamp = QDateTime(QDate(2003, 6, 1), QTime(0, 0)).addSecs(qint64(f) * 6 * 3600);
            QByteArray data;
            data.reserve(kRecordsPerFile * kTrfRecordSize);
            for (int i = 0; i < kRecordsPerFile; ++i) {
                TrfRecord r;
                r.ticketFirst = quint16(f);
                r.ticketSecond = quint16(i);
                r.cabin = quint8(1 + rnd() % 30);
                for (quint8 &b : r.dialled) b = 0xFF;
                r.dialled[0] = 0x01;
                r.dialled[1] = quint8(0x10 | (rnd() % 10));
                r.dialled[2] = 0x23;
                r.dialled[3] = 0x45;
                r.rateCode = quint16(kCodes[rnd() % 10]);
                const QDateTime when = stamp.addSecs(i * 20);
                r.year = quint16(when.date().year());
                r.month = quint8(when.date().month());
                r.day = quint8(when.date().day());
                r.hour = quint8(when.time().hour());
                r.minute = quint8(when.time().minute());
                r.second = quint8(when.time().second());
                r.duration = quint16(rnd() % 600);
                r.pulses = quint16(rnd() % 20);
                r.totalUnits = quint16(rnd() % 50);
                r.totalHundredths = quint8(rnd() % 100);
                r.airUnits = quint16(rnd() % 5);
                r.airHundredths = quint8(rnd() % 100);
                data += encodeTrfRecord(r);
            }
            QFile out(folder + TrafficFileName(stamp, QStringLiteral("TRF")));
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                std::exit(1);
            }
        }
    }
}

// Reads every traffic file whole, a block at a time, as cat would.
double readAll(const QString &work, qint64 &bytes) {
    QElapsedTimer t;
    t.start();
    bytes = 0;
    QByteArray buf(1 << 16, '\0');
    for (const QString &office : QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = work + office + '/';
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            QFile f(folder + name);
            if (!f.open(QIODevice::ReadOnly)) continue;
            qint64 got;
            while ((got = f.read(buf.data(), buf.size())) > 0) bytes += got;
        }
    }
    return t.nsecsElapsed() / 1e6;
}

double report(const QString &work, const QString &prog, ReportType type, int &files) {
    ReportCriteria c;
    c.kind = TrafficKind::Trf;
    c.startDate = QDate(2003, 5, 1);
    c.startTime = QTime(0, 0);
    c.endDate = QDate(2003, 12, 31);
    c.endTime = QTime(23, 59, 59);
    c.buttons.fill(true);
    c.separator = ";";
    c.type = type;
    c.workingFolder = work;
    for (int i = 0; i < kCallTypeCount; ++i)
        c.rateFilter[i] = {QStringLiteral("%1").arg(callTypes()[i].code, 3, 10, QLatin1Char('0'))};
    for (int o = 1; o <= kOffices; ++o)
        c.offices << OfficeRow{"S", QStringLiteral("%1").arg(o, 5, 10, QLatin1Char('0')), "Oficina"};
    BiffSheetWriter sheet;
    TrafficReportUnit unit(listingFilterOf(c));
    QElapsedTimer t;
    t.start();
    const ReportRunResult r = runTrafficReport(c, prog + "out.txt", prog, sheet, unit);
    files = r.filesListed;
    return t.nsecsElapsed() / 1e6;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = argc > 1 ? QDir(argv[1]).absolutePath() + '/' : tmp.path() + '/';
    const QString work = root + "work/", prog = root + "prog/";
    QDir().mkpath(prog);
    QElapsedTimer g;
    g.start();
    // A folder given again keeps the files generated the first time.
    if (QDir(work + "LOC10").entryList(QDir::Files).size() == kFilesPerOffice)
        std::printf("reusing the files of %s\n", qPrintable(work));
    else
        generate(work);
    std::printf("traffic: %d files, %d records, ready in %.0f ms\n", kOffices * kFilesPerOffice,
                kOffices * kFilesPerOffice * kRecordsPerFile, g.nsecsElapsed() / 1e6);
    const long afterGenerate = peakKb();

    qint64 bytes = 0;
    int files = 0;
    double bestRead = 1e18, bestReport = 1e18;
    for (int round = 0; round < 5; ++round) {  // alternate, keep the best of each
        bestRead = std::min(bestRead, readAll(work, bytes));
        bestReport = std::min(bestReport, report(work, prog, ReportType::Totales, files));
    }
    const double detail = qEnvironmentVariableIsSet("TRAFFIC_BENCH_NO_DETAIL")
                              ? 0.0 : report(work, prog, ReportType::Detalle, files);
    std::printf("read (cat-like):        %8.1f ms  (%lld bytes)\n", bestRead, static_cast<long long>(bytes));
    std::printf("report, Totales:        %8.1f ms  (%d files listed)\n", bestReport, files);
    std::printf("ratio report/read:      %8.2f\n", bestReport / bestRead);
    std::printf("report, Detalle:        %8.1f ms  (%lld bytes of report)\n", detail,
                static_cast<long long>(QFileInfo(prog + "out.txt").size()));
    std::printf("peak memory: %ld KB (after generating: %ld KB)\n", peakKb(), afterGenerate);
    return 0;
}
