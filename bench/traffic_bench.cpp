// Traffic reports against a plain reader of the same files, side by side in
// one run: "Totales" and "Detalle", TRF and TRB, at 10,000 files of 100 calls,
// at 1,000 files of 1,000 calls, at 2,000 offices of one file of 50 calls (the
// totals lines outweigh the calls) and at 100 offices of one file of 10,000
// calls, with the ratios and the peak memory.
//
// The plain reader lists each client folder once, opens each traffic file
// once, reads it a block at a time and sums the call amounts per office. The
// baseline of each report is the plain reader plus writing that report's
// bytes as often as the run writes them (the scratch files, the merged report
// and the copy the operator chose: three times), the last copy flushed to the
// disk as the run flushes the chosen copy. On a busy disk that flush varies a
// great deal, so each ratio is also given against the baseline without it
// ("cache"): the run's own flush then counts as its cost.
//
// Usage: traffic_bench [folder [rounds [shape [kind]]]]   (a temporary folder
// when none is given; a folder given again reuses the files made the first
// time; shape 10000x100, 1000x1000, 2000x50 or 100x10000 and kind TRF or TRB
// run that case alone)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <strings.h>
#include <vector>

#include "clients/TrafficFileName.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

struct Shape {
    const char *name;
    int offices;
    int filesPerOffice;
    int recordsPerFile;
};
const Shape kShapes[] = {{"10000x100", 100, 100, 100},
                         {"1000x1000", 10, 100, 1000},
                         {"2000x50", 2000, 1, 50},
                         {"100x10000", 100, 1, 10000}};

const int kCodes[] = {1, 9, 2, 3, 4, 7, 10, 8, 11, 555};

struct Rng {
    quint32 seed = 12345;
    quint32 operator()() { return seed = seed * 1103515245u + 12345u, seed >> 8; }
};

QByteArray trfFile(Rng &rnd, const QDateTime &stamp, int fileNo, int records) {
    QByteArray data;
    data.reserve(records * kTrfRecordSize);
    for (int i = 0; i < records; ++i) {
        TrfRecord r;
        r.ticketFirst = quint16(fileNo);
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
    return data;
}

QByteArray trbFile(Rng &rnd, const QDateTime &stamp, int fileNo, int records) {
    QByteArray data = encodeTrbHeader(1, 2, 3, fileNo);
    for (int i = 0; i < records; ++i) {
        TrbCall c;
        c.leading = fileNo;
        c.ticket = i;
        c.cabin = quint8(1 + rnd() % 30);
        c.callType = quint8(kCodes[rnd() % 9]);
        const QDateTime when = stamp.addSecs(i * 20);
        c.year = quint8(when.date().year() % 100);
        c.month = quint8(when.date().month());
        c.day = quint8(when.date().day());
        c.hour = quint8(when.time().hour());
        c.minute = quint8(when.time().minute());
        c.second = quint8(when.time().second());
        c.duration = quint16(rnd() % 600);
        c.units = qint32(rnd() % 50);
        c.thousandths = qint32(rnd() % 1000);
        c.dialled = QByteArray::fromHex(QByteArray::number(1100000000LL + rnd() % 100000000));
        data += encodeTrbCall(c);
        if (rnd() % 8 == 0) data += encodeTrbPromotion({quint8(rnd() % 9), 0, qint32(rnd() % 1000)});
    }
    return data;
}

void generate(const QString &work, const Shape &s, TrafficKind kind) {
    Rng rnd;
    const QString ext = kind == TrafficKind::Trf ? "TRF" : "TRB";
    for (int o = 1; o <= s.offices; ++o) {
        // Both spellings the field installations use.
        const QString folder = work + QString(o % 2 ? "LOC%1/" : "loc%1/").arg(o, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < s.filesPerOffice; ++f) {
            const QDateTime stamp = QDateTime(QDate(2003, 6, 1), QTime(0, 0)).addSecs(qint64(f) * 6 * 3600);
            const QByteArray data = kind == TrafficKind::Trf ? trfFile(rnd, stamp, f, s.recordsPerFile)
                                                             : trbFile(rnd, stamp, f, s.recordsPerFile);
            QFile out(folder + TrafficFileName(stamp, ext));
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                std::exit(1);
            }
        }
    }
}

// ---- the plain reader ----------------------------------------------------

qint64 be32(const unsigned char *p) { return qint32(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]); }

void sumTrf(const unsigned char *p, size_t n, qint64 &sum) {
    for (size_t i = 0; i + kTrfRecordSize <= n; i += kTrfRecordSize) {
        const unsigned char *r = p + i;
        if (r[4] < 1 || r[4] > 30) continue;
        sum += qint64(r[38] | r[39] << 8) * 100 + r[40];
    }
}

// Sums the call amounts of one TRB file read whole in blocks; carry holds a
// record split between two blocks.
qint64 sumTrbFile(int fd) {
    static std::vector<unsigned char> buf(1 << 16);
    std::vector<unsigned char> carry;
    qint64 sum = 0;
    ssize_t got;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
        carry.insert(carry.end(), buf.begin(), buf.begin() + got);
        size_t p = 0;
        while (p < carry.size()) {
            const unsigned char t = carry[p];
            if (t < 1 || t > 3) {
                ++p;
                continue;
            }
            if (p + 2 > carry.size()) break;
            const size_t len = size_t(carry[p + 1]) + 2;
            if (p + len > carry.size()) break;
            if (t == 2 && carry[p + 10] >= 1 && carry[p + 10] <= 30)
                sum += be32(&carry[p + 20]) * 1000 + be32(&carry[p + 24]);
            p += len;
        }
        carry.erase(carry.begin(), carry.begin() + p);
    }
    return sum;
}

double plainRead(const QString &work, TrafficKind kind, std::map<std::string, qint64> &perOffice) {
    namespace fs = std::filesystem;
    QElapsedTimer t;
    t.start();
    perOffice.clear();
    const std::string ext = kind == TrafficKind::Trf ? ".TRF" : ".TRB";
    static std::vector<unsigned char> buf(1 << 16);
    for (const fs::directory_entry &office : fs::directory_iterator(work.toStdString())) {
        if (!office.is_directory()) continue;
        qint64 sum = 0;
        for (const fs::directory_entry &file : fs::directory_iterator(office.path())) {
            const std::string name = file.path().filename().string();
            if (name.size() != 18 || strcasecmp(name.c_str() + 14, ext.c_str()) != 0) continue;
            const int fd = ::open(file.path().c_str(), O_RDONLY);
            if (fd < 0) continue;
            if (kind == TrafficKind::Trf) {
                ssize_t got;
                size_t have = 0;
                while ((got = ::read(fd, buf.data() + have, buf.size() - have)) > 0) {
                    have += size_t(got);
                    const size_t whole = have / kTrfRecordSize * kTrfRecordSize;
                    sumTrf(buf.data(), whole, sum);
                    std::memmove(buf.data(), buf.data() + whole, have - whole);
                    have -= whole;
                }
            } else {
                sum += sumTrbFile(fd);
            }
            ::close(fd);
        }
        perOffice[office.path().filename().string()] = sum;
    }
    return t.nsecsElapsed() / 1e6;
}

// Writes `bytes` bytes to `copies` files of folder, 64 KB at a time, as the
// run writes its report: the last one is flushed to the disk, as the run
// flushes the copy the operator chose before it takes its name; *flushMs gets
// the time of that flush.
double writeCopies(const QString &folder, qint64 bytes, int copies, double *flushMs) {
    static const QByteArray block(1 << 16, 'x');
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < copies; ++i) {
        QFile out(folder + QStringLiteral("copy%1.txt").arg(i));
        if (!out.open(QIODevice::WriteOnly)) std::exit(2);
        for (qint64 left = bytes; left > 0; left -= block.size())
            if (out.write(block.constData(), std::min<qint64>(left, block.size())) < 0) std::exit(2);
        if (i == copies - 1) {
            if (!out.flush()) std::exit(2);
            QElapsedTimer f;
            f.start();
            if (::fsync(out.handle()) != 0) std::exit(2);
            *flushMs = f.nsecsElapsed() / 1e6;
        }
    }
    return t.nsecsElapsed() / 1e6;
}

// ---- the program's report ------------------------------------------------

double report(const QString &work, const QString &prog, const Shape &s, TrafficKind kind, ReportType type) {
    ReportCriteria c;
    c.kind = kind;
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
    for (int o = 1; o <= s.offices; ++o)
        c.offices << OfficeRow{"S", QStringLiteral("%1").arg(o, 5, 10, QLatin1Char('0')), "Oficina"};
    BiffSheetWriter sheet;
    TrafficReportUnit unit(listingFilterOf(c));
    QElapsedTimer t;
    t.start();
    const ReportRunResult r = runTrafficReport(c, prog + "out.txt", prog, sheet, unit);
    if (!r.problems.isEmpty()) std::fprintf(stderr, "unexpected problems: %s\n", qPrintable(r.problems.join(' ')));
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString prog = root + "prog/";
    QDir().mkpath(prog);
    std::printf("%-10s %-4s %8s %10s %8s %6s %6s %10s %8s %6s %6s %7s %7s\n", "shape", "kind", "plain ms", "Totales ms",
                "base ms", "ratio", "cache", "Detalle ms", "base ms", "ratio", "cache", "MB tot", "MB det");
    // TRAFFIC_BENCH_NO_DETAIL: "Totales" only, for profiling.
    const bool skipDetail = qEnvironmentVariableIsSet("TRAFFIC_BENCH_NO_DETAIL");
    const QString onlyShape = argc > 3 ? QString(argv[3]) : QString();
    const QString onlyKind = argc > 4 ? QString(argv[4]).toUpper() : QString();
    for (const Shape &s : kShapes) {
        if (!onlyShape.isEmpty() && onlyShape != QLatin1String(s.name)) continue;
        for (TrafficKind kind : {TrafficKind::Trf, TrafficKind::Trb}) {
            if (!onlyKind.isEmpty() && onlyKind != (kind == TrafficKind::Trf ? "TRF" : "TRB")) continue;
            const QString work = root + QStringLiteral("%1-%2/").arg(s.name, kind == TrafficKind::Trf ? "trf" : "trb");
            const QString last = work + QStringLiteral("LOC%1").arg(s.offices - 1, 2, 10, QLatin1Char('0'));
            if (QDir(last).entryList(QDir::Files).size() != s.filesPerOffice) generate(work, s, kind);
            std::map<std::string, qint64> sums;
            std::vector<double> plain, totales, totalesBase, totalesCache, detalle, base, cache;
            qint64 outTotales = 0, out = 0;
            double flush = 0;
            // Interleaved rounds, medians; the "Totales" rounds first, so the
            // detail reports' writing does not weigh on their reading.
            for (int round = 0; round < rounds; ++round) {
                const double p = plainRead(work, kind, sums);
                plain.push_back(p);
                totales.push_back(report(work, prog, s, kind, ReportType::Totales));
                outTotales = QFileInfo(prog + "out.txt").size();
                totalesBase.push_back(p + writeCopies(prog, outTotales, 3, &flush));
                totalesCache.push_back(totalesBase.back() - flush);
            }
            for (int round = 0; round < rounds && !skipDetail; ++round) {
                detalle.push_back(report(work, prog, s, kind, ReportType::Detalle));
                out = QFileInfo(prog + "out.txt").size();
                base.push_back(plainRead(work, kind, sums) + writeCopies(prog, out, 3, &flush));
                cache.push_back(base.back() - flush);
            }
            if (skipDetail) detalle = base = cache = {0.0};
            const double p = median(plain), tt = median(totales), tb = median(totalesBase), tc = median(totalesCache),
                         d = median(detalle), b = median(base), dc = median(cache);
            std::printf("%-10s %-4s %8.1f %10.1f %8.1f %6.2f %6.2f %10.1f %8.1f %6.2f %6.2f %7.1f %7.1f\n", s.name,
                        kind == TrafficKind::Trf ? "TRF" : "TRB", p, tt, tb, tt / tb, tt / tc, d, b, d / b, d / dc,
                        outTotales / 1e6, out / 1e6);
            std::fflush(stdout);
        }
    }
    std::printf("peak memory: %ld KB\n", peakKb());
    return 0;
}
