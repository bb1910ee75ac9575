// Temporary files left by runs killed while writing: never listed in the
// upgrade manifest, never uploaded or packed, and removed at the next start-up
// (only the program's own names, only in the folders it writes).
#include "comm/CommTestSupport.h"

#include "comm/Upgrades.h"
#include "core/Startup.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

const QDate kDay(2025, 12, 17);

// Runs work in a child process over and over until the parent kills it.
void killAtRandomPoint(const std::function<void()> &work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            for (;;) work();
        } catch (...) {
        }
        ::_exit(3);
    }
    ::usleep(QRandomGenerator::global()->bounded(20000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A child killed in the middle of a rewrite, between its temporary file and
// the rename: what every random kill above may or may not hit.
void killMidWrite(const QString &path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            AtomicFile f(path);
            f.write("half");
            ::raise(SIGKILL);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The names of unfinished writes below folder (".NAME.<random>.tmp",
// ".NAME.part"), relative to it.
QStringList temporariesBelow(const QString &folder) {
    static const QRegularExpression kUnfinished("^\\..+\\.([0-9a-z]+\\.tmp|part)$");
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (kUnfinished.match(it.fileName()).hasMatch()) out << it.filePath().mid(folder.size());
    }
    out.sort();
    return out;
}

class LeftoverTemporaries : public CommTest {};

TEST_F(LeftoverTemporaries, AreNeverPublishedAndGoAtStartUp) {
    writeWork("Zip_Temp/SISTEMA/setup.exe", "program");
    writeWork("LOC0001/DATO.TCP", "record one");
    QDir().mkpath(programFolder());
    QDir().mkpath(work("UPGRADES"));
    const QString upgrades = work("UPGRADES/");
    const QString package = upgrades + "17122025.upg";

    // Kills at random points of the package build, of the staging and of a
    // client save, then one sure kill in the middle of each.
    for (int round = 0; round < 20; ++round) {
        killAtRandomPoint([&] {
            buildUpgradePackages(work(), kDay, {});
            writeFileAtomic(work("Zip_Temp/SISTEMA/setup.exe"), "program");
            writeFileAtomic(work("LOC0001/DATO.TCP"), round % 2 ? "record one" : "record two");
        });
    }
    killMidWrite(package);
    killMidWrite(work("Zip_Temp/SISTEMA/setup.exe"));
    killMidWrite(work("LOC0001/DATO.TCP"));
    killMidWrite(programFolder() + "config.ini");
    // A download cut short in a client folder.
    env.writeFile("work/LOC0001/" + QFileInfo(partialDownloadPath(work("LOC0001/0001.TRF"))).fileName(), "part");
    // Names that are not the program's: they stay.
    const QStringList bystanders = {"UPGRADES/notes.tmp", "LOC0001/.hidden",    "LOC0001/.DATO.TCP.TMP",
                                    "LOC0001/.x.ABC.tmp", "LOC0001/copia.part", "LOC0001/sub/.deep.abc.tmp"};
    for (const QString &b : bystanders) writeWork(b, "theirs");

    // Every kill left the files whole, old or new.
    EXPECT_TRUE(readWork("LOC0001/DATO.TCP") == "record one" || readWork("LOC0001/DATO.TCP") == "record two");
    if (QFileInfo::exists(package)) {
        EXPECT_EQ(run("unzip", {"-tq", package}), 0);
    }
    const QStringList left = temporariesBelow(work());
    ASSERT_GE(left.filter(QRegularExpression("^UPGRADES/\\.17122025\\.upg\\.")).size(), 1)
        << left.join(' ').toStdString();
    ASSERT_GE(left.filter(QRegularExpression("^Zip_Temp/SISTEMA/\\.setup\\.exe\\.")).size(), 1);

    // The package, the manifest and the upload hold the package alone.
    buildUpgradePackages(work(), kDay, {});
    EXPECT_EQ(zipNames(package), QStringList({"SISTEMA/setup.exe"}));
    EXPECT_EQ(upgradeListing(upgrades), QStringList({"17122025.upg", "notes.tmp"}));
    EXPECT_EQ(existingUpgradePackages(upgrades), QStringList({"17122025.UPG", "NOTES.TMP"}));
    ASSERT_TRUE(closeUpgradeWindow(*link));
    QStringList uploaded = QDir(server.path("oficinas/upg")).entryList(QDir::Files | QDir::Hidden);
    uploaded.sort();
    EXPECT_EQ(uploaded, QStringList({"17122025.upg", "UPG.TXT", "notes.tmp"}));
    EXPECT_FALSE(readWork("UPGRADES/UPG.TXT").contains(".17122025.upg."));

    // Start-up removes the leftovers and nothing else.
    removeLeftoverTemporaryFiles(work());
    EXPECT_EQ(temporariesBelow(work()), QStringList({"LOC0001/sub/.deep.abc.tmp"}));  // not a folder the program writes
    EXPECT_TRUE(temporariesBelow(programFolder()).isEmpty());
    for (const QString &b : bystanders) EXPECT_TRUE(existsWork(b)) << b.toStdString();
    EXPECT_TRUE(existsWork("UPGRADES/17122025.upg"));
    EXPECT_TRUE(existsWork("Zip_Temp/SISTEMA/setup.exe"));
}

}  // namespace
