/*
 * Searches the client records by one chosen field and lists the hits in a table; a double-click on
 * a hit shows that client in the main window and closes the search. The main window is disabled
 * while this one is visible and enabled again when it hides. Keys typed in the search box pass
 * through an event filter first, which starts the search on Enter and drops characters the chosen
 * field does not accept.
 */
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

// The window's controls. Each control's objectName is its design name (tests
// find controls by it); the member names say what each control is.
struct TFBusqueda::Form {
    QListWidget *fields = nullptr;        // "ListBox1": the sixteen record fields
    QLabel *fieldName = nullptr;          // "Label2": the chosen field's name
    QLineEdit *searchText = nullptr;      // "txtBusqueda"
    QPushButton *searchButton = nullptr;  // "BBuscar": "Buscar"
    QTableWidget *results = nullptr;      // "GBusqueda"
};

TFBusqueda::TFBusqueda(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("FBusqueda"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(561, 281);

    auto *left = new QWidget(this);
    left->setFixedWidth(153);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(new QLabel(QStringLiteral("Buscar por"), left));
    ui_->fields = new QListWidget(left);
    ui_->fields->setObjectName(QStringLiteral("ListBox1"));
    ui_->fields->addItems(searchFieldNames());
    l->addWidget(ui_->fields, 1);
    ui_->fieldName = new QLabel(left);
    ui_->fieldName->setObjectName(QStringLiteral("Label2"));
    l->addWidget(ui_->fieldName);
    ui_->searchText = new QLineEdit(left);
    ui_->searchText->setObjectName(QStringLiteral("txtBusqueda"));
    // The dialog sees each key before the line edit does, which is what allows eventFilter() to
    // drop it.
    ui_->searchText->installEventFilter(this);
    l->addWidget(ui_->searchText);
    ui_->searchButton = new QPushButton(QStringLiteral("Buscar"), left);
    ui_->searchButton->setObjectName(QStringLiteral("BBuscar"));
    // Without this, QDialog could press the button on Enter by itself; the key is handled in
    // eventFilter() instead.
    ui_->searchButton->setAutoDefault(false);
    l->addWidget(ui_->searchButton);

    ui_->results = new QTableWidget(1, 5, this);
    ui_->results->setObjectName(QStringLiteral("GBusqueda"));
    ui_->results->verticalHeader()->hide();
    ui_->results->verticalHeader()->setDefaultSectionSize(20);
    ui_->results->horizontalHeader()->setDefaultSectionSize(127);
    ui_->results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->results->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->results->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left);
    h->addWidget(ui_->results, 1);

    connect(ui_->fields, &QListWidget::itemClicked, this, [this] { ui::runGuarded([this] { ListBox1Click(); }); });
    connect(ui_->searchButton, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { BBuscarClick(); }); });
    connect(ui_->results, &QTableWidget::cellDoubleClicked, this,
            [this] { ui::runGuarded([this] { GBusquedaDblClick(); }); });
    // Comes last because it selects from the field list filled above.
    FormCreate();
}

TFBusqueda::~TFBusqueda() = default;

void TFBusqueda::setMainWindow(TFMain *main) { main_ = main; }

void TFBusqueda::FormCreate() {
    ui_->fields->setCurrentRow(0);
    // Set by hand, since setCurrentRow() does not emit itemClicked and ListBox1Click() does not
    // run.
    ui_->fieldName->setText(ui_->fields->item(0)->text());
}

// Leaves one blank row and the column headers. The blank row has no items, so a double-click on it
// finds no office.
void TFBusqueda::emptyGrid() {
    ui_->results->clearContents();
    ui_->results->setRowCount(1);
}

// Every showing starts with an empty search and grid, but the field chosen last time stays
// selected.
void TFBusqueda::FormShow() {
    raise();
    activateWindow();
    if (main_) main_->lower();
    emptyGrid();
    ui_->searchText->clear();
    ui_->fields->setFocus();
}

void TFBusqueda::FormActivate() {
    if (main_) main_->setEnabled(false);
    ui_->results->setHorizontalHeaderLabels({QStringLiteral("Cliente"), QString::fromUtf8("Denominación"),
                                             QString::fromUtf8("Dirección[P]"), QStringLiteral("Localidad[P]"),
                                             QString::fromUtf8("Juridicción[P]")});
}

void TFBusqueda::FormClose() {
    if (main_) main_->setEnabled(true);
}

void TFBusqueda::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    yarvo::ui::keepAbove(this, main_.data());  // it disables the main window, which never comes over it
    FormShow();
    FormActivate();
}

// Enabling the main window is tied to hiding rather than to closeEvent(), because a dialog can be
// hidden without one; otherwise the main window could stay disabled.
void TFBusqueda::hideEvent(QHideEvent *e) {
    FormClose();
    QDialog::hideEvent(e);
}

// The text is cleared because the accepted characters depend on the field, so what was typed for
// the former field may not suit the new one.
void TFBusqueda::ListBox1Click() {
    if (QListWidgetItem *item = ui_->fields->currentItem()) ui_->fieldName->setText(item->text());
    ui_->searchText->clear();
    ui_->searchText->setFocus();
}

bool TFBusqueda::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui_->searchText && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Turned into one character for txtBusquedaKeyPress(): 13 for Enter, 8 for Backspace, 27
        // for Escape, otherwise the first character of the key's text. Keys without text, such as
        // the arrows, leave it null and go on to the line edit untouched.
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
    // The check gets the text as it is before the key lands in the box.
    discard = !acceptSearchKey(ui_->fields->currentRow(), ui_->searchText->text(), key);
}

void TFBusqueda::BBuscarClick() {
    QString text = ui_->searchText->text();
    // An empty box starts no search and leaves the earlier results in place.
    if (text.isEmpty()) return;
    const int field = ui_->fields->currentRow();
    const std::vector<SearchHit> hits = searchClients(session::workingFolder(), field, text);
    // For an office search the box then shows the text as searchClients() left it.
    if (field == SearchOffice) ui_->searchText->setText(text);
    if (hits.empty()) {
        emptyGrid();
        return;
    }
    ui_->results->clearContents();
    ui_->results->setRowCount(int(hits.size()));
    for (int r = 0; r < int(hits.size()); ++r) {
        const SearchHit &h = hits[r];
        // The order must match the headers set in FormActivate(), and the office has to stay in
        // column 0, where GBusquedaDblClick() reads it.
        const QString values[5] = {h.office, h.denomination, h.address1, h.locality1, h.jurisdiction1};
        for (int c = 0; c < 5; ++c) ui_->results->setItem(r, c, new QTableWidgetItem(values[c]));
    }
}

void TFBusqueda::GBusquedaDblClick() {
    const int row = ui_->results->currentRow();
    // Without a current row, or on the blank row, the office stays empty and the window just
    // closes.
    const QTableWidgetItem *item = row >= 0 ? ui_->results->item(row, 0) : nullptr;
    const QString office = item ? item->text() : QString();
    if (!office.isEmpty() && main_) {
        const QString folder = clientFolderPath(checkedOfficeNumber(office));
        // The grid holds the result of an earlier search, so the record is checked again; if it is
        // gone, the main window refreshes instead of showing it.
        if (clientRecordExists(folder))
            main_->showClient(readClientRecord(folder));
        else
            main_->refreshClient();
    }
    // Closing hides the window, and hideEvent() then enables the main window again.
    close();
}
