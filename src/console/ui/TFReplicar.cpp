#include "console/ui/TFReplicar.h"

#include "clients/ClientFolder.h"
#include "comm/FtpLink.h"
#include "comm/FtpService.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "core/ActivityLog.h"
#include "core/ModificationLog.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace yarvo;

namespace {
void setAllChecked(QListWidget *list, bool on) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
}  // namespace

// The window's controls. Each control's objectName is its design name (tests
// find controls by it); the member names say what each control is.
struct TFReplicar::Form {
    QListWidget *items = nullptr;            // "CheckListBox1": the twelve settings to copy
    QToolButton *replicateButton = nullptr;  // "SpeedButton3": "Replicar"
    QWidget *captionStrip = nullptr;         // "Panel2": the column captions over the clients
    QToolButton *tickAllButton = nullptr;    // "SpeedButton1": "+"
    QToolButton *untickAllButton = nullptr;  // "SpeedButton2": "-"
    QWidget *clientsPanel = nullptr;         // "Panel1"
    QListWidget *clients = nullptr;          // "CheckListBox2": the clients, each with a tick box
};

TFReplicar::TFReplicar(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("FReplicar"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    resize(632, 241);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 205, 171));
    setPalette(pal);

    auto *top = new QWidget(this);
    auto *th = new QHBoxLayout(top);
    th->setContentsMargins(4, 4, 4, 4);
    ui_->items = new QListWidget(top);
    ui_->items->setObjectName(QStringLiteral("CheckListBox1"));
    ui_->items->setFixedSize(203, 97);
    for (const QString &name : replicationItemNames()) {
        auto *item = new QListWidgetItem(name, ui_->items);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    th->addWidget(ui_->items);
    ui_->replicateButton = new QToolButton(top);
    ui_->replicateButton->setObjectName(QStringLiteral("SpeedButton3"));
    ui_->replicateButton->setText(QStringLiteral("Replicar"));
    ui_->replicateButton->setAutoRaise(true);
    ui_->replicateButton->setFixedSize(119, 65);
    th->addWidget(ui_->replicateButton, 0, Qt::AlignTop);
    th->addStretch(1);

    ui_->captionStrip = new QWidget(this);
    ui_->captionStrip->setObjectName(QStringLiteral("Panel2"));
    ui_->captionStrip->setFixedHeight(23);
    ui_->captionStrip->setAutoFillBackground(true);
    QPalette p2 = ui_->captionStrip->palette();
    p2.setColor(QPalette::Window, QColor(204, 159, 94));
    ui_->captionStrip->setPalette(p2);
    const struct {
        const char *text;
        int x;
    } captions[3] = {{"Cliente", 9}, {"Denominación", 181}, {"Dirección [P]", 482}};
    for (const auto &c : captions) (new QLabel(QString::fromUtf8(c.text), ui_->captionStrip))->move(c.x, 3);
    ui_->tickAllButton = new QToolButton(ui_->captionStrip);
    ui_->tickAllButton->setObjectName(QStringLiteral("SpeedButton1"));
    ui_->tickAllButton->setText(QStringLiteral("+"));
    ui_->tickAllButton->setGeometry(572, 1, 27, 21);  // wide enough for the style's smallest button
    ui_->untickAllButton = new QToolButton(ui_->captionStrip);
    ui_->untickAllButton->setObjectName(QStringLiteral("SpeedButton2"));
    ui_->untickAllButton->setText(QStringLiteral("-"));
    ui_->untickAllButton->setGeometry(602, 1, 27, 21);

    ui_->clientsPanel = new QWidget(this);
    ui_->clientsPanel->setObjectName(QStringLiteral("Panel1"));
    ui_->clientsPanel->setFixedHeight(119);
    auto *p1 = new QVBoxLayout(ui_->clientsPanel);
    p1->setContentsMargins(0, 0, 0, 0);
    ui_->clients = new QListWidget(ui_->clientsPanel);
    ui_->clients->setObjectName(QStringLiteral("CheckListBox2"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    ui_->clients->setFont(mono);
    p1->addWidget(ui_->clients);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    v->addWidget(ui_->captionStrip);
    v->addWidget(ui_->clientsPanel);

    connect(ui_->tickAllButton, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui_->untickAllButton, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ui_->replicateButton, &QToolButton::clicked, this,
            [this] { ui::runGuarded([this] { SpeedButton3Click(); }); });
}

TFReplicar::~TFReplicar() = default;

void TFReplicar::setMainWindow(TFMain *main) { main_ = main; }

void TFReplicar::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::keepAbove(this, main_.data());  // opened from the main window, it stays above it
    FormShow();
    // The list is rebuilt when the window is shown, not at every activation:
    // the audit question of a run would otherwise untick the clients mid-run.
    ui::runGuarded([this] { FormActivate(); });
}

void TFReplicar::hideEvent(QHideEvent *e) {
    FormClose();
    QDialog::hideEvent(e);
}

void TFReplicar::FormShow() {
    raise();
    activateWindow();
    if (main_) {
        main_->lower();
        main_->setEnabled(false);
    }
}

void TFReplicar::FormActivate() {
    ui_->clients->clear();
    const QString current = main_ ? main_->currentClient().Office : QString();
    for (const ReplicationClient &c : listReplicationClients(session::workingFolder(), current)) {
        auto *item = new QListWidgetItem(c.line, ui_->clients);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TFReplicar::FormClose() {
    if (main_) main_->setEnabled(true);
}

void TFReplicar::SpeedButton1Click() { setAllChecked(ui_->clients, true); }
void TFReplicar::SpeedButton2Click() { setAllChecked(ui_->clients, false); }

// The package travels through the tables folder of the user's folder on the
// server, whatever the layout. The run is FTP work: these hooks run on its
// thread, the audit question on the window's.
ReplicationHooks TFReplicar::ftpHooks(comm::FtpLink &link, QPointer<TFReplicar> self) {
    ReplicationHooks h;
    h.askAudit = [self](const QString &nnnn) {
        auto audit = std::make_shared<QString>();
        comm::ftpService().askOnWindowThread([self, nnnn, audit] {
            if (!ui::inputBox(QStringLiteral("CLIENTE=") + nnnn + QStringLiteral(" Ingrese Auditoria:"), QString(),
                              *audit, self))
                audit->clear();
        });
        return *audit;
    };
    comm::FtpLink *l = &link;
    h.fetchPackage = [l](int, const QString &nnnn, const QString &folder) {
        return comm::fetchReplicationPackage(*l, nnnn, folder);
    };
    h.uploadPackage = [l](int office, const QString &nnnn, const QString &) {
        if (l->noConnection()) return;  // the client waits: the batch sends it
        // What is sent is the marked state, taken with its stamp: a save made
        // meanwhile keeps its own mark for the next publication.
        ClientFolder client(session::workingFolder(), office);
        const QString scratch = client.path() + QStringLiteral(".tarifas.zip.envio.tmp");
        const std::optional<ClientFolder::Snapshot> snap = client.snapshotPackage(scratch);
        if (!snap || snap->package.isEmpty()) return;
        bool replaced = false;
        try {
            const comm::FtpAccount account = l->account();
            l->ConnectFtp(comm::kModeBajarSubir);
            comm::changeToUserSubfolder(*l, 0, account, QStringLiteral("tablas"));
            l->ftp1().setImageType();
            // The old package is replaced only once the new one is whole on the server.
            replaced = comm::safeReplace(*l, snap->package, nnnn, false, FtpLayout::UserFolder);
        } catch (const YarvoError &) {
        }
        l->ftp1().quit();
        eraseFile(scratch);
        if (replaced) client.publicationConfirmed(*snap);
    };
    return h;
}

void TFReplicar::SpeedButton3Click() {
    if (running_) return;
    ReplicationRequest r;
    for (int i = 0; i < kReplicationItems && i < ui_->items->count(); ++i)
        r.items[i] = ui_->items->item(i)->checkState() == Qt::Checked;
    if (main_) {
        const std::array<bool, kReplicationItems> items = r.items;
        r = main_->replicationRequest();
        r.items = items;
    } else {
        r.today = QDate::currentDate();
    }
    r.activityUser = logUser();
    r.controlUser = modificationLogUser();
    QList<int> offices;
    for (int i = 0; i < ui_->clients->count(); ++i)
        if (ui_->clients->item(i)->checkState() == Qt::Checked)
            offices << officeOfReplicationLine(ui_->clients->item(i)->text());
    auto state = std::make_shared<RunState>();
    state->request = r;
    state->offices = offices;
    state->startedBy = main_;
    state->startedByAlive = !main_.isNull();
    running_ = true;
    ui_->replicateButton->setEnabled(false);
    if (!submitRun(state)) {
        running_ = false;
        ui_->replicateButton->setEnabled(true);
    }
}

// The run is FTP work of the program, not of the window or of the user's
// main window: a change of user stops the FTP work it finds, and the run
// then goes on with the clients it had not reached.
bool TFReplicar::submitRun(const std::shared_ptr<RunState> &state) {
    comm::FtpRequest req;
    req.kind = comm::FtpWork::Replication;
    req.work = [self = QPointer<TFReplicar>(this), state](comm::FtpLink &link) {
        const ReplicationHooks hooks = ftpHooks(link, self);
        QList<int> left;
        for (const int office : state->offices)
            if (!state->done.replicated.contains(officeText(office))) left << office;
        // A failure ends the run with a message that names the clients that
        // got the changes and those that did not.
        const ReplicationRun run =
            runReplication(left, state->request, hooks, [&link] { return bool(link.AbortRequested); });
        state->done.replicated += run.replicated;
        state->done.skipped = run.skipped;
        state->done.tablesRefused += run.tablesRefused;
        state->done.tablesRefusedWhy = run.tablesRefusedWhy;
        state->done.stopped = run.stopped;
        // Said here, in the memo and FTP.LOG, whatever comes after: the end
        // of the program does not wait for a window to tell it, and the main
        // window of a new user shows what the run of the user before did.
        if (run.stopped)
            link.note(replicationStoppedMessage(state->done, state->offices));
        else if (state->handedOn)
            link.note(replicationFinishedMessage(state->done, state->offices));
    };
    req.context = this;
    req.done = [this, state](const comm::FtpOutcome &o) {
        const bool stopped = o.cancelled || state->done.stopped;
        // The stop came from a change of user when the main window that
        // started the run waits for one (disabled: the login is up or done)
        // or is gone with it.
        const TFMain *startedBy = state->startedBy;
        const bool changeOfUser =
            state->startedByAlive && (!startedBy || (startedBy->isChangingUser() && !startedBy->isEnabled()));
        if (stopped && changeOfUser && !o.exception) {
            state->handedOn = true;
            emit comm::ftpService().memoLine(
                QString::fromUtf8("La replicación sigue con los clientes que faltan tras el cambio de usuario."));
            if (submitRun(state)) return;
        }
        running_ = false;
        ui_->replicateButton->setEnabled(true);
        QWidget *parent = main_ ? static_cast<QWidget *>(main_.data()) : this;
        if (o.exception && !o.cancelled) ui::runGuarded([&] { std::rethrow_exception(o.exception); });
        // Whoever stopped the run knows it stopped (the memo has its lists):
        // no box for what it left.
        QStringList told;
        if (!state->done.skipped.isEmpty() && !stopped) told << replicationSkippedMessage(state->done.skipped);
        if (!state->done.tablesRefused.isEmpty() && !stopped) told << replicationTablesRefusedMessage(state->done);
        if (!told.isEmpty() && !o.exception) ui::showMessage(told.join(QStringLiteral("\r\n")), parent);
        close();
    };
    return comm::ftpService().submit(std::move(req)) != 0;
}
