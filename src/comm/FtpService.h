#pragma once
// The program's FTP work. The two clients, their link and everything that
// runs on them (collection, publication, fetches, replication, upgrades)
// belong to this one object, alive from start-up to exit, whatever windows
// come and go. Work runs on a thread of its own, one request at a time in the
// order asked; windows ask for work and follow it through signals, so no
// click, timer or window deletion ever runs inside a transfer.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "comm/FtpLink.h"
#include "core/DialSettings.h"

namespace yarvo::comm {

enum class FtpWork {
    Collection,   // the timer's run, or "Comprobar archivos ahora"
    Publication,  // one client's save
    Batch,        // every marked client (and a waiting upgrade set)
    TableUpdate,  // "Actualizar": tables copied, clients marked, batch
    Replication,
    Upgrade,      // the upgrade set
    Fetch,        // a client's package for an edit or a save
    ServerFiles,  // a renumbered or deleted client's files on the server
    Quit,         // both connections closed after the work before it
};

// How a request ended, as its requester sees it on the window thread.
struct FtpOutcome {
    bool cancelled = false;        // "Desconectar", a change of user or the end of the program stopped it
    std::exception_ptr exception;  // what the work raised, if anything
    bool ok() const { return !cancelled && !exception; }
};

struct FtpRequest {
    FtpWork kind = FtpWork::Publication;
    // false for the timer's work: its failures and messages go to the memo
    // and FTP.LOG, never to a box that would hold the run.
    bool operatorStarted = true;
    std::function<void(FtpLink &)> work;  // on the FTP thread
    // The client (office number) the work is asked for, 0 for none: the
    // delete or renumbering of that client stops it (stopWorkFor).
    int office = 0;
    // What the work is, as the memo names it when it waits or is refused
    // ("la publicación del cliente 0012"); empty: named by its kind.
    QString what;
    // When given, done is dropped once this object is gone.
    QPointer<QObject> context;
    std::function<void(const FtpOutcome &)> done;  // on the window thread
};

class FtpService : public QObject {
    Q_OBJECT
public:
    // clients: options of the two clients (tests slow them down).
    explicit FtpService(FtpOptions options = {}, QObject *parent = nullptr);
    ~FtpService() override;

    // Queues the work after what runs or waits now and returns its id, or 0
    // when it is refused: a collection while another one runs or waits, a
    // batch while another one waits (it would only repeat it). Refused work
    // is not run and its done is not called. Either is told at once: work
    // that waits says in the memo what it waits for (and again when it
    // starts), refused work says why, in a box too when an operator asked.
    quint64 submit(FtpRequest request);
    // A waiting request is dropped, a running one stopped; done sees cancelled.
    void cancel(quint64 id);
    bool isBusy() const;           // work runs or waits
    bool has(FtpWork kind) const;  // work of that kind runs or waits
    bool isRunning(quint64 id) const;
    // The work asked for one client, before that client is deleted or
    // renumbered: what waits is dropped, what runs is stopped and waited for
    // (a stopped transfer ends within moments; the wait is bounded all the
    // same). Their done sees cancelled. True when any work was stopped or
    // dropped.
    bool stopWorkFor(int office);

    // "Desconectar": stops the running work, drops what waits (their done
    // sees cancelled), then closes both connections. A client's publication
    // that did not run leaves the client's save waiting, and the memo and
    // FTP.LOG say so (droppedPublicationLine).
    void disconnectAll();
    // Closes both connections once the work that runs or waits has ended.
    void quitWhenIdle();
    // The end of the program: disconnectAll, then the FTP thread ends.
    void shutdown();

    // The office whose client is being edited or saved (0: none); its traffic
    // files wait on the server. Set from the window thread.
    void setOfficeInEdit(int office) { officeInEdit_ = office; }
    int officeInEdit() const { return officeInEdit_; }

    // For work on the FTP thread that needs the operator (a question in a
    // box): runs ask on the window thread and waits for it. False, with ask
    // perhaps never run, when the work was stopped meanwhile.
    bool askOnWindowThread(std::function<void()> ask);

    // Puts the link's hooks, the clients' events and options back as the
    // service made them (tests change them), while nothing runs.
    void restoreHooks();

    // The link and its clients: used by work on the FTP thread, and by tests
    // while nothing runs.
    FtpLink &link() { return *link_; }
    FtpClient &client(int index) { return index == 0 ? *ftp1_ : *ftp2_; }

signals:
    void memoLine(const QString &line);
    void protocolLine(const QString &line);  // the options window's protocol list
    void progressMaximum(qint64 maximum);
    void progressPosition(qint64 position);
    void indicatorChanged(bool timerOn, bool aVisible, bool bVisible);
    // Boxes of work an operator started.
    void message(const QString &text);
    void information(const QString &text);
    // What operator-started work without a done raised.
    void failed(std::exception_ptr error);
    void busyChanged(bool busy);

private:
    struct Job {
        quint64 id = 0;
        FtpRequest request;
        DialSettings dial;  // the options' choices when it was asked for
        QString workingFolder;
        bool hasContext = false;
        bool waited = false;  // it was told to wait: its start is told too
    };
    void runLoop();
    void execute(Job &job, FtpOutcome &outcome);
    void deliver(Job &job, const FtpOutcome &outcome);
    void cancelRunningLocked();
    void closeConnections();

    FtpOptions options_;
    std::unique_ptr<FtpClient> ftp1_, ftp2_;
    std::unique_ptr<FtpLink> link_;
    std::atomic<int> officeInEdit_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::condition_variable ended_;  // a request has ended
    std::deque<Job> queue_;
    quint64 nextId_ = 1;
    quint64 runningId_ = 0;
    FtpWork runningKind_ = FtpWork::Quit;
    QString runningName_;  // as the lines of work that waits name it
    int runningOffice_ = 0;
    bool runningCancelled_ = false;
    bool runningDropped_ = false;  // stopped by disconnectAll: told once it has ended
    bool stopping_ = false;
    bool forceStop_ = false;
    // Of the job on the FTP thread (read there only).
    bool operatorStarted_ = true;
    QString jobWorkingFolder_;
    std::optional<FtpAccount> jobAccount_;
    std::thread thread_;
};

// The program's one service, made on first use.
FtpService &ftpService();
// Ends it (the end of the program; tests between cases).
void shutdownFtpService();

}  // namespace yarvo::comm
