// Extraction of an archive of many small entries over files already there
// (the all-or-nothing replace of extractZip) against Info-ZIP "unzip -o -q" of
// the same archive followed by one "sync", in turn, on the disk holding the
// scratch folder (give a folder on a real disk: a tmpfs flushes nothing).
// Prints each round's times and ratio, then the medians.
// Usage: zip_bench [scratch folder] [rounds] [entries ...]   (default: ., 5, 1000 3000)
#include "platform/Zip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool runQuiet(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString scratch = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 3000};

    for (const int entries : sizes) {
        QTemporaryDir dir(scratch + "/zip_bench-XXXXXX");
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a scratch folder in %s\n", qPrintable(scratch));
            return 1;
        }
        // Entries like a client's rate tables, a few KiB of text each,
        // archived by zip in their folder so they carry bare names.
        const QString root = dir.path();
        QDir().mkpath(root + "/source");
        QStringList names;
        for (int i = 0; i < entries; ++i) {
            const QString name = QString("T%1.TAB").arg(i, 6, 10, QChar('0'));
            QFile f(root + "/source/" + name);
            if (!f.open(QIODevice::WriteOnly)) return 1;
            QByteArray text;
            for (int line = 0; line < 60; ++line)
                text += QByteArray::number(QRandomGenerator::global()->bounded(100000)) + ";0,0350;60;30\r\n";
            f.write(text);
            names << name;
        }
        const QString archive = root + "/bench.zip";
        {
            QProcess p;
            p.setWorkingDirectory(root + "/source");
            p.start("zip", QStringList{"-q", "-1", archive, "-@"});
            p.waitForStarted();
            p.write(names.join('\n').toUtf8() + '\n');
            p.closeWriteChannel();
            if (!p.waitForFinished(-1) || p.exitCode() != 0) {
                std::fprintf(stderr, "zip failed\n");
                return 1;
            }
        }
        const QString ours = root + "/ours", theirs = root + "/unzip";
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        // Both folders start with the files there, so every round replaces them.
        yarvo::extractZip(archive, ours, {"*.TAB"});
        if (!runQuiet("unzip", {"-o", "-q", archive, "-d", theirs}) || !runQuiet("sync", {})) return 1;

        std::printf("%d entries, %lld bytes of archive, in %s\n", entries, QFile(archive).size(), qPrintable(root));
        std::vector<double> a, b, ratio;
        for (int r = 0; r < rounds; ++r) {
            runQuiet("sync", {});  // each side starts with nothing of the other's left to flush
            QElapsedTimer t;
            t.start();
            const auto result = yarvo::extractZip(archive, ours, {"*.TAB"});
            const double oursMs = t.nsecsElapsed() / 1e6;
            if (result.extracted.size() != entries) {
                std::fprintf(stderr, "extracted %lld of %d\n", qlonglong(result.extracted.size()), entries);
                return 1;
            }
            runQuiet("sync", {});
            t.restart();
            if (!runQuiet("unzip", {"-o", "-q", archive, "-d", theirs}) || !runQuiet("sync", {})) return 1;
            const double theirsMs = t.nsecsElapsed() / 1e6;
            a.push_back(oursMs);
            b.push_back(theirsMs);
            ratio.push_back(oursMs / theirsMs);
            std::printf("  round %d: extractZip %.0f ms, unzip + sync %.0f ms, ratio %.2f\n", r + 1, oursMs, theirsMs,
                        oursMs / theirsMs);
        }
        std::printf("%d entries: extractZip median %.0f ms, unzip + sync median %.0f ms, ratio median %.2f\n", entries,
                    median(a), median(b), median(ratio));
    }
    return 0;
}
