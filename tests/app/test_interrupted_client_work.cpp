// A renumbering killed once the new folder was in place and before the old
// one went: the program's start finishes it before the main window shows a
// client, so the client is met once, under its new number.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "clients/ClientFolder.h"
#include "clients/ClientRecord.h"
#include "console/ClientSave.h"
#include "console/ui/TFMain.h"
#include "core/ActivityLog.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFUsuarios.h"
#include "platform/DirIndex.h"
#include "platform/Trash.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/KillAtWrite.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

using namespace yarvo;

// Kills the renumbering of client 12 to 16 one change later on each round, until DATO.TCP is found
// in both LOC12 and LOC16. It then logs in as a user would and checks that the main window's
// client field stays on 0016. The disk checks come last because they need the start to have
// finished the work: the old folder in the trash, the notes and the waiting mark under the new
// number, nothing pending and one client log entry.
TEST(InterruptedClientWork, TheProgramsStartFinishesARenumberingLeftWithTwoFolders) {
    test::TempEnv env;
    // Places the trash below the test's own folder, so the old client folder can be read back from
    // it and the user's trash stays untouched.
    qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());
    env.writeFile("prog/config.ini", ("[Directorio]\r\nDirbase=" + env.workingFolder() + "\r\n").toUtf8());
    ClientRecord rec = BlankClientRecord(12);
    rec.Denomination = QStringLiteral("Cabinas Centro");
    env.writeFile("work/LOC12/DATO.TCP", encodeClientRecord(rec));
    env.writeFile("work/LOC12/NOTAS.TXT", "notas");
    ClientFolder(env.workingFolder(), 12).markWaiting();
    const QString wf = env.workingFolder();
    rec.Office = "0016";

    // The first kill that leaves both folders in place.
    bool both = false;
    // Ends with the smallest k that leaves both records; a renumbering that completes unkilled
    // fails the assertion below, so the loop cannot run forever.
    for (int k = 1; !both; ++k) {
        const test::KilledRun run = test::runKilledAtChange(k, [&] {
            renumberClientFolder(wf, 12, 16, rec, QString::fromUtf8("Modificación cliente N° = 0012 => 0016"));
        });
        ASSERT_TRUE(run.killed) << "the renumbering ended before leaving two folders";
        both = QFileInfo(wf + "LOC12/DATO.TCP").isFile() && QFileInfo(wf + "LOC16/DATO.TCP").isFile();
        // What an early kill left is removed so that the next round starts afresh; after the kill
        // that counts it stays for the start to find.
        if (!both) {
            QDir(wf + "LOC16.nuevo").removeRecursively();
            QDir(wf + "TRABAJOS").removeRecursively();
        }
    }
    dirindex::clear();

    ui::DialogScript dialogs;
    ui::resetEndRequest();
    ui::setEndProgramHook([] {});
    TFUsuarios::setInstanceNameForTests(
        QStringLiteral("YarvoInterruptedClientWork%1").arg(QCoreApplication::applicationPid()));
    TFUsuarios::setScreenSizeSourceForTests([] { return QSize(1280, 1024); });
    {
        // The block destroys the windows before the hooks are reset and the folders are checked.
        app::Windows windows;
        TFUsuarios login(windows.mainWindowLink());
        TFMain *main = test::startFromLogin(windows, login);
        ASSERT_NE(main, nullptr);
        auto *office = test::control<QLineEdit>(main, "txtCliente");
        EXPECT_EQ(office->text(), "0016");
        test::control<QToolButton>(main, "SpeedButton4")->click();
        EXPECT_EQ(office->text(), "0016") << "no other client";
        test::control<QToolButton>(main, "SpeedButton1")->click();
        EXPECT_EQ(office->text(), "0016");
        test::closeProgramWindows(windows.mainWindowLink());
    }
    ui::setEndProgramHook({});
    TFUsuarios::setScreenSizeSourceForTests({});

    EXPECT_FALSE(QFileInfo::exists(wf + "LOC12"));
    EXPECT_EQ(env.readFile("xdg/Trash/files/LOC12/NOTAS.TXT"), "notas");
    EXPECT_EQ(env.readFile("work/LOC16/NOTAS.TXT"), "notas");
    EXPECT_TRUE(ClientFolder(wf, 16).waits()) << "the save waits under the new number";
    EXPECT_TRUE(pendingWork(wf).empty());
    std::vector<LogEntry> clientEntries;
    // Counting exactly one entry catches both a lost and a repeated log line.
    for (const LogEntry &e : readLogEntries(wf + "Log.dat"))
        if (e.kind == "C") clientEntries.push_back(e);
    ASSERT_EQ(clientEntries.size(), 1u) << "the renumbering logged once";
    EXPECT_EQ(clientEntries[0].office, "0016");
    qunsetenv("XDG_DATA_HOME");
}
