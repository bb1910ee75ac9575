#include <gtest/gtest.h>

#include "core/ErrorPolicy.h"
#include "core/FileUtils.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/Startup.h"
#include "core/WorkingFolder.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/WordFile.h"
#include "support/EventWait.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <optional>

using namespace yarvo;

TEST(WorkingFolder, Resolution) {
    test::TempEnv env;
    // No config.ini: the program folder, and nothing is created.
    EXPECT_EQ(resolveWorkingFolder(env.programFolder()).folder, env.programFolder());
    EXPECT_FALSE(QFileInfo::exists(env.programFolder() + "config.ini"));
    // Empty value: the program folder without a message.
    env.writeFile("prog/config.ini", "[Directorio]\r\nDirbase=\r\n");
    auto r = resolveWorkingFolder(env.programFolder());
    EXPECT_EQ(r.folder, env.programFolder());
    EXPECT_TRUE(r.message.isEmpty());
    // Written with "\" and without the final separator: read with "/" and one added.
    QString back = env.workingFolder();
    back.chop(1);
    back.replace('/', '\\');
    env.writeFile("prog/config.ini", ("[directorio]\r\ndirbase=" + back + "\r\n").toUtf8());
    EXPECT_EQ(resolveWorkingFolder(env.programFolder()).folder, env.workingFolder());
    // A missing folder: reported, replaced and written back.
    env.writeFile("prog/config.ini", "[Directorio]\r\nDirbase=/no/such/folder/\r\n");
    r = resolveWorkingFolder(env.programFolder());
    EXPECT_EQ(r.folder, env.programFolder());
    EXPECT_EQ(r.message, (QStringList{"Directorio inexistente(/no/such/folder/)",
                                      "Directorio actual(" + env.programFolder() + ")"}));
    EXPECT_EQ(IniFile(env.programFolder() + "config.ini").value("Directorio", "Dirbase"), env.programFolder());
}

TEST(Startup, PreparesUserFileAndScratchFolders) {
    test::TempEnv env;
    auto users = prepareWorkingFolder(env.workingFolder());
    EXPECT_EQ(users[0].name, padTo24("MAESTRA"));
    EXPECT_EQ(users[0].password, padTo24("907"));
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "Temporal").isDir());
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "UPGRADE").isDir());
    EXPECT_EQ(WordFile(env.workingFolder() + "PASSWORD.TCP").readWord(276), 6u);
    // The administrator password is an installation setting.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nAdminPassword=secreto\r\n");
    QFile::remove(env.workingFolder() + "PASSWORD.TCP");
    // What a run killed while saving left beside its files goes first.
    env.writeFile("work/.PASSWORD.TCP.k3x9a.tmp", "half");
    env.writeFile("work/LOC0004/.DATO.TCP.1z141z3.tmp", "half");
    env.writeFile("prog/.YarvoDial.TCP.0.tmp", "half");
    users = prepareWorkingFolder(env.workingFolder());
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + ".PASSWORD.TCP.k3x9a.tmp"));
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "LOC0004/.DATO.TCP.1z141z3.tmp"));
    EXPECT_FALSE(QFileInfo::exists(env.programFolder() + ".YarvoDial.TCP.0.tmp"));
    EXPECT_EQ(users[0].password, padTo24("secreto"));
    // Missing installation keys are added to an existing config.ini.
    install::ensureDefaultsWritten();
    EXPECT_EQ(IniFile(env.programFolder() + "config.ini").value("instalacion", "EquipmentPassword"), "90817");
    EXPECT_EQ(IniFile(env.programFolder() + "config.ini").value("instalacion", "AdminPassword"), "secreto");
    // An unreadable (short) user file is an error for the caller to report.
    env.writeFile("work/PASSWORD.TCP", "short");
    EXPECT_THROW(prepareWorkingFolder(env.workingFolder()), FileError);
}

TEST(Startup, ScreenCheck) {
    EXPECT_EQ(screenCheckMessage(800, 600), "");
    EXPECT_EQ(screenCheckMessage(1024, 576),
              QStringLiteral("El programa necesita una resolución mínima de 800 X 600\n"
                             "Resolución actual = 1024 X 576\nLa aplicación se cerrará"));
    EXPECT_NE(screenCheckMessage(799, 900), "");
}

TEST(ErrorPolicy, ClassifiesByKindNotDigits) {
    auto classify = [](auto err) { return classifyError(std::make_exception_ptr(err)); };
    EXPECT_EQ(classify(FileError("No se puede abrir LOC621/DATO.TCP")).action, ErrorAction::Show);
    EXPECT_EQ(classify(FileError("No se puede abrir LOC621/DATO.TCP")).text,
              "ERROR : No se puede abrir LOC621/DATO.TCP");
    EXPECT_EQ(classify(YarvoError("oficina 1054")).action, ErrorAction::Show);
    EXPECT_EQ(classify(DialError("libreta", ErrorKind::DialPhonebook)).action, ErrorAction::Ignore);
    const auto reset = classify(FtpError("Connection reset by peer", 56, 0, ErrorKind::ConnectionReset));
    EXPECT_EQ(reset.action, ErrorAction::DisconnectThenShow);
    EXPECT_EQ(reset.text, "ERROR : Connection reset by peer");
    EXPECT_EQ(classify(std::runtime_error("x")).text, "ERROR : x");
}

TEST(FileUtils, FileSizeText) {
    test::TempEnv env;
    env.writeFile("empty", "");
    env.writeFile("big", QByteArray(70000, 'x'));
    EXPECT_EQ(FileSizeText(env.path("empty")), "0");
    EXPECT_EQ(FileSizeText(env.path("big")), "70000");
    EXPECT_EQ(FileSizeText(env.path("missing")), "4294967295");
    EXPECT_EQ(FileSizeText(env.root()), "4294967295");
}

TEST(FileUtils, DelTreeEmptiesButKeepsFolderAndNeverFollowsLinks) {
    test::TempEnv env;
    env.writeFile("t/a.txt", "a");
    env.writeFile("t/s1/b.txt", "b");
    env.writeFile("t/s1/s2/c.txt", "c");
    env.writeFile("t/ro/locked.txt", "r");
    QFile::setPermissions(env.path("t/ro/locked.txt"), QFileDevice::ReadOwner);
    env.writeFile("outside/keep.txt", "k");
    QFile::link(env.path("outside"), env.path("t/link"));
    DelTree(env.path("t"));
    EXPECT_TRUE(QFileInfo(env.path("t")).isDir());
    EXPECT_EQ(QDir(env.path("t")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"ro"});
    EXPECT_TRUE(QFileInfo::exists(env.path("t/ro/locked.txt")));
    EXPECT_TRUE(QFileInfo::exists(env.path("outside/keep.txt")));
    DelTree(env.path("nothing-here"));  // no error
}

// RunAndWait returns at once; the program's end comes through the event
// loop, with the exit code and one beep (none when it could not start).
TEST(FileUtils, RunAndWaitTellsTheEndThroughTheEventLoopAndBeeps) {
    test::TempEnv env;
    int beeps = 0;
    setBeepHook([&] { ++beeps; });
    const QString gate = env.path("gate");
    std::optional<int> code;
    // The program ends only once the test lets it: RunAndWait must return first.
    RunAndWait("/bin/sh", {"-c", "while [ ! -f \"$0\" ]; do sleep 0.05; done; exit 3", gate}, [&](int c) { code = c; });
    EXPECT_FALSE(code.has_value());
    env.writeFile("gate", "");
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(beeps, 1);

    code.reset();
    RunAndWait("/no/such/program", {}, [&](int c) { code = c; });
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, -1);
    EXPECT_EQ(beeps, 1);
    setBeepHook({});
}

// A program still running when the program ends (a viewer, the
// telesupervision program in a call) runs on: the end of the program takes
// only what followed it.
TEST(FileUtils, AProgramStillRunningAtTheEndRunsOn) {
    test::TempEnv env;
    const QString pidFile = env.path("pid");
    RunAndWait("/bin/sh", {"-c", "echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 100000", pidFile}, {});
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(pidFile); }));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    // What the end of the program does to the processes it follows.
    for (QProcess *p : QCoreApplication::instance()->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) delete p;
    EXPECT_EQ(::kill(pid, 0), 0) << "the program was killed with the program";
    ::kill(pid, SIGKILL);
}

TEST(FileUtils, DeleteFolderToRecycleBin) {
    test::TempEnv env;
    // Keep the test's trash inside the temporary folder.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());
    QDir().mkpath(env.path("xdg"));
    env.writeFile("LOC07/DATO.TCP", "x");
    EXPECT_TRUE(DeleteFolderToRecycleBin(env.path("LOC07")));
    EXPECT_FALSE(QFileInfo::exists(env.path("LOC07")));
    EXPECT_TRUE(QFileInfo::exists(env.path("xdg/Trash/files/LOC07/DATO.TCP")));
    EXPECT_TRUE(QFileInfo::exists(env.path("xdg/Trash/info/LOC07.trashinfo")));
    env.writeFile("LOC07/DATO.TCP", "y");
    EXPECT_TRUE(DeleteFolderToRecycleBin(env.path("LOC07/")));
    EXPECT_TRUE(QFileInfo::exists(env.path("xdg/Trash/files/LOC07.2/DATO.TCP")));
    EXPECT_FALSE(DeleteFolderToRecycleBin(env.path("LOC08")));
    if (oldHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldHome);
}
