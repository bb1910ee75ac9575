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

TFFiltroTrafico1 *FFiltroTrafico1 = nullptr;

// A dialog for the window manager, with the buttons of a window: only a
// dialog stays tied above the window it was opened from (keepAbove).
TFFiltroTrafico1::TFFiltroTrafico1(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName("FFiltroTrafico1");
    setWindowTitle(QStringLiteral("Filtro de tarifas"));
    resize(471, 382);
    GTarifas = new QTableWidget(0, kCallTypeCount + 1, this);
    GTarifas->setObjectName("GTarifas");
    QStringList titles{QString()};
    for (const CallTypeInfo &t : callTypes()) titles << QString::fromUtf8(t.name);
    GTarifas->setHorizontalHeaderLabels(titles);
    GTarifas->verticalHeader()->hide();
    GTarifas->verticalHeader()->setDefaultSectionSize(20);
    GTarifas->horizontalHeader()->setDefaultSectionSize(100);
    GTarifas->installEventFilter(this);
    btnLeer = new QPushButton(QStringLiteral("Leer Filtro"), this);
    btnLeer->setObjectName("btnLeer");
    btnGuardar = new QPushButton(QStringLiteral("Guardar Filtro"), this);
    btnGuardar->setObjectName("btnGuardar");
    for (QPushButton *b : {btnLeer, btnGuardar}) b->setMinimumHeight(50);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnLeer);
    buttons->addWidget(btnGuardar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GTarifas, 1);
    layout->addLayout(buttons);
    connect(btnLeer, &QPushButton::clicked, this, [this] { btnLeerClick(); });
    connect(btnGuardar, &QPushButton::clicked, this, [this] { btnGuardarClick(); });
    setRowCount(2);
}

TFFiltroTrafico1::~TFFiltroTrafico1() {
    if (FFiltroTrafico1 == this) FFiltroTrafico1 = nullptr;
}

void TFFiltroTrafico1::FormCreate() {
    for (QStringList &l : lists) l.clear();
    setRowCount(2);
    const QString current = resolveNoCase(programFolder(), QString::fromLatin1(kCurrentRateFilterName));
    if (QFileInfo::exists(current)) LoadRateFilter(current);
}

int TFFiltroTrafico1::rowCount() const { return GTarifas->rowCount() + 1; }

void TFFiltroTrafico1::setRowCount(int rows) {
    const int old = GTarifas->rowCount();
    GTarifas->setRowCount(std::max(1, rows - 1));
    for (int r = old; r < GTarifas->rowCount(); ++r) setCell(r + 1, 0, QStringLiteral("Tarifa"));
}

QString TFFiltroTrafico1::cell(int row, int column) const {
    if (row == 0)
        return GTarifas->horizontalHeaderItem(column) ? GTarifas->horizontalHeaderItem(column)->text() : QString();
    const QTableWidgetItem *it = GTarifas->item(row - 1, column);
    return it ? it->text() : QString();
}

void TFFiltroTrafico1::setCell(int row, int column, const QString &text) {
    if (row < 1) return;
    QTableWidgetItem *it = GTarifas->item(row - 1, column);
    if (!it) {
        it = new QTableWidgetItem;
        if (column == 0) it->setFlags(Qt::ItemIsEnabled);
        GTarifas->setItem(row - 1, column, it);
    }
    it->setText(text);
}

void TFFiltroTrafico1::showFilter(const RateFilter &f) {
    for (int r = 1; r < rowCount(); ++r)
        for (int c = 1; c <= kCallTypeCount; ++c) setCell(r, c, QString());
    GTarifas->setRowCount(0);
    setRowCount(f.rowCount);
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 0; r < f.cells[c].size(); ++r) setCell(r + 1, c + 1, f.cells[c][r]);
}

void TFFiltroTrafico1::LoadRateFilter(const QString &path) {
    RateFilter f;
    try {
        yarvo::LoadRateFilter(path, f, programFolder());
    } catch (...) {
        // A failed read leaves the filter empty, in the lists and on screen.
        lists = f.lists;
        showFilter(f);
        throw;
    }
    lists = f.lists;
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
    GTarifas->setCurrentItem(nullptr);  // takes the cell being typed
    QString path = ui::saveFileName(QStringLiteral("Guardar Filtro"), programFolder(),
                                    QStringLiteral("Archivos de Configuración (*.trl);;Todos los archivos (*)"),
                                    QStringLiteral("nuevo.trl"), this);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".trl");
    std::array<QStringList, kCallTypeCount> cells;
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 1; r < rowCount(); ++r) cells[c] << cell(r, c + 1);
    SaveRateFilter(path, cells, programFolder());
    // Short codes were padded for the file; the grid shows them so.
    for (int c = 0; c < kCallTypeCount; ++c)
        for (int r = 1; r < rowCount(); ++r) setCell(r, c + 1, cells[c][r - 1]);
}

bool TFFiltroTrafico1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == GTarifas && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && GTarifas->currentRow() == GTarifas->rowCount() - 1)
        setRowCount(rowCount() + 1);
    return QWidget::eventFilter(watched, event);
}
