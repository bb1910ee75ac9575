// Console timing with a full working folder: 9999 client folders, each with a
// record and a few traffic files. Measures the main window's creation up to the
// first client shown, and each "next" step. Run by hand: bench/console_bench.sh.
#include "console/ClientFolders.h"
#include "console/ClientRecord.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    yarvo::ui::Application app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 9999;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 500;
    const int trafficPerClient = argc > 3 ? std::atoi(argv[3]) : 20;

    QTemporaryDir dir;
    const QString work = dir.path() + "/work/";
    QDir().mkpath(work);
    yarvo::setProgramFolderForTests(dir.path() + "/");
    yarvo::session::setWorkingFolder(work);
    yarvo::session::setUserRights("123456");

    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= clients; ++n) {
        // Both spellings of the prefix, as field installations have them.
        const QString folder = work + (n % 2 ? "LOC" : "loc") + QString::number(n).rightJustified(2, '0') + '/';
        QDir().mkpath(folder);
        yarvo::ClientRecord r = yarvo::BlankClientRecord(n);
        r.Denomination = "Cliente " + QString::number(n);
        r.EquipmentKind = QString::number(n % 3);
        yarvo::writeClientRecord(folder, r);
        for (int k = 0; k < trafficPerClient; ++k) {
            const QString name = QString("%1012024%2.TRF").arg(k % 28 + 1, 2, 10, QChar('0')).arg(k, 6, 10, QChar('0'));
            yarvo::writeFileAtomic(folder + name, QByteArray());
        }
    }
    std::printf("setup: %d client folders, %d traffic files each, %.1f s\n", clients, trafficPerClient,
                t.elapsed() / 1000.0);

    t.restart();
    auto *m = new TFMain;
    const qint64 createMs = t.elapsed();
    std::printf("TFMain creation to first client shown (%s): %lld ms\n", qPrintable(m->txtCliente->text()),
                static_cast<long long>(createMs));

    std::vector<double> perStep;
    QElapsedTimer s;
    for (int i = 0; i < steps && i + 1 < clients; ++i) {
        s.start();
        m->SpeedButton4->click();
        perStep.push_back(s.nsecsElapsed() / 1e6);
    }
    std::sort(perStep.begin(), perStep.end());
    if (!perStep.empty()) {
        double sum = 0;
        for (double v : perStep) sum += v;
        std::printf("next: %zu steps, now at %s; mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    perStep.size(), qPrintable(m->txtCliente->text()), sum / perStep.size(),
                    perStep[perStep.size() / 2], perStep[perStep.size() * 95 / 100], perStep.back());
    }
    s.start();
    m->SpeedButton2->click();
    std::printf("last (%s): %.2f ms\n", qPrintable(m->txtCliente->text()), s.nsecsElapsed() / 1e6);
    delete m;
    return 0;
}
