// The alarm reports' listings ("Alarma Días", "Monto Mínimo", "Modificacion
// del Monto") over 1,000, 5,000 and 9,999 client folders among the office
// numbers 1..9999, spelled "LOC" and "loc" alike; medians of a few builds.
// Usage: alarm_bench [rounds]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "clients/ClientRecord.h"
#include "clients/TrafficFileName.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "traffic/ui/AlarmListing.h"

using namespace yarvo;

namespace {

void makeClients(const QString &work, int count) {
    std::vector<int> offices(9999);
    for (int i = 0; i < 9999; ++i) offices[i] = i + 1;
    std::mt19937 rng(7);
    std::shuffle(offices.begin(), offices.end(), rng);
    offices.resize(count);
    const QDateTime stamp(QDate(2026, 1, 5), QTime(8, 0));
    for (int n : offices) {
        const QString name = QStringLiteral("%1%2").arg(n % 2 ? "LOC" : "loc").arg(n, 2, 10, QLatin1Char('0'));
        const QString folder = work + name + '/';
        QDir().mkpath(folder);
        ClientRecord rec = BlankClientRecord(n);
        rec.Denomination = QStringLiteral("Cliente %1").arg(n);
        writeClientRecord(folder, rec);
        createClientSettingsFile(folder + kClientSettingsFileName);
        if (n % 3 != 0) appendToFile(folder + TrafficFileName(stamp.addDays(n % 40), QStringLiteral("TRF")), {});
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf("%-8s %-24s %10s %6s\n", "folders", "listing", "median ms", "rows");
    for (int count : {1000, 5000, 9999}) {
        QTemporaryDir dir;
        setProgramFolderForTests(dir.path() + "/prog/");
        QDir().mkpath(dir.path() + "/prog");
        const QString work = dir.path() + "/work/";
        makeClients(work, count);
        session::setWorkingFolder(work);
        const struct {
            traffic::AlarmKind kind;
            const char *name;
            const char *limit;
        } listings[] = {{traffic::AlarmKind::Days, "Alarma Dias (30 dias)", "30"},
                        {traffic::AlarmKind::MinimumBalance, "Monto Minimo (0)", "0"},
                        {traffic::AlarmKind::BalanceChange, "Modificacion del Monto", "0"}};
        for (const auto &l : listings) {
            std::vector<double> ms;
            qsizetype rows = 0;
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer t;
                t.start();
                rows = traffic::buildAlarmListing(l.kind, l.limit, QDate(2026, 3, 1)).rows.size();
                ms.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("%-8d %-24s %10.1f %6lld\n", count, l.name, median(ms), static_cast<long long>(rows));
        }
    }
    return 0;
}
