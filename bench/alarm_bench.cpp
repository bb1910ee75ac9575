// The alarm reports' listings ("Alarma Días", "Monto Mínimo", "Modificacion
// del Monto") over 1,000, 5,000 and 9,999 client folders among the office
// numbers 1..9999, spelled "LOC" and "loc" alike; medians of a few builds.
// Beside each listing, in the same run, a minimal reader of the same files:
// one listing of the working folder and of each client folder, the record's
// 1040 bytes and, for the balances, the 8 bytes of the amount; the ratio of
// the two medians is the listing's overhead.
// Usage: alarm_bench [rounds [folders]] (one count of folders only when given)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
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

// The floor: the same files found without regard to case and read with
// plain system calls, the bytes the listing needs and no conversion.
// Returns a checksum so that nothing is optimised away.
long long minimalReader(const std::string &work, traffic::AlarmKind kind) {
    long long sum = 0;
    DIR *top = opendir(work.c_str());
    if (!top) return -1;
    std::vector<std::string> clients;
    while (const dirent *e = readdir(top)) {
        const size_t len = std::strlen(e->d_name);
        if (len >= 5 && len <= 7 && strncasecmp(e->d_name, "loc", 3) == 0) clients.emplace_back(e->d_name);
    }
    closedir(top);
    std::sort(clients.begin(), clients.end());
    char record[1040];
    for (const std::string &c : clients) {
        const std::string folder = work + c + '/';
        DIR *d = opendir(folder.c_str());
        if (!d) continue;
        std::string recordName, settingsName;
        char newest[15] = {};
        while (const dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, "DATO.TCP") == 0)
                recordName = e->d_name;
            else if (strcasecmp(e->d_name, "Telyarvo.TCP") == 0)
                settingsName = e->d_name;
            else if (kind == traffic::AlarmKind::Days && std::strlen(e->d_name) == 18 && e->d_name[14] == '.' &&
                     std::memcmp(e->d_name, newest, 14) > 0)
                std::memcpy(newest, e->d_name, 14);
        }
        closedir(d);
        if (recordName.empty()) continue;
        int fd = open((folder + recordName).c_str(), O_RDONLY);
        if (fd < 0) continue;
        sum += read(fd, record, sizeof record) + record[4] + newest[7];
        close(fd);
        if (kind == traffic::AlarmKind::Days || settingsName.empty()) continue;
        fd = open((folder + settingsName).c_str(), O_RDONLY);
        if (fd < 0) continue;
        quint32 words[2] = {};
        sum += pread(fd, words, 8, kind == traffic::AlarmKind::MinimumBalance ? 34 * 4 : 14 * 4) + words[1];
        close(fd);
    }
    return sum;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf("%-8s %-24s %10s %10s %6s %6s\n", "folders", "listing", "median ms", "reader ms", "ratio", "rows");
    std::vector<int> counts{1000, 5000, 9999};
    if (argc > 2) counts = {std::clamp(atoi(argv[2]), 1, 9999)};
    for (int count : counts) {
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
            std::vector<double> ms, floor;
            qsizetype rows = 0;
            long long check = 0;
            // In turn, so that a change of load on the machine falls on both.
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer t;
                t.start();
                rows = traffic::buildAlarmListing(l.kind, l.limit, QDate(2026, 3, 1)).rows.size();
                ms.push_back(t.nsecsElapsed() / 1e6);
                t.restart();
                check += minimalReader(work.toStdString(), l.kind);
                floor.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("%-8d %-24s %10.1f %10.1f %5.2fx %6lld%s\n", count, l.name, median(ms), median(floor),
                        median(ms) / median(floor), static_cast<long long>(rows), check < 0 ? " (reader failed)" : "");
        }
    }
    return 0;
}
