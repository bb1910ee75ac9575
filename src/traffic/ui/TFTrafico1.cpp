#include "traffic/ui/TFTrafico1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "core/Session.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficListing.h"
#include "traffic/ui/PeriodPickers.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

using namespace yarvo;

TFTrafico1 *FTrafico1 = nullptr;

namespace {

const char *const kButtonNames[kCallTypeCount] = {
    "sbLocal",        "sbRegional",        "sbDDN",        "sbDDI",       "sbGratuita",
    "sbLocalCelular", "sbRegionalCelular", "sbDDNCelular", "sbDDICelular"};
const char *const kButtonCaptions[kCallTypeCount] = {
    "L=Local",          "O=Regional",          "N=DDN",          "I=DDI",         "G=Gratuitas",
    "LC=Local Celular", "OC=Regional Celular", "NC=DDN Celular", "IC=DDI Celular"};

QToolButton *toggle(const QString &name, const QString &caption, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// "Solo Oficinas con Trafico": an 18-character name ending in the window's kind.
bool holdsTrafficOfKind(const QString &folder, const QString &mode) {
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        if (name.size() == 18 && name.right(3).toUpper() == mode) return true;
    }
    return false;
}

}  // namespace

// A dialog for the window manager, with the buttons of a window: only a
// dialog stays tied above the window it was opened from (keepAbove).
TFTrafico1::TFTrafico1(const QString &mode, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint), mode_(mode) {
    setObjectName("FTrafico1");
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 670);
    yarvo::ui::keepOnScreen(this);  // shrinks to the screen's free area; the settings scroll when it is small

    GroupBox1 = new QGroupBox(QStringLiteral("Filtro"), this);
    GB1 = new QGroupBox(QStringLiteral("Desde"), GroupBox1);
    GB2 = new QGroupBox(QStringLiteral("Hasta"), GroupBox1);
    const traffic::ui::PeriodPickers period =
        traffic::ui::makePeriodPickers(GB1, GB2, QDate(2003, 1, 8), QTime(0, 0, 1), QDate(2003, 4, 5),
                                       QTime(23, 59, 59));
    DIni = period.dIni;
    TIni = period.tIni;
    DFin = period.dFin;
    TFin = period.tFin;
    lblTelefono = new QLabel(QStringLiteral("Telefono:"), GroupBox1);
    txtTelefono = new QLineEdit(GroupBox1);
    txtTelefono->setObjectName("txtTelefono");
    // txtTelefonoKeyPress: digits only.
    txtTelefono->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtTelefono));
    for (int i = 0; i < kCallTypeCount; ++i) {
        callTypeButtons[i] =
            toggle(QString::fromLatin1(kButtonNames[i]), QString::fromLatin1(kButtonCaptions[i]), GroupBox1);
        connect(callTypeButtons[i], &QToolButton::clicked, this,
                [this, i] { yarvo::ui::runGuarded([&] { callTypeClick(i); }); });
    }
    sbLocal = callTypeButtons[0];
    sbRegional = callTypeButtons[1];
    sbDDN = callTypeButtons[2];
    sbDDI = callTypeButtons[3];
    sbGratuita = callTypeButtons[4];
    sbLocalCelular = callTypeButtons[5];
    sbRegionalCelular = callTypeButtons[6];
    sbDDNCelular = callTypeButtons[7];
    sbDDICelular = callTypeButtons[8];
    btnConfigurar = new QPushButton(QStringLiteral("Configurar Filtros"), GroupBox1);
    btnConfigurar->setObjectName("btnConfigurar");
    btnConfigurar->setToolTip(QStringLiteral("Tar:1|tar2..."));
    auto *g1 = new QGridLayout(GroupBox1);
    g1->addWidget(GB1, 0, 0);
    g1->addWidget(GB2, 0, 1);
    g1->addWidget(lblTelefono, 1, 0);
    g1->addWidget(txtTelefono, 1, 1);
    // Left column the plain types, right column their cellular kin.
    const int place[kCallTypeCount][2] = {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    for (int i = 0; i < kCallTypeCount; ++i) g1->addWidget(callTypeButtons[i], place[i][0], place[i][1]);
    g1->addWidget(btnConfigurar, 6, 1);
    g1->setRowStretch(7, 1);

    GroupBox2 = new QGroupBox(QStringLiteral("Seteo"), this);
    txtSeparador = new QLineEdit(QStringLiteral(";"), GroupBox2);
    txtSeparador->setObjectName("txtSeparador");
    cbSalida = new QComboBox(GroupBox2);
    cbSalida->setObjectName("cbSalida");
    cbSalida->addItems({QStringLiteral("*.TXT"), QStringLiteral("*.XLS")});
    cbTipo = new QComboBox(GroupBox2);
    cbTipo->setObjectName("cbTipo");
    cbTipo->addItems({QStringLiteral("Totales"), QStringLiteral("Detalle")});
    auto *g2 = new QGridLayout(GroupBox2);
    g2->addWidget(new QLabel(QStringLiteral("Carácter separador"), GroupBox2), 0, 0);
    g2->addWidget(txtSeparador, 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("Archivo der salida"), GroupBox2), 1, 0);
    g2->addWidget(cbSalida, 1, 1);
    g2->addWidget(new QLabel(QStringLiteral(" Tipo de listado"), GroupBox2), 2, 0);
    g2->addWidget(cbTipo, 2, 1);

    GroupBox3 = new QGroupBox(this);
    sbTrafico = toggle(QStringLiteral("sbTrafico"), QStringLiteral("Solo Oficinas con Trafico"), GroupBox3);
    SpeedButton1 = new QToolButton(GroupBox3);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText(QStringLiteral("✔"));
    SpeedButton1->setToolTip(QStringLiteral("Todas"));
    SpeedButton2 = new QToolButton(GroupBox3);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText(QStringLiteral("✘"));
    SpeedButton2->setToolTip(QStringLiteral("Ninguna"));
    StringGridClientes = new QTableWidget(1, 5, GroupBox3);
    StringGridClientes->setObjectName("StringGridClientes");
    StringGridClientes->setHorizontalHeaderLabels({QString(), QStringLiteral("Nº Oficina"),
                                                   QStringLiteral("Denominación"), QStringLiteral("Acronimo"),
                                                   QStringLiteral("Reportado")});
    StringGridClientes->verticalHeader()->hide();
    StringGridClientes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridClientes->setColumnWidth(0, 20);
    StringGridClientes->setColumnWidth(1, 60);
    StringGridClientes->setColumnWidth(4, 100);
    StringGridClientes->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    StringGridClientes->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    StringGridClientes->viewport()->installEventFilter(this);
    auto *top3 = new QHBoxLayout;
    top3->addWidget(sbTrafico);
    top3->addStretch(1);
    top3->addWidget(SpeedButton1);
    top3->addWidget(SpeedButton2);
    auto *g3 = new QVBoxLayout(GroupBox3);
    g3->addLayout(top3);
    g3->addWidget(StringGridClientes, 1);

    btnListar = new QPushButton(QStringLiteral("Listar"), this);
    btnListar->setObjectName("btnListar");
    btnListarTRB = new QPushButton(QStringLiteral("Listar"), this);
    btnListarTRB->setObjectName("btnListarTRB");
    StatusBar1 = new QStatusBar(this);
    const int widths[3] = {100, 265, 100};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(StatusBar1);
        statusPanels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(statusPanels[i], i == 2 ? 1 : 0);
    }

    auto *left = new QVBoxLayout;
    left->addWidget(GroupBox1, 1);
    left->addWidget(GroupBox2);
    auto *right = new QVBoxLayout;
    right->addWidget(GroupBox3, 1);
    auto *listRow = new QHBoxLayout;
    listRow->addStretch(1);
    listRow->addWidget(btnListar);
    listRow->addWidget(btnListarTRB);
    listRow->addStretch(1);
    right->addLayout(listRow);
    auto *cols = new QHBoxLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(cols, 1);
    outer->addWidget(StatusBar1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(sbTrafico, &QToolButton::clicked, this, [this] { yarvo::ui::runGuarded([this] { sbTraficoClick(); }); });
    connect(btnConfigurar, &QPushButton::clicked, this, [this] { btnConfigurarClick(); });
    connect(btnListar, &QPushButton::clicked, this, [this] { yarvo::ui::runGuarded([this] { btnListarClick(); }); });
    connect(btnListarTRB, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { btnListarTRBClick(); }); });

    FormCreate();
}

TFTrafico1::~TFTrafico1() {
    if (FTrafico1 == this) FTrafico1 = nullptr;
}

void TFTrafico1::FormCreate() {
    ReportStopRequested = false;
    bool settingsRead = true;
    const QString ini = traffic::ui::configIniFile();
    if (QFileInfo::exists(ini)) {
        settingsRead = yarvo::ui::runGuarded([&] {
            ReportCriteria c = criteria();
            try {
                loadReportSettings(IniFile(ini), c);
            } catch (...) {
                applySettings(c);  // what was read before the bad value
                throw;
            }
            applySettings(c);
        });
    }
    if (settingsRead) yarvo::ui::runGuarded([this] { mostrar_lista(); });
}

void TFTrafico1::applySettings(const ReportCriteria &c) {
    for (int i = 0; i < kCallTypeCount; ++i) callTypeButtons[i]->setChecked(c.buttons[i]);
    sbTrafico->setChecked(c.onlyWithTraffic);
    cbTipo->setCurrentIndex(int(c.type));
    cbSalida->setCurrentIndex(int(c.output));
    txtSeparador->setText(c.separator);
    txtTelefono->setText(c.phonePrefix);
    if (c.startDate.isValid()) DIni->setDate(c.startDate);
    if (c.endDate.isValid()) DFin->setDate(c.endDate);
    if (c.startTime.isValid()) TIni->setTime(c.startTime);
    if (c.endTime.isValid()) TFin->setTime(c.endTime);
}

void TFTrafico1::showEvent(QShowEvent *e) {
    FormShow();
    QWidget::showEvent(e);
}

void TFTrafico1::FormShow() {
    btnListarTRB->setVisible(mode_ == QLatin1String("TRB"));
    btnListar->setVisible(mode_ == QLatin1String("TRF"));
    btnConfigurar->setVisible(mode_ == QLatin1String("TRF"));
}

int TFTrafico1::officeRowCount() const { return StringGridClientes->rowCount() + 1; }

QString TFTrafico1::officeCell(int row, int column) const {
    const QTableWidgetItem *it = row >= 1 ? StringGridClientes->item(row - 1, column) : nullptr;
    if (column == 0 && it) return it->data(Qt::UserRole).toString();
    return it ? it->text() : QString();
}

void TFTrafico1::setOfficeCell(int row, int column, const QString &text) {
    QTableWidgetItem *it = StringGridClientes->item(row - 1, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        StringGridClientes->setItem(row - 1, column, it);
    }
    if (column == 0) {
        // The tick column shows a check box for an office; the placeholder row none.
        it->setData(Qt::UserRole, text);
        if (text == QLatin1String(" "))
            it->setData(Qt::CheckStateRole, QVariant());
        else
            it->setData(Qt::CheckStateRole, text == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
    } else {
        it->setText(text);
    }
}

void TFTrafico1::mostrar_lista() {
    StringGridClientes->setRowCount(1);
    for (int c = 0; c < 5; ++c) setOfficeCell(1, c, QStringLiteral(" "));
    int row = 0;
    // The clients the rest of the program knows, from one listing, in office order.
    forEachClientWithRecord(session::workingFolder(), [&](int office, const QString &folder) {
        if (sbTrafico->isChecked() && !holdsTrafficOfKind(folder, mode_)) return;
        const ClientRecord rec = readClientRecord(folder);
        ++row;
        if (row > 1) StringGridClientes->setRowCount(row);
        setOfficeCell(row, 0, QString());
        setOfficeCell(row, 1, QString::number(office).rightJustified(5, '0'));
        setOfficeCell(row, 2, rec.Denomination);
        setOfficeCell(row, 3, rec.Acronym);
        setOfficeCell(row, 4, rec.Reported);
    });
}

void TFTrafico1::tilde_grilla(bool tick) {
    for (int r = 1; r < officeRowCount(); ++r)
        if (officeCell(r, 0) != QLatin1String(" ")) setOfficeCell(r, 0, tick ? QStringLiteral("S") : QString());
}

void TFTrafico1::StringGridClientesMouseUp(int row, int column) {
    if (column != 0 || row < 1 || row >= officeRowCount()) return;
    const QString t = officeCell(row, 0);
    if (t == QLatin1String(" ")) return;
    setOfficeCell(row, 0, t == QLatin1String("S") ? QString() : QStringLiteral("S"));
}

bool TFTrafico1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == StringGridClientes->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex idx = StringGridClientes->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (idx.isValid()) StringGridClientesMouseUp(idx.row() + 1, idx.column());
        return true;  // the grid itself toggles nothing
    }
    return QWidget::eventFilter(watched, event);
}

void TFTrafico1::btnConfigurarClick() {
    if (TFFiltroTrafico1 *f = traffic::ui::createRateFilterWindow()) {
        if (!f->isVisible()) yarvo::ui::keepAbove(f, this);  // opened from this window, it stays above it
        f->show();
        f->raise();
    }
}

void TFTrafico1::callTypeClick(int column) {
    if (mode_ != QLatin1String("TRF")) return;
    const bool empty = !FFiltroTrafico1 || FFiltroTrafico1->lists[column].isEmpty();
    if (empty && callTypeButtons[column]->isChecked()) {
        callTypeButtons[column]->setChecked(false);
        yarvo::ui::showMessage(QStringLiteral("Falta configurar el filtro"), this);
    }
}

ReportCriteria TFTrafico1::criteria() const {
    ReportCriteria c;
    c.kind = mode_ == QLatin1String("TRB") ? TrafficKind::Trb : TrafficKind::Trf;
    c.startDate = DIni->date();
    c.startTime = TIni->time();
    c.endDate = DFin->date();
    c.endTime = TFin->time();
    for (int i = 0; i < kCallTypeCount; ++i) c.buttons[i] = callTypeButtons[i]->isChecked();
    c.onlyWithTraffic = sbTrafico->isChecked();
    c.phonePrefix = txtTelefono->text();
    c.separator = txtSeparador->text();
    c.type = cbTipo->currentIndex() == 1 ? ReportType::Detalle : ReportType::Totales;
    c.output = cbSalida->currentIndex() == 1 ? ReportOutput::Xls : ReportOutput::Txt;
    for (int r = 1; r < officeRowCount(); ++r) c.offices.append({officeCell(r, 0), officeCell(r, 1), officeCell(r, 2)});
    c.workingFolder = withTrailingSlash(session::workingFolder());
    if (FFiltroTrafico1) c.rateFilter = FFiltroTrafico1->lists;
    return c;
}

void TFTrafico1::btnListarClick() { run(btnListar); }
void TFTrafico1::btnListarTRBClick() { run(btnListarTRB); }

void TFTrafico1::run(QPushButton *button) {
    if (running_) return;
    QWidget *const parts[] = {GroupBox1, GroupBox2, GroupBox3, button};
    for (QWidget *w : parts) w->setEnabled(false);
    running_ = true;
    bool hourglass = false;
    TrafficReportUnit *unit = nullptr;
    // However the run ends: controls back, and a close asked for meanwhile takes effect.
    auto finish = [&] {
        delete unit;
        unit_ = nullptr;
        if (hourglass) QApplication::restoreOverrideCursor();
        for (QWidget *w : parts) w->setEnabled(true);
        running_ = false;
        if (releaseAfterRun_) deleteLater();
    };
    try {
        const ReportCriteria c = criteria();
        const QString problem = checkReportCriteria(c);
        if (!problem.isEmpty()) {
            yarvo::ui::showMessage(problem, this);
            finish();
            return;
        }
        const QString filter = c.output == ReportOutput::Txt ? QStringLiteral("*.txt (*.txt);;*.* (*)")
                                                             : QStringLiteral("*.xls (*.xls);;*.* (*)");
        const QString ext = c.output == ReportOutput::Txt ? QStringLiteral(".txt") : QStringLiteral(".xls");
        QString chosen = yarvo::ui::saveFileName(QStringLiteral("Listar"), QString(), filter, saveName_ + ext, this);
        if (chosen.isEmpty()) {
            finish();
            return;
        }
        saveName_ = QFileInfo(chosen).completeBaseName();
        const QString target = reportTargetName(chosen, c.output);
        // Nothing is deleted beforehand: the finished report replaces the target.
        const QString denied = targetBlockedMessage(target);
        if (!denied.isEmpty()) {
            yarvo::ui::showMessage(denied, this);
            finish();
            return;
        }
        const QString question = targetReplaceQuestion(chosen, target);
        if (!question.isEmpty() && !yarvo::ui::askYesNo(question, this)) {
            finish();
            return;
        }
        IniFile ini(traffic::ui::configIniFile());
        saveReportSettings(c, ini);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        hourglass = true;
        unit = new TrafficReportUnit(listingFilterOf(c));
        unit_ = unit;
        if (ReportStopRequested) unit->requestStop();
        ReportHooks hooks;
        // Pending events at the first record and then every 256: often enough for
        // the windows, rare enough not to cost more than the reading.
        hooks.processEvents = [calls = 0]() mutable {
            if (calls++ % 256 == 0) QCoreApplication::processEvents();
        };
        hooks.officeStatus = [this](const QString &t) { statusPanels[1]->setText(t); };
        hooks.fileStatus = [this](const QString &t) { statusPanels[2]->setText(t); };
        const ReportRunResult r =
            runTrafficReport(c, target, programFolder(), traffic::ui::programSheetWriter(), *unit, hooks);
        finish();
        traffic::ui::openReport(r.target, this);
    } catch (...) {
        finish();
        throw;
    }
}

void TFTrafico1::closeEvent(QCloseEvent *e) {
    ReportStopRequested = true;
    if (unit_) unit_->requestStop();
    if (FTrafico1 == this) FTrafico1 = nullptr;
    if (running_)
        releaseAfterRun_ = true;  // released once the run has returned
    else
        deleteLater();
    e->accept();
}
