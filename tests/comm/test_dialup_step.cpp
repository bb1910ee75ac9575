// The dial-up step before a connect, with a fake dial command.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
            EXPECT_EQ(e.message(), "Error en conexión YarvoDial: Se detuvo el marcado de [central]") << command;
        }
        EXPECT_EQ(asked, 3) << command;
        EXPECT_FALSE(dialer.isDialing());
    }
}

}  // namespace
