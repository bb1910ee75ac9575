/*
 * Runs the serial call's page: it builds the controls, and passes the operator's click and two
 * timers' ticks to the SerialCall object held in call_. That object gets this page as its view,
 * through which it reads the settings, writes the log and counters, and drives the timers. The
 * main window and the equipment pages are looked up among the page's ancestors whenever they are
 * needed. A call is bracketed by lockWindow, which records state before disabling anything, and
 * restoreWindow, which puts it back. logOffice_ remembers which office the log belongs to.
 */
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

#include <array>

using namespace yarvo;

namespace {

// The chosen text is handed on as it stands by speedText. The constructor preselects "9600" by
// text, so that entry must stay in the list; without it the box would remain on the first one.
const QStringList kSpeeds = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",
                             "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

}  // namespace

// The equipment pages this page sits on.
EquipmentPages *SerialPage::equipmentPages() const {
    // Climbs the parent chain on every call instead of keeping a pointer, so the result follows
    // the page wherever it is placed. Null when no ancestor matches; callers test for that.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *pages = qobject_cast<EquipmentPages *>(w)) return pages;
    return nullptr;
}

// Same climb for the main window. The search starts at the parent, so it finds nothing until the
// page has been placed inside the window.
TFMain *SerialPage::mainWindow() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *main = qobject_cast<TFMain *>(w)) return main;
    return nullptr;
}

// The page's controls. Each control's objectName is its design name (tests
// find controls by it); the member names say what each control is.
struct SerialPage::Form {
    QWidget *settingsPanel = nullptr;       // "Panel1": holds the call's settings; locked during a call
    QLabel *title = nullptr;                // "Label1": "Programa de Telesupervisión"
    QComboBox *port = nullptr;              // "CBCom": "1" to "8"
    QComboBox *speed = nullptr;             // "cbSeteo": shown with "+P" or "+VP"
    QCheckBox *receiveTablesBox = nullptr;  // "CheckBox1": "Recepcion de tabla de tarifación"
    QPushButton *connectButton = nullptr;   // "Button1": "Conectar"
    QTextEdit *log = nullptr;               // "MM1": the call log
    QStatusBar *counters = nullptr;         // "StatusBar1": six panels, the counts in 1, 3 and 5
    std::array<QLabel *, 6> panels{};       // the status bar's panels
    QTimer *stepTimer = nullptr;            // "Timer4": one call step
    QTimer *watchdog = nullptr;             // "Timer5"
};

// The form holds plain pointers; the widgets and timers belong to their Qt parents, which delete
// them.
SerialPage::SerialPage(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("SerialPage"));
    // Created while every pointer in the form is still null, so the SerialCall constructor must
    // not use this page's controls.
    call_ = std::make_unique<serial::SerialCall>(*this);

    ui_->settingsPanel = new QWidget(this);
    ui_->settingsPanel->setObjectName(QStringLiteral("Panel1"));
    ui_->title = new QLabel(QString::fromUtf8("Programa de Telesupervisión"), ui_->settingsPanel);
    ui_->title->setObjectName(QStringLiteral("Label1"));
    QFont f = ui_->title->font();
    f.setBold(true);
    ui_->title->setFont(f);
    ui_->port = new QComboBox(ui_->settingsPanel);
    ui_->port->setObjectName(QStringLiteral("CBCom"));
    // The item text is the port number itself, so index 0 is kFirstPort and portText needs no
    // conversion table.
    for (int p = serial::kFirstPort; p <= serial::kLastPort; ++p) ui_->port->addItem(QString::number(p));
    ui_->port->setCurrentIndex(0);
    ui_->speed = new QComboBox(ui_->settingsPanel);
    ui_->speed->setObjectName(QStringLiteral("cbSeteo"));
    ui_->speed->addItems(kSpeeds);
    ui_->speed->setCurrentText(QStringLiteral("9600"));
    showSpeedSelector();
    ui_->receiveTablesBox = new QCheckBox(QString::fromUtf8("Recepcion de tabla de tarifación"), ui_->settingsPanel);
    ui_->receiveTablesBox->setObjectName(QStringLiteral("CheckBox1"));
    // A child of the page, not of the settings panel: disabling the panel does not reach it, which
    // is why lockWindow and takeWindowState handle both.
    ui_->connectButton = new QPushButton(QStringLiteral("Conectar"), this);
    ui_->connectButton->setObjectName(QStringLiteral("Button1"));

    // The header over two lines, so the page keeps to the width of an
    // 800 x 600 screen beside the page's scroll bar.
    auto *header = new QVBoxLayout(ui_->settingsPanel);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(ui_->title);
    auto *top = new QHBoxLayout;
    header->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Por Com ="), ui_->settingsPanel));
    top->addWidget(ui_->port);
    top->addWidget(ui_->speed);
    top->addSpacing(16);
    top->addWidget(ui_->receiveTablesBox);
    top->addStretch(1);

    ui_->log = new QTextEdit(this);
    ui_->log->setObjectName(QStringLiteral("MM1"));
    ui_->log->setReadOnly(true);
    ui_->log->setLineWrapMode(QTextEdit::NoWrap);
    connect(ui_->log, &QTextEdit::textChanged, this, [this] { MM1Change(); });

    ui_->counters = new QStatusBar(this);
    ui_->counters->setObjectName(QStringLiteral("StatusBar1"));
    ui_->counters->setSizeGripEnabled(false);
    const QStringList captions = {"Paquetes recibidos:", "0", "Paquetes enviados:", "0", "Errores", "0"};
    // Even panels carry captions and odd ones the counts, hence the narrower width for odd
    // indexes: panel 2 gets 120 pixels, panel 3 gets 50.
    for (int i = 0; i < 6; ++i) {
        ui_->panels[i] = new QLabel(captions[i], ui_->counters);
        ui_->panels[i]->setMinimumWidth(i % 2 ? 50 : 120);
        ui_->counters->addWidget(ui_->panels[i]);
    }

    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(ui_->settingsPanel, 1);
    row->addWidget(ui_->connectButton);
    v->addLayout(row);
    v->addWidget(ui_->log, 1);
    v->addWidget(ui_->counters);

    // Neither timer is started here; setStepTimer, startWatchdog and restartWatchdog do that. Both
    // repeat until they are stopped.
    ui_->stepTimer = new QTimer(this);
    ui_->stepTimer->setObjectName(QStringLiteral("Timer4"));
    ui_->stepTimer->setInterval(serial::kStepInterval);
    ui_->watchdog = new QTimer(this);
    ui_->watchdog->setObjectName(QStringLiteral("Timer5"));
    ui_->watchdog->setInterval(serial::kWatchdogAfterTransfer);
    connect(ui_->stepTimer, &QTimer::timeout, this, [this] { Timer4Timer(); });
    connect(ui_->watchdog, &QTimer::timeout, this, [this] { Timer5Timer(); });
    connect(ui_->connectButton, &QPushButton::clicked, this, [this] { Button1Click(); });
}

SerialPage::~SerialPage() {
    ui_->stepTimer->stop();
    ui_->watchdog->stop();
    // The window goes away (change of user): the port is not left held.
    if (call_) serial::ComClose(call_->port());
}

// Hidden only when both parameters are absent; either one is enough to show the box. Hiding does
// not change its selection, so speedText still answers "9600" if nobody chose another speed.
void SerialPage::showSpeedSelector() {
    ui_->speed->setHidden(!session::hasStartupParam(QStringLiteral("+P")) &&
                          !session::hasStartupParam(QStringLiteral("+VP")));
}

void SerialPage::showEvent(QShowEvent *e) {
    showSpeedSelector();
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------- handlers

void SerialPage::Button1Click() {
    // Connected at the click because the constructor may run before the page has a main window
    // above it. UniqueConnection keeps repeated clicks from adding further connections; it works
    // only with a member function, so a lambda could not replace ClientShown here.
    if (TFMain *main = mainWindow())
        connect(main, &TFMain::clientShown, this, &SerialPage::ClientShown, Qt::UniqueConnection);
    ui::runGuarded([this] {
        // The log is kept when the same office calls again and cleared when the office differs.
        // logOffice_ is set before the call starts, so ClientShown then recognises this office as
        // the log's own.
        if (shownOffice() != logOffice_) {
            ui_->log->clear();
            logOffice_ = shownOffice();
        }
        call_->Conectar();
    });
}

void SerialPage::ClientShown() {
    // The call's own steps show the client again; only another client clears.
    if (call_->active() || shownOffice() == logOffice_) return;
    ui_->log->clear();
    // The odd panels are the counts; the captions between them stay.
    for (int panel : {1, 3, 5}) setPanel(panel, QStringLiteral("0"));
    logOffice_ = shownOffice();
}

// Gives -1 when there is no main window or the office text is not a number, so such states compare
// equal to each other and differ from office 0. For example " 12 " gives 12, and an empty text
// gives -1.
int SerialPage::shownOffice() const {
    bool ok = false;
    const TFMain *main = mainWindow();
    const int office = main ? main->currentClient().Office.trimmed().toInt(&ok) : 0;
    return ok ? office : -1;
}

void SerialPage::Timer4Timer() {
    // A step that fails leaves the step timer off; the watchdog ends the call.
    ui::runGuarded([this] { call_->step(); });
}

void SerialPage::Timer5Timer() {
    ui::runGuarded([this] { call_->watchdogFired(); });
}

// Runs on every change of the log and moves the scroll bar to its end, so the newest line stays in
// view even if the operator had scrolled up.
void SerialPage::MM1Change() {
    QScrollBar *bar = ui_->log->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString SerialPage::panelText(int panel) const {
    return panel >= 0 && panel < 6 ? ui_->panels[panel]->text() : QString();
}

// ---------------------------------------------------------------- the call's view of the window

QString SerialPage::portText() const { return ui_->port->currentText(); }
QString SerialPage::speedText() const { return ui_->speed->currentText(); }
QString SerialPage::clientNumberText() const {
    const TFMain *main = mainWindow();
    return main ? main->currentOffice() : QString();
}
QString SerialPage::equipmentClientNumberText() const {
    const TFMain *main = mainWindow();
    return main ? main->equipmentOffice() : QString();
}

// Without equipment pages above this one the answer is false.
bool SerialPage::accumulateTraffic() const {
    EquipmentPages *pages = equipmentPages();
    return pages && pages->accumulatesTraffic();
}

bool SerialPage::receiveTables() const { return ui_->receiveTablesBox->isChecked(); }

// append uses the current text colour, so it must be set first. It goes back to black afterwards,
// so red does not carry over to later text.
void SerialPage::logLine(const QString &line, bool red) {
    ui_->log->setTextColor(red ? Qt::red : Qt::black);
    ui_->log->append(line);
    ui_->log->setTextColor(Qt::black);
}

void SerialPage::showError(const QString &text) { ui::showMessage("Error: " + text, this); }

// A panel number outside 0 to 5 is ignored, as panelText answers it with an empty text.
void SerialPage::setPanel(int panel, const QString &text) {
    if (panel >= 0 && panel < 6) ui_->panels[panel]->setText(text);
}

// Starting a timer that already runs begins its interval again, so a repeated "on" postpones the
// next step.
void SerialPage::setStepTimer(bool on) {
    if (on)
        ui_->stepTimer->start();
    else
        ui_->stepTimer->stop();
}

// The new interval stays in the timer, and restartWatchdog counts it again from zero without
// having to know it.
void SerialPage::startWatchdog(int intervalMs) {
    ui_->watchdog->stop();
    ui_->watchdog->setInterval(intervalMs);
    ui_->watchdog->start();
}

void SerialPage::restartWatchdog() {
    ui_->watchdog->stop();
    ui_->watchdog->start();
}

void SerialPage::stopWatchdog() { ui_->watchdog->stop(); }

// Two levels of tabs are switched together: the main window's pages and the equipment pages around
// this one.
void SerialPage::setOtherTabsShown(bool shown) {
    if (TFMain *main = mainWindow()) main->setOtherPagesShown(shown);
    if (EquipmentPages *e = equipmentPages()) e->setOtherPagesShown(shown);
}

// isEnabled is also false when a parent is disabled, so this must run before any surrounding
// widget is locked; otherwise a control would be recorded as disabled and stay so after the call.
SerialPage::WindowState SerialPage::takeWindowState() const {
    WindowState s;
    s.taken = true;
    const QList<QWidget *> enabled = {ui_->settingsPanel, ui_->connectButton};
    for (QWidget *w : enabled) s.enabled.emplace_back(w, w->isEnabled());
    return s;
}

// The order matters: this page, the equipment pages and the main window each note their state
// first, and only then are controls disabled and tabs hidden. Hiding earlier would make the hidden
// tabs the state to return to.
void SerialPage::lockWindow() {
    before_ = takeWindowState();
    if (EquipmentPages *e = equipmentPages()) e->holdForSerialCall();
    // The main window notes its own state and keeps the client shown.
    if (TFMain *main = mainWindow()) main->holdForSerialCall();
    ui_->settingsPanel->setEnabled(false);
    ui_->connectButton->setEnabled(false);
    setOtherTabsShown(false);
}

void SerialPage::restoreWindow() {
    if (!before_.taken) return;
    // before_ is emptied before anything is released, so a second or nested call finds taken false
    // and returns without restoring twice.
    const WindowState s = std::exchange(before_, WindowState{});
    // The main window first (its edit mode as a whole, then each control),
    // then this page and the equipment pages exactly as they were.
    if (TFMain *main = mainWindow()) main->releaseAfterSerialCall();
    if (EquipmentPages *e = equipmentPages()) e->releaseAfterSerialCall();
    for (const auto &[w, on] : s.enabled)
        if (w) w->setEnabled(on);
}

void SerialPage::showClient() {
    if (TFMain *main = mainWindow()) main->refreshClient();
}

void SerialPage::resaveClient() {
    if (TFMain *main = mainWindow()) main->resaveClient();
}

// With waitHook set, the wait and the continuation both run before pause returns, and an exception
// from the continuation reaches the caller. Otherwise pause returns at once and the continuation
// runs later from the event loop, inside runGuarded. Work that must follow the wait therefore
// belongs in the continuation, not after the call to pause.
void SerialPage::pause(int ms, std::function<void()> then) {
    if (waitHook) {
        waitHook(ms);
        then();
        return;
    }
    // Dropped with the page, whose end closes the port.
    QTimer::singleShot(ms, this, [then = std::move(then)] { ui::runGuarded(then); });
}
