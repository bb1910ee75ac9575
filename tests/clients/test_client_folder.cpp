/*
 * Exercises how an office's folder records a save that still has to be published. markWaiting
 * leaves a mark, snapshotPackage takes a copy to send, and publicationConfirmed clears the mark
 * and the package only if no newer save has come in between. The other tests cover the work
 * records kept in the working folder and the folder names that count as a client. Files are
 * written straight into a temporary folder to stand for saves and for the rests of interrupted
 * work.
 */
#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace yarvo;

namespace {
struct ClientFolderTest : ::testing::Test {
    test::TempEnv env;
    void SetUp() override { QDir().mkpath(env.workingFolder() + "LOC12"); }
};
}  // namespace

// A save made while the earlier one is being sent keeps its record and its
// package: the publication of the earlier state clears nothing of the newer.
TEST_F(ClientFolderTest, APublicationClearsOnlyTheStateItSent) {
    ClientFolder client(env.workingFolder(), 12);
    EXPECT_FALSE(client.waits());
    env.writeFile("work/LOC12/tarifas.zip", "A");
    client.markWaiting();
    const auto sentA = client.snapshotPackage(env.path("snapA"));
    ASSERT_TRUE(sentA);
    ASSERT_EQ(sentA->package, env.path("snapA"));

    // Save B lands while A travels: the package is rewritten by rename.
    const QString tmp = env.path("work/LOC12/new.zip");
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("B");
    f.close();
    ASSERT_TRUE(QFile::remove(env.path("work/LOC12/tarifas.zip")));
    // QFile::rename does not overwrite an existing file, so the old package is removed first.
    ASSERT_TRUE(QFile::rename(tmp, env.path("work/LOC12/tarifas.zip")));
    // The second mark differs from the one in force when sentA was taken, so confirming A returns
    // false and leaves package B in place.
    client.markWaiting();

    EXPECT_EQ(env.readFile("snapA"), "A") << "the snapshot is what was marked";
    EXPECT_FALSE(client.publicationConfirmed(*sentA));
    EXPECT_TRUE(client.waits());
    EXPECT_EQ(env.readFile("work/LOC12/tarifas.zip"), "B");

    const auto sentB = client.snapshotPackage(env.path("snapB"));
    ASSERT_TRUE(sentB);
    EXPECT_EQ(env.readFile("snapB"), "B");
    EXPECT_TRUE(client.publicationConfirmed(*sentB));
    EXPECT_FALSE(client.waits());
    EXPECT_FALSE(QFile::exists(env.path("work/LOC12/tarifas.zip")));
}

TEST_F(ClientFolderTest, ARecordOfAnyFormIsAWaitingSaveAndNothingBuiltStillWaits) {
    ClientFolder client(env.workingFolder(), 12);
    env.writeFile("work/LOC12/UPLOAD", "\r\n");  // an older record, another spelling
    ASSERT_TRUE(client.waits());
    // The mark is present but empty: the line end is not part of it, and an empty value must not
    // be taken for no save waiting.
    EXPECT_EQ(*client.waiting(), QByteArray());
    const auto snap = client.snapshotPackage(env.path("snap"));
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->package.isEmpty()) << "a record with nothing built asks for a build";
    // Two calls in a row must give different marks, or a newer save could not be told from the one
    // being sent.
    EXPECT_NE(client.markWaiting(), client.markWaiting());
    EXPECT_FALSE(QFile::exists(env.path("work/LOC12/Upload"))) << "the existing spelling is kept";
}

TEST_F(ClientFolderTest, WorkRecordsOutliveTheRunThatWroteThem) {
    const QString w = env.workingFolder();
    EXPECT_TRUE(pendingWork(w).empty());
    beginWork(w, {"renumber-12-16", {"12", "16"}});
    beginWork(w, {"replication-5", {"x"}});
    const auto all = pendingWork(w);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "renumber-12-16");
    EXPECT_EQ(all[0].lines, (QStringList{"12", "16"}));
    ASSERT_EQ(pendingWork(w, "replication").size(), 1u);
    endWork(w, "renumber-12-16");
    // Ending a work that is already gone does nothing, and the replication record stays.
    endWork(w, "renumber-12-16");
    EXPECT_EQ(pendingWork(w).size(), 1u);
}

// Renumbering builds under a name no client-folder rule takes; the rests a
// removal part way left keep their office's number taken, and only theirs.
TEST_F(ClientFolderTest, TheBuildNameIsNoClientAndRestsKeepTheirNumberTaken) {
    const QString w = env.workingFolder();
    const ClientFolder sixteen(w, 16), four(w, 4);
    EXPECT_EQ(sixteen.buildPath(), w + "LOC16.nuevo");
    QDir().mkpath(sixteen.buildPath());
    EXPECT_EQ(officeOfFolderName("LOC16.nuevo"), 0);
    EXPECT_FALSE(ClientFolderIndex(w).contains(16));
    EXPECT_FALSE(sixteen.exists());

    EXPECT_TRUE(four.partlyRemoved().empty());
    // Near misses: another office, a longer suffix, a tail that is not a number, and the build
    // name. None may count as rests of office 4.
    for (const char *other : {"LOC40.incompleta", "LOC04.incompletas", "LOC04.incompleta.x", "LOC04.nuevo"})
        QDir().mkpath(w + other);
    EXPECT_TRUE(four.partlyRemoved().empty());
    QDir().mkpath(w + "LOC04.incompleta");
    QDir().mkpath(w + "loc04.incompleta.2");
    EXPECT_EQ(four.partlyRemoved().leftOvers, (QStringList{w + "LOC04.incompleta", w + "loc04.incompleta.2"}));
    EXPECT_FALSE(ClientFolder(w, 40).partlyRemoved().empty());
}
