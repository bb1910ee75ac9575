#include "console/ui/SerialPage.h"

#include "console/ui/EquipmentPages.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/SerialPort.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace yarvo;

namespace {

const QStringList kSpeeds = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",
                             "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

}  // namespace

// The equipment pages this page sits on.
EquipmentPages *SerialPage::equipmentPages() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *pages = qobject_cast<EquipmentPages *>(w)) return pages;
    return nullptr;
}

SerialPage::SerialPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SerialPage"));
    call_ = std::make_unique<serial::SerialCall>(*this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QString::fromUtf8("Programa de Telesupervisión"), Panel1);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    CBCom = new QComboBox(Panel1);
    CBCom->setObjectName(QStringLiteral("CBCom"));
    for (int p = serial::kFirstPort; p <= serial::kLastPort; ++p) CBCom->addItem(QString::number(p));
    CBCom->setCurrentIndex(0);
    cbSeteo = new QComboBox(Panel1);
    cbSeteo->setObjectName(QStringLiteral("cbSeteo"));
    cbSeteo->addItems(kSpeeds);
    cbSeteo->setCurrentText(QStringLiteral("9600"));
    showSpeedSelector();
    CheckBox1 = new QCheckBox(QString::fromUtf8("Recepcion de tabla de tarifación"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1 = new QPushButton(QStringLiteral("Conectar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    // The header over two lines, so the page keeps to the width of an
    // 800 x 600 screen beside the page's scroll bar.
    auto *header = new QVBoxLayout(Panel1);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(Label1);
    auto *top = new QHBoxLayout;
    header->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Por Com ="), Panel1));
    top->addWidget(CBCom);
    top->addWidget(cbSeteo);
    top->addSpacing(16);
    top->addWidget(CheckBox1);
    top->addStretch(1);

    MM1 = new QTextEdit(this);
    MM1->setObjectName(QStringLiteral("MM1"));
    MM1->setReadOnly(true);
    MM1->setLineWrapMode(QTextEdit::NoWrap);
    connect(MM1, &QTextEdit::textChanged, this, [this] { MM1Change(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const QStringList captions = {"Paquetes recibidos:", "0", "Paquetes enviados:", "0", "Errores", "0"};
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new QLabel(captions[i], StatusBar1);
        panels_[i]->setMinimumWidth(i % 2 ? 50 : 120);
        StatusBar1->addWidget(panels_[i]);
    }

    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(Panel1, 1);
    row->addWidget(Button1);
    v->addLayout(row);
    v->addWidget(MM1, 1);
    v->addWidget(StatusBar1);

    Timer4 = new QTimer(this);
    Timer4->setObjectName(QStringLiteral("Timer4"));
    Timer4->setInterval(serial::kStepInterval);
    Timer5 = new QTimer(this);
    Timer5->setObjectName(QStringLiteral("Timer5"));
    Timer5->setInterval(serial::kWatchdogAfterTransfer);
    connect(Timer4, &QTimer::timeout, this, [this] { Timer4Timer(); });
    connect(Timer5, &QTimer::timeout, this, [this] { Timer5Timer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

SerialPage::~SerialPage() {
    Timer4->stop();
    Timer5->stop();
    // The window goes away (change of user): the port is not left held.
    if (call_) serial::ComClose(call_->port());
}

void SerialPage::showSpeedSelector() {
    cbSeteo->setHidden(!session::hasStartupParam(QStringLiteral("+P")) &&
                       !session::hasStartupParam(QStringLiteral("+VP")));
}

void SerialPage::showEvent(QShowEvent *e) {
    showSpeedSelector();
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------- handlers

void SerialPage::Button1Click() {
    if (FMain) connect(FMain, &TFMain::clientShown, this, &SerialPage::ClientShown, Qt::UniqueConnection);
    ui::runGuarded([this] {
        if (shownOffice() != logOffice_) {
            MM1->clear();
            logOffice_ = shownOffice();
        }
        call_->Conectar();
    });
}

void SerialPage::ClientShown() {
    // The call's own steps show the client again; only another client clears.
    if (call_->active() || shownOffice() == logOffice_) return;
    MM1->clear();
    for (int panel : {1, 3, 5}) setPanel(panel, QStringLiteral("0"));
    logOffice_ = shownOffice();
}

int SerialPage::shownOffice() const {
    bool ok = false;
    const int office = FMain ? FMain->currentClient().Office.trimmed().toInt(&ok) : 0;
    return ok ? office : -1;
}

void SerialPage::Timer4Timer() {
    // A step that fails leaves the step timer off; the watchdog ends the call.
    ui::runGuarded([this] { call_->step(); });
}

void SerialPage::Timer5Timer() {
    ui::runGuarded([this] { call_->watchdogFired(); });
}

void SerialPage::MM1Change() {
    QScrollBar *bar = MM1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString SerialPage::panelText(int panel) const { return panel >= 0 && panel < 6 ? panels_[panel]->text() : QString(); }

// ---------------------------------------------------------------- the call's view of the window

QString SerialPage::portText() const { return CBCom->currentText(); }
QString SerialPage::speedText() const { return cbSeteo->currentText(); }
QString SerialPage::clientNumberText() const { return FMain ? FMain->currentOffice() : QString(); }
QString SerialPage::equipmentClientNumberText() const { return FMain ? FMain->equipmentOffice() : QString(); }

bool SerialPage::accumulateTraffic() const {
    EquipmentPages *pages = equipmentPages();
    return pages && pages->accumulatesTraffic();
}

bool SerialPage::receiveTables() const { return CheckBox1->isChecked(); }

void SerialPage::logLine(const QString &line, bool red) {
    MM1->setTextColor(red ? Qt::red : Qt::black);
    MM1->append(line);
    MM1->setTextColor(Qt::black);
}

void SerialPage::showError(const QString &text) { ui::showMessage("Error: " + text, this); }

void SerialPage::setPanel(int panel, const QString &text) {
    if (panel >= 0 && panel < 6) panels_[panel]->setText(text);
}

void SerialPage::setStepTimer(bool on) {
    if (on)
        Timer4->start();
    else
        Timer4->stop();
}

void SerialPage::startWatchdog(int intervalMs) {
    Timer5->stop();
    Timer5->setInterval(intervalMs);
    Timer5->start();
}

void SerialPage::restartWatchdog() {
    Timer5->stop();
    Timer5->start();
}

void SerialPage::stopWatchdog() { Timer5->stop(); }

void SerialPage::setOtherTabsShown(bool shown) {
    if (FMain) FMain->setOtherPagesShown(shown);
    if (EquipmentPages *e = equipmentPages()) e->setOtherPagesShown(shown);
}

SerialPage::WindowState SerialPage::takeWindowState() const {
    WindowState s;
    s.taken = true;
    const QList<QWidget *> enabled = {Panel1, Button1};
    for (QWidget *w : enabled) s.enabled.emplace_back(w, w->isEnabled());
    return s;
}

void SerialPage::lockWindow() {
    before_ = takeWindowState();
    if (EquipmentPages *e = equipmentPages()) e->holdForSerialCall();
    // The main window notes its own state and keeps the client shown.
    if (FMain) FMain->holdForSerialCall();
    Panel1->setEnabled(false);
    Button1->setEnabled(false);
    setOtherTabsShown(false);
}

void SerialPage::restoreWindow() {
    if (!before_.taken) return;
    const WindowState s = std::exchange(before_, WindowState{});
    // The main window first (its edit mode as a whole, then each control),
    // then this page and the equipment pages exactly as they were.
    if (FMain) FMain->releaseAfterSerialCall();
    if (EquipmentPages *e = equipmentPages()) e->releaseAfterSerialCall();
    for (const auto &[w, on] : s.enabled)
        if (w) w->setEnabled(on);
}

void SerialPage::showClient() {
    if (FMain) FMain->refreshClient();
}

void SerialPage::resaveClient() {
    if (FMain) FMain->resaveClient();
}

void SerialPage::pause(int ms, std::function<void()> then) {
    if (waitHook) {
        waitHook(ms);
        then();
        return;
    }
    // Dropped with the page, whose end closes the port.
    QTimer::singleShot(ms, this, [then = std::move(then)] { ui::runGuarded(then); });
}
