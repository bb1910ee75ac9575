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

TFReportes *FReportes = nullptr;

const QString TFReportes::kPrintFailed =
    QStringLiteral("No se pudo imprimir el listado: no se encuentra el programa \"lp\"");

namespace {
QToolButton *tool(const QString &name, const QString &text, const QString &hint, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}
}  // namespace

TFReportes::TFReportes(QWidget *parent) : QWidget(parent, Qt::Dialog) {
    setObjectName("FReportes");
    setWindowTitle(QStringLiteral("Reportes"));
    resize(630, 423);
    ToolButton1 = tool("ToolButton1", QStringLiteral("Grabar"), QStringLiteral("Grabar listado a disco"), this);
    ToolButton2 = tool("ToolButton2", QStringLiteral("Imprimir"), QStringLiteral("Imprimir listado"), this);
    ToolButton3 = tool("ToolButton3", QStringLiteral("Listado"), QStringLiteral("Volver al listado general"), this);
    ToolButton4 = tool("ToolButton4", QStringLiteral("Historial"), QStringLiteral("Historial"), this);
    ToolButton3->setEnabled(false);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({QStringLiteral("Alarma Días (Reporte)"), QStringLiteral("Monto Mínimo (Cliente)"),
                         QStringLiteral("Modificacion del Monto")});
    txtDias = new QLineEdit(QStringLiteral("0"), this);
    txtDias->setObjectName("txtDias");
    // txtDiasKeyPress: digits and "." only.
    txtDias->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), txtDias));
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setObjectName("Button1");
    StringGrid1 = new QTableWidget(2, 7, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultSectionSize(136);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{ToolButton1, ToolButton2, ToolButton3, ToolButton4, ComboBox1,
                                                       txtDias, Button1})
        bar->addWidget(w);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(StringGrid1, 1);

    auto guarded = [this](void (TFReportes::*f)()) {
        return [this, f] { yarvo::ui::runGuarded([&] { (this->*f)(); }); };
    };
    connect(ToolButton1, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton1Click));
    connect(ToolButton2, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton2Click));
    connect(ToolButton3, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton3Click));
    connect(ToolButton4, &QToolButton::clicked, this, guarded(&TFReportes::ToolButton4Click));
    connect(Button1, &QPushButton::clicked, this, guarded(&TFReportes::Button1Click));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded(&TFReportes::ComboBox1Change));
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, guarded(&TFReportes::StringGrid1DblClick));
}

TFReportes::~TFReportes() {
    if (FReportes == this) FReportes = nullptr;
}

void TFReportes::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFReportes::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TFReportes::FormShow() {
    yarvo::ui::runGuarded([this] { ToolButton3Click(); });
    if (QWidget *main = yarvo::ui::currentMainWindow()) {
        yarvo::ui::keepAbove(this, main);  // the disabled main window never comes over it
        main->setEnabled(false);
    }
}

void TFReportes::FormClose() {
    if (QWidget *main = yarvo::ui::currentMainWindow()) main->setEnabled(true);
}

void TFReportes::Button1Click() {
    hide();
    show();
}

void TFReportes::ComboBox1Change() {
    AlarmListKind = ComboBox1->currentIndex();
    if (AlarmListKind == 2) txtDias->setText(QStringLiteral("0"));
    txtDias->setEnabled(AlarmListKind != 2);
}

QString TFReportes::cell(int row, int column) const {
    const QTableWidgetItem *it = StringGrid1->item(row, column);
    return it ? it->text() : QString();
}

void TFReportes::setCell(int row, int column, const QString &text) {
    QTableWidgetItem *it = StringGrid1->item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        StringGrid1->setItem(row, column, it);
    }
    it->setText(text);
}

void TFReportes::ToolButton3Click() {
    const traffic::AlarmListing l =
        traffic::buildAlarmListing(traffic::AlarmKind(AlarmListKind), txtDias->text(), QDate::currentDate());
    StringGrid1->setRowCount(2);
    if (l.anyClient) {
        StringGrid1->clearContents();
        StringGrid1->setColumnCount(int(l.titles.size()));
        for (int c = 0; c < l.titles.size(); ++c) setCell(0, c, l.titles[c]);
        StringGrid1->setRowCount(int(std::max<qsizetype>(2, l.rows.size() + 1)));
        for (int r = 0; r < l.rows.size(); ++r) {
            for (int c = 0; c < l.rows[r].size(); ++c) setCell(r + 1, c, l.rows[r][c]);
            // The row's own folder, whatever office its record names.
            StringGrid1->item(r + 1, 0)->setData(Qt::UserRole, l.folders[r]);
        }
    }
    ToolButton3->setEnabled(false);
    ToolButton4->setEnabled(true);
}

void TFReportes::showHistory(const QString &title, const QStringList &rows) {
    StringGrid1->clearContents();
    StringGrid1->setRowCount(int(rows.size()) + 1);
    StringGrid1->setColumnCount(1);
    setCell(0, 0, title);
    for (int r = 0; r < rows.size(); ++r) setCell(r + 1, 0, rows[r]);
}

void TFReportes::ToolButton4Click() {
    const int row = std::max(1, StringGrid1->currentRow());
    const QTableWidgetItem *first = StringGrid1->item(row, 0);
    const QVariant folder = first ? first->data(Qt::UserRole) : QVariant();
    const QString office = folder.isValid() ? officeText(folder.toInt()) : cell(row, 0).trimmed();
    if (AlarmListKind == 0) {
        setTrafficHistoryTarget([this](const QString &title, const QStringList &rows) { showHistory(title, rows); });
        struct Reset {
            ~Reset() { setTrafficHistoryTarget({}); }
        } reset;
        ListTrafficFiles(office, QStringLiteral("Todo"));
    } else {
        const QString path = existingClientFolder(officeNumberFromText(office));
        if (!path.isEmpty() && clientRecordExists(path))
            if (yarvo::ui::MainWindowApi *main = yarvo::ui::currentMainWindowApi()) main->showClientInFolder(path);
    }
    ToolButton3->setEnabled(true);
    ToolButton4->setEnabled(false);
}

void TFReportes::StringGrid1DblClick() {
    if (ToolButton3->isEnabled())
        ToolButton3Click();
    else
        ToolButton4Click();
}

QList<QStringList> TFReportes::gridCells() const {
    QList<QStringList> cells;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < StringGrid1->columnCount(); ++c) row << cell(r, c);
        cells << row;
    }
    return cells;
}

void TFReportes::setGridCells(const QList<QStringList> &cells) {
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c) setCell(r, c, cells[r][c]);
}

QStringList TFReportes::listingLines() {
    QList<QStringList> cells = gridCells();
    const QStringList lines = traffic::alarmListingLines(cells);
    setGridCells(cells);
    return lines;
}

void TFReportes::ToolButton1Click() {
    const QString path =
        yarvo::ui::saveFileName(QStringLiteral("Yarvo.tcp [archivo para el soft de telesupervisión]"), QString(),
                                QStringLiteral("*.* (*)"), QStringLiteral("LIST.TXT"), this);
    if (path.isEmpty()) return;
    writeTextLinesAtomic(path, listingLines());
}

void TFReportes::ToolButton2Click() {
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
