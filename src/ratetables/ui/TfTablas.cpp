/*
 * Shows eight rate-table grids for editing and moves their contents between cell widgets, a
 * TableSet model and table files. Commands follow one cycle: copy the widgets into the model,
 * change the model, write it back; skipping the first copy would lose what was typed since.
 * Reading goes from the chosen file through section texts to the model, and saving goes back
 * through sorting and checking to a file. The active grid's name, the copied rows, the section
 * texts and the editor folder live in editorState(), outside any one window. The free functions at
 * the end open windows and handle acronym commands.
 */
#include "ratetables/ui/TfTablas.h"

#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "ratetables/AcronymLibrary.h"
#include "ratetables/GridEditing.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

namespace yarvo::ratetables::ui {
namespace {

// The cell editor of one grid: typed and pasted text pass the column's key
// filter; Esc empties the cell; Enter does nothing.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(GridId id, QObject *parent) : QStyledItemDelegate(parent), id_(id) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setContextMenuPolicy(Qt::NoContextMenu);  // its paste would bypass the filter
        e->setAcceptDrops(false);
        // The model keeps row numbers in column 0, so widget column 0 is model column 1.
        // eventFilter receives nothing but the editor and reads the column back from this property
        // to choose the key rule.
        e->setProperty("yarvoColumn", index.column() + 1);
        e->setProperty("yarvoRow", index.row());
        return e;
    }

protected:
    // Returning true swallows a key before the line edit sees it; anything not decided here goes
    // to the base delegate. Escape, Enter and paste are tested first because the general test on
    // key text further down would otherwise treat them as plain control characters.
    bool eventFilter(QObject *o, QEvent *ev) override {
        auto *e = qobject_cast<QLineEdit *>(o);
        if (e && ev->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(ev);
            const int col = e->property("yarvoColumn").toInt();
            if (k->key() == Qt::Key_Escape) {
                e->clear();
                // The emptied text must be committed before the editor closes: closing with NoHint
                // alone stores nothing, and the cell would keep its old text.
                emit commitData(e);
                emit closeEditor(e, QAbstractItemDelegate::NoHint);
                return true;
            }
            // Left to the base delegate, Enter would commit the text and close the editor.
            if (id_ != SGPfnn && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) return true;
            if (k->matches(QKeySequence::Paste)) {
                // Pasted text goes through the filter character by character.
                QString typed = e->text();
                // Without a selection selectionStart() is -1 and the selected text is empty, so
                // this removes nothing. With one, the filter judges the text as it will be once
                // the paste has replaced the selection.
                typed.remove(e->selectionStart() < 0 ? 0 : e->selectionStart(), e->selectedText().size());
                QString add;
                for (QChar ch : QApplication::clipboard()->text())
                    if (keyAccepted(id_, col, typed + add, ch)) add += ch;
                // insert() itself replaces the selection and works at the cursor. Refused
                // characters have been dropped one by one, so a partly acceptable paste still puts
                // in the rest.
                e->insert(add);
                return true;
            }
            const QString t = k->text();
            // Keys that carry no text, such as arrows and function keys, match neither branch and
            // reach the base delegate. Printable text typed with Ctrl or Alt does so too.
            if (!t.isEmpty() && t[0].isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                if (!keyAccepted(id_, col, e->text(), t[0])) return true;
            } else if (!t.isEmpty() && !t[0].isPrint() && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Delete &&
                       k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) {
                return true;  // control characters (cut, copy, select-all keys...) do nothing
            }
        }
        return QStyledItemDelegate::eventFilter(o, ev);
    }

private:
    GridId id_;
};

// Keeps a lone "/" so that folder_ can be compared with it: "/a//" becomes "/a" and "/" stays "/".
// withoutTrailingSlash differs here, as it turns the root into an empty string.
QString folderWithoutSlash(const QString &f) {
    QString s = f;
    while (s.size() > 1 && s.endsWith('/')) s.chop(1);
    return s;
}

}  // namespace

// The window's controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TfTablas::Form {
    QTabWidget *pages = nullptr;                    // "PageControl1": a tab per grid
    std::array<QTableWidget *, GridCount> grids{};  // "SGTarifa" .. "SGPfnn", by GridId
    QMenu *gridMenu = nullptr;                      // "PopupMenu1": the grids' popup menu
    QLabel *folderLabel = nullptr;                  // "lblCarpeta": the folder shown
    QListWidget *folderList = nullptr;              // "DirectoryListBox1"
    QListWidget *fileList = nullptr;                // "FileListBox2": the table files of the folder
    QLineEdit *fileName = nullptr;                  // "txtArchivo": the file list's name box, not shown
    QDateEdit *dateEdit = nullptr;                  // "DateTimePicker1": names the file GRABAR writes
    QPushButton *cancelButton = nullptr;            // "BCancelar": "CANCELAR", "SALIR" after a save
    QPushButton *saveButton = nullptr;              // "Bgrabar": "GRABAR"
    QPushButton *readButton = nullptr;              // "BLeer": "LEER TABLA"
    QPushButton *helpButton = nullptr;              // "BAyuda": "Ayuda"
    QRadioButton *cosKind = nullptr;                // "RadioButton1": "*.COS"
    QRadioButton *datKind = nullptr;                // "RadioButton3": "*.DAT"
    QRadioButton *tabKind = nullptr;                // "RadioButton2": "*.TAB"
};

TfTablas::TfTablas(QWidget *owner, const QString &startAcronym)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Form>()), StartAcronym(startAcronym) {
    setWindowTitle(QStringLiteral("Tabla"));
    resize(820, 500);
    yarvo::ui::keepOnScreen(this);

    auto *layout = new QHBoxLayout(this);
    ui_->pages = new QTabWidget(this);
    ui_->pages->setObjectName("PageControl1");
    layout->addWidget(ui_->pages, 1);

    ui_->gridMenu = new QMenu(this);
    ui_->gridMenu->setObjectName("PopupMenu1");
    ui_->gridMenu->addAction(QStringLiteral("Copiar"), this, [this] { Copiar1Click(); })->setObjectName("Copiar1");
    ui_->gridMenu->addAction(QStringLiteral("Pegar"), this, [this] { Pegar1Click(); })->setObjectName("Pegar1");
    ui_->gridMenu->addAction(QStringLiteral("Agregar línea"), this, [this] { Agregarlnea1Click(); })
        ->setObjectName("Agregarlnea1");
    ui_->gridMenu->addAction(QStringLiteral("Borrar línea"), this, [this] { Borrarlnea1Click(); })
        ->setObjectName("Borrarlnea1");
    ui_->gridMenu->addAction(QStringLiteral("Ayuda"), this, [this] { Ayuda1Click(); })->setObjectName("Ayuda1");

    for (int i = 0; i < GridCount; ++i) {
        const GridId id = GridId(i);
        const GridDef &d = gridDef(id);
        auto *g = new QTableWidget(this);
        g->setObjectName(QLatin1String(d.name));
        g->setItemDelegate(new CellDelegate(id, g));
        g->setEditTriggers(QAbstractItemView::AllEditTriggers);
        g->setSelectionMode(QAbstractItemView::ContiguousSelection);
        g->horizontalHeader()->setSectionsMovable(false);
        g->installEventFilter(this);
        ui_->grids[size_t(i)] = g;
        // The hidden grid still needs its widget, because gridsToModel and modelToGrids walk
        // through all GridCount entries. It gets no tab, no row dragging and no popup menu.
        if (id == SGPfnn) {
            g->hide();  // its tab is never shown
            continue;
        }
        g->verticalHeader()->setSectionsMovable(true);
        // Dragging a row header changes just the order in which the view shows the rows; rowMoved
        // turns that into a real order in the model.
        connect(g->verticalHeader(), &QHeaderView::sectionMoved, this, [this, id] { rowMoved(id); });
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position relative to its viewport, hence the mapping through
        // viewport(). The one menu serves every visible grid and is not told which was clicked:
        // its commands find their grid through ActiveGridName.
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint &p) { ui_->gridMenu->popup(g->viewport()->mapToGlobal(p)); });
        if (id == SGTarifa) g->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: silver; }"));
        // Here the tab's page is a wrapper holding the legend and the grid, so
        // setCurrentWidget(grid(SGBanda)) would not select this tab.
        if (id == SGBanda) {
            auto *page = new QWidget(this);
            auto *v = new QVBoxLayout(page);
            auto *legend = new QLabel(QStringLiteral("1=PICO    2=NORMAL    3=REDUCIDO    4=NOCTURNO"), page);
            QFont f = legend->font();
            f.setBold(true);
            legend->setFont(f);
            v->addWidget(legend);
            v->addWidget(g);
            ui_->pages->addTab(page, QLatin1String(d.tabCaption));
        } else {
            ui_->pages->addTab(g, QString(d.tabCaption));
        }
    }
    ui_->pages->setCurrentWidget(grid(SGTarifa));

    auto *panel = new QVBoxLayout;
    layout->addLayout(panel);
    ui_->folderLabel = new QLabel(this);
    ui_->folderLabel->setObjectName("lblCarpeta");
    ui_->folderLabel->setWordWrap(true);
    ui_->folderList = new QListWidget(this);
    ui_->folderList->setObjectName("DirectoryListBox1");
    ui_->fileList = new QListWidget(this);
    ui_->fileList->setObjectName("FileListBox2");
    // Although hidden, this box decides what BLeerClick opens: it holds the chosen file name, the
    // current mask or nothing.
    ui_->fileName = new QLineEdit(this);
    ui_->fileName->setObjectName("txtArchivo");
    ui_->fileName->hide();
    ui_->dateEdit = new QDateEdit(this);
    ui_->dateEdit->setObjectName("DateTimePicker1");
    ui_->dateEdit->setDisplayFormat(QStringLiteral(" dd/MM/yyyy"));
    ui_->dateEdit->setCalendarPopup(true);
    ui_->cancelButton = new QPushButton(QStringLiteral("CANCELAR"), this);
    ui_->cancelButton->setObjectName("BCancelar");
    ui_->saveButton = new QPushButton(QStringLiteral("GRABAR"), this);
    ui_->saveButton->setObjectName("Bgrabar");
    ui_->readButton = new QPushButton(QStringLiteral("LEER TABLA"), this);
    ui_->readButton->setObjectName("BLeer");
    ui_->helpButton = new QPushButton(QStringLiteral("Ayuda"), this);
    ui_->helpButton->setObjectName("BAyuda");
    ui_->cosKind = new QRadioButton(QStringLiteral("*.COS"), this);
    ui_->cosKind->setObjectName("RadioButton1");
    ui_->datKind = new QRadioButton(QStringLiteral("*.DAT"), this);
    ui_->datKind->setObjectName("RadioButton3");
    ui_->tabKind = new QRadioButton(QStringLiteral("*.TAB"), this);
    ui_->tabKind->setObjectName("RadioButton2");
    ui_->tabKind->setChecked(true);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui_->folderLabel, ui_->folderList, ui_->fileList, ui_->fileName,
                                          ui_->dateEdit, ui_->cancelButton, ui_->saveButton, ui_->readButton,
                                          ui_->cosKind, ui_->datKind, ui_->tabKind, ui_->helpButton})
        panel->addWidget(w);

    // For ".." the absolutePath() of the shown folder is its parent: "/a/b" leads to "/a", and
    // "/a" leads to "/".
    connect(ui_->folderList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString name = item->text();
        if (name == QLatin1String(".."))
            setFolder(QFileInfo(folder_).absolutePath());
        else
            setFolder(withTrailingSlash(folder_) + name);
    });
    // When no file is current the box falls back to the mask, whose "*" makes BLeerClick refuse
    // it.
    connect(ui_->fileList, &QListWidget::currentTextChanged, this,
            [this](const QString &t) { ui_->fileName->setText(t.isEmpty() ? mask_ : t); });
    connect(ui_->readButton, &QPushButton::clicked, this, [this] { BLeerClick(); });
    connect(ui_->saveButton, &QPushButton::clicked, this, [this] { BgrabarClick(); });
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { BCancelarClick(); });
    connect(ui_->helpButton, &QPushButton::clicked, this, [this] { Ayuda1Click(); });
    connect(ui_->cosKind, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(ui_->tabKind, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(ui_->datKind, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });

    // The window sees every key before the focused control (FormKeyDown).
    qApp->installEventFilter(this);

    // Before any table command, the folder list stands on the working folder.
    folder_ = folderWithoutSlash(session::workingFolder());
    // New widgets have no rows or columns. A gridsToModel before this first fill would shrink each
    // model grid to a single cell and lose the titles and the starting row.
    modelToGrids();
    setEditingState(false);
    setFolder(folder_);
}

TfTablas::~TfTablas() = default;

// ------------------------------------------------------------ model <-> grids

void TfTablas::gridsToModel() {
    for (int i = 0; i < GridCount; ++i) {
        QTableWidget *w = ui_->grids[size_t(i)];
        TableGrid &g = model_.grids[size_t(i)];
        g.resize(w->rowCount() + 1, w->columnCount() + 1);
        for (int c = 0; c < w->columnCount(); ++c) {
            const QTableWidgetItem *h = w->horizontalHeaderItem(c);
            g.setCell(0, c + 1, h ? h->text() : QString());
        }
        for (int r = 0; r < w->rowCount(); ++r) {
            const QTableWidgetItem *v = w->verticalHeaderItem(r);
            g.setCell(r + 1, 0, v ? v->text() : QString());
            for (int c = 0; c < w->columnCount(); ++c) {
                const QTableWidgetItem *it = w->item(r, c);
                g.setCell(r + 1, c + 1, it ? it->text() : QString());
            }
        }
    }
}

void TfTablas::modelToGrids() {
    // While this is set rowMoved returns at once, so a header signal raised during the fill cannot
    // copy half-filled widgets over the model.
    syncing_ = true;
    for (int i = 0; i < GridCount; ++i) {
        QTableWidget *w = ui_->grids[size_t(i)];
        const TableGrid &g = model_.grids[size_t(i)];
        // The title row is not a widget row; the lower bound keeps a grid of no rows from asking
        // for -1.
        w->setRowCount(std::max(g.rowCount() - 1, 0));
        w->setColumnCount(std::max(g.colCount() - 1, 0));
        QStringList titles;
        for (int c = 1; c < g.colCount(); ++c) titles << g.cell(0, c);
        w->setHorizontalHeaderLabels(titles);
        for (int r = 1; r < g.rowCount(); ++r) {
            QTableWidgetItem *v = w->verticalHeaderItem(r - 1);
            // Rows and cells gained by resizing have no item yet. Existing items are reused and
            // given new text.
            if (!v) w->setVerticalHeaderItem(r - 1, v = new QTableWidgetItem);
            v->setText(g.cell(r, 0));
            for (int c = 1; c < g.colCount(); ++c) {
                QTableWidgetItem *it = w->item(r - 1, c - 1);
                if (!it) w->setItem(r - 1, c - 1, it = new QTableWidgetItem);
                it->setText(g.cell(r, c));
            }
        }
    }
    syncing_ = false;
}

// Like enumerar and blanquear below, this runs the model function of the same name between the two
// copies, so cells typed since the last copy are in the model before it is written back.
void TfTablas::titulo() {
    gridsToModel();
    ratetables::titulo(model_);
    modelToGrids();
}

void TfTablas::enumerar() {
    gridsToModel();
    ratetables::enumerar(model_);
    modelToGrids();
}

void TfTablas::blanquear() {
    gridsToModel();
    ratetables::blanquear(model_);
    modelToGrids();
}

// ------------------------------------------------------------ state and lists

QTableWidget *TfTablas::grid(GridId id) const { return ui_->grids[size_t(id)]; }

// The visibility of these controls is itself the editing state: editing() looks at the save button
// and there is no separate flag. Reading and saving are therefore not offered together.
void TfTablas::setEditingState(bool on) {
    ui_->readButton->setVisible(!on);
    ui_->saveButton->setVisible(on);
    ui_->cancelButton->setVisible(on);
    ui_->dateEdit->setVisible(on);
}

// isVisible() would be false whenever the window itself is not shown; isHidden() tells whether the
// button was hidden by setEditingState.
bool TfTablas::editing() const { return !ui_->saveButton->isHidden(); }

TableKind TfTablas::kind() const {
    if (ui_->cosKind->isChecked()) return TableKind::Cos;
    if (ui_->datKind->isChecked()) return TableKind::Dat;
    return TableKind::Tab;
}

// An empty path means the root. Ends in readFileList, which puts the mask in the name box, so a
// file chosen in the former folder is forgotten.
void TfTablas::setFolder(const QString &folder) {
    folder_ = folderWithoutSlash(folder.isEmpty() ? QStringLiteral("/") : folder);
    ui_->folderLabel->setText(folder_);
    ui_->folderList->clear();
    if (folder_ != QLatin1String("/")) ui_->folderList->addItem(QStringLiteral(".."));
    ui_->folderList->addItems(listNoCase(folder_, QStringLiteral("*"), true));
    readFileList();
}

void TfTablas::readFileList() {
    // With signals blocked, clearing and refilling the list cannot change the name box through
    // currentTextChanged; the box is set once at the end.
    ui_->fileList->blockSignals(true);
    ui_->fileList->clear();
    QStringList names;
    // A mask such as "*.tab;*.inc" is listed pattern by pattern, and a file found by more than one
    // pattern is entered once. Sorting after the merge puts a.inc next to a.tab instead of
    // grouping by pattern.
    for (const QString &m : mask_.split(';', Qt::SkipEmptyParts))
        for (const QString &n : listNoCase(folder_, m))
            if (!names.contains(n)) names << n;
    names.sort();
    ui_->fileList->addItems(names);
    ui_->fileList->blockSignals(false);
    ui_->fileName->setText(mask_);
}

// Stays silent when no package waits or all went well. A package with failed entries is kept, so
// the warning comes back the next time one is looked for in this folder.
void TfTablas::unpackWaitingPackage(const QString &packageName) {
    const PackageOutcome r = ratetables::unpackWaitingPackage(folder_, packageName);
    if (!r.message.isEmpty()) yarvo::ui::showWarning(r.message, this);
}

// ------------------------------------------------------------ window events

void TfTablas::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not look for a package again.
    if (!e->spontaneous()) FormShow();
}

void TfTablas::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The event is sent when activation is lost as well as gained; the second test picks the gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfTablas::FormShow() {
    // On the first show folder_ is still the working folder set by the constructor, so the package
    // is sought there; FormActivate moves to the start folder later.
    unpackWaitingPackage(QStringLiteral("TARIFAS.ZIP"));
    raise();
    activateWindow();
}

// Runs at each activation, not just the first: the date goes back to today, the name box is
// emptied and the start folder is shown again if the operator had left it.
void TfTablas::FormActivate() {
    ui_->dateEdit->setDate(QDate::currentDate());
    titulo();
    ui_->fileName->clear();
    const QString start = StartAcronym.isEmpty() ? tablasFolder(session::workingFolder())
                                                 : acronymFolder(session::workingFolder(), StartAcronym);
    // Skipping the call when the folder is already shown keeps the file list and its selection as
    // they are.
    if (folderWithoutSlash(start) != folder_) setFolder(start);
}

void TfTablas::FormKeyDown(QKeyEvent *k) {
    // Whatever Shift, Ctrl or Alt are held.
    switch (k->key()) {
    case Qt::Key_F2: Copiar1Click(); break;
    case Qt::Key_F3: Pegar1Click(); break;
    case Qt::Key_F4: Agregarlnea1Click(); break;
    case Qt::Key_F5: Borrarlnea1Click(); break;
    default: break;
    }
}

bool TfTablas::eventFilter(QObject *watched, QEvent *e) {
    // The application-wide filter also sees keys meant for other windows, including other table
    // windows; the window() test keeps this one from acting on them.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        // This filter watches the application and the grids, and a key the
        // focused control leaves unused travels up to its parents: the window
        // takes each key press once and lets it go on.
        auto *w = static_cast<QWidget *>(watched);
        auto *k = static_cast<QKeyEvent *>(e);
        // The same event is known by its address, key and time, and by arriving at the widget that
        // first took it or at one of its parents; isAncestorOf is also true for the widget itself.
        // Without this test one F4 pressed in a cell would add a row again at each parent it
        // climbs to. The address alone is not enough, since a later event can reuse it.
        const bool seen = e == previewedKey_ && k->key() == previewedCode_ && k->timestamp() == previewedTime_ &&
                          previewedAt_ && w->isAncestorOf(previewedAt_);
        if (e->type() == QEvent::KeyPress && !seen) {
            previewedKey_ = e;
            previewedCode_ = k->key();
            previewedTime_ = k->timestamp();
            previewedAt_ = w;
            FormKeyDown(k);
        } else if (e->type() == QEvent::KeyRelease) {
            // Forgetting the press on release lets the next one count as new even if its event
            // lies at the same address.
            previewedKey_ = nullptr;
            previewedAt_ = nullptr;
        }
    }
    auto *g = qobject_cast<QTableWidget *>(watched);
    // The name stays after focus moves on to a button or a cell editor, so row commands still know
    // the grid last worked in.
    if (g && e->type() == QEvent::FocusIn) editorState().ActiveGridName = g->objectName();
    if (g && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_F1 && g == grid(SGClaves)) {
            // A count of zero makes the row buffer empty: the next Pegar1Click returns without
            // doing anything.
            editorState().rowBuffer.count = 0;
            return true;
        }
        // With no cell editor open, Escape empties the current cell, matching what CellDelegate
        // does inside an open one.
        if (k->key() == Qt::Key_Escape && g->currentItem()) {
            g->currentItem()->setText(QString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Makes a dragged row order permanent. With rows A, B, C and C dragged to the top, the view shows
// logical rows 2, 0, 1, so the model rows are taken as 3, 1, 2 and written back as 1, 2, 3. The
// header must return to its natural order as well, or the move would show twice.
void TfTablas::rowMoved(GridId id) {
    if (syncing_) return;
    QTableWidget *w = grid(id);
    QHeaderView *vh = w->verticalHeader();
    gridsToModel();
    // Take the rows in their shown order, then put the header back in place.
    TableGrid &g = model_[id];
    std::vector<QStringList> rows;
    for (int v = 0; v < w->rowCount(); ++v) rows.push_back(g.row(vh->logicalIndex(v) + 1));
    syncing_ = true;
    vh->blockSignals(true);
    // After step l, sections 0 to l stand in their own places. Each later move starts further down
    // and ends after them, so it does not disturb them.
    for (int l = 0; l < w->rowCount(); ++l) vh->moveSection(vh->visualIndex(l), l);
    vh->blockSignals(false);
    syncing_ = false;
    for (size_t r = 0; r < rows.size(); ++r) g.setRow(int(r) + 1, rows[r]);
    // The saved rows brought their old numbers along in column 0, so they are numbered anew.
    ratetables::enumerar(model_);
    modelToGrids();
}

// ------------------------------------------------------------ row commands

QTableWidget *TfTablas::activeGrid(GridId *id) const {
    bool ok = false;
    const GridId g = gridIdByName(editorState().ActiveGridName, &ok);
    if (!ok || g == SGPfnn) return nullptr;
    *id = g;
    return grid(g);
}

void TfTablas::Agregarlnea1Click() {
    GridId id{};
    gridsToModel();
    if (QTableWidget *w = activeGrid(&id)) {
        // Turns the widget row into a model row; with no current row, -1 becomes 0 and the command
        // works on model row 1.
        const int r = std::max(w->currentRow(), 0) + 1;
        agregarLinea(model_[id], r);
        ratetables::enumerar(model_);
        modelToGrids();
        w->setCurrentCell(r - 1, std::max(w->currentColumn(), 0));
        return;
    }
    // Without an active grid no row is added, but the visible grids are still renumbered.
    ratetables::enumerar(model_);
    modelToGrids();
}

void TfTablas::Borrarlnea1Click() {
    GridId id{};
    gridsToModel();
    if (QTableWidget *w = activeGrid(&id)) {
        const int r = std::max(w->currentRow(), 0) + 1;
        borrarLinea(model_[id], r);
        ratetables::enumerar(model_);
        modelToGrids();
        // The deleted row may have been the last. If 5 rows become 4, r - 1 is 4, one past the
        // end, and the cursor goes to index 3.
        w->setCurrentCell(std::min(r - 1, w->rowCount() - 1), std::max(w->currentColumn(), 0));
        return;
    }
    ratetables::enumerar(model_);
    modelToGrids();
}

void TfTablas::Copiar1Click() {
    TableRowBuffer &buf = editorState().rowBuffer;
    // Emptied before anything can return early, so a copy that finds no grid or row leaves nothing
    // to paste rather than the rows of an earlier copy.
    buf.count = 0;
    GridId id{};
    QTableWidget *w = activeGrid(&id);
    if (!w) return;
    gridsToModel();
    int top = w->currentRow(), bottom = w->currentRow();
    const auto ranges = w->selectedRanges();
    if (!ranges.isEmpty()) {
        // ContiguousSelection allows one block, so the first range is the whole selection. Just
        // its row span counts: widget rows 2 to 4 are copied as model rows 3 to 5.
        top = ranges.first().topRow();
        bottom = ranges.first().bottomRow();
    }
    if (top < 0) return;
    copiarFilas(model_[id], top + 1, bottom + 1, buf);
}

// The buffer is only read here, so the same rows can be pasted repeatedly, also into another table
// window.
void TfTablas::Pegar1Click() {
    const TableRowBuffer &buf = editorState().rowBuffer;
    if (buf.count == 0) return;
    GridId id{};
    QTableWidget *w = activeGrid(&id);
    gridsToModel();
    if (w) pegarFilas(model_[id], id, std::max(w->currentRow(), 0) + 1, buf);
    ratetables::enumerar(model_);
    modelToGrids();
}

void TfTablas::Ayuda1Click() { emit helpRequested(programFolder() + QStringLiteral("Help/castellano.htm#TAB")); }

// ------------------------------------------------------------ kinds

void TfTablas::RadioButton1Click() {
    if (!ui_->cosKind->isChecked()) return;
    mask_ = kindMask(TableKind::Cos);
    readFileList();
}

void TfTablas::RadioButton2Click() {
    if (!ui_->tabKind->isChecked()) return;
    mask_ = kindMask(TableKind::Tab);
    readFileList();
}

void TfTablas::RadioButton3Click() {
    if (!ui_->datKind->isChecked()) return;
    // The package is unpacked before the list is read, so the files it brings appear at once.
    unpackWaitingPackage(QStringLiteral("tarifas.zip"));
    mask_ = kindMask(TableKind::Dat);
    readFileList();
}

// setChecked() does not emit clicked, the signal the handlers are connected to, so each case calls
// its handler to change the mask and the list.
void TfTablas::chooseKind(TableKind kind) {
    switch (kind) {
    case TableKind::Tab:
        ui_->tabKind->setChecked(true);
        RadioButton2Click();
        break;
    case TableKind::Dat:
        ui_->datKind->setChecked(true);
        RadioButton3Click();
        break;
    case TableKind::Cos:
        ui_->cosKind->setChecked(true);
        RadioButton1Click();
        break;
    }
}

// ------------------------------------------------------------ read, save, cancel

void TfTablas::BCancelarClick() {
    blanquear();
    setEditingState(false);
}

void TfTablas::BLeerClick() {
    // This comes before the name is tested, so the grids are emptied even when no file was chosen.
    blanquear();
    const QString name = ui_->fileName->text();
    if (name.isEmpty() || name.contains('*')) return;
    EditorState &st = editorState();
    // The root is kept as an empty string so that appending '/' and a name gives "/x.tab" and not
    // "//x.tab".
    st.EditorFolder = folder_ == QLatin1String("/") ? QString() : folder_;

    QString caption = windowTitle();
    const qsizetype bracket = caption.indexOf('[');
    // Removes the bracket of an earlier read together with the blank before it, so names do not
    // pile up. In "Tabla 2 [/a/x.tab]" the bracket is at 8, and the first 7 characters leave
    // "Tabla 2".
    if (bracket >= 0) caption = caption.left(std::max<qsizetype>(bracket - 1, 0));
    setWindowTitle(caption + QStringLiteral(" [") + st.EditorFolder + '/' + name + ']');

    const QString path = resolveNoCase(st.EditorFolder.isEmpty() ? QStringLiteral("/") : st.EditorFolder, name);
    gridsToModel();
    // A grid dump fills the grids directly, without section texts or parsing, so a table that
    // buildTableText refused can be taken up again. The folder stays as it is on this path.
    if (QFileInfo(name).suffix().compare(QLatin1String("INC"), Qt::CaseInsensitive) == 0) {
        readGridDump(path, model_);
        modelToGrids();
        setEditingState(true);
        return;
    }
    const ParseResult r = loadTableFile(path, session::workingFolder(), st.TableSectionTexts);
    if (r.ok)
        setEditingState(true);
    else
        yarvo::ui::showMessage(r.message, this);
    // Also runs after a parse fault: the sections read before the fault are shown and the others
    // leave one empty row each. The editing state was not turned on in that case.
    fillGrids(model_, st.TableSectionTexts);
    ratetables::enumerar(model_);
    modelToGrids();
    ui_->fileName->clear();
    setFolder(StartAcronym.isEmpty() ? tablasFolder(session::workingFolder())
                                     : acronymFolder(session::workingFolder(), StartAcronym));
    // setFolder has just put the mask in the box, so it is emptied once more.
    ui_->fileName->clear();
}

void TfTablas::Save_StringGrid(const QString &fileName) {
    gridsToModel();
    writeGridDump(fileName, model_);
    // Every kind's mask includes "*.inc", so the new dump shows in the list whichever kind is
    // chosen.
    readFileList();
}

void TfTablas::BgrabarClick() {
    EditorState &st = editorState();
    // The name is fixed before any question is asked: closing a dialog can activate the window
    // again, and FormActivate then sets the date to today.
    const QString dateName = tableDateName(ui_->dateEdit->date());
    gridsToModel();
    st.EditorFolder = folder_ == QLatin1String("/") ? QString() : folder_;
    const QString dump = st.EditorFolder + '/' + dateName + QStringLiteral(".inc");
    const BuildResult built = buildTableText(model_, st.TableSectionTexts, dump);
    // The model has been sorted and renumbered even when the result is a refusal, so it is shown
    // before ok is tested. The operator then sees the rows in the order in which they were
    // checked.
    modelToGrids();
    if (!built.ok) {
        if (yarvo::ui::askYesNo(built.refusal, this)) Save_StringGrid(dump);
        return;
    }
    // Reached just with a text that passed all checks, so a refused table leaves the existing file
    // alone. The lambda lets the file code ask about overwriting without knowing the window.
    const WriteOutcome w = writeTableFile(kind(), built.text, st.EditorFolder, dateName, session::workingFolder(),
                                          [this](const QString &q) { return yarvo::ui::askYesNo(q, this); });
    if (w.status == WriteOutcome::Written)
        yarvo::ui::showMessage(w.message, this);
    else if (w.status == WriteOutcome::CopyFailed)
        yarvo::ui::showWarning(w.message, this);
    ui_->cancelButton->setText(QStringLiteral("SALIR"));
    readFileList();
}

// ------------------------------------------------------------ main window commands

TfTablas *openTableWindow(QWidget *owner, int &TableWindowCounter, TableKind kind, const QString &startAcronym) {
    ++TableWindowCounter;
    auto *w = new TfTablas(owner, startAcronym);
    // The window deletes itself when closed, so the returned pointer must not be used after that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Tabla ") + QString::number(TableWindowCounter));
    w->show();
    w->FormActivate();  // the first activation fixes the start folder before the kind is set
    // For Dat this also looks for a waiting package, in the folder that FormActivate has settled
    // on.
    w->chooseKind(kind);
    return w;
}

// Cancelling and an empty name both end quietly, without a warning.
void crearAcronimo(QWidget *parent) {
    QString name;
    if (!yarvo::ui::inputBox(QStringLiteral("Ingrese nuevo acronimo:"), QString(), name, parent) || name.isEmpty())
        return;
    const AcronymOutcome r = createAcronym(session::workingFolder(), name);
    if (!r.ok) yarvo::ui::showWarning(r.warning, parent);
}

void borrarAcronimo(QWidget *parent, const QString &chosen, const std::function<void()> &verAcronimo) {
    if (yarvo::ui::askYesNo(QStringLiteral("Esta realmente seguro de eliminar el acrónimo ") + chosen, parent)) {
        const AcronymOutcome r = deleteAcronym(session::workingFolder(), chosen);
        if (!r.ok) yarvo::ui::showWarning(r.warning, parent);
    }
    // Called whatever the answer or outcome, even after a "no"; an empty function is skipped.
    if (verAcronimo) verAcronimo();
}

void renombrarAcronimo(QWidget *parent, const QString &chosen, const std::function<void()> &verAcronimo) {
    QString name;
    if (!yarvo::ui::inputBox(QStringLiteral("Ingrese nuevo nombre del acronimo:"), QString(), name, parent) ||
        name.isEmpty())
        return;
    const AcronymOutcome r = renameAcronym(session::workingFolder(), chosen, name);
    if (!r.ok) yarvo::ui::showWarning(r.warning, parent);
    // Runs after a failed rename too, but not after a cancelled or empty entry, which returned
    // earlier.
    if (verAcronimo) verAcronimo();
}

}  // namespace yarvo::ratetables::ui
