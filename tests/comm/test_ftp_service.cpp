// The program's FTP work on its own thread: one request at a time in the
// order asked, refusals, stops, results that outlive their windows, and the
// boxes of work nobody started by hand.
#include "comm/CommTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include "comm/FtpService.h"
#include "core/FtpSettings.h"
#include "platform/Errors.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;

namespace {

// About three seconds at the test's upload speed.
constexpr qint64 kBig = 1536 * 1024;

class FtpServiceTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        FtpOptions slow = quick();
        slow.maxSendBytesPerSecond = 512 * 1024;
        service = std::make_unique<FtpService>(slow);
        FtpHooks &h = service->link().hooks();
        h.account = [this] { return account; };
        h.noConnection = [] { return false; };
        h.dialUp = [] { return true; };
        // The service emits from its own thread as well as from this one: the
        // lines are gathered here, queued through an object of this thread, as
        // a window receives them. Each arrives on this thread.
        QObject::connect(service.get(), &FtpService::memoLine, service.get(), [this](const QString &l) {
            EXPECT_EQ(QThread::currentThread(), testThread) << l.toStdString();
            memoLines << l;
        });
        QObject::connect(service.get(), &FtpService::message, service.get(), [this](const QString &m) {
            EXPECT_EQ(QThread::currentThread(), testThread) << m.toStdString();
            boxes << m;
        });
    }
    void TearDown() override {
        service.reset();
        CommTest::TearDown();
    }
    // Processes window events until the service is idle and its results are in.
    void settle() {
        QElapsedTimer clock;
        clock.start();
        while (service->isBusy() && clock.elapsed() < 120000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(service->isBusy());
    }
    // Waits (on this thread, without window events) until cond holds.
    static void waitFor(const std::function<bool()> &cond) {
        QElapsedTimer clock;
        clock.start();
        while (!cond() && clock.elapsed() < 120000) QThread::msleep(2);
    }
    // A slow upload of big.bin into the tables folder.
    FtpRequest slowUpload(QStringList *order = nullptr) {
        writeWork("big.bin", QByteArray(kBig, 'b'));
        FtpRequest r;
        r.kind = FtpWork::Publication;
        r.work = [this, order](FtpLink &serviceLink) {
            serviceLink.ConnectFtp(kModeBajarSubir);
            serviceLink.ftp1().cwd(QStringLiteral("/oficinas/tablas"));
            if (order) *order << "upload";
            serviceLink.ftp1().upload(work("big.bin"), QStringLiteral("big"), false);
        };
        return r;
    }
    qint64 serverSize(const QString &relative) { return QFileInfo(server.path(relative)).size(); }

    std::unique_ptr<FtpService> service;
    QThread *const testThread = QThread::currentThread();
    QStringList memoLines, boxes;
};

TEST_F(FtpServiceTest, RequestsRunOneAtATimeInTheOrderAsked) {
    QStringList order;
    QList<FtpOutcome> outcomes;
    FtpRequest first = slowUpload(&order);
    first.done = [&](const FtpOutcome &o) { outcomes << o; };
    ASSERT_NE(service->submit(std::move(first)), 0u);
    for (const char *name : {"second", "third"}) {
        FtpRequest r;
        r.kind = FtpWork::ServerFiles;
        r.work = [&order, name](FtpLink &serviceLink) {
            // Never inside another request: the client is free.
            EXPECT_FALSE(serviceLink.ftp1().isBusy());
            order << name;
        };
        r.done = [&](const FtpOutcome &o) { outcomes << o; };
        ASSERT_NE(service->submit(std::move(r)), 0u);
    }
    EXPECT_TRUE(service->isBusy());
    settle();
    EXPECT_EQ(order, QStringList({"upload", "second", "third"}));
    ASSERT_EQ(outcomes.size(), 3);
    for (const FtpOutcome &o : outcomes) EXPECT_TRUE(o.ok());
    EXPECT_EQ(serverSize("oficinas/tablas/big"), kBig);
}

// Each request is told at once: what it waits for, or why it does not start
// (in a box too when an operator asked for it); work that waited says when it
// starts.
TEST_F(FtpServiceTest, RepeatedCollectionsAndBatchesAreRefusedOthersQueue) {
    QStringList order, said;
    // Lines from the FTP thread arrive queued, as they do in a window.
    QObject::connect(service.get(), &FtpService::memoLine, service.get(), [&](const QString &l) { said << l; });
    FtpRequest upload = slowUpload(&order);
    upload.office = 12;
    ASSERT_NE(service->submit(std::move(upload)), 0u);
    auto request = [&](FtpWork kind, const char *name, bool byHand) {
        FtpRequest r;
        r.kind = kind;
        r.operatorStarted = byHand;
        r.work = [&order, name](FtpLink &) { order << name; };
        return service->submit(std::move(r));
    };
    const QString first = QString::fromUtf8("Esperando que termine la publicación del cliente 0012 para comenzar ");
    const QString more = QString::fromUtf8("Esperando que terminen la publicación del cliente 0012 y ");
    struct Case {
        FtpWork kind;
        const char *name;
        bool byHand;
        bool accepted;
        QString line;  // said at once in the memo
    } cases[] = {
        {FtpWork::Collection, "collection", false, true, first + QString::fromUtf8("la recolección de tráfico")},
        // One runs or waits already: refused, a box only for the operator.
        {FtpWork::Collection, "timer's collection", false, false,
         QString::fromUtf8("No se inicia la recolección de tráfico: ya hay una en espera")},
        {FtpWork::Collection, "second collection", true, false,
         QString::fromUtf8("No se inicia la recolección de tráfico: ya hay una en espera")},
        {FtpWork::Batch, "batch", true, true,
         more + QString::fromUtf8("otra tarea para comenzar la publicación de los clientes marcados")},
        {FtpWork::Batch, "second batch", true, false,  // it would repeat the waiting one
         QString::fromUtf8("No se inicia la publicación de los clientes marcados: ya hay una en espera")},
        {FtpWork::TableUpdate, "update", true, true,  // never dropped
         more + QString::fromUtf8("otras 2 tareas para comenzar la actualización de tablas")},
        {FtpWork::TableUpdate, "second update", true, true,
         more + QString::fromUtf8("otras 3 tareas para comenzar la actualización de tablas")},
        {FtpWork::Publication, "save", true, true,
         more + QString::fromUtf8("otras 4 tareas para comenzar la publicación de un cliente")},
    };
    for (const Case &c : cases) {
        said.clear();
        EXPECT_EQ(request(c.kind, c.name, c.byHand) != 0, c.accepted) << c.name;
        EXPECT_EQ(said, QStringList({c.line})) << c.name;
    }
    said.clear();
    settle();
    EXPECT_EQ(order, QStringList({"upload", "collection", "batch", "update", "second update", "save"}));
    EXPECT_EQ(boxes, QStringList({cases[2].line, cases[4].line}));
    EXPECT_EQ(said.filter(QRegularExpression("^Comienza ")),
              QStringList({QString::fromUtf8("Comienza la recolección de tráfico"),
                           QString::fromUtf8("Comienza la publicación de los clientes marcados"),
                           QString::fromUtf8("Comienza la actualización de tablas"),
                           QString::fromUtf8("Comienza la actualización de tablas"),
                           QString::fromUtf8("Comienza la publicación de un cliente")}));
    // Once it has run, the same work is taken again, at once and without a word.
    said.clear();
    EXPECT_NE(request(FtpWork::Collection, "later collection", false), 0u);
    settle();
    EXPECT_EQ(said, QStringList());
}

TEST_F(FtpServiceTest, DisconnectStopsTheRunningWorkDropsWhatWaitsAndClosesTheConnections) {
    QList<FtpOutcome> outcomes;
    bool waitingRan = false;
    FtpRequest upload = slowUpload();
    upload.done = [&](const FtpOutcome &o) { outcomes << o; };
    service->submit(std::move(upload));
    FtpRequest waiting;
    waiting.work = [&](FtpLink &) { waitingRan = true; };
    waiting.done = [&](const FtpOutcome &o) { outcomes << o; };
    service->submit(std::move(waiting));
    waitFor([&] { return serverSize("oficinas/tablas/big") > 0; });

    service->disconnectAll();
    settle();
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(outcomes[0].cancelled && outcomes[1].cancelled);
    EXPECT_FALSE(waitingRan);
    EXPECT_LT(serverSize("oficinas/tablas/big"), kBig);
    EXPECT_FALSE(service->client(0).isConnected());
    EXPECT_FALSE(service->client(1).isConnected());
    EXPECT_TRUE(boxes.isEmpty());

    // The stop belonged to that work: the next request runs normally.
    bool ran = false;
    FtpRequest next;
    next.work = [&](FtpLink &serviceLink) {
        serviceLink.ConnectFtp(kModeBajarSubir);
        ran = serviceLink.ftp1().isConnected();
    };
    service->submit(std::move(next));
    settle();
    EXPECT_TRUE(ran);
}

TEST_F(FtpServiceTest, CancellingOneRequestLeavesTheOthers) {
    QStringList order;
    const quint64 running = service->submit(slowUpload(&order));
    FtpRequest a, b;
    a.work = [&](FtpLink &) { order << "a"; };
    b.work = [&](FtpLink &) { order << "b"; };
    bool aCancelled = false;
    a.done = [&](const FtpOutcome &o) { aCancelled = o.cancelled; };
    const quint64 idA = service->submit(std::move(a));
    service->submit(std::move(b));
    service->cancel(idA);
    waitFor([&] { return serverSize("oficinas/tablas/big") > 0; });
    EXPECT_TRUE(service->isRunning(running));
    service->cancel(running);
    settle();
    EXPECT_TRUE(aCancelled);
    EXPECT_EQ(order, QStringList({"upload", "b"}));
    EXPECT_LT(serverSize("oficinas/tablas/big"), kBig);
}

// A client deleted or renumbered: the work asked for it stops, what runs has
// ended by the time the stop returns, and the work of others goes on.
TEST_F(FtpServiceTest, StoppingTheWorkOfAClientWaitsForItAndLeavesTheOthers) {
    QStringList order;
    QList<bool> cancelled;
    auto record = [&](const FtpOutcome &o) { cancelled << o.cancelled; };
    FtpRequest upload = slowUpload(&order);
    upload.office = 12;
    upload.done = record;
    const quint64 running = service->submit(std::move(upload));
    FtpRequest again, other, none;
    again.office = 12;
    again.work = [&](FtpLink &) { order << "12 again"; };
    again.done = record;
    other.office = 14;
    other.work = [&](FtpLink &) { order << "14"; };
    none.work = [&](FtpLink &) { order << "none"; };
    service->submit(std::move(again));
    service->submit(std::move(other));
    service->submit(std::move(none));
    waitFor([&] { return serverSize("oficinas/tablas/big") > 0; });
    EXPECT_FALSE(service->stopWorkFor(99));
    ASSERT_TRUE(service->isRunning(running));
    EXPECT_TRUE(service->stopWorkFor(12));
    EXPECT_FALSE(service->isRunning(running)) << "the stopped upload has ended";
    settle();
    EXPECT_EQ(cancelled, QList<bool>({true, true}));
    EXPECT_EQ(order, QStringList({"upload", "14", "none"}));
    EXPECT_LT(serverSize("oficinas/tablas/big"), kBig);
}

TEST_F(FtpServiceTest, ResultsOfAWindowThatIsGoneAreDroppedTheWorkStillEnds) {
    auto *window = new QObject;
    bool doneRan = false;
    FtpRequest r = slowUpload();
    r.context = window;
    r.done = [&](const FtpOutcome &) { doneRan = true; };
    service->submit(std::move(r));
    waitFor([&] { return serverSize("oficinas/tablas/big") > 0; });
    delete window;  // a change of user while the work runs
    settle();
    EXPECT_FALSE(doneRan);
    EXPECT_EQ(serverSize("oficinas/tablas/big"), kBig);
}

TEST_F(FtpServiceTest, TimerWorkNeverWaitsOnABox) {
    // What the timer's work says or raises goes to the memo and FTP.LOG;
    // the same work started by hand shows its box.
    for (bool byHand : {false, true}) {
        memoLines.clear();
        boxes.clear();
        bool failedSignal = false;
        auto connection = QObject::connect(service.get(), &FtpService::failed, service.get(),
                                           [&](std::exception_ptr) { failedSignal = true; });
        FtpRequest r;
        r.kind = FtpWork::Collection;
        r.operatorStarted = byHand;
        r.work = [](FtpLink &serviceLink) {
            serviceLink.showMessage(QStringLiteral("Error al subir 0012: 550 refused"));
            throw FtpError(QStringLiteral("550 no access"));
        };
        service->submit(std::move(r));
        settle();
        QObject::disconnect(connection);
        if (byHand) {
            EXPECT_EQ(boxes, QStringList({"Error al subir 0012: 550 refused"}));
            EXPECT_TRUE(failedSignal);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_FALSE(failedSignal);
            EXPECT_TRUE(memoLines.contains("Error al subir 0012: 550 refused")) << memoLines.join('\n').toStdString();
            EXPECT_TRUE(memoLines.contains("550 no access"));
        }
    }
}

TEST_F(FtpServiceTest, AQuestionToTheOperatorDoesNotHoldAStop) {
    // The question is asked on the window thread; a stop meanwhile ends the
    // wait for its answer.
    bool asked = false;
    bool answered = true;
    FtpRequest r;
    r.work = [&](FtpLink &) {
        answered = service->askOnWindowThread([&] {
            asked = true;
            service->disconnectAll();  // the operator stops the work instead of answering
        });
    };
    service->submit(std::move(r));
    settle();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answered) << "the question was answered before the wait ended";

    bool neverAsked = true;
    FtpRequest stopped;
    stopped.work = [&](FtpLink &serviceLink) {
        serviceLink.AbortRequested = true;  // stopped before the window thread gets to it
        answered = service->askOnWindowThread([&] { neverAsked = false; });
    };
    service->submit(std::move(stopped));
    waitFor([&] { return !service->isBusy(); });
    EXPECT_FALSE(answered);
    settle();
    EXPECT_TRUE(neverAsked) << "a question nobody waits for is not put";
}

TEST_F(FtpServiceTest, WorkReadsTheOptionsTakenWhenItWasAsked) {
    DialSettings atRequest;
    atRequest.kind = ConnectionKind::Other;
    atRequest.collectTrf = true;
    setLiveDialSettingsProvider([&] { return atRequest; });
    QList<DialSettings> seen;
    FtpRequest r = slowUpload();
    service->submit(std::move(r));
    FtpRequest reader;
    reader.work = [&](FtpLink &) { seen << liveDialSettings(); };
    service->submit(std::move(reader));
    // The operator changes the options while the work waits.
    atRequest.kind = ConnectionKind::None;
    atRequest.collectTrf = false;
    settle();
    setLiveDialSettingsProvider({});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, ConnectionKind::Other);
    EXPECT_TRUE(seen[0].collectTrf);
}

TEST_F(FtpServiceTest, FtpSettingsSavedWhileWorkRunsTakeEffectWithTheNextWork) {
    env.writeFile("prog/config.ini", "[Instalacion]\r\nFtpLayout=FixedFolders\r\n");
    const QString ftpTcp = work(kFtpSettingsFileName);
    SetFtpSetting(ftpTcp, QStringLiteral("server"), QStringLiteral("first.example"));
    service->restoreHooks();  // the account as the program reads it
    QStringList seen;
    FtpRequest r;
    r.work = [&](FtpLink &serviceLink) {
        seen << serviceLink.account().server;
        // The operator saves other FTP settings in the options meanwhile.
        service->askOnWindowThread(
            [&] { SetFtpSetting(ftpTcp, QStringLiteral("server"), QStringLiteral("second.example")); });
        seen << serviceLink.account().server;
    };
    service->submit(std::move(r));
    FtpRequest next;
    next.work = [&](FtpLink &serviceLink) { seen << serviceLink.account().server; };
    service->submit(std::move(next));
    settle();
    EXPECT_EQ(seen, QStringList({"first.example", "first.example", "second.example"}));
}

TEST_F(FtpServiceTest, ShutdownEndsTheThreadWithTheWorkStopped) {
    service->submit(slowUpload());
    waitFor([&] { return serverSize("oficinas/tablas/big") > 0; });
    service->shutdown();
    EXPECT_FALSE(service->isBusy());
    EXPECT_FALSE(service->client(0).isConnected());
    EXPECT_EQ(service->submit(FtpRequest{}), 0u) << "nothing is taken after the end";
}

}  // namespace
