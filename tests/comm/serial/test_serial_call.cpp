// Whole supervision calls against our controller simulator on a pseudo-terminal.
#include "ControllerSim.h"
#include "clients/CarrierTable.h"
#include "clients/EquipmentConfigImage.h"
#include "comm/serial/SerialCall.h"
#include "comm/serial/SerialWire.h"
#include "console/equipment/EquipmentCodec.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/SerialPort.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace yarvo;
using namespace yarvo::serial;

namespace {

// Stands in for the clock of the call, so dated names can be written out: 14/12/2025 09:05:03
// gives 14122025090503.TRB for traffic and UP14122025090503BASE.TXT for the text already sent.
const QDateTime kNow(QDate(2025, 12, 14), QTime(9, 5, 3));

// Plays the window of the call and records what it is asked to do. The timers here are mere flags:
// nothing fires by itself, so the tests call step() and watchdogFired() at the moment they want to
// examine.
struct FakeHost : SerialCallHost {
    QString portText() const override { return port; }
    QString speedText() const override { return "9600"; }
    QString clientNumberText() const override { return client; }
    QString equipmentClientNumberText() const override { return client; }
    bool accumulateTraffic() const override { return traffic; }
    bool receiveTables() const override { return tables; }
    // Cuts the first 22 characters, which come before the message, so the expected texts start at
    // the blank after them. Red lines get a "red:" mark to tell errors by colour.
    void logLine(const QString &line, bool red) override { log << (red ? "red:" : "") + line.mid(22); }
    void showError(const QString &text) override { errors << text; }
    // Stores the text before running the hook, so a hook sees the new value. The panel number must
    // stay within 0 to 5, the size of the array.
    void setPanel(int panel, const QString &text) override {
        panels[panel] = text;
        if (onPanel) onPanel();
    }
    void setStepTimer(bool on) override { stepTimer = on; }
    void startWatchdog(int ms) override {
        watchdog = ms;
        watchdogOn = true;
        intervals << ms;
    }
    // Leaves the interval in watchdog as it was, so a test can still read the last one passed to
    // startWatchdog.
    void restartWatchdog() override { watchdogOn = true; }
    void stopWatchdog() override { watchdogOn = false; }
    void lockWindow() override { calls << "lock"; }
    void restoreWindow() override { calls << "restore"; }
    void showClient() override {
        calls << "mostrar";
        if (onShowClient) onShowClient();
    }
    void resaveClient() override { calls << "resave"; }
    // Runs the continuation at once, inside the caller, so tests do not wait and the rest of the
    // step has already happened when pause returns.
    void pause(int, std::function<void()> then) override { then(); }

    std::function<void()> onPanel, onShowClient;  // a watchdog firing inside a step
    QString port = "1", client = "7";
    bool traffic = true, tables = true;
    QStringList log, errors, calls;
    QList<int> intervals;
    QString panels[6];
    bool stepTimer = false, watchdogOn = false;
    int watchdog = 0;
};

// Joins a call to the simulator and gives the test the role of the controller. The order of the
// members matters: call refers to host, and both use the folder and the terminal, so call is
// declared last and destroyed first.
class SerialCallTest : public ::testing::Test {
protected:
    SerialCallTest() {
        // Maps COM1, the port FakeHost names, to the slave side of the simulator's terminal. This
        // has to be on disk before Conectar opens the port.
        env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM1=" + sim.device().toLocal8Bit() + "\r\n");
        session::setWorkingFolder(env.workingFolder());
        session::setStartupParams({"yarvo"});
        // The extension for traffic files is kept per process, not per call, so a TRB version
        // reported in one test would otherwise change the file names in the next.
        SerialCall::resetTrafficExtension();
        call.now = [] { return kNow; };
        QDir().mkpath(folder());
    }
    ~SerialCallTest() override {
        // Ports are held by number outside the call object, and several tests end with the call
        // still active, so whatever is open is closed here for the next test.
        for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
    }
    QString folder() const { return env.workingFolder() + "LOC07/"; }
    void file(const QString &name, const QByteArray &data) const { writeFileAtomic(folder() + name, data); }
    QByteArray read(const QString &name) const { return readWholeFile(folder() + name); }

    // Steps the call until the simulator's inbox satisfies done.
    QByteArray until(const std::function<bool(const QByteArray &)> &done) {
        // Bounded in time, not in tries, and generously: a busy machine hands
        // bytes over late, and a passing test returns as soon as they are here.
        QElapsedTimer t;
        t.start();
        // The inbox is examined before each step, so an answer already there costs no further
        // step. Steps run just while the call wants its timer on, as in the window.
        while (t.elapsed() < 60000) {
            // take() drains the line again, so the result can hold bytes that came after done had
            // looked.
            if (done(sim.inbox())) return sim.take();
            if (host.stepTimer) call.step();
            sim.waitForCall(5);
        }
        ADD_FAILURE() << "no answer; got " << sim.inbox().toHex().constData();
        return sim.take();
    }
    // Waits for as many bytes as the answer has, then compares everything that arrived. Surplus
    // bytes already here fail the comparison; later ones turn up in the next expect, so each reply
    // has to be consumed in order.
    QByteArray expect(const QByteArray &answer) {
        const QByteArray got = until([&](const QByteArray &b) { return b.size() >= answer.size(); });
        EXPECT_EQ(got.toHex(' '), answer.toHex(' '));
        return got;
    }
    // Takes in the acknowledgement alone. For requests that draw a further reply at once, such as
    // SETCLOCK or "RX/", the tests write the frame themselves and expect both parts together.
    void command(const QByteArray &payload) {
        sim.write(commandFrame(payload));
        expect(AckPair);
    }
    // The call speaks first: its NakPair invites the login, and a good login packet is answered
    // with AckPair followed by OkFrame. Afterwards the inbox is empty and the call awaits a
    // command.
    void connectAndLogin(const QByteArray &id) {
        call.Conectar();
        expect(NakPair);
        sim.write(test::loginPacket(id));
        expect(AckPair + OkFrame);
    }
    // The controller receives a file ("TX/" request already acknowledged).
    QByteArray fetch() {
        QByteArray data;
        quint8 expected = 1;  // 0 follows 255
        // The receiver starts the transfer: this NAK asks for block 1, and each ACK below asks for
        // the next block or for the end mark.
        sim.write(QByteArray(1, NAK));
        // Bounds the number of blocks, not the time. The longest file in these tests takes 257
        // blocks and one more round for EOT.
        for (int guard = 0; guard < 600; ++guard) {
            const QByteArray got =
                until([](const QByteArray &b) { return b == QByteArray(1, EOT) || b.size() >= kBlockSize; });
            if (got == QByteArray(1, EOT)) {
                sim.write(QByteArray(1, ACK));
                // One more step lets the call read this ACK, leave the sending state and log the
                // result before the test looks at it.
                call.step();
                while (data.endsWith(PAD)) data.chop(1);  // the receiver drops the fill
                return data;
            }
            QByteArray payload;
            EXPECT_TRUE(checkSerialPacket(got, false, &payload));
            // The counter is a quint8, so after block 255 it wraps to 0 just as the numbers on the
            // line do.
            EXPECT_EQ(quint8(got[1]), expected++);
            data += payload;
            sim.write(QByteArray(1, ACK));
        }
        return data;
    }
    // The controller sends a file ("RX/" request already acknowledged).
    void offer(const QByteArray &name, const QByteArray &data) {
        sim.write(commandFrame("RX/" + name));
        // The NAK after the acknowledgement is the call asking for block 1; a refused name gets
        // the AckPair without it.
        expect(AckPair + QByteArray(1, NAK));
        quint8 n = 1;
        // Each block waits for its ACK before the next goes out. 300 bytes travel as 128, 128 and
        // 44, the last filled up to a whole block; empty data goes straight to EOT.
        for (qsizetype at = 0; at < data.size(); at += kBlockData, ++n) {
            sim.write(fileBlock(n, data.mid(at, kBlockData)));
            expect(QByteArray(1, ACK));
        }
        sim.write(QByteArray(1, EOT));
        expect(QByteArray(1, ACK));
    }

    // Steps the call until a step throws; the error's message.
    QString stepUntilError() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            try {
                // step() lets the error out to its caller after ending the call, so the message is
                // caught here while the cancel sequence is left in the inbox for the test to
                // check.
                if (host.stepTimer) call.step();
            } catch (const YarvoError &e) {
                return e.message();
            }
            sim.waitForCall(5);
        }
        ADD_FAILURE() << "no error; got " << sim.inbox().toHex().constData();
        return {};
    }

    test::TempEnv env;
    test::ControllerSim sim;
    FakeHost host;
    SerialCall call{host};
};

// Starting from nothing yields a complete image for client 7, the number FakeHost gives and the
// one behind LOC07.
QByteArray preparedImage() { return equipment::normaliseImage(QByteArray(), 7).image; }

}  // namespace

// Plays the controller through a complete call in the order the script sets: script, version,
// clock, traffic, tables, configuration and QUIT. Later steps depend on earlier ones, since the
// script decides which names are served and the version decides the traffic extension.
TEST_F(SerialCallTest, WholeCallFollowsTheScript) {
    // The table is dated the day before the call, here 13/12/2025.
    const QString table = equipment::tblFileName(kNow.date().addDays(-1));
    // The same function serves in both directions, so it scrambles the table here into the form
    // kept on disk, after the checksum has been put in.
    const QByteArray tableBytes = equipment::unscrambleTbl(equipment::withTblChecksum(QByteArray(300, 'W')));
    file(table, tableBytes);
    file("BASE.TXT", "A\r\nB\r\nC\r\n");
    QByteArray prepared = preparedImage();
    // Prepared and received images get different credits, 25 and 500 against 130 and 250, so the
    // merge has two distinct sets of values to deal with.
    prepared.replace(equipment::off::Credit, 8, equipment::thousandthsPairBytes({25, 500}));
    file("CONFIGURACION.NEW", prepared);

    connectAndLogin(test::firmwareId(6, "241214", 2));
    EXPECT_EQ(host.calls.value(0), "lock");
    EXPECT_EQ(host.intervals.value(0), kWatchdogConnect);
    EXPECT_EQ(call.state(), CallState::AwaitCommand);

    command("TX/TELESUP.SCR");
    EXPECT_EQ(host.watchdog, kWatchdogTransfer);
    const QByteArray script = fetch();
    const QStringList lines = QString::fromLatin1(script).split("\r\n", Qt::SkipEmptyParts);
    // The script speaks from the controller's side, so directions flip on the line: its
    // "RX/BASE.TXT" comes back as the request "TX/BASE.TXT", and its "TX/TRAFICO.TRF" as
    // "RX/TRAFICO.TRF".
    EXPECT_EQ(lines, QStringList({"VERSION", "GETCLOCK", "TX/TRAFICO.TRF", "RX/" + table, "RX/BASE.TXT", "TX/TABLAS",
                                  "TX/CONFIGURACION", "RX/CONFIGURACION", "TX/CONFIGURACION", "QUIT"}));
    EXPECT_EQ(host.watchdog, kWatchdogAfterTransfer);
    EXPECT_TRUE(host.log.contains(" Envio correcto!!"));

    // The reported version ends in TRB, which is why the traffic below is stored as .TRB; without
    // a report it becomes .TRF.
    command("SOFT E6-V2-TRB");
    sim.write(commandFrame("SETCLOCK"));
    expect(AckPair + clockFrame(kNow));
    EXPECT_EQ(call.state(), CallState::ClockSent);
    // The call stays in ClockSent until the controller acknowledges the clock, so this has to come
    // before the next command.
    sim.write(AckPair);
    until([&](const QByteArray &) { return call.state() == CallState::AwaitCommand; });

    // The 203 bytes end in three fill bytes, which cannot be told from the padding of the last
    // block, so 200 bytes are stored.
    const QByteArray traffic = QByteArray(200, 't') + QByteArray(3, PAD);
    offer("TRAFICO.TRF", traffic);
    EXPECT_EQ(read("14122025090503.TRB"), QByteArray(200, 't'));

    command("TX/" + table.toLatin1());
    EXPECT_EQ(fetch().left(tableBytes.size()), tableBytes);  // sent as stored
    command("TX/BASE.TXT");
    // The line ends are left out when this text is sent, so three lines of one letter arrive as
    // "ABC".
    EXPECT_EQ(fetch(), "ABC");

    // The script names TABLAS in capitals and the request is in small letters: names are matched
    // without regard to case, and the stored name is fixed.
    offer("tablas", "tables of the controller");
    EXPECT_EQ(read("TABLAS.TBL"), "tables of the controller");

    QByteArray controllerImage = preparedImage();
    controllerImage.replace(equipment::off::Credit, 8, equipment::thousandthsPairBytes({130, 250}));
    controllerImage.replace(equipment::off::TableName, 12, "01012025.TBL");
    offer("CONFIGURACION", controllerImage);
    command("TX/CONFIGURACION");
    const QByteArray sent = fetch();
    // The merge happens when the controller asks for the image back, so the received one must be
    // stored first. The result is both sent and kept as CONFIGURACION. This login is of the Other
    // kind, not the KTR-730.
    const QByteArray merged = equipment::mergeReceivedImage(prepared, controllerImage, equipment::ControllerId::Other);
    EXPECT_EQ(sent.left(merged.size()), merged);
    EXPECT_EQ(read("CONFIGURACION"), merged);
    EXPECT_EQ(QFileInfo(folder() + "CONFIGURACION").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The working copies "1" and "2" of a merge stay on disk just under byte logging, started with
    // "+v".
    EXPECT_FALSE(QFileInfo::exists(folder() + "1"));

    // QUIT is what marks the work as done: the prepared image is deleted and the text renamed, so
    // neither is offered again in the next call.
    sim.write(commandFrame("QUIT"));
    expect(AckPair);
    EXPECT_FALSE(QFileInfo::exists(folder() + "CONFIGURACION.NEW"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "BASE.TXT"));
    EXPECT_TRUE(QFileInfo::exists(folder() + "UP14122025090503BASE.TXT"));
    EXPECT_TRUE(host.log.contains(QString::fromUtf8(" supervisón terminada con exito!!")));
    EXPECT_EQ(host.calls.mid(host.calls.size() - 2), QStringList({"mostrar", "restore"}));
    EXPECT_FALSE(host.stepTimer);
    EXPECT_FALSE(host.watchdogOn);
    EXPECT_FALSE(ComIsOpen(1));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join("|").toStdString();
}

TEST_F(SerialCallTest, NamesTheScriptDidNotAskForAreRefused) {
    connectAndLogin("KTR-730");
    command("TX/TELESUP.SCR");
    fetch();
    // A refused name is still acknowledged, as its frame is sound; the refusal shows in the log
    // and in the state. RX/CONFIGURACION is among them because this folder holds no
    // CONFIGURACION.NEW, unlike in the whole call.
    for (const QByteArray &name : {QByteArray("RX/../../evil"), QByteArray("RX/DATO.TCP"), QByteArray("TX/DATO.TCP"),
                                   QByteArray("TX/../LOC08/DATO.TCP"), QByteArray("RX/CONFIGURACION")}) {
        command(name);
        EXPECT_EQ(call.state(), CallState::AwaitCommand) << name.constData();
        EXPECT_EQ(host.log.back(),
                  "red: Error: Archivo no solicitado por el guion: " + QString::fromLatin1(name.mid(3)));
    }
    EXPECT_TRUE(sim.take().isEmpty());  // no transfer started
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "evil"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "DATO.TCP"));
}

TEST_F(SerialCallTest, WatchdogEndsASilentCall) {
    call.Conectar();
    expect(NakPair);
    call.step();
    EXPECT_TRUE(host.watchdogOn);
    EXPECT_EQ(host.watchdog, kWatchdogConnect);
    call.watchdogFired();
    expect(CancelSequence);
    EXPECT_TRUE(host.log.contains(QString::fromUtf8(" Error: Abortando conexión (Time Out)")));
    // There is no "mostrar" here: the client is shown again after QUIT, not after a call that was
    // cut off.
    EXPECT_EQ(host.calls, QStringList({"lock", "restore"}));
    EXPECT_FALSE(host.stepTimer);
    EXPECT_FALSE(host.watchdogOn);
    EXPECT_FALSE(ComIsOpen(1));  // the next call opens it with "Conectar"
    EXPECT_FALSE(call.active());
}

TEST_F(SerialCallTest, PortThatCannotOpenStillLocksAndTimesOut) {
    host.port = "3";  // /dev/ttyS2 by default: absent or not ours
    // Replaces the file the constructor wrote, which still takes effect because the port's device
    // is looked up when it is opened.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nCOM3=/dev/no-such-port\r\n");
    call.Conectar();
    EXPECT_EQ(host.errors, QStringList({"ERROR, COM3 NOT FOUND. "}));
    EXPECT_TRUE(host.log.value(0).startsWith(" Error: ERROR ESCRIBIENDO PUERTO A. 9: "));
    call.watchdogFired();
    EXPECT_EQ(host.errors.size(), 1);  // the end does not try the port again
    EXPECT_EQ(host.calls, QStringList({"lock", "restore"}));
}

TEST_F(SerialCallTest, LoginChecks) {
    call.Conectar();
    expect(NakPair);
    sim.write(NakPair);  // counts as an error, not answered
    call.step();
    EXPECT_EQ(call.errorCount(), 1);
    QByteArray bad = test::loginPacket("KTR-730");
    bad[131] = char(quint8(bad[131]) + 1);
    sim.write(bad);
    expect(NakPair);
    // The packet itself is sound and gets its AckPair, but version 7 is not accepted, so the
    // cancel sequence follows. Version 6 passes in the other tests.
    sim.write(test::loginPacket(test::firmwareId(7, "241214", 2)));
    expect(AckPair + CancelSequence);
    EXPECT_EQ(host.log.filter("red:").value(0), QString::fromUtf8("red: Error: Abortando conexión (Login Erroneo)"));
    EXPECT_EQ(call.state(), CallState::AwaitLogin);
    EXPECT_FALSE(host.stepTimer);
    EXPECT_FALSE(ComIsOpen(1));
}

// After the end for too many errors the call is over: nothing reads the port,
// a login is not answered, and only "Conectar" starts the next call.
TEST_F(SerialCallTest, TenErrorsEndTheCallUntilConectar) {
    QByteArray badLogin = test::loginPacket("KTR-730");
    badLogin[131] = char(quint8(badLogin[131]) + 1);
    // The changed byte lies in the payload while the length at index 2 stays right, so the frame
    // is cut where it should be and fails by its check alone.
    QByteArray badFrame = commandFrame("VERSION?");
    badFrame[5] = 'x';
    struct Case {
        const char *name;
        bool loggedIn;
        QByteArray bad, answer;
    };
    // After a login a NakPair asks for the last answer again, so OkFrame is repeated and an error
    // counted. Before the login the same bytes are counted but not answered.
    for (const Case &c :
         {Case{"bad login packets", false, badLogin, NakPair}, Case{"bad command frames", true, badFrame, NakPair},
          Case{"repeat requests", true, NakPair, OkFrame}}) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        if (c.loggedIn) {
            connectAndLogin("KTR-730");
        } else {
            call.Conectar();
            expect(NakPair);
        }
        for (int i = 0; i < 9; ++i) {
            sim.write(c.bad);
            expect(c.answer);
            EXPECT_EQ(call.errorCount(), i + 1);
        }
        // Nine errors leave the call running. The tenth still gets its usual answer, and the
        // cancel sequence comes right behind it.
        sim.write(c.bad);
        expect(c.answer + CancelSequence);
        EXPECT_EQ(host.log.back(), QString::fromUtf8("red: Error: Abortando conexión (Maximo Errores)"));
        EXPECT_EQ(host.calls.back(), "restore");
        EXPECT_FALSE(host.stepTimer);
        EXPECT_FALSE(host.watchdogOn);
        EXPECT_FALSE(ComIsOpen(1));
        EXPECT_FALSE(call.active());

        // A login after the end: a tick that was already queued reads nothing.
        host.log.clear();
        // The simulator keeps the slave side open itself, so these bytes wait on the line although
        // the call has closed its port.
        sim.write(test::loginPacket("KTR-730"));
        call.step();
        call.watchdogFired();
        EXPECT_EQ(call.state(), CallState::AwaitLogin);
        EXPECT_TRUE(host.log.isEmpty()) << host.log.join("|").toStdString();

        // "Conectar" empties what waited on the line and takes a new login.
        connectAndLogin("KTR-730");
        EXPECT_TRUE(host.watchdogOn);
        // Ends the new call by time-out, so the next case starts from a closed port and a fresh
        // error count.
        call.watchdogFired();
        expect(CancelSequence);
    }
}

// One damaged frame costs one error and nothing more: the frames after it
// are cut at their own length.
TEST_F(SerialCallTest, BadLengthBytesCostOneErrorEach) {
    const auto withLength = [](QByteArray frame, quint8 length) {
        frame[2] = char(length);
        return frame;
    };
    const QByteArray soft = commandFrame("SOFT 1.0-E6-TRB");
    QByteArray badSum = soft;
    badSum[soft.size() - 1] = char(quint8(badSum.back()) + 1);
    struct Case {
        const char *name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"length shorter than the frame", withLength(soft, 5)},
        {"length 00", QByteArray::fromHex("010200")},
        {"length 01", QByteArray::fromHex("010201")},
        {"length 03 with bytes after it", QByteArray::fromHex("0102034142")},
        {"length 00 inside a whole frame", withLength(soft, 0)},
        {"bad checksum", badSum},
    };
    connectAndLogin("KTR-730");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.write(c.frame);
        expect(NakPair);
        // The count is 1 in every case, not a running total, because a good command sets it back
        // to 0. Six cases in one call therefore stay far from the limit of ten.
        EXPECT_EQ(call.errorCount(), 1);
        // Bytes left over from the damaged frame would spoil one of the following frames, so
        // several good ones in a row must each pass and log nothing but their own line.
        for (int repeat = 0; repeat < 4; ++repeat) {
            host.log.clear();
            command("SOFT 1.0-E6-TRB");
            EXPECT_EQ(call.errorCount(), 0);
            EXPECT_EQ(host.log, QStringList({" Version soft = 1.0-E6-TRB"}));
        }
        EXPECT_EQ(call.state(), CallState::AwaitCommand);
    }
    EXPECT_TRUE(call.active());
}

// The firmware goes out on request before any login; after it the controller
// must log in like any other before a command is served.
TEST_F(SerialCallTest, UpgradeRequestSendsFirmwareThenWaitsForALogin) {
    const QByteArray firmware(300, 'f');
    file("ACTUALIZACION.X19", firmware);
    call.Conectar();
    expect(NakPair);
    // This request is no frame and needs no login. It is answered with AckPair, and then the 300
    // bytes go out in three blocks once the controller sends its NAK.
    sim.write("@@@");
    expect(AckPair);
    EXPECT_EQ(call.state(), CallState::SendingFile);
    const QByteArray got = fetch();
    EXPECT_EQ(got, firmware);
    EXPECT_EQ(call.state(), CallState::AwaitLogin);

    // Commands without a login are neither acknowledged nor served.
    for (const QByteArray &payload : {QByteArray("TX/TELESUP.SCR"), QByteArray("TX/ACTUALIZACION.X19"),
                                      QByteArray("RX/TRAFICO.TRF"), QByteArray("QUIT")}) {
        sim.write(commandFrame(payload));
        // The second step would act on anything the first had read and left waiting.
        call.step();
        call.step();
        EXPECT_EQ(call.state(), CallState::AwaitLogin) << payload.constData();
    }
    // The script is written to the client's folder when it is built, so its absence shows that the
    // request was not served.
    EXPECT_FALSE(QFileInfo::exists(folder() + "telesup.scr"));
    EXPECT_TRUE(call.active());
    sim.drain();
    EXPECT_TRUE(sim.take().isEmpty());

    // Those bytes spoil the first login packet; the repeated one is taken.
    sim.write(test::loginPacket("KTR-730"));
    expect(NakPair);
    sim.write(test::loginPacket("KTR-730"));
    expect(AckPair + OkFrame);
    EXPECT_EQ(call.state(), CallState::AwaitCommand);
    command("TX/TELESUP.SCR");
    EXPECT_TRUE(fetch().contains("QUIT"));
}

TEST_F(SerialCallTest, ReceivingRepeatsAndBadBlocks) {
    connectAndLogin("KTR-730");
    command("TX/TELESUP.SCR");
    fetch();
    sim.write(commandFrame("RX/TRAFICO.TRF"));
    expect(AckPair + QByteArray(1, NAK));
    QByteArray corrupt = fileBlock(1, "one");
    // With three data bytes in the block, byte 50 belongs to the fill. The check covers the fill
    // too, so the block is refused and asked for again.
    corrupt[50] = 'X';
    sim.write(corrupt);
    expect(QByteArray(1, NAK));
    EXPECT_EQ(host.panels[5], "1");
    sim.write(fileBlock(1, QByteArray(128, '1')));
    expect(QByteArray(1, ACK));
    // The repeated number is acknowledged but its data is not added again: the file ends up with
    // one run of 128 bytes and "two", 131 in all.
    sim.write(fileBlock(1, QByteArray(128, '1')));  // our ACK was lost: sent again
    expect(QByteArray(1, ACK));
    sim.write(fileBlock(2, "two"));
    expect(QByteArray(1, ACK));
    EXPECT_EQ(host.panels[1], "2");
    sim.write(QByteArray(1, EOT));
    expect(QByteArray(1, ACK));
    EXPECT_EQ(host.panels[5], "0");
    // No version reported in this run: the usual kind.
    EXPECT_EQ(read("14122025090503.TRF"), QByteArray(128, '1') + "two");
}

TEST_F(SerialCallTest, MergeKeepsCopiesUnderByteLoggingAndResavesForUpgrade) {
    session::setStartupParams({"yarvo", "+v"});
    file("E6V251201M2.X19", QByteArray(10, 'f'));
    file("CONFIGURACION.NEW", preparedImage());
    file("CONFIGURACION", preparedImage());
    connectAndLogin("KTR-730");
    // 6 is ACK and 249 its complement, as 255 - 6 = 249; together they are the AckPair that
    // answers the login.
    EXPECT_TRUE(host.log.contains(" Envio byte: 6;249;"));
    QString loginBytes;
    // Without the cast, bytes above 127 would print as negative numbers where char is signed.
    for (char c : test::loginPacket("KTR-730")) loginBytes += QString::number(quint8(c)) + ';';
    EXPECT_TRUE(host.log.contains(" Leido byte: " + loginBytes));
    command("TX/TELESUP.SCR");
    fetch();
    EXPECT_EQ(call.pendingFirmwareFile(), "E6V251201M2.X19");
    // The controller asks under this fixed name and gets the file found while the script was
    // built, whose real name appears in the log.
    command("TX/ACTUALIZACION.X19");
    EXPECT_TRUE(host.log.contains(" Enviando: E6V251201M2.X19"));
    EXPECT_EQ(fetch().left(10), QByteArray(10, 'f'));
    // Called directly, without a transfer, so the image that counts as received is the
    // CONFIGURACION written above.
    call.cargar_nueva_configuracion();
    EXPECT_TRUE(host.calls.contains("resave"));
    EXPECT_EQ(read("1"), preparedImage());
    EXPECT_EQ(read("2"), read("CONFIGURACION"));
    // Byte 1 of the image holds its check byte, which depends on the kind of controller, so the
    // merge has to work it out for the KTR-730.
    EXPECT_EQ(quint8(read("2")[1]), equipment::checkByte(read("2"), equipment::ControllerId::Ktr730));

    session::setStartupParams({"yarvo"});
    // Without "+v" a merge also clears away the copies left by the run before it.
    call.cargar_nueva_configuracion();
    EXPECT_FALSE(QFileInfo::exists(folder() + "1"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
}

TEST_F(SerialCallTest, SendingDecodedParametersEmptyTextAndLongFiles) {
    const QByteArray parameters = "PARAMETROS DEL EQUIPO";
    // Stored in scrambled form; the call decodes it on the way out, and no decoded copy may remain
    // in the folder as PARAMET.
    file("PARAMET.DAT", equipment::unscrambleTbl(parameters));
    file("BASE.TXT", "");
    connectAndLogin("KTR-730");
    command("TX/TELESUP.SCR");
    EXPECT_TRUE(fetch().contains("RX/PARAMET.DAT\r\nRX/BASE.TXT"));

    command("TX/PARAMET.DAT");
    EXPECT_EQ(fetch(), parameters);
    EXPECT_FALSE(QFileInfo::exists(folder() + "PARAMET"));
    command("TX/paramet.dat");  // only the name in capitals is decoded
    EXPECT_EQ(fetch(), equipment::unscrambleTbl(parameters));

    // An empty file: an early 06 acknowledges nothing; the request gets the end mark.
    command("TX/BASE.TXT");
    const int sentBefore = host.panels[3].toInt();
    sim.write(QByteArray(1, ACK));
    call.step();
    EXPECT_TRUE(sim.take().isEmpty());
    sim.write(QByteArray(1, NAK));
    expect(QByteArray(1, EOT));
    EXPECT_EQ(host.panels[5], "1");
    sim.write(QByteArray(1, ACK));
    until([&](const QByteArray &) { return call.state() == CallState::AwaitCommand; });
    EXPECT_EQ(host.log.back(), " Envio correcto!!");
    EXPECT_EQ(host.panels[3].toInt(), sentBefore + 1);  // counted over the whole call
}

TEST_F(SerialCallTest, BlockNumbersWrapAfter255) {
    const QString table = equipment::tblFileName(kNow.date());
    // 257 * 128 - 10 is 32886 bytes before the checksum, more than the 32768 that fit in 256
    // blocks, so a block 257 is needed and the numbers pass through 0 to 1 again.
    const QByteArray big = equipment::unscrambleTbl(equipment::withTblChecksum(QByteArray(257 * 128 - 10, 'W')));
    file(table, big);
    connectAndLogin("KTR-730");
    command("TX/TELESUP.SCR");
    fetch();
    command("TX/" + table.toLatin1());
    EXPECT_EQ(fetch(), big);  // fetch checks the numbers 1..255, 0, 1
}

TEST_F(SerialCallTest, WatchdogInsideAStepActsAfterIt) {
    connectAndLogin("KTR-730");
    command("TX/TELESUP.SCR");
    fetch();
    sim.write(commandFrame("RX/TRAFICO.TRF"));
    expect(AckPair + QByteArray(1, NAK));
    // Fires the watchdog from within a step, while the call updates its panels. The call has to
    // finish handling the block first, hence the ACK ahead of the cancel sequence.
    host.onPanel = [&] {
        host.onPanel = nullptr;
        call.watchdogFired();
        EXPECT_EQ(call.state(), CallState::ReceivingFile);  // not in the middle of the step
    };
    sim.write(fileBlock(1, "data"));
    expect(QByteArray(1, ACK) + CancelSequence);
    EXPECT_TRUE(host.log.contains(QString::fromUtf8(" Error: Abortando conexión (Time Out)")));

    // A call that ends in the step it fired in is not timed out afterwards.
    connectAndLogin("KTR-730");
    // QUIT shows the client before the call is over, so the watchdog fires while the call is
    // closing. The extra step below would act on a time-out still pending.
    host.onShowClient = [&] { call.watchdogFired(); };
    sim.write(commandFrame("QUIT"));
    expect(AckPair);
    call.step();
    EXPECT_TRUE(sim.take().isEmpty());
    // The log still holds the time-out of the first call, so one match means that the second added
    // none.
    EXPECT_EQ(host.log.filter("Time Out").size(), 1);
}

// An error in a step ends the call there: the controller gets the cancel
// sequence instead of waiting for the watchdog, and nothing checked is lost.
TEST_F(SerialCallTest, ErrorsEndTheCallAtOnceAndKeepTheStoredImage) {
    const QByteArray stored = preparedImage();
    // The stored image must itself be of full length, or the incomplete-image errors below could
    // come from it.
    ASSERT_GE(stored.size(), equipment::kRows06);
    struct Case {
        const char *name;
        QByteArray controllerId;
        std::function<void()> run;  // from the login on, up to the failing request
        QString message;
    };
    const QByteArray version6 = test::firmwareId(6, "241214", 2);
    const Case cases[] = {
        {"a cut image sent by the controller", version6,
         [&] {
             sim.write(commandFrame("RX/CONFIGURACION"));
             expect(AckPair + QByteArray(1, NAK));
             for (quint8 n = 1; n <= 3; ++n) {  // 300 bytes
                 // 128 + 128 + 44 makes the 300 bytes named in the message: the fill of the last
                 // block does not count.
                 sim.write(fileBlock(n, QByteArray(n < 3 ? 128 : 44, 'c')));
                 expect(QByteArray(1, ACK));
             }
             sim.write(QByteArray(1, EOT));
         },
         QString::fromUtf8("La configuración recibida del equipo está incompleta (300 bytes)")},
        {"a merge without a received image", version6,
         [&] {
             // A missing file is treated as an image of 0 bytes and so gives the same error as a
             // cut one.
             QFile::remove(folder() + "CONFIGURACION");
             sim.write(commandFrame("TX/CONFIGURACION"));
         },
         QString::fromUtf8("La configuración recibida del equipo está incompleta (0 bytes)")},
        {"a login id without the firmware date", "E" + QByteArray(1, '\x06'),
         [&] {
             // With a firmware file in the folder the date in the login id is needed, and this id
             // has just two bytes. The error therefore comes while the script is being built.
             file("E6V251201M6.X19", "firmware");
             sim.write(commandFrame("TX/TELESUP.SCR"));
         },
         QString::fromUtf8("La identificación del equipo es demasiado corta (2 bytes): falta la fecha de su firmware")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the second one deletes the stored image.
        file("CONFIGURACION", stored);
        file("CONFIGURACION.NEW", preparedImage());
        host.log.clear();
        host.calls.clear();
        connectAndLogin(c.controllerId);
        // The image requests are served just after the script has named them, so these cases fetch
        // it first. The short id fails on the script request itself.
        if (c.controllerId == version6) {
            command("TX/TELESUP.SCR");
            fetch();
        }
        c.run();
        EXPECT_EQ(stepUntilError(), c.message);
        // The acknowledgement of the failing request may stand before the cancel sequence, so the
        // end of the bytes is compared.
        EXPECT_TRUE(sim.take().endsWith(CancelSequence));
        EXPECT_EQ(host.log.back(), QString::fromUtf8("red: Error: Abortando conexión (") + c.message + ")");
        EXPECT_FALSE(call.active());
        EXPECT_EQ(host.calls.back(), "restore");
        EXPECT_FALSE(host.stepTimer);
        EXPECT_FALSE(host.watchdogOn);
        EXPECT_FALSE(ComIsOpen(1));
        // The file is absent after the case that deletes it. Where it exists it must equal the old
        // image, as a cut one may not replace it.
        if (QFileInfo::exists(folder() + "CONFIGURACION")) {
            EXPECT_EQ(read("CONFIGURACION"), stored);
        }
        QFile::remove(folder() + "E6V251201M6.X19");
    }
}
