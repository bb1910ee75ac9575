/*
 * Shows a rate filter as an editable grid, one column per call type, and carries it between ".trl"
 * files, the grid and lists_. A load fills both the grid and lists_ from one RateFilter. A save
 * reads only the grid and leaves lists_ alone, so edited codes reach lists() once their file is
 * loaded. The class counts rows with the titles as row 0, so its row r is row r - 1 of the table
 * widget.
 */
#include "traffic/ui/TFFiltroTrafico1.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "platform/ui/Dialogs.h"
#include "traffic/CallTypes.h"
#include "traffic/ui/TrafficWindows.h"
#include <QFileInfo>

using namespace yarvo;

// The window's controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TFFiltroTrafico1::Form {
    QTableWidget *grid = nullptr;       // "GTarifas": rate codes by call type
    QPushButton *loadButton = nullptr;  // "btnLeer": "Leer Filtro"
    QPushButton *saveButton = nullptr;  // "btnGuardar": "Guardar Filtro"
};

// A dialog for the window manager, with the buttons of a window: only a
// dialog stays tied above the window it was opened from (keepAbove).
TFFiltroTrafico1::TFFiltroTrafico1(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Form>()) {
    setObjectName("FFiltroTrafico1");
    setWindowTitle(QStringLiteral("Filtro de tarifas"));
    resize(471, 382);
    // Column 0 holds the row label, so the call type with index c sits in column c + 1.
    ui_->grid = new QTableWidget(0, kCallTypeCount + 1, this);
    ui_->grid->setObjectName("GTarifas");
    QStringList titles{QString()};
    for (const CallTypeInfo &t : callTypes()) titles << QString::fromUtf8(t.name);
    ui_->grid->setHorizontalHeaderLabels(titles);
    ui_->grid->verticalHeader()->hide();
    ui_->grid->verticalHeader()->setDefaultSectionSize(20);
    ui_->grid->horizontalHeader()->setDefaultSectionSize(100);
    // The filter sees a key before the grid does, which the row adding in eventFilter relies on.
    ui_->grid->installEventFilter(this);
    ui_->loadButton = new QPushButton(QStringLiteral("Leer Filtro"), this);
    ui_->loadButton->setObjectName("btnLeer");
    ui_->saveButton = new QPushButton(QStringLiteral("Guardar Filtro"), this);
    ui_->saveButton->setObjectName("btnGuardar");
    for (QPushButton *b : {ui_->loadButton, ui_->saveButton}) b->setMinimumHeight(50);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ui_->loadButton);
    buttons->addWidget(ui_->saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui_->grid, 1);
    layout->addLayout(buttons);
    connect(ui_->loadButton, &QPushButton::clicked, this, [this] { btnLeerClick(); });
    connect(ui_->saveButton, &QPushButton::clicked, this, [this] { btnGuardarClick(); });
    setRowCount(2);
}

// Defined here, where Form is complete, because unique_ptr needs the whole type to delete it.
TFFiltroTrafico1::~TFFiltroTrafico1() = default;

void TFFiltroTrafico1::FormCreate() {
    for (QStringList &l : lists_) l.clear();
    setRowCount(2);
    const QString current = resolveNoCase(programFolder(), QString::fromLatin1(kCurrentRateFilterName));
    // Having no current filter file is no error: the lists just stay empty.
    if (QFileInfo::exists(current)) LoadRateFilter(current);
}

int TFFiltroTrafico1::rowCount() const { return ui_->grid->rowCount() + 1; }

// rows includes the title row, and one code row is kept at the least: 2, 1 and 0 all leave a
// single row. Only rows that are new get the "Tarifa" label, so existing cells are not touched.
void TFFiltroTrafico1::setRowCount(int rows) {
    const int old = ui_->grid->rowCount();
    ui_->grid->setRowCount(std::max(1, rows - 1));
    for (int r = old; r < ui_->grid->rowCount(); ++r) setCell(r + 1, 0, QStringLiteral("Tarifa"));
}

QString TFFiltroTrafico1::cell(int row, int column) const {
    if (row == 0)
        return ui_->grid->horizontalHeaderItem(column) ? ui_->grid->horizontalHeaderItem(column)->text() : QString();
    const QTableWidgetItem *it = ui_->grid->item(row - 1, column);
    return it ? it->text() : QString();
}

void TFFiltroTrafico1::setCell(int row, int column, const QString &text) {
    // The titles belong to the header and are read-only through this method.
    if (row < 1) return;
    QTableWidgetItem *it = ui_->grid->item(row - 1, column);
    // Items are made at the first write; until then cell() reads the place as empty. A label item
    // is enabled only, so it can be neither selected nor edited.
    if (!it) {
        it = new QTableWidgetItem;
        if (column == 0) it->setFlags(Qt::ItemIsEnabled);
        ui_->grid->setItem(row - 1, column, it);
    }
    it->setText(text);
}

void TFFiltroTrafico1::showFilter(const RateFilter &f) {
    for (int r = 1; r < rowCount(); ++r)
        for (int c = 1; c <= kCallTypeCount; ++c) setCell(r, c, QString());
    // Going through zero rows drops the old items, so setRowCount finds every row new and labels
    // it again.
    ui_->grid->setRowCount(0);
    setRowCount(f.rowCount);
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 0; r < f.cells[c].size(); ++r) setCell(r + 1, c + 1, f.cells[c][r]);
}

void TFFiltroTrafico1::LoadRateFilter(const QString &path) {
    RateFilter f;
    try {
        // The qualifier is needed: inside this class the bare name finds this method, not the free
        // function that reads the file.
        yarvo::LoadRateFilter(path, f, programFolder());
    } catch (...) {
        // A failed read leaves the filter empty, in the lists and on screen.
        lists_ = f.lists;
        showFilter(f);
        // Passed on only after lists and grid agree again, so the caller still learns of the
        // failure.
        throw;
    }
    lists_ = f.lists;
    showFilter(f);
}

void TFFiltroTrafico1::btnLeerClick() {
    const QString path =
        ui::openFileName(QStringLiteral("Leer Filtro"), programFolder(),
                         QStringLiteral("Archivo de configuración (*.trl);;Todos los archivos (*)"), this);
    if (path.isEmpty()) return;
    LoadRateFilter(path);
}

void TFFiltroTrafico1::btnGuardarClick() {
    ui_->grid->setCurrentItem(nullptr);  // takes the cell being typed
    QString path = ui::saveFileName(QStringLiteral("Guardar Filtro"), programFolder(),
                                    QStringLiteral("Archivos de Configuración (*.trl);;Todos los archivos (*)"),
                                    QStringLiteral("nuevo.trl"), this);
    if (path.isEmpty()) return;
    // "tarifas" becomes "tarifas.trl", while a name with another suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".trl");
    std::array<QStringList, kCallTypeCount> cells;
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 1; r < rowCount(); ++r) cells[c] << cell(r, c + 1);
    SaveRateFilter(path, cells, programFolder());
    // Short codes were padded for the file; the grid shows them so.
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 1; r < rowCount(); ++r) setCell(r, c + 1, cells[c][r - 1]);
}

// Down on the last row adds a row first and then lets the key through, so the grid itself moves
// the cursor into the new row. With no current cell currentRow() is -1, which never matches
// because the grid keeps at least one row.
bool TFFiltroTrafico1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui_->grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && ui_->grid->currentRow() == ui_->grid->rowCount() - 1)
        setRowCount(rowCount() + 1);
    return QWidget::eventFilter(watched, event);
}
