// The thread that writes downloaded traffic files: everything given is in
// place, in order and whole once it says so, even past its queue's bound
// and when it is ended with files still queued.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "comm/TrafficStore.h"

using namespace yarvo;
using yarvo::comm::TrafficStore;

namespace {

QByteArray contents(int i) { return QByteArray(10 * 1024 + i, char('a' + i % 26)); }

QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(TrafficStore, EveryQueuedFileLandsWholeInOrderPastTheBoundAndAtTheEnd) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/LOC12";
    QDir().mkpath(folder);
    // An older copy under another spelling is replaced, not doubled.
    QFile old(folder + "/25012003100000.trf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    QStringList names;
    {
        TrafficStore store(16 * 1024);  // room for one file at a time
        for (int i = 0; i < 20; ++i) {
            names << QStringLiteral("001225012003%1.TRF").arg(100000 + i);
            store.store(names.last(), folder, names.last().mid(4), contents(i));
        }
        const QList<TrafficStore::Stored> done = store.finished(true);
        ASSERT_EQ(done.size(), 20);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(done[i].name, names[i]);
            EXPECT_TRUE(done[i].failure.isEmpty()) << done[i].failure.toStdString();
            EXPECT_EQ(done[i].size, contents(i).size());
        }
        EXPECT_EQ(done[0].localPath, folder + "/25012003100000.trf");
        EXPECT_TRUE(store.finished(false).isEmpty());
    }
    {
        // Ended with files still queued (all of them fit in its queue): they
        // are written before it goes.
        TrafficStore store;
        for (int i = 20; i < 200; ++i) {
            names << QStringLiteral("001225012003%1.TRF").arg(100000 + i);
            store.store(names.last(), folder, names.last().mid(4), contents(i));
        }
    }
    EXPECT_EQ(read(folder + "/25012003100000.trf"), contents(0));
    for (int i = 1; i < 200; ++i) EXPECT_EQ(read(folder + "/" + names[i].mid(4)), contents(i)) << i;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 200);
}

TEST(TrafficStore, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/LOC12";
    QDir().mkpath(folder);
    // A folder where the file should go: the move into place fails.
    QDir().mkpath(folder + "/25012003100000.TRF/inside");
    TrafficStore store;
    store.store("001225012003100000.TRF", folder, "25012003100000.TRF", "calls");
    store.store("001225012003110000.TRF", dir.path() + "/missing", "25012003110000.TRF", "calls");
    store.store("001225012003120000.TRF", folder, "25012003120000.TRF", "calls");
    const QList<TrafficStore::Stored> done = store.finished(true);
    ASSERT_EQ(done.size(), 3);
    EXPECT_TRUE(done[0].failure.startsWith("Descarga de 001225012003100000.TRF no guardada, queda en el servidor"))
        << done[0].failure.toStdString();
    EXPECT_TRUE(done[1].failure.startsWith("Descarga de 001225012003110000.TRF fallida, queda en el servidor"))
        << done[1].failure.toStdString();
    EXPECT_TRUE(done[2].failure.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"25012003120000.TRF"}));
}

}  // namespace
