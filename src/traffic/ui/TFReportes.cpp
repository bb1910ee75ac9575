/*
 * Builds the alarm listing for the rule and limit chosen above a grid, and lets the user save it,
 * print it or go from one of its rows to that client. The listing is kept only in the grid: saving
 * and printing read the cells back through gridCells, so they put out whatever the grid shows, a
 * history included. The listing and history buttons are enabled in turn, and the double click
 * reads that state to know which way to go. The linked main window stays disabled from show to
 * close.
 */
#include "traffic/ui/TFReportes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "clients/ClientRecord.h"
#include "clients/TrafficFileList.h"
#include "core/ClientSettings.h"
#include "core/ui/MainWindowApi.h"
#include "core/ui/MainWindowLink.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "traffic/ui/AlarmListing.h"

using namespace yarvo;

// The window's controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TFReportes::Form {
    QToolButton *saveButton = nullptr;     // "ToolButton1": "Grabar"
    QToolButton *printButton = nullptr;    // "ToolButton2": "Imprimir"
    QToolButton *listingButton = nullptr;  // "ToolButton3": "Listado", back to the listing
    QToolButton *historyButton = nullptr;  // "ToolButton4": "Historial"
    QComboBox *ruleCombo = nullptr;        // "ComboBox1": the rule of the listing
    QLineEdit *limitEdit = nullptr;        // "txtDias": days, or amount limit
    QPushButton *acceptButton = nullptr;   // "Button1": "Aceptar"
    QTableWidget *grid = nullptr;          // "StringGrid1": the listing
};

const QString TFReportes::kPrintFailed =
    QStringLiteral("No se pudo imprimir el listado: no se encuentra el programa \"lp\"");

namespace {
// The parent owns the button, so Form keeps a plain pointer and nothing here deletes it.
QToolButton *tool(const QString &name, const QString &text, const QString &hint, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}
}  // namespace

TFReportes::TFReportes(QWidget *parent) : QWidget(parent, Qt::Dialog), ui_(std::make_unique<Form>()) {
    setObjectName("FReportes");
    setWindowTitle(QStringLiteral("Reportes"));
    resize(630, 423);
    ui_->saveButton = tool("ToolButton1", QStringLiteral("Grabar"), QStringLiteral("Grabar listado a disco"), this);
    ui_->printButton = tool("ToolButton2", QStringLiteral("Imprimir"), QStringLiteral("Imprimir listado"), this);
    ui_->listingButton =
        tool("ToolButton3", QStringLiteral("Listado"), QStringLiteral("Volver al listado general"), this);
    ui_->historyButton = tool("ToolButton4", QStringLiteral("Historial"), QStringLiteral("Historial"), this);
    // FormShow fills the grid with the listing, so at the start there is nothing to go back to.
    ui_->listingButton->setEnabled(false);
    ui_->ruleCombo = new QComboBox(this);
    ui_->ruleCombo->setObjectName("ComboBox1");
    // The order is the rule number: ComboBox1Change stores the index in AlarmListKind and
    // ToolButton3Click casts it to traffic::AlarmKind, so the entries and that type must stay in
    // step.
    ui_->ruleCombo->addItems({QStringLiteral("Alarma Días (Reporte)"), QStringLiteral("Monto Mínimo (Cliente)"),
                              QStringLiteral("Modificacion del Monto")});
    ui_->limitEdit = new QLineEdit(QStringLiteral("0"), this);
    ui_->limitEdit->setObjectName("txtDias");
    // txtDiasKeyPress: digits and "." only.
    ui_->limitEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), ui_->limitEdit));
    ui_->acceptButton = new QPushButton(QStringLiteral("Aceptar"), this);
    ui_->acceptButton->setObjectName("Button1");
    // Row 0 of the table itself holds the titles, which is why both headers are hidden and the
    // clients start at row 1.
    ui_->grid = new QTableWidget(2, 7, this);
    ui_->grid->setObjectName("StringGrid1");
    ui_->grid->horizontalHeader()->hide();
    ui_->grid->verticalHeader()->hide();
    ui_->grid->horizontalHeader()->setDefaultSectionSize(136);
    ui_->grid->verticalHeader()->setDefaultSectionSize(20);
    ui_->grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *bar = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui_->saveButton, ui_->printButton, ui_->listingButton, ui_->historyButton,
                                          ui_->ruleCombo, ui_->limitEdit, ui_->acceptButton})
        bar->addWidget(w);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(ui_->grid, 1);

    // Turns a member function into a slot without arguments, so that it also fits the signals that
    // pass an index or a cell, and runs it under runGuarded so that an exception does not escape
    // into Qt's event loop.
    auto guarded = [this](void (TFReportes::*f)()) {
        return [this, f] { yarvo::ui::runGuarded([&] { (this->*f)(); }); };
    };
    connect(ui_->saveButton, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton1Click));
    connect(ui_->printButton, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton2Click));
    connect(ui_->listingButton, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton3Click));
    connect(ui_->historyButton, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton4Click));
    connect(ui_->acceptButton, &QPushButton::clicked, this, guarded(&TFReportes::Button1Click));
    // Connected after addItems, which selects entry 0 and would otherwise already call
    // ComboBox1Change; AlarmListKind starts at 0 to match.
    connect(ui_->ruleCombo, &QComboBox::currentIndexChanged, this, guarded(&TFReportes::ComboBox1Change));
    connect(ui_->grid, &QTableWidget::cellDoubleClicked, this, guarded(&TFReportes::StringGrid1DblClick));
}

TFReportes::~TFReportes() = default;

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Only a show made by the program rebuilds the listing, so a history on view survives a
// minimise.
void TFReportes::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFReportes::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

// The listing is built under a guard of its own, so if it fails the main window is still disabled
// below. FormClose undoes that step.
void TFReportes::FormShow() {
    yarvo::ui::runGuarded([this] { ToolButton3Click(); });
    if (QWidget *main = (link_ ? link_->current() : nullptr)) {
        yarvo::ui::keepAbove(this, main);  // the disabled main window never comes over it
        main->setEnabled(false);
    }
}

// Reached through closeEvent only: a plain hide(), as in Button1Click, leaves the main window
// disabled. The link is asked anew instead of keeping the pointer FormShow got.
void TFReportes::FormClose() {
    if (QWidget *main = (link_ ? link_->current() : nullptr)) main->setEnabled(true);
}

// Applies the rule and limit by way of the show event: show() leads to FormShow, which builds the
// listing again. Changing the drop-down list alone does not refresh the grid.
void TFReportes::Button1Click() {
    hide();
    show();
}

// Rule 2 takes no limit, so the field is set to "0" and locked. Going back to rule 0 or 1 unlocks
// it but leaves the "0", not the earlier limit.
void TFReportes::ComboBox1Change() {
    AlarmListKind = ui_->ruleCombo->currentIndex();
    if (AlarmListKind == 2) ui_->limitEdit->setText(QStringLiteral("0"));
    ui_->limitEdit->setEnabled(AlarmListKind != 2);
}

// A cell that was never filled has no item and reads as empty text.
QString TFReportes::cell(int row, int column) const {
    const QTableWidgetItem *it = ui_->grid->item(row, column);
    return it ? it->text() : QString();
}

void TFReportes::setCell(int row, int column, const QString &text) {
    QTableWidgetItem *it = ui_->grid->item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        ui_->grid->setItem(row, column, it);
    }
    // Only the text changes, so a folder number kept under Qt::UserRole stays with the cell when
    // setGridCells rewrites it with padded text.
    it->setText(text);
}

void TFReportes::ToolButton3Click() {
    const traffic::AlarmListing l =
        traffic::buildAlarmListing(traffic::AlarmKind(AlarmListKind), ui_->limitEdit->text(), QDate::currentDate());
    ui_->grid->setRowCount(2);
    if (l.anyClient) {
        ui_->grid->clearContents();
        ui_->grid->setColumnCount(int(l.titles.size()));
        for (int c = 0; c < l.titles.size(); ++c) setCell(0, c, l.titles[c]);
        // One row for the titles and one per client, but at least 2: no rows leave the titles over
        // a blank row, 5 rows give 6.
        ui_->grid->setRowCount(int(std::max<qsizetype>(2, l.rows.size() + 1)));
        for (int r = 0; r < l.rows.size(); ++r) {
            // Listing row r goes to grid row r + 1. The folder is then set on the item in column
            // 0, so each listing row needs at least one cell, and l.folders must run parallel to
            // l.rows.
            for (int c = 0; c < l.rows[r].size(); ++c) setCell(r + 1, c, l.rows[r][c]);
            // The row's own folder, whatever office its record names.
            ui_->grid->item(r + 1, 0)->setData(Qt::UserRole, l.folders[r]);
        }
    }
    ui_->listingButton->setEnabled(false);
    ui_->historyButton->setEnabled(true);
    // The clients that could be read are listed; the folders left out are named.
    const QString unreadable = traffic::unreadableFoldersMessage(l.unreadable);
    if (!unreadable.isEmpty()) yarvo::ui::showMessage(unreadable, this);
}

// clearContents deletes the items and the folder numbers on them, so a history row can no longer
// be traced to its client until the listing is rebuilt.
void TFReportes::showHistory(const QString &title, const QStringList &rows) {
    ui_->grid->clearContents();
    ui_->grid->setRowCount(int(rows.size()) + 1);
    ui_->grid->setColumnCount(1);
    setCell(0, 0, title);
    for (int r = 0; r < rows.size(); ++r) setCell(r + 1, 0, rows[r]);
}

void TFReportes::ToolButton4Click() {
    // currentRow is -1 with no current cell and 0 on the titles; both fall to row 1, the first
    // client.
    const int row = std::max(1, ui_->grid->currentRow());
    const QTableWidgetItem *first = ui_->grid->item(row, 0);
    // The stored folder number wins over the cell's text, which serves only when the row carries
    // no number.
    const QVariant folder = first ? first->data(Qt::UserRole) : QVariant();
    const QString office = folder.isValid() ? officeText(folder.toInt()) : cell(row, 0).trimmed();
    if (AlarmListKind == 0) {
        setTrafficHistoryTarget([this](const QString &title, const QStringList &rows) { showHistory(title, rows); });
        // Clears the target when the block is left, also by an exception, because the callback
        // holds a pointer to this window.
        struct Reset {
            ~Reset() { setTrafficHistoryTarget({}); }
        } reset;
        ListTrafficFiles(office, QStringLiteral("Todo"));
    } else {
        const QString path = existingClientFolder(officeNumberFromText(office));
        if (!path.isEmpty() && clientRecordExists(path))
            if (yarvo::ui::MainWindowApi *main = (link_ ? link_->currentApi() : nullptr))
                main->showClientInFolder(path);
    }
    ui_->listingButton->setEnabled(true);
    ui_->historyButton->setEnabled(false);
}

void TFReportes::StringGrid1DblClick() {
    // The listing button is enabled only by ToolButton4Click, so it doubles as the flag for which
    // of the two comes next.
    if (ui_->listingButton->isEnabled())
        ToolButton3Click();
    else
        ToolButton4Click();
}

QList<QStringList> TFReportes::gridCells() const {
    QList<QStringList> cells;
    for (int r = 0; r < ui_->grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < ui_->grid->columnCount(); ++c) row << cell(r, c);
        cells << row;
    }
    return cells;
}

void TFReportes::setGridCells(const QList<QStringList> &cells) {
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c) setCell(r, c, cells[r][c]);
}

QStringList TFReportes::listingLines() {
    // alarmListingLines pads the cells it is given while it makes the lines, so it works on a copy
    // that then goes back to the grid.
    QList<QStringList> cells = gridCells();
    const QStringList lines = traffic::alarmListingLines(cells);
    setGridCells(cells);
    return lines;
}

void TFReportes::ToolButton1Click() {
    const QString path =
        yarvo::ui::saveFileName(QStringLiteral("Yarvo.tcp [archivo para el soft de telesupervisión]"), QString(),
                                QStringLiteral("*.* (*)"), QStringLiteral("LIST.TXT"), this);
    // A cancelled dialog returns before listingLines runs, so the grid is not padded either.
    if (path.isEmpty()) return;
    writeTextLinesAtomic(path, listingLines());
}

void TFReportes::ToolButton2Click() {
    // One fixed name, overwritten by each print. lp runs detached and may read the file after this
    // method has returned, so the file must not be deleted here.
    const QString path = withTrailingSlash(programFolder()) + QStringLiteral("temp.txt");
    QList<QStringList> cells = gridCells();
    writeTextLinesAtomic(path, traffic::alarmListingLines(cells));
    // The grid shows the padded cells only once the listing went to the printer.
    if (!startDetached(QStringLiteral("lp"), {path})) {
        yarvo::ui::showMessage(kPrintFailed, this);
        return;
    }
    setGridCells(cells);
}
