// YarvoDial.TCP and the pppd dial-up layer (dialled with a fake command).
#include <gtest/gtest.h>

#include "core/DialSettings.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace yarvo;

TEST(DialSettingsFile, RoundTripAndLenientLoading) {
    test::TempEnv env;
    EXPECT_FALSE(loadDialSettings().has_value());
    EXPECT_FALSE(readDialChoice().dialUp);
    EXPECT_TRUE(noConnectionChosen());

    DialSettings s;
    s.entry = "proveedor";
    s.kind = ConnectionKind::DialUp;
    s.reuseConnection = true;
    s.periodicCheck = true;
    s.minutes = "15";
    s.collectDaw = true;
    s.phonebook = "/etc/ppp/peers";
    saveDialSettings(s);
    EXPECT_EQ(env.readFile("prog/YarvoDial.TCP"),
              "proveedor\r\nfalse\r\ntrue\r\nfalse\r\ntrue\r\ntrue\r\n15\r\nfalse\r\ntrue\r\n/etc/ppp/peers\r\n");
    const DialSettings back = *loadDialSettings();
    EXPECT_EQ(dialSettingsLines(back), dialSettingsLines(s));
    const DialChoice choice = readDialChoice();
    EXPECT_TRUE(choice.dialUp);
    EXPECT_EQ(choice.entry, "proveedor");

    // Five lines: the missing yes/no lines read yes, text lines empty.
    const DialSettings five = parseDialSettings({"x", "false", "false", "true", "True"});
    EXPECT_EQ(five.kind, ConnectionKind::Other);
    EXPECT_TRUE(five.reuseConnection);
    EXPECT_TRUE(five.periodicCheck);
    EXPECT_TRUE(five.collectTrf);
    EXPECT_TRUE(five.collectDaw);
    EXPECT_EQ(five.minutes, "");
    EXPECT_EQ(five.phonebook, "");
    // Several kinds reading yes: the last wins; "True" is not exactly "true" for dialling.
    EXPECT_EQ(parseDialSettings({"", "true", "", "false"}).kind, ConnectionKind::DialUp);
    EXPECT_EQ(parseDialSettings({"", "false", "false", "false"}).kind, ConnectionKind::None);
    env.writeFile("prog/yarvodial.tcp", "e\r\nfalse\r\nTrue\r\n");
    QFile::remove(env.programFolder() + "YarvoDial.TCP");
    EXPECT_FALSE(readDialChoice().dialUp);
    EXPECT_EQ(loadDialSettings()->kind, ConnectionKind::Other);  // found without regard to case
}

TEST(DialSettingsFile, CheckMinutes) {
    const struct {
        const char *text;
        int minutes;  // 0: refused
    } cases[] = {{"1", 1}, {"1440", 1440}, {" 15 ", 15}, {"0", 0}, {"1441", 0}, {"", 0}, {"-5", 0}, {"1e3", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(validCheckMinutes(QString::fromUtf8(c.text)).value_or(0), c.minutes) << c.text;
}

namespace {
struct DialerTest : ::testing::Test {
    test::TempEnv env;
    Dialer dialer;
    QString peers, net, script;
    void SetUp() override {
        peers = env.root() + "peers";
        net = env.root() + "net";
        QDir().mkpath(peers);
        QDir().mkpath(net + "/eth0");
        env.writeFile("net/eth0/flags", "0x1043\n");
        env.writeFile("peers/proveedor", "");
        env.writeFile("peers/backup", "");
        script = env.root() + "fake-pon";
        dialer.setPhonebook(peers);
        dialer.setNetFolder(net);
        dialer.setCommand(script);
        dialer.setTimeoutMs(1500);
    }
    // A fake "pon": records its arguments; brings up ppp0 in the background when asked.
    void writeScript(const QString &body) {
        env.writeFile("fake-pon", ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + env.root() + "args\"\n" + body).toUtf8());
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};
}  // namespace

TEST_F(DialerTest, EntriesAreThePeerFilesSorted) {
    EXPECT_EQ(dialer.entries(), QStringList({"backup", "proveedor"}));
    dialer.setPhonebook(env.root() + "missing");
    try {
        dialer.entries();
        FAIL();
    } catch (const DialError &e) {
        EXPECT_EQ(e.kind(), ErrorKind::DialPhonebook);
    }
}

TEST_F(DialerTest, DialRunsCommandWithEntryAndWaitsForLink) {
    writeScript("( sleep 0.3; mkdir -p \"" + net + "/ppp0\"; echo 0x10d1 > \"" + net + "/ppp0/flags\" ) &\nexit 0\n");
    EXPECT_FALSE(dialer.isConnected());
    dialer.setEntryName("proveedor");
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(dialer.dial()) << dialer.errorText().toStdString();
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_TRUE(dialer.isConnected());
    EXPECT_EQ(env.readFile("args"), "proveedor\n");
}

// The dial runs on the FTP work's thread: its wait for the link runs none of
// that thread's pending events (a stop or another request would run inside
// the dial). Here the only thing that could bring the link up is such an
// event, so the dial ends by its time-out with the event still pending.
TEST_F(DialerTest, TheWaitForTheLinkRunsNoPendingEvent) {
    writeScript("exit 0\n");
    dialer.setEntryName("proveedor");
    dialer.setTimeoutMs(300);
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            ran = true;
            QDir().mkpath(net + "/ppp0");
            env.writeFile("net/ppp0/flags", "0x10d1\n");
        },
        Qt::QueuedConnection);
    EXPECT_FALSE(dialer.dial());
    EXPECT_FALSE(ran);
    EXPECT_EQ(dialer.errorText(), QStringLiteral("No se estableció el enlace de [proveedor]"));
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_TRUE(ran);
}

TEST_F(DialerTest, FailuresGiveErrorTextAndNeverRunForUnsafeEntries) {
    writeScript("exit 0\n");  // never brings the link up
    dialer.setEntryName("proveedor");
    EXPECT_FALSE(dialer.dial());
    EXPECT_TRUE(dialer.errorText().contains("proveedor"));

    writeScript("exit 3\n");
    EXPECT_FALSE(dialer.dial());
    EXPECT_TRUE(dialer.errorText().contains("3"));

    for (const char *bad : {"../peers/proveedor", "", "-d", "nuevo"}) {
        dialer.setEntryName(QString::fromUtf8(bad));
        EXPECT_FALSE(dialer.dial()) << bad;
    }
    // Only the two dials of listed entries reached the command.
    EXPECT_EQ(env.readFile("args"), "proveedor\nproveedor\n");

    // A link already up is reused when sharing is on; the command does not run.
    QDir().mkpath(net + "/ppp1");
    env.writeFile("net/ppp1/flags", "0x10d1\n");
    dialer.setShareConnection(true);
    dialer.setEntryName("backup");
    EXPECT_TRUE(dialer.dial());
    EXPECT_EQ(env.readFile("args"), "proveedor\nproveedor\n");
}

TEST_F(DialerTest, InterfaceDownIsNotALink) {
    QDir().mkpath(net + "/ppp0");
    env.writeFile("net/ppp0/flags", "0x1090\n");
    EXPECT_FALSE(dialer.isConnected());
    EXPECT_THROW(dialer.createEntry("../x"), DialError);
    dialer.createEntry("nueva");
    EXPECT_TRUE(dialer.entries().contains("nueva"));
}
