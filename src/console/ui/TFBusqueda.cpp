#include "console/ui/TFBusqueda.h"

#include "clients/ClientFolders.h"
#include "console/ClientSave.h"
#include "console/ClientSearch.h"
#include "console/ui/TFMain.h"
#include "core/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowFit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace yarvo;

TFBusqueda *FBusqueda = nullptr;

TFBusqueda *createSearchWindow() {
    if (!FBusqueda) FBusqueda = new TFBusqueda;
    return FBusqueda;
}

TFBusqueda::TFBusqueda(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FBusqueda"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(561, 281);

    auto *left = new QWidget(this);
    left->setFixedWidth(153);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(new QLabel(QStringLiteral("Buscar por"), left));
    ListBox1 = new QListWidget(left);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->addItems(searchFieldNames());
    l->addWidget(ListBox1, 1);
    Label2 = new QLabel(left);
    Label2->setObjectName(QStringLiteral("Label2"));
    l->addWidget(Label2);
    txtBusqueda = new QLineEdit(left);
    txtBusqueda->setObjectName(QStringLiteral("txtBusqueda"));
    txtBusqueda->installEventFilter(this);
    l->addWidget(txtBusqueda);
    BBuscar = new QPushButton(QStringLiteral("Buscar"), left);
    BBuscar->setObjectName(QStringLiteral("BBuscar"));
    BBuscar->setAutoDefault(false);
    l->addWidget(BBuscar);

    GBusqueda = new QTableWidget(1, 5, this);
    GBusqueda->setObjectName(QStringLiteral("GBusqueda"));
    GBusqueda->verticalHeader()->hide();
    GBusqueda->verticalHeader()->setDefaultSectionSize(20);
    GBusqueda->horizontalHeader()->setDefaultSectionSize(127);
    GBusqueda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GBusqueda->setSelectionBehavior(QAbstractItemView::SelectRows);
    GBusqueda->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left);
    h->addWidget(GBusqueda, 1);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ui::runGuarded([this] { ListBox1Click(); }); });
    connect(BBuscar, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { BBuscarClick(); }); });
    connect(GBusqueda, &QTableWidget::cellDoubleClicked, this,
            [this] { ui::runGuarded([this] { GBusquedaDblClick(); }); });
    FormCreate();
}

TFBusqueda::~TFBusqueda() {
    if (FBusqueda == this) FBusqueda = nullptr;
}

void TFBusqueda::FormCreate() {
    ListBox1->setCurrentRow(0);
    Label2->setText(ListBox1->item(0)->text());
}

void TFBusqueda::emptyGrid() {
    GBusqueda->clearContents();
    GBusqueda->setRowCount(1);
}

void TFBusqueda::FormShow() {
    raise();
    activateWindow();
    if (FMain) FMain->lower();
    emptyGrid();
    txtBusqueda->clear();
    ListBox1->setFocus();
}

void TFBusqueda::FormActivate() {
    if (FMain) FMain->setEnabled(false);
    GBusqueda->setHorizontalHeaderLabels({QStringLiteral("Cliente"), QString::fromUtf8("Denominación"),
                                          QString::fromUtf8("Dirección[P]"), QStringLiteral("Localidad[P]"),
                                          QString::fromUtf8("Juridicción[P]")});
}

void TFBusqueda::FormClose() {
    if (FMain) FMain->setEnabled(true);
}

void TFBusqueda::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    yarvo::ui::keepAbove(this, FMain);  // it disables the main window, which never comes over it
    FormShow();
    FormActivate();
}

void TFBusqueda::hideEvent(QHideEvent *e) {
    FormClose();
    QDialog::hideEvent(e);
}

void TFBusqueda::ListBox1Click() {
    if (QListWidgetItem *item = ListBox1->currentItem()) Label2->setText(item->text());
    txtBusqueda->clear();
    txtBusqueda->setFocus();
}

bool TFBusqueda::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtBusqueda && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        QChar key;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (k->key() == Qt::Key_Backspace)
            key = QChar(8);
        else if (k->key() == Qt::Key_Escape)
            key = QChar(27);
        else if (!k->text().isEmpty())
            key = k->text().at(0);
        if (!key.isNull()) {
            bool discard = false;
            ui::runGuarded([&] { txtBusquedaKeyPress(key, discard); });
            // Enter searches and Escape only passes: neither closes the window.
            if (discard || key == QChar(13) || key == QChar(27)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBusqueda::txtBusquedaKeyPress(QChar key, bool &discard) {
    if (key == QChar(13)) {
        BBuscarClick();
        return;
    }
    discard = !acceptSearchKey(ListBox1->currentRow(), txtBusqueda->text(), key);
}

void TFBusqueda::BBuscarClick() {
    QString text = txtBusqueda->text();
    if (text.isEmpty()) return;
    const int field = ListBox1->currentRow();
    const std::vector<SearchHit> hits = searchClients(session::workingFolder(), field, text);
    if (field == SearchOffice) txtBusqueda->setText(text);
    if (hits.empty()) {
        emptyGrid();
        return;
    }
    GBusqueda->clearContents();
    GBusqueda->setRowCount(int(hits.size()));
    for (int r = 0; r < int(hits.size()); ++r) {
        const SearchHit &h = hits[r];
        const QString values[5] = {h.office, h.denomination, h.address1, h.locality1, h.jurisdiction1};
        for (int c = 0; c < 5; ++c) GBusqueda->setItem(r, c, new QTableWidgetItem(values[c]));
    }
}

void TFBusqueda::GBusquedaDblClick() {
    const int row = GBusqueda->currentRow();
    const QTableWidgetItem *item = row >= 0 ? GBusqueda->item(row, 0) : nullptr;
    const QString office = item ? item->text() : QString();
    if (!office.isEmpty() && FMain) {
        const QString folder = clientFolderPath(checkedOfficeNumber(office));
        if (clientRecordExists(folder))
            FMain->showClient(readClientRecord(folder));
        else
            FMain->refreshClient();
    }
    close();
}
