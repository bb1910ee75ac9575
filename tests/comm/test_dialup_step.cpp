// The dial-up step before a connect, with a fake dial command.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

#include "comm/DialUpStep.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

using namespace yarvo;

namespace {

class DialUpStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(env.path("peers"));
        QDir().mkpath(env.path("net"));
        env.writeFile("peers/central", "");
        dialer.setPhonebook(env.path("peers"));
        dialer.setNetFolder(env.path("net"));
        dialer.setTimeoutMs(300);
        // A dial command that brings a ppp link up.
        env.writeFile("pon-up", "#!/bin/sh\nmkdir -p '" + env.path("net").toUtf8() + "/ppp0' && echo 0x1043 > '" +
                                    env.path("net").toUtf8() + "/ppp0/flags'\n");
        QFile::setPermissions(env.path("pon-up"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    test::TempEnv env;
    Dialer dialer;
};

TEST_F(DialUpStepTest, DialsOnlyWhenChosenAndDown) {
    dialer.setCommand(QStringLiteral("/bin/false"));
    // Not chosen: nothing is dialled.
    EXPECT_TRUE(comm::dialUpStep(dialer, {QStringLiteral("central"), false}));
    // Chosen without an entry: nothing may be connected.
    EXPECT_FALSE(comm::dialUpStep(dialer, {QString(), true}));
    // Chosen and the dial fails: the error names the dialer's reason.
    try {
        comm::dialUpStep(dialer, {QStringLiteral("central"), true});
        FAIL() << "a failed dial must raise";
    } catch (const DialError &e) {
        EXPECT_TRUE(e.message().startsWith("Error en conexión YarvoDial: ")) << e.message().toStdString();
        EXPECT_GT(e.message().size(), QStringLiteral("Error en conexión YarvoDial: ").size());
    }
    // A link that comes up lets the connect go on; once up nothing is dialled.
    dialer.setCommand(env.path("pon-up"));
    EXPECT_TRUE(comm::dialUpStep(dialer, {QStringLiteral("central"), true}));
    EXPECT_TRUE(dialer.isConnected());
    dialer.setCommand(QStringLiteral("/bin/false"));
    EXPECT_TRUE(comm::dialUpStep(dialer, {QStringLiteral("central"), true}));
}

// "Desconectar" during a dial: a dial command that never ends, or a link
// that never comes up, is given up as soon as the stop is seen, whatever
// the time-out.
TEST_F(DialUpStepTest, AStopEndsTheDialAndTheWaitForTheLink) {
    dialer.setTimeoutMs(24 * 3600 * 1000);
    env.writeFile("pon-hangs", "#!/bin/sh\nexec sleep 100000\n");
    QFile::setPermissions(env.path("pon-hangs"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *command : {"pon-hangs", "/bin/true"}) {
        dialer.setCommand(QString(command).startsWith('/') ? QString(command) : env.path(command));
        int asked = 0;
        try {
            comm::dialUpStep(dialer, {QStringLiteral("central"), true}, [&] { return ++asked >= 3; });
            FAIL() << command << ": a stopped dial must raise";
        } catch (const DialError &e) {
            // A stop is told as a stop, never as a failure of the connection.
            EXPECT_EQ(e.message(), "Se detuvo el marcado de [central]") << command;
        }
        EXPECT_EQ(asked, 3) << command;
        EXPECT_FALSE(dialer.isDialing());
    }
}

// The processes of a group that still run (an ended one not yet reaped runs nothing).
QList<long> runningInGroup(long group) {
    QList<long> out;
    DIR *proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent *e = ::readdir(proc)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(e->d_name)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = f.readLine();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3) continue;
        if (fields[2].toLong() == group && fields[0] != "Z" && fields[0] != "X") out << QByteArray(e->d_name).toLong();
    }
    ::closedir(proc);
    return out;
}

// "Desconectar" during a dial whose command started a child (as pon starts
// pppd): the command, its child and anything else of its process group end,
// whether the command still runs or has ended and the link is awaited, and
// even when the child ignores SIGTERM. The stop reads as a stop.
TEST_F(DialUpStepTest, AStopEndsEverythingTheDialCommandStarted) {
    dialer.setTimeoutMs(24 * 3600 * 1000);
    const QByteArray folder = env.path("").toUtf8();
    // Each records its process group and its child's pid, then waits for the
    // child or ends as a dialer does once pppd runs.
    const struct {
        const char *name;
        const char *child;
        const char *after;
    } cases[] = {
        {"waits for its child", "sleep 100000 &", "wait"},
        {"ends and leaves its child", "sleep 100000 &", "exit 0"},
        {"waits for a child that ignores SIGTERM", "(trap '' TERM; exec sleep 100000) &", "wait"},
    };
    for (const auto &c : cases) {
        QFile::remove(env.path("started"));
        env.writeFile("pon-child", QByteArray("#!/bin/sh\n") + c.child +
                                       "\nchild=$!\n"
                                       "group=$(cut -d' ' -f5 /proc/$$/stat)\n"
                                       "echo \"$group $child\" > '" +
                                       folder + "started.tmp'\nmv '" + folder + "started.tmp' '" + folder +
                                       "started'\n" + c.after + "\n");
        QFile::setPermissions(env.path("pon-child"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dialer.setCommand(env.path("pon-child"));
        try {
            comm::dialUpStep(dialer, {QStringLiteral("central"), true},
                             [&] { return QFile::exists(env.path("started")); });
            FAIL() << c.name << ": a stopped dial must raise";
        } catch (const DialError &e) {
            EXPECT_EQ(e.message(), "Se detuvo el marcado de [central]") << c.name;
        }
        EXPECT_TRUE(dialer.wasStopped()) << c.name;
        const QList<QByteArray> started = env.readFile("started").trimmed().split(' ');
        ASSERT_EQ(started.size(), 2) << c.name;
        const long group = started[0].toLong(), child = started[1].toLong();
        ASSERT_GT(child, 1) << c.name;
        // A group of its own: ending it never reaches the program itself.
        if (group == long(::getpgrp())) {
            ::kill(pid_t(child), SIGKILL);
            FAIL() << c.name << ": the dial command runs in the program's process group";
        }
        // The stop has been given; what is left may take a moment to go.
        QElapsedTimer bound;
        bound.start();
        while (!runningInGroup(group).isEmpty() && bound.elapsed() < 5000) QThread::msleep(20);
        EXPECT_EQ(runningInGroup(group), QList<long>{}) << c.name << ": left running after the stop";
        if (!runningInGroup(group).isEmpty()) ::kill(-pid_t(group), SIGKILL);
    }
}

}  // namespace
