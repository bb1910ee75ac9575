#include "comm/FtpService.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <utility>
#include <vector>

#include "clients/ClientFolder.h"
#include "comm/DialUpStep.h"
#include "comm/FtpAccount.h"
#include "comm/Publication.h"
#include "core/Session.h"
#include "platform/Errors.h"

namespace yarvo::comm {

namespace {

// The work as the operator's lines name it.
QString workName(const FtpRequest &r) {
    if (!r.what.isEmpty()) return r.what;
    const QString client =
        r.office > 0 ? QStringLiteral("del cliente ") + QString::number(r.office).rightJustified(4, QLatin1Char('0'))
                     : QStringLiteral("de un cliente");
    switch (r.kind) {
    case FtpWork::Collection: return QStringLiteral("la recolección de tráfico");
    case FtpWork::Publication: return QStringLiteral("la publicación ") + client;
    case FtpWork::Batch: return QStringLiteral("la publicación de los clientes marcados");
    case FtpWork::TableUpdate: return QStringLiteral("la actualización de tablas");
    case FtpWork::Replication: return QStringLiteral("la replicación");
    case FtpWork::Upgrade: return QStringLiteral("la publicación de upgrades");
    case FtpWork::Fetch: return QStringLiteral("la lectura del paquete ") + client;
    case FtpWork::ServerFiles:
        return QStringLiteral("el cambio de los archivos ") + client + QStringLiteral(" en el servidor");
    case FtpWork::Quit: break;
    }
    return {};
}

// What is said of work that "Desconectar", a change of user or the end of
// the program dropped or stopped, read when it is said: a client's save whose
// publication did not run still waits, and the operator learns it.
QString droppedWorkLine(FtpWork kind, int office, const QString &workingFolder) {
    if (kind != FtpWork::Publication || office <= 0) return {};
    try {
        const ClientFolder client(workingFolder.isEmpty() ? session::workingFolder() : workingFolder, office);
        if (!client.waits()) return {};
    } catch (const std::exception &) {
    }
    return droppedPublicationLine(serverBaseName(office));
}

}  // namespace

FtpService::FtpService(FtpOptions options, QObject *parent)
    : QObject(parent),
      options_(options),
      ftp1_(std::make_unique<FtpClient>(options)),
      ftp2_(std::make_unique<FtpClient>(options)) {
    link_ = std::make_unique<FtpLink>(*ftp1_, *ftp2_, FtpHooks{});
    restoreHooks();
    thread_ = std::thread([this] { runLoop(); });
}

FtpService::~FtpService() { shutdown(); }

void FtpService::restoreHooks() {
    FtpHooks h;
    // Emitted on the FTP thread; the windows receive them queued.
    h.memo = [this](const QString &line) { emit memoLine(line); };
    h.debugList = [this](const QString &line) { emit protocolLine(line); };
    h.progressMaximum = [this](qint64 max) { emit progressMaximum(max); };
    h.progressPosition = [this](qint64 pos) { emit progressPosition(pos); };
    h.indicatorChanged = [this](const ConnectionIndicator &i) {
        emit indicatorChanged(i.timerOn, i.aVisible, i.bVisible);
    };
    // The timer's work has nobody to answer a box: the link writes its
    // messages to the memo and FTP.LOG instead.
    h.unattended = [this] { return !operatorStarted_; };
    h.message = [this](const QString &text) { emit message(text); };
    h.information = [this](const QString &text) { emit information(text); };
    h.workingFolder = [this] { return jobWorkingFolder_.isEmpty() ? session::workingFolder() : jobWorkingFolder_; };
    h.noConnection = [] { return noConnectionChosen(); };
    // The account as the job first reads it: settings saved in the options
    // meanwhile take effect with the next job, never half way through one.
    h.account = [this] {
        if (!jobAccount_) jobAccount_ = resolveFtpAccount();
        return *jobAccount_;
    };
    // "Desconectar" ends a dial and the wait for its link.
    h.dialUp = [this] { return standardDialUpStep([this] { return link_->AbortRequested.load(); }); };
    link_->hooks() = std::move(h);
    link_->rewire();
    ftp1_->setOptions(options_);
    ftp2_->setOptions(options_);
}

quint64 FtpService::submit(FtpRequest request) {
    Job job;
    job.request = std::move(request);
    // Taken here, on the window thread: the work never reads the controls.
    job.dial = liveDialSettings();
    job.workingFolder = session::workingFolder();
    job.hasContext = !job.request.context.isNull();
    const FtpWork kind = job.request.kind;
    const QString name = kind == FtpWork::Quit ? QString() : workName(job.request);
    bool wasIdle = false;
    quint64 id = 0;
    QString refusal, wait;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return 0;
        bool queued = false;
        for (const Job &j : queue_)
            if (j.request.kind == kind) queued = true;
        const bool running = runningId_ != 0 && runningKind_ == kind;
        if (kind == FtpWork::Collection && (queued || running))
            refusal = QStringLiteral("No se inicia ") + name +
                      (running ? QStringLiteral(": ya hay una en curso") : QStringLiteral(": ya hay una en espera"));
        else if (kind == FtpWork::Batch && queued)
            refusal = QStringLiteral("No se inicia ") + name + QStringLiteral(": ya hay una en espera");
        if (refusal.isEmpty()) {
            // What it waits for: the work under way, and how much waits before it.
            QString first;
            int more = 0;
            if (!name.isEmpty()) {
                if (runningId_ != 0 && runningKind_ != FtpWork::Quit) first = runningName_;
                for (const Job &j : queue_) {
                    if (j.request.kind == FtpWork::Quit) continue;
                    if (first.isEmpty())
                        first = workName(j.request);
                    else
                        ++more;
                }
            }
            if (!first.isEmpty()) {
                job.waited = true;
                wait =
                    (more == 0   ? QStringLiteral("Esperando que termine ") + first
                     : more == 1 ? QStringLiteral("Esperando que terminen ") + first + QStringLiteral(" y otra tarea")
                                 : QStringLiteral("Esperando que terminen ") + first +
                                       QStringLiteral(" y otras %1 tareas").arg(more)) +
                    QStringLiteral(" para comenzar ") + name;
            }
            wasIdle = runningId_ == 0 && queue_.empty();
            id = job.id = nextId_++;
            queue_.push_back(std::move(job));
        }
    }
    if (!refusal.isEmpty()) {
        emit memoLine(refusal);
        // Queued: the box opens once the asking window has finished its step.
        if (job.request.operatorStarted)
            QMetaObject::invokeMethod(
                this, [this, refusal] { emit message(refusal); }, Qt::QueuedConnection);
        return 0;
    }
    wake_.notify_one();
    if (!wait.isEmpty()) emit memoLine(wait);
    if (wasIdle) emit busyChanged(true);
    return id;
}

void FtpService::cancelRunningLocked() {
    if (runningId_ == 0) return;
    runningCancelled_ = true;
    link_->AbortRequested = true;
    ftp1_->setCancelled(true);
    ftp2_->setCancelled(true);
}

void FtpService::cancel(quint64 id) {
    Job dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runningId_ == id) {
            cancelRunningLocked();
            return;
        }
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->id == id) {
                dropped = std::move(*it);
                queue_.erase(it);
                break;
            }
        }
    }
    if (dropped.id) {
        FtpOutcome outcome;
        outcome.cancelled = true;
        deliver(dropped, outcome);
    }
}

bool FtpService::isBusy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runningId_ != 0 || !queue_.empty();
}

bool FtpService::has(FtpWork kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (runningId_ != 0 && runningKind_ == kind) return true;
    for (const Job &j : queue_)
        if (j.request.kind == kind) return true;
    return false;
}

bool FtpService::isRunning(quint64 id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return id != 0 && runningId_ == id;
}

bool FtpService::stopWorkFor(int office) {
    if (office == 0) return false;
    std::deque<Job> dropped;
    quint64 stopped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->request.office == office) {
                dropped.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        if (runningId_ != 0 && runningOffice_ == office) {
            stopped = runningId_;
            cancelRunningLocked();
        }
    }
    for (Job &j : dropped) {
        FtpOutcome outcome;
        outcome.cancelled = true;
        deliver(j, outcome);
    }
    if (stopped && std::this_thread::get_id() != thread_.get_id()) {
        // The caller moves the client's folder next: the stopped work must
        // no longer be reading or writing it. Its blocking calls see the stop
        // at their next 50 ms step.
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait_for(lock, std::chrono::seconds(10), [&] { return runningId_ != stopped; });
    }
    return stopped != 0 || !dropped.empty();
}

void FtpService::disconnectAll() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        cancelRunningLocked();
        if (runningId_ != 0) runningDropped_ = true;
        // Stops publication at once, whether or not work runs now.
        link_->AbortRequested = true;
        dropped.swap(queue_);
        // Told on the FTP thread, once what ran before has ended, in the
        // memo and FTP.LOG.
        struct Told {
            FtpWork kind;
            int office;
            QString folder;
        };
        std::vector<Told> told;
        for (const Job &j : dropped) told.push_back({j.request.kind, j.request.office, j.workingFolder});
        Job quit;
        quit.id = nextId_++;
        quit.request.kind = FtpWork::Quit;
        quit.request.work = [this, told = std::move(told)](FtpLink &) {
            for (const Told &t : told) {
                const QString line = droppedWorkLine(t.kind, t.office, t.folder);
                if (!line.isEmpty()) link_->note(line);
            }
            closeConnections();
        };
        queue_.push_back(std::move(quit));
    }
    wake_.notify_one();
    for (Job &j : dropped) {
        FtpOutcome outcome;
        outcome.cancelled = true;
        deliver(j, outcome);
    }
}

void FtpService::quitWhenIdle() {
    FtpRequest r;
    r.kind = FtpWork::Quit;
    r.work = [this](FtpLink &) { closeConnections(); };
    submit(std::move(r));
}

void FtpService::closeConnections() {
    // Quitting both ends whatever "publishing" a stopped run left set.
    link_->closeForExit();
    link_->publishing = false;
}

void FtpService::shutdown() {
    if (!thread_.joinable()) return;
    disconnectAll();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
        // The QUITs get a moment; a server that does not answer them does
        // not hold the end of the program.
        if (!idle_.wait_for(lock, std::chrono::seconds(3), [this] { return runningId_ == 0 && queue_.empty(); })) {
            forceStop_ = true;
            ftp1_->setCancelled(true);
            ftp2_->setCancelled(true);
        }
    }
    thread_.join();
}

void FtpService::runLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            runningId_ = job.id;
            runningKind_ = job.request.kind;
            runningName_ = job.request.kind == FtpWork::Quit ? QString() : workName(job.request);
            runningOffice_ = job.request.office;
            runningCancelled_ = false;
            // A stop asked for the work before this one ends with it.
            if (!forceStop_) {
                link_->AbortRequested = false;
                ftp1_->setCancelled(false);
                ftp2_->setCancelled(false);
            }
        }
        if (job.waited) emit memoLine(QStringLiteral("Comienza ") + workName(job.request));
        FtpOutcome outcome;
        execute(job, outcome);
        bool droppedHere = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outcome.cancelled = outcome.cancelled || runningCancelled_;
            droppedHere = std::exchange(runningDropped_, false);
        }
        if (droppedHere) {
            const QString line = droppedWorkLine(job.request.kind, job.request.office, job.workingFolder);
            if (!line.isEmpty()) link_->note(line);
        }
        // Its result is on its way before the work counts as ended.
        deliver(job, outcome);
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runningId_ = 0;
            runningOffice_ = 0;
            idle = queue_.empty();
        }
        ended_.notify_all();
        if (idle) idle_.notify_all();
        if (idle)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!isBusy()) emit busyChanged(false);
                },
                Qt::QueuedConnection);
    }
}

void FtpService::execute(Job &job, FtpOutcome &outcome) {
    LiveDialSettingsScope dial(job.dial);
    operatorStarted_ = job.request.operatorStarted;
    jobWorkingFolder_ = job.workingFolder;
    jobAccount_.reset();
    try {
        if (job.request.work) job.request.work(*link_);
    } catch (...) {
        outcome.exception = std::current_exception();
        if (!job.request.operatorStarted) {
            // Nobody waits for the timer's work: its failure is a line.
            try {
                std::rethrow_exception(outcome.exception);
            } catch (const YarvoError &e) {
                link_->note(e.message());
            } catch (const std::exception &e) {
                link_->note(QString::fromUtf8(e.what()));
            } catch (...) {
            }
        }
    }
    operatorStarted_ = true;
    jobWorkingFolder_.clear();
    jobAccount_.reset();
}

void FtpService::deliver(Job &job, const FtpOutcome &outcome) {
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(job.request.done), context = job.request.context, hasContext = job.hasContext,
         operatorStarted = job.request.operatorStarted, outcome] {
            if (done) {
                if (!hasContext || context) done(outcome);
                return;
            }
            if (outcome.exception && !outcome.cancelled && operatorStarted) emit failed(outcome.exception);
        },
        Qt::QueuedConnection);
}

bool FtpService::askOnWindowThread(std::function<void()> ask) {
    if (QThread::currentThread() == thread()) {
        ask();
        return true;
    }
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        bool abandoned = false;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        this,
        [answer, ask = std::move(ask)] {
            {
                // The work that asked has stopped: nobody waits for the answer.
                std::lock_guard<std::mutex> lock(answer->mutex);
                if (answer->abandoned) return;
            }
            ask();
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->done = true;
            answer->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(answer->mutex);
    // Waits in steps: a stop must not wait for the operator's answer.
    while (!answer->ready.wait_for(lock, std::chrono::milliseconds(50), [&] { return answer->done; })) {
        if (link_->AbortRequested) {
            answer->abandoned = true;
            return false;
        }
    }
    return true;
}

namespace {
std::unique_ptr<FtpService> g_service;
}

FtpService &ftpService() {
    if (!g_service) g_service = std::make_unique<FtpService>();
    return *g_service;
}

void shutdownFtpService() {
    if (g_service) g_service->shutdown();
    g_service.reset();
}

}  // namespace yarvo::comm
