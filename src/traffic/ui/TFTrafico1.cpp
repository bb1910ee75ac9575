/*
 * Gathers the choices for a traffic listing (period, call types, number prefix, ticked offices)
 * and runs it as a TrafficReportJob on a thread of its own. The mode, "TRF" or "TRB", decides
 * which list button shows and whether the rate filter can be configured here. run() turns the
 * controls into one ReportCriteria, checks it, asks for the target and starts the job; runEnded()
 * lets the job go and unlocks the controls. The office grid itself stores the ticks, which
 * criteria() reads back. Closing asks a run to stop and puts off deleting the window until it has
 * returned.
 */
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
#include <array>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficListing.h"
#include "traffic/TrafficReportJob.h"
#include "traffic/ui/PeriodPickers.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

using namespace yarvo;

// The window's controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TFTrafico1::Form {
    QGroupBox *filterBox = nullptr;                      // "GroupBox1": "Filtro"
    QGroupBox *fromBox = nullptr;                        // "GB1": "Desde"
    QGroupBox *toBox = nullptr;                          // "GB2": "Hasta"
    QDateEdit *startDate = nullptr, *endDate = nullptr;  // "DIni", "DFin"
    QTimeEdit *startTime = nullptr, *endTime = nullptr;  // "TIni", "TFin"
    QLabel *phoneLabel = nullptr;                        // "lblTelefono"
    QLineEdit *phonePrefix = nullptr;                    // "txtTelefono": dialled-number prefix
    // "sbLocal" .. "sbDDICelular", by filter column.
    std::array<QToolButton *, kCallTypeCount> callTypeButtons{};
    QPushButton *rateFilterButton = nullptr;  // "btnConfigurar": "Configurar Filtros"

    QGroupBox *settingsBox = nullptr;  // "GroupBox2": "Seteo"
    QLineEdit *separator = nullptr;    // "txtSeparador"
    QComboBox *outputCombo = nullptr;  // "cbSalida": *.TXT / *.XLS
    QComboBox *typeCombo = nullptr;    // "cbTipo": Totales / Detalle

    QGroupBox *officesBox = nullptr;               // "GroupBox3"
    QToolButton *onlyWithTrafficButton = nullptr;  // "sbTrafico": "Solo Oficinas con Trafico"
    QToolButton *tickAllButton = nullptr;          // "SpeedButton1": "Todas"
    QToolButton *untickAllButton = nullptr;        // "SpeedButton2": "Ninguna"
    QTableWidget *officeGrid = nullptr;            // "StringGridClientes"

    QPushButton *listTrfButton = nullptr;  // "btnListar": a TRF run
    QPushButton *listTrbButton = nullptr;  // "btnListarTRB": a TRB run
    QStatusBar *statusBar = nullptr;       // "StatusBar1"
    // Panel 0 tells how a run ended, panel 1 the office and panel 2 the file it is at or stopped
    // at.
    QLabel *statusPanels[3] = {};
};

const QString TFTrafico1::kRunCancelled =
    QString::fromUtf8("Listado cancelado: el archivo de salida quedó como estaba");
const QString TFTrafico1::kOfficesLeftOut = QString::fromUtf8(
    "No figuran en la lista de oficinas estas carpetas de cliente: no se pudieron leer sus archivos.");
const QString TFTrafico1::kRunStoppedByClose =
    QString::fromUtf8("El listado anterior se detuvo al cerrar su ventana: el archivo de salida quedó como estaba");

namespace {

// The position is the call type's column, shared by the captions below, callTypeButtons,
// ReportCriteria::buttons and the rate filter's lists(). Index 5, for example, is "sbLocalCelular"
// with the caption "LC=Local Celular". Reordering one of them alone would tie a button to another
// type's filter.
const char *const kButtonNames[kCallTypeCount] = {
    "sbLocal",        "sbRegional",        "sbDDN",        "sbDDI",       "sbGratuita",
    "sbLocalCelular", "sbRegionalCelular", "sbDDNCelular", "sbDDICelular"};
const char *const kButtonCaptions[kCallTypeCount] = {
    "L=Local",          "O=Regional",          "N=DDN",          "I=DDI",         "G=Gratuitas",
    "LC=Local Celular", "OC=Regional Celular", "NC=DDN Celular", "IC=DDI Celular"};

// Checkable, so the pressed state itself is the setting: criteria() reads it and applySettings()
// restores it.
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
    // Looks only at the folder's own entries, not below them, and counts subfolders and hidden
    // entries too. It stops at the first match, and a folder without entries gives false.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        // The 18 characters include the ending: "ABCDEFGHIJKLMN.trf" is 14 + 1 + 3 and matches
        // mode "TRF". Only the name is put in upper case, so the mode must already be.
        if (name.size() == 18 && name.right(3).toUpper() == mode) return true;
    }
    return false;
}

}  // namespace

// A dialog for the window manager, with the buttons of a window: only a
// dialog stays tied above the window it was opened from (keepAbove).
TFTrafico1::TFTrafico1(const QString &mode, traffic::ui::TrafficWindows &windows, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Form>()),
      mode_(mode),
      windows_(windows) {
    setObjectName("FTrafico1");
    // closeEvent decides when the window is deleted, because a run may still need it after the
    // close; Qt must not delete it on its own.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 670);
    yarvo::ui::keepOnScreen(this);  // shrinks to the screen's free area; the settings scroll when it is small

    ui_->filterBox = new QGroupBox(QStringLiteral("Filtro"), this);
    ui_->filterBox->setObjectName("GroupBox1");
    ui_->fromBox = new QGroupBox(QStringLiteral("Desde"), ui_->filterBox);
    ui_->fromBox->setObjectName("GB1");
    ui_->toBox = new QGroupBox(QStringLiteral("Hasta"), ui_->filterBox);
    ui_->toBox->setObjectName("GB2");
    // This period stands until the ini file supplies another; applySettings replaces a date or
    // time only by a valid one.
    const traffic::ui::PeriodPickers period =
        traffic::ui::makePeriodPickers(ui_->fromBox, ui_->toBox, QDate(2003, 1, 8), QTime(0, 0, 1), QDate(2003, 4, 5),
                                       QTime(23, 59, 59));
    ui_->startDate = period.dIni;
    ui_->startTime = period.tIni;
    ui_->endDate = period.dFin;
    ui_->endTime = period.tFin;
    ui_->phoneLabel = new QLabel(QStringLiteral("Telefono:"), ui_->filterBox);
    ui_->phoneLabel->setObjectName("lblTelefono");
    ui_->phonePrefix = new QLineEdit(ui_->filterBox);
    ui_->phonePrefix->setObjectName("txtTelefono");
    // txtTelefonoKeyPress: digits only.
    ui_->phonePrefix->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->phonePrefix));
    for (int i = 0; i < kCallTypeCount; ++i) {
        ui_->callTypeButtons[i] =
            toggle(QString::fromLatin1(kButtonNames[i]), QString::fromLatin1(kButtonCaptions[i]), ui_->filterBox);
        // Tied to clicked and not to toggled, so the setChecked calls in applySettings and
        // callTypeClick do not set off the filter check again.
        connect(ui_->callTypeButtons[i], &QToolButton::clicked, this,
                [this, i] { yarvo::ui::runGuarded([&] { callTypeClick(i); }); });
    }
    ui_->rateFilterButton = new QPushButton(QStringLiteral("Configurar Filtros"), ui_->filterBox);
    ui_->rateFilterButton->setObjectName("btnConfigurar");
    ui_->rateFilterButton->setToolTip(QStringLiteral("Tar:1|tar2..."));
    auto *g1 = new QGridLayout(ui_->filterBox);
    g1->addWidget(ui_->fromBox, 0, 0);
    g1->addWidget(ui_->toBox, 0, 1);
    g1->addWidget(ui_->phoneLabel, 1, 0);
    g1->addWidget(ui_->phonePrefix, 1, 1);
    // Left column the plain types, right column their cellular kin.
    const int place[kCallTypeCount][2] = {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    for (int i = 0; i < kCallTypeCount; ++i) g1->addWidget(ui_->callTypeButtons[i], place[i][0], place[i][1]);
    g1->addWidget(ui_->rateFilterButton, 6, 1);
    g1->setRowStretch(7, 1);

    ui_->settingsBox = new QGroupBox(QStringLiteral("Seteo"), this);
    ui_->settingsBox->setObjectName("GroupBox2");
    ui_->separator = new QLineEdit(QStringLiteral(";"), ui_->settingsBox);
    ui_->separator->setObjectName("txtSeparador");
    ui_->outputCombo = new QComboBox(ui_->settingsBox);
    ui_->outputCombo->setObjectName("cbSalida");
    ui_->outputCombo->addItems({QStringLiteral("*.TXT"), QStringLiteral("*.XLS")});
    ui_->typeCombo = new QComboBox(ui_->settingsBox);
    ui_->typeCombo->setObjectName("cbTipo");
    ui_->typeCombo->addItems({QStringLiteral("Totales"), QStringLiteral("Detalle")});
    auto *g2 = new QGridLayout(ui_->settingsBox);
    g2->addWidget(new QLabel(QStringLiteral("Carácter separador"), ui_->settingsBox), 0, 0);
    g2->addWidget(ui_->separator, 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("Archivo der salida"), ui_->settingsBox), 1, 0);
    g2->addWidget(ui_->outputCombo, 1, 1);
    g2->addWidget(new QLabel(QStringLiteral(" Tipo de listado"), ui_->settingsBox), 2, 0);
    g2->addWidget(ui_->typeCombo, 2, 1);

    ui_->officesBox = new QGroupBox(this);
    ui_->officesBox->setObjectName("GroupBox3");
    ui_->onlyWithTrafficButton =
        toggle(QStringLiteral("sbTrafico"), QStringLiteral("Solo Oficinas con Trafico"), ui_->officesBox);
    ui_->tickAllButton = new QToolButton(ui_->officesBox);
    ui_->tickAllButton->setObjectName("SpeedButton1");
    ui_->tickAllButton->setText(QStringLiteral("✔"));
    ui_->tickAllButton->setToolTip(QStringLiteral("Todas"));
    ui_->untickAllButton = new QToolButton(ui_->officesBox);
    ui_->untickAllButton->setObjectName("SpeedButton2");
    ui_->untickAllButton->setText(QStringLiteral("✘"));
    ui_->untickAllButton->setToolTip(QStringLiteral("Ninguna"));
    // The titles are in the header here, not in a table row, so table row 0 is the first office.
    // officeCell and setOfficeCell count from 1 and subtract 1.
    ui_->officeGrid = new QTableWidget(1, 5, ui_->officesBox);
    ui_->officeGrid->setObjectName("StringGridClientes");
    ui_->officeGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Nº Oficina"), QStringLiteral("Denominación"),
                                                QStringLiteral("Acronimo"), QStringLiteral("Reportado")});
    ui_->officeGrid->verticalHeader()->hide();
    ui_->officeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->officeGrid->setColumnWidth(0, 20);
    ui_->officeGrid->setColumnWidth(1, 60);
    ui_->officeGrid->setColumnWidth(4, 100);
    ui_->officeGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ui_->officeGrid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // An item view gets its mouse events through the viewport, so the filter must sit there for
    // eventFilter to see the clicks on the tick column.
    ui_->officeGrid->viewport()->installEventFilter(this);
    auto *top3 = new QHBoxLayout;
    top3->addWidget(ui_->onlyWithTrafficButton);
    top3->addStretch(1);
    top3->addWidget(ui_->tickAllButton);
    top3->addWidget(ui_->untickAllButton);
    auto *g3 = new QVBoxLayout(ui_->officesBox);
    g3->addLayout(top3);
    g3->addWidget(ui_->officeGrid, 1);

    ui_->listTrfButton = new QPushButton(QStringLiteral("Listar"), this);
    ui_->listTrfButton->setObjectName("btnListar");
    ui_->listTrbButton = new QPushButton(QStringLiteral("Listar"), this);
    ui_->listTrbButton->setObjectName("btnListarTRB");
    ui_->statusBar = new QStatusBar(this);
    ui_->statusBar->setObjectName("StatusBar1");
    const int widths[3] = {100, 265, 100};
    for (int i = 0; i < 3; ++i) {
        ui_->statusPanels[i] = new QLabel(ui_->statusBar);
        ui_->statusPanels[i]->setMinimumWidth(widths[i]);
        // The spare width goes 2 to 1 between the ending text and the file; the office panel in
        // the middle has no stretch.
        ui_->statusBar->addWidget(ui_->statusPanels[i], i == 0 ? 2 : i == 2 ? 1 : 0);
    }
    // How a run ended takes the room left and never widens the window on a
    // small screen; its tip holds the whole text.
    ui_->statusPanels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *left = new QVBoxLayout;
    left->addWidget(ui_->filterBox, 1);
    left->addWidget(ui_->settingsBox);
    auto *right = new QVBoxLayout;
    right->addWidget(ui_->officesBox, 1);
    auto *listRow = new QHBoxLayout;
    listRow->addStretch(1);
    listRow->addWidget(ui_->listTrfButton);
    listRow->addWidget(ui_->listTrbButton);
    listRow->addStretch(1);
    right->addLayout(listRow);
    auto *cols = new QHBoxLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(cols, 1);
    outer->addWidget(ui_->statusBar);

    connect(ui_->tickAllButton, &QToolButton::clicked, this, [this] { tilde_grilla(true); });
    connect(ui_->untickAllButton, &QToolButton::clicked, this, [this] { tilde_grilla(false); });
    connect(ui_->onlyWithTrafficButton, &QToolButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { mostrar_lista(); }); });
    connect(ui_->rateFilterButton, &QPushButton::clicked, this, [this] { btnConfigurarClick(); });
    connect(ui_->listTrfButton, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { run(ui_->listTrfButton); }); });
    connect(ui_->listTrbButton, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { run(ui_->listTrbButton); }); });

    // Comes last because it fills the controls and may show messages, so the widgets and their
    // connections must all be in place.
    FormCreate();
}

// Done in the body, while the controls and the other members still exist, since the job's signals
// are connected to code that uses them.
TFTrafico1::~TFTrafico1() {
    // A run still under way (the program ends) is stopped and waited for here.
    job_.reset();
}

// Restores the saved choices, then lists the offices. The order matters: mostrar_lista looks at
// the "only with traffic" button, which the settings may have set. A value that cannot be read is
// reported by runGuarded, and the office list is then not filled.
void TFTrafico1::FormCreate() {
    reportStopRequested_ = false;
    bool settingsRead = true;
    const QString ini = traffic::ui::configIniFile();
    if (QFileInfo::exists(ini)) {
        settingsRead = yarvo::ui::runGuarded([&] {
            // Starts from the controls as they stand, so whatever loadReportSettings leaves alone
            // goes back unchanged.
            ReportCriteria c = criteria();
            try {
                loadReportSettings(IniFile(ini), c);
            } catch (...) {
                applySettings(c);  // what was read before the bad value
                // Passed on so that runGuarded reports it and returns false, which settingsRead
                // keeps.
                throw;
            }
            applySettings(c);
        });
    }
    if (settingsRead) yarvo::ui::runGuarded([this] { mostrar_lista(); });
}

// The inverse of criteria() for the saved choices. The casts need the enum values to equal the
// combo positions, with Totales and Txt at 0 and Detalle and Xls at 1. An invalid date or time
// leaves its picker as it was.
void TFTrafico1::applySettings(const ReportCriteria &c) {
    for (int i = 0; i < kCallTypeCount; ++i) ui_->callTypeButtons[i]->setChecked(c.buttons[i]);
    ui_->onlyWithTrafficButton->setChecked(c.onlyWithTraffic);
    ui_->typeCombo->setCurrentIndex(int(c.type));
    ui_->outputCombo->setCurrentIndex(int(c.output));
    ui_->separator->setText(c.separator);
    ui_->phonePrefix->setText(c.phonePrefix);
    if (c.startDate.isValid()) ui_->startDate->setDate(c.startDate);
    if (c.endDate.isValid()) ui_->endDate->setDate(c.endDate);
    if (c.startTime.isValid()) ui_->startTime->setTime(c.startTime);
    if (c.endTime.isValid()) ui_->endTime->setTime(c.endTime);
}

void TFTrafico1::showEvent(QShowEvent *e) {
    FormShow();
    QWidget::showEvent(e);
}

// Both list buttons read "Listar" and share one place in the layout; the mode leaves one of them
// visible.
void TFTrafico1::FormShow() {
    ui_->listTrbButton->setVisible(mode_ == QLatin1String("TRB"));
    ui_->listTrfButton->setVisible(mode_ == QLatin1String("TRF"));
    ui_->rateFilterButton->setVisible(mode_ == QLatin1String("TRF"));
}

// Counts a title row 0 that the table does not have, so loops go from 1 to below this value: 3
// offices give 4, and the rows are 1, 2 and 3.
int TFTrafico1::officeRowCount() const { return ui_->officeGrid->rowCount() + 1; }

// Column 0 has no text; its state is kept under Qt::UserRole as "S" for ticked, empty for not
// ticked and a single space for the placeholder row. Row 0 and cells without an item read as
// empty.
QString TFTrafico1::officeCell(int row, int column) const {
    const QTableWidgetItem *it = row >= 1 ? ui_->officeGrid->item(row - 1, column) : nullptr;
    if (column == 0 && it) return it->data(Qt::UserRole).toString();
    return it ? it->text() : QString();
}

// The row must be 1 or more and already exist in the table, which is why mostrar_lista grows the
// table before it fills a row.
void TFTrafico1::setOfficeCell(int row, int column, const QString &text) {
    QTableWidgetItem *it = ui_->officeGrid->item(row - 1, column);
    if (!it) {
        it = new QTableWidgetItem;
        // Without Qt::ItemIsUserCheckable the grid does not change the check box by itself; ticks
        // change only through this method, which keeps the box and the stored state equal.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui_->officeGrid->setItem(row - 1, column, it);
    }
    if (column == 0) {
        // The tick column shows a check box for an office; the placeholder row none.
        it->setData(Qt::UserRole, text);
        // An item draws a check box only while it has a check state, so the empty QVariant takes
        // the box away.
        if (text == QLatin1String(" "))
            it->setData(Qt::CheckStateRole, QVariant());
        else
            it->setData(Qt::CheckStateRole, text == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
    } else {
        it->setText(text);
    }
}

// Rebuilds the list from the client folders, so ticks made before are lost. It starts with one
// placeholder row of single spaces, which the first office overwrites; if no office qualifies it
// stays, and it cannot be ticked.
void TFTrafico1::mostrar_lista() {
    ui_->officeGrid->setRowCount(1);
    for (int c = 0; c < 5; ++c) setOfficeCell(1, c, QStringLiteral(" "));
    int row = 0;
    QStringList unreadable;
    // The clients the rest of the program knows, from one listing, in office order.
    forEachClientWithRecord(session::workingFolder(), [&](int office, const QString &folder) {
        // Checked before the record is read, so with the button down a damaged record in a folder
        // without such traffic is not reported either.
        if (ui_->onlyWithTrafficButton->isChecked() && !holdsTrafficOfKind(folder, mode_)) return;
        ClientRecord rec;
        try {
            rec = readClientRecord(folder);
        } catch (const FileError &e) {
            // A record that cannot be read (damaged) hides only its own office.
            unreadable << QFileInfo(QDir::cleanPath(folder)).fileName() + QStringLiteral(": ") + e.message();
            return;
        }
        ++row;
        // Row 1 is there from the start, so the table grows only from the second office on.
        if (row > 1) ui_->officeGrid->setRowCount(row);
        setOfficeCell(row, 0, QString());
        // Padded with zeros to 5 digits: office 42 shows as "00042". A longer number is not cut.
        setOfficeCell(row, 1, QString::number(office).rightJustified(5, '0'));
        setOfficeCell(row, 2, rec.Denomination);
        setOfficeCell(row, 3, rec.Acronym);
        setOfficeCell(row, 4, rec.Reported);
    });
    // Told once, after the listing, with one line per folder, so many damaged records do not bring
    // up a box each.
    if (!unreadable.isEmpty())
        yarvo::ui::showMessage(kOfficesLeftOut + QStringLiteral("\r\n") + unreadable.join(QStringLiteral("\r\n")),
                               this);
}

void TFTrafico1::tilde_grilla(bool tick) {
    // The placeholder is passed over; writing "S" or an empty text over its space would turn it
    // into an office with a check box.
    for (int r = 1; r < officeRowCount(); ++r)
        if (officeCell(r, 0) != QLatin1String(" ")) setOfficeCell(r, 0, tick ? QStringLiteral("S") : QString());
}

// Takes rows counted from 1, as officeCell does, and flips the tick between "S" and empty. Clicks
// outside column 0 or on the placeholder change nothing.
void TFTrafico1::StringGridClientesMouseUp(int row, int column) {
    if (column != 0 || row < 1 || row >= officeRowCount()) return;
    const QString t = officeCell(row, 0);
    if (t == QLatin1String(" ")) return;
    setOfficeCell(row, 0, t == QLatin1String("S") ? QString() : QStringLiteral("S"));
}

bool TFTrafico1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui_->officeGrid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // indexAt gives the table's row from 0, hence the + 1 in the call below. A release over
        // the empty area has no valid index but is swallowed all the same.
        const QModelIndex idx = ui_->officeGrid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (idx.isValid()) StringGridClientesMouseUp(idx.row() + 1, idx.column());
        return true;  // the grid itself toggles nothing
    }
    return QWidget::eventFilter(watched, event);
}

void TFTrafico1::btnConfigurarClick() {
    if (TFFiltroTrafico1 *f = windows_.createRateFilterWindow()) {
        // Tied only while the filter window is hidden, before show(); one already open is just
        // raised and keeps the place it has.
        if (!f->isVisible()) yarvo::ui::keepAbove(f, this);  // opened from this window, it stays above it
        f->show();
        f->raise();
    }
}

// Runs after Qt has already flipped the button, so a checked button means the user has just
// switched it on. Without rates for that column it is switched off again; switching off needs no
// filter. In the other mode the buttons work without this check.
void TFTrafico1::callTypeClick(int column) {
    if (mode_ != QLatin1String("TRF")) return;
    const TFFiltroTrafico1 *filter = windows_.rateFilterWindow();
    const bool empty = !filter || filter->lists()[column].isEmpty();
    if (empty && ui_->callTypeButtons[column]->isChecked()) {
        ui_->callTypeButtons[column]->setChecked(false);
        yarvo::ui::showMessage(QStringLiteral("Falta configurar el filtro"), this);
    }
}

// Takes a snapshot of the controls, so later changes do not affect what it returns. A mode other
// than "TRB" counts as Trf, and a combo position other than 1 as Totales or Txt.
ReportCriteria TFTrafico1::criteria() const {
    ReportCriteria c;
    c.kind = mode_ == QLatin1String("TRB") ? TrafficKind::Trb : TrafficKind::Trf;
    c.startDate = ui_->startDate->date();
    c.startTime = ui_->startTime->time();
    c.endDate = ui_->endDate->date();
    c.endTime = ui_->endTime->time();
    for (int i = 0; i < kCallTypeCount; ++i) c.buttons[i] = ui_->callTypeButtons[i]->isChecked();
    c.onlyWithTraffic = ui_->onlyWithTrafficButton->isChecked();
    c.phonePrefix = ui_->phonePrefix->text();
    c.separator = ui_->separator->text();
    c.type = ui_->typeCombo->currentIndex() == 1 ? ReportType::Detalle : ReportType::Totales;
    c.output = ui_->outputCombo->currentIndex() == 1 ? ReportOutput::Xls : ReportOutput::Txt;
    // Each entry is tick, office number and name. Unticked offices and the placeholder row go in
    // too, so whoever uses the list must look at the first field.
    for (int r = 1; r < officeRowCount(); ++r) c.offices.append({officeCell(r, 0), officeCell(r, 1), officeCell(r, 2)});
    c.workingFolder = withTrailingSlash(session::workingFolder());
    // If the filter window does not exist, rateFilter keeps its default value.
    if (const TFFiltroTrafico1 *filter = windows_.rateFilterWindow()) c.rateFilter = filter->lists();
    return c;
}

// Starts a run, or stops the one under way. Each check that fails returns before the settings are
// saved or the job is made, so a refused or cancelled start leaves the controls unlocked and the
// ini file as it was.
void TFTrafico1::run(QPushButton *button) {
    // While a run is under way the mode's list button reads "Cancelar".
    if (job_) {
        // A job that has returned but whose finished signal is still to be handled counts as
        // present but not running. The click is then ignored, and no second job replaces it before
        // runEnded has let it go.
        if (job_->isRunning()) job_->stop();
        return;
    }
    // job_ covers only this window; this also finds a run started from another one.
    if (TrafficReportJob::anyRunning()) return yarvo::ui::showMessage(kReportUnderWay, this);
    const ReportCriteria c = criteria();
    const QString problem = checkReportCriteria(c);
    if (!problem.isEmpty()) return yarvo::ui::showMessage(problem, this);
    const QString filter = c.output == ReportOutput::Txt ? QStringLiteral("*.txt (*.txt);;*.* (*)")
                                                         : QStringLiteral("*.xls (*.xls);;*.* (*)");
    const QString ext = c.output == ReportOutput::Txt ? QStringLiteral(".txt") : QStringLiteral(".xls");
    QString chosen = yarvo::ui::saveFileName(QStringLiteral("Listar"), QString(), filter, saveName_ + ext, this);
    if (chosen.isEmpty()) return;
    // Kept without its last ending as the next suggestion: "march.2003.txt" gives "march.2003",
    // offered as "march.2003.xls" if the output is changed to *.XLS.
    saveName_ = QFileInfo(chosen).completeBaseName();
    const QString target = reportTargetName(chosen, c.output);
    // Nothing is deleted beforehand: the finished report replaces the target.
    const QString denied = targetBlockedMessage(target);
    if (!denied.isEmpty()) return yarvo::ui::showMessage(denied, this);
    // Asked about the target, whose name is derived from the chosen one and the output kind. An
    // empty question means there is nothing to ask.
    const QString question = targetReplaceQuestion(chosen, target);
    if (!question.isEmpty() && !yarvo::ui::askYesNo(question, this)) return;
    // A close asked for while a box was open ends here.
    if (reportStopRequested_) return;
    IniFile ini(traffic::ui::configIniFile());
    saveReportSettings(c, ini);

    // The run works on its own thread over the choices taken now; the window
    // follows it and stays usable (its groups locked) until it ends.
    job_ = std::make_unique<TrafficReportJob>(c, target, programFolder(), traffic::ui::programSheetWriter());
    // The office and its file come together: the two panels always agree.
    connect(job_.get(), &TrafficReportJob::progress, this, [this](const QString &office, const QString &file) {
        ui_->statusPanels[1]->setText(office);
        ui_->statusPanels[2]->setText(file);
    });
    // The empty list clears all three panels, and with them the ending of the run before.
    showStatusLine({});
    // Connected before start(), so that even a very short run cannot end unheard. The button is
    // captured because runEnded must give this same one its caption back.
    connect(job_.get(), &TrafficReportJob::finished, this,
            [this, button](const ReportRunResult &r, std::exception_ptr error) { runEnded(button, r, error); });
    showRunning(button, true);
    job_->start();
}

void TFTrafico1::runEnded(QPushButton *button, const ReportRunResult &r, std::exception_ptr error) {
    // The job is let go after its signal has returned.
    job_.release()->deleteLater();
    showRunning(button, false);
    // Set by closeEvent when the window closed during the run. The deletion is only queued, so the
    // lines below may still use the members.
    if (releaseAfterRun_) deleteLater();
    // A failure is told even when the window has closed meanwhile.
    if (error) {
        // The exception was carried over from the run; throwing it again inside runGuarded has it
        // told in the same way as an error from a button.
        yarvo::ui::runGuarded([&] { std::rethrow_exception(error); });
        return;
    }
    if (r.stopped) {
        // The status line says the run was stopped, beside where it stopped;
        // a closed window hands it to the next one.
        QStringList line = statusLine();
        // Only the first panel is replaced; the other two still name the last office and file
        // reported.
        line[0] = reportStopRequested_ ? kRunStoppedByClose : kRunCancelled;
        if (reportStopRequested_)
            emit stoppedAfterClose(line);
        else
            showStatusLine(line);
        return;
    }
    // A run that completed in spite of the close leaves its report on disk but does not open it,
    // as the window is going away.
    if (!releaseAfterRun_) traffic::ui::openReport(r.target, this);
}

QStringList TFTrafico1::statusLine() const {
    QStringList out;
    for (const QLabel *panel : ui_->statusPanels) out << panel->text();
    return out;
}

// value() gives an empty text for a position the list lacks, so a short or empty list is allowed.
void TFTrafico1::showStatusLine(const QStringList &panels) {
    for (int i = 0; i < 3; ++i) ui_->statusPanels[i]->setText(panels.value(i));
    ui_->statusPanels[0]->setToolTip(panels.value(0));
}

// The list buttons are children of the window and not of the three groups, so the one reading
// "Cancelar" can still be clicked while the groups are disabled.
void TFTrafico1::showRunning(QPushButton *button, bool running) {
    // The groups are locked while a run works on the choices it took; the
    // mode's list button stops it meanwhile.
    for (QWidget *w : {ui_->filterBox, ui_->settingsBox, ui_->officesBox}) w->setEnabled(!running);
    button->setText(running ? QStringLiteral("Cancelar") : QStringLiteral("Listar"));
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// False as well once the run has returned, even if job_ is still held until runEnded.
bool TFTrafico1::reportRunning() const { return job_ && job_->isRunning(); }

void TFTrafico1::closeEvent(QCloseEvent *e) {
    // Set before the job is asked to stop, so that runEnded takes the ending for one caused by the
    // close. It also makes a run() that is still waiting on a box give up.
    reportStopRequested_ = true;
    if (job_) job_->stop();
    emit closed();
    // stop() may return before the run has ended. Deleting the window now would make the
    // destructor wait for the run, so the deletion is left to runEnded in that case.
    if (reportRunning())
        releaseAfterRun_ = true;  // released once the run has returned
    else
        deleteLater();
    e->accept();
}
