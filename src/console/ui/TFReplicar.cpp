#include "console/ui/TFReplicar.h"

#include "comm/FtpLink.h"
#include "comm/FtpService.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QPointer>
#include <memory>

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace yarvo;

TFReplicar *FReplicar = nullptr;

TFReplicar *createReplicationWindow() {
    if (!FReplicar) FReplicar = new TFReplicar;
    return FReplicar;
}

namespace {
void setAllChecked(QListWidget *list, bool on) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
}  // namespace

TFReplicar::TFReplicar(QWidget *parent) : QDialog(parent) {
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
    CheckListBox1 = new QListWidget(top);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setFixedSize(203, 97);
    for (const QString &name : replicationItemNames()) {
        auto *item = new QListWidgetItem(name, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    th->addWidget(CheckListBox1);
    SpeedButton3 = new QToolButton(top);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("Replicar"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setFixedSize(119, 65);
    th->addWidget(SpeedButton3, 0, Qt::AlignTop);
    th->addStretch(1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(23);
    Panel2->setAutoFillBackground(true);
    QPalette p2 = Panel2->palette();
    p2.setColor(QPalette::Window, QColor(204, 159, 94));
    Panel2->setPalette(p2);
    const struct {
        const char *text;
        int x;
    } captions[3] = {{"Cliente", 9}, {"Denominación", 181}, {"Dirección [P]", 482}};
    for (const auto &c : captions) (new QLabel(QString::fromUtf8(c.text), Panel2))->move(c.x, 3);
    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setGeometry(572, 1, 27, 21);  // wide enough for the style's smallest button
    SpeedButton2 = new QToolButton(Panel2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("-"));
    SpeedButton2->setGeometry(602, 1, 27, 21);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(119);
    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    CheckListBox2 = new QListWidget(Panel1);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    CheckListBox2->setFont(mono);
    p1->addWidget(CheckListBox2);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    v->addWidget(Panel2);
    v->addWidget(Panel1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { SpeedButton3Click(); }); });
}

TFReplicar::~TFReplicar() {
    if (FReplicar == this) FReplicar = nullptr;
}

void TFReplicar::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::keepAbove(this, FMain);  // opened from the main window, it stays above it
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
    if (FMain) {
        FMain->lower();
        FMain->setEnabled(false);
    }
}

void TFReplicar::FormActivate() {
    CheckListBox2->clear();
    const QString current = FMain ? FMain->currentClient().Office : QString();
    for (const ReplicationClient &c : listReplicationClients(session::workingFolder(), current)) {
        auto *item = new QListWidgetItem(c.line, CheckListBox2);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TFReplicar::FormClose() {
    if (FMain) FMain->setEnabled(true);
}

void TFReplicar::SpeedButton1Click() { setAllChecked(CheckListBox2, true); }
void TFReplicar::SpeedButton2Click() { setAllChecked(CheckListBox2, false); }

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
    h.uploadPackage = [l](int, const QString &nnnn, const QString &package) {
        if (l->noConnection()) return;
        bool replaced = false;
        try {
            const comm::FtpAccount account = l->account();
            l->ConnectFtp(comm::kModeBajarSubir);
            comm::changeToUserSubfolder(*l, 0, account, QStringLiteral("tablas"));
            l->ftp1().setImageType();
            // The old package is replaced only once the new one is whole on the server.
            replaced = comm::safeReplace(*l, package, nnnn, false, FtpLayout::UserFolder);
        } catch (const YarvoError &) {
        }
        l->ftp1().quit();
        if (replaced) QFile::remove(package);
    };
    return h;
}

void TFReplicar::SpeedButton3Click() {
    if (running_) return;
    ReplicationRequest r;
    for (int i = 0; i < kReplicationItems && i < CheckListBox1->count(); ++i)
        r.items[i] = CheckListBox1->item(i)->checkState() == Qt::Checked;
    if (FMain) {
        const std::array<bool, kReplicationItems> items = r.items;
        r = FMain->replicationRequest();
        r.items = items;
    } else {
        r.today = QDate::currentDate();
    }
    QList<int> offices;
    for (int i = 0; i < CheckListBox2->count(); ++i)
        if (CheckListBox2->item(i)->checkState() == Qt::Checked)
            offices << officeOfReplicationLine(CheckListBox2->item(i)->text());
    auto skipped = std::make_shared<QStringList>();
    comm::FtpRequest req;
    req.kind = comm::FtpWork::Replication;
    req.work = [self = QPointer<TFReplicar>(this), r, offices, skipped](comm::FtpLink &link) {
        const ReplicationHooks hooks = ftpHooks(link, self);
        for (int office : offices) {
            if (link.AbortRequested) break;
            if (!replicateToClient(office, r, hooks)) *skipped << officeText(office);
        }
    };
    req.context = this;
    req.done = [this, skipped](const comm::FtpOutcome &o) {
        running_ = false;
        SpeedButton3->setEnabled(true);
        if (o.exception && !o.cancelled) ui::runGuarded([&] { std::rethrow_exception(o.exception); });
        // Whoever stopped the run knows it stopped: no box for what it left.
        if (!skipped->isEmpty() && !o.cancelled) ui::showMessage(replicationSkippedMessage(*skipped), this);
        close();
    };
    running_ = true;
    SpeedButton3->setEnabled(false);
    if (!comm::ftpService().submit(std::move(req))) {
        running_ = false;
        SpeedButton3->setEnabled(true);
    }
}
