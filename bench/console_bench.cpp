// Console timing with a full working folder: 9999 client folders, each with a
// record and a few traffic files, spelled "LOC", "loc" and mixed in turn.
// For each spelling: the main window's creation up to the first client shown,
// each "next" step, the replication window's client list, and replication's
// work per client, in a run over a few clients, with and without a "TABLAS"
// folder (no FTP).
// "console_bench replication [--no-pass] [folders ...]" measures instead
// replication's cost per client at each number of client folders (300 and
// 9999 unless given) and, unless --no-pass, a pass over all of them.
// Run by hand: bench/console_bench.sh. The instructions of one "next" step,
// in a Release build: valgrind --tool=callgrind
// --toggle-collect='TFMain::SpeedButton4Click*' console_bench 9999 50 collects
// the 150 steps of the three spellings (total Ir / 150).
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "console/Replication.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/DirIndex.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Figures {
    double median = 0, p95 = 0, max = 0;
};
Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p95 = v[v.size() * 95 / 100];
    f.max = v.back();
    return f;
}

QString prefixFor(const QString &spelling, int office) {
    if (spelling == "mixed") {
        static const char *kMixed[] = {"LOC", "loc", "Loc", "lOC"};
        return kMixed[office % 4];
    }
    return spelling;
}

// Renames every client folder from one spelling to another; the program
// starts afresh (nothing kept from the run before).
void respell(const QString &work, int clients, const QString &from, const QString &to) {
    for (int n = 1; n <= clients; ++n) {
        const QString digits = QString::number(n).rightJustified(2, '0');
        const QString now = work + prefixFor(from, n) + digits, wanted = work + prefixFor(to, n) + digits;
        if (now != wanted) QDir().rename(now, wanted);
    }
    yarvo::dirindex::clear();
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// This process's CPU time in ms: what the work itself costs, whatever the
// disk's flushes wait for on a busy machine.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Client folders 1..clients, each with a record and a few traffic files.
void makeClients(const QString &work, int clients, int trafficPerClient) {
    for (int n = 1; n <= clients; ++n) {
        const QString folder = work + yarvo::clientFolderName(n) + '/';
        QDir().mkpath(folder);
        yarvo::ClientRecord r = yarvo::BlankClientRecord(n);
        r.Denomination = "Cliente " + QString::number(n);
        r.EquipmentKind = QString::number(n % 3);
        yarvo::writeClientRecord(folder, r);
        for (int k = 0; k < trafficPerClient; ++k) {
            const QString name = QString("%1012024%2.TRF").arg(k % 28 + 1, 2, 10, QChar('0')).arg(k, 6, 10, QChar('0'));
            QFile(folder + name).open(QIODevice::WriteOnly);  // empty; plain create keeps the setup short
        }
    }
}

// Replication of the table kind and acronym (no FTP), the acronym's folder
// under TABLAS or no TABLAS folder at all.
yarvo::ReplicationRequest benchRequest() {
    yarvo::ReplicationRequest request;
    request.items[yarvo::ReplTableKind] = true;
    request.items[yarvo::ReplAcronym] = true;
    request.items[yarvo::ReplRetries] = true;
    request.acronym = "BENCH";
    request.tableKindIndex = 2;
    request.page.retries = "3";
    request.today = QDate::currentDate();
    return request;
}

// One run of replication over offices, as the replication window makes it:
// each client's wall and CPU time, taken where the run asks whether to stop
// before each client.
void timedRun(const QList<int> &offices, const yarvo::ReplicationRequest &request, std::vector<double> &wall,
              std::vector<double> &cpu) {
    QElapsedTimer t;
    double cpuAt = 0;
    bool started = false;
    const auto lap = [&] {
        if (started) {
            wall.push_back(msSince(t));
            cpu.push_back(cpuMs() - cpuAt);
        }
        started = true;
        t.restart();
        cpuAt = cpuMs();
    };
    t.start();
    yarvo::runReplication(offices, request, {}, [&] {
        lap();
        return false;
    });
    lap();
}

void setTablas(const QString &work, bool withTablas) {
    QDir(work + "TABLAS").removeRecursively();
    if (withTablas) {
        QDir().mkpath(work + "TABLAS/BENCH");
        yarvo::writeFileAtomic(work + "TABLAS/BENCH/01012024.TBL", QByteArray(200, 'x'));
    }
}

// Replication's cost per client against the number of client folders: for
// each number, a working folder of that many clients, the median over a
// sample of clients spread over it with and without TABLAS, and a pass of
// runReplication over every client without TABLAS; then the ratio of the
// largest to the smallest.
int replicationScale(const std::vector<int> &sizes, bool pass) {
    const int sample = 30;
    std::vector<double> withoutMedians;
    for (const int clients : sizes) {
        QTemporaryDir dir;
        const QString work = dir.path() + "/work/";
        QDir().mkpath(work);
        yarvo::setProgramFolderForTests(dir.path() + "/");
        yarvo::session::setWorkingFolder(work);
        yarvo::dirindex::clear();
        QElapsedTimer t;
        t.start();
        makeClients(work, clients, 5);
        std::printf("\n== %d client folders (setup %.1f s) ==\n", clients, t.elapsed() / 1000.0);
        const yarvo::ReplicationRequest request = benchRequest();
        for (const bool withTablas : {true, false}) {
            setTablas(work, withTablas);
            std::vector<double> perClient, cpuPerClient;
            const quint64 listingsBefore = yarvo::dirindex::listingsRead();
            QList<int> offices;
            for (int i = 0; i < sample; ++i) offices << clients - int(qint64(i) * clients / sample);
            timedRun(offices, request, perClient, cpuPerClient);
            const Figures f = figures(perClient);
            std::printf("replication per client, %s TABLAS: %zu clients, median %.2f ms, max %.2f ms, CPU median "
                        "%.2f ms, %.1f folder listings read per client\n",
                        withTablas ? "with" : "without", perClient.size(), f.median, f.max,
                        figures(cpuPerClient).median,
                        double(yarvo::dirindex::listingsRead() - listingsBefore) / double(perClient.size()));
            if (!withTablas) withoutMedians.push_back(f.median);
        }
        if (!pass) continue;
        QList<int> all;
        for (int n = 1; n <= clients; ++n) all << n;
        t.restart();
        const double cpu = cpuMs();
        const yarvo::ReplicationRun run = yarvo::runReplication(all, request, {});
        const double ms = msSince(t), cpuTotal = cpuMs() - cpu;
        std::printf("pass over all %d clients without TABLAS: %lld replicated, %.1f s, %.2f ms per client "
                    "(CPU %.2f ms)\n",
                    clients, qlonglong(run.replicated.size()), ms / 1000.0, ms / clients, cpuTotal / clients);
    }
    if (withoutMedians.size() > 1)
        std::printf("\nper client without TABLAS, %d folders against %d: %.2fx\n", sizes.back(), sizes.front(),
                    withoutMedians.back() / withoutMedians.front());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
    yarvo::ui::Application app(argc, argv);
    yarvo::session::setUserRights("123456");
    if (argc > 1 && QByteArray(argv[1]) == "replication") {
        std::vector<int> sizes;
        bool pass = true;
        for (int i = 2; i < argc; ++i) {
            if (QByteArray(argv[i]) == "--no-pass")
                pass = false;  // the samples alone (under callgrind)
            else
                sizes.push_back(std::atoi(argv[i]));
        }
        if (sizes.empty()) sizes = {300, 9999};
        return replicationScale(sizes, pass);
    }
    const int clients = argc > 1 ? std::atoi(argv[1]) : 9999;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 500;
    const int trafficPerClient = argc > 3 ? std::atoi(argv[3]) : 20;
    const int replicated = 20;

    QTemporaryDir dir;
    const QString work = dir.path() + "/work/";
    QDir().mkpath(work);
    yarvo::setProgramFolderForTests(dir.path() + "/");
    yarvo::session::setWorkingFolder(work);

    QElapsedTimer t;
    t.start();
    makeClients(work, clients, trafficPerClient);
    std::printf("setup: %d client folders, %d traffic files each, %.1f s\n", clients, trafficPerClient,
                t.elapsed() / 1000.0);

    QString previous = "LOC";
    for (const QString spelling : {"LOC", "loc", "mixed"}) {
        respell(work, clients, previous, spelling);
        previous = spelling;
        std::printf("\n== folders spelled %s ==\n", qPrintable(spelling == "mixed" ? "LOC/loc/Loc/lOC" : spelling));

        t.restart();
        auto *m = new TFMain;
        // The browse buttons "SpeedButton4" (next) and "SpeedButton2" (last).
        auto *nextButton = m->findChild<QToolButton *>("SpeedButton4");
        auto *lastButton = m->findChild<QToolButton *>("SpeedButton2");
        std::printf("first client shown (%s): %.1f ms\n", qPrintable(m->currentOffice()), msSince(t));

        std::vector<double> perStep, cpuPerStep;
        for (int i = 0; i < steps && i + 1 < clients; ++i) {
            t.restart();
            const double cpu = cpuMs();
            nextButton->click();
            perStep.push_back(msSince(t));
            cpuPerStep.push_back(cpuMs() - cpu);
        }
        const Figures next = figures(perStep);
        std::printf("next: %zu steps, now at %s; median %.2f ms, p95 %.2f ms, max %.2f ms, CPU median %.2f ms\n",
                    perStep.size(), qPrintable(m->currentOffice()), next.median, next.p95, next.max,
                    figures(cpuPerStep).median);
        t.restart();
        lastButton->click();
        std::printf("last (%s): %.2f ms\n", qPrintable(m->currentOffice()), msSince(t));
        delete m;

        t.restart();
        const auto list = yarvo::listReplicationClients(work, "0001");
        std::printf("replication list: %zu clients, %.1f ms\n", list.size(), msSince(t));

        // Replication of the table kind and acronym to a few clients: with the
        // acronym's folder under TABLAS, then with no TABLAS folder at all.
        const yarvo::ReplicationRequest request = benchRequest();
        for (const bool withTablas : {true, false}) {
            setTablas(work, withTablas);
            std::vector<double> perClient, cpuPerClient;
            const quint64 listingsBefore = yarvo::dirindex::listingsRead();
            QList<int> offices;
            for (int i = 0; i < replicated && i < clients; ++i) {
                const int office = clients - i * (clients / replicated > 0 ? clients / replicated : 1);
                if (office < 1) break;
                offices << office;
            }
            timedRun(offices, request, perClient, cpuPerClient);
            const Figures f = figures(perClient);
            std::printf("replication per client, %s TABLAS: %zu clients, median %.2f ms, max %.2f ms, CPU median "
                        "%.2f ms, %.1f folder listings read per client\n",
                        withTablas ? "with" : "without", perClient.size(), f.median, f.max,
                        figures(cpuPerClient).median,
                        double(yarvo::dirindex::listingsRead() - listingsBefore) /
                            double(std::max<size_t>(1, perClient.size())));
        }
        QDir(work + "TABLAS").removeRecursively();
    }
    return 0;
}
