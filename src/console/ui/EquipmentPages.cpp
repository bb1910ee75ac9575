/*
 * Builds the tabbed editor for one client's equipment settings and moves those settings between
 * the widgets and an EquipmentPageValues. A table of bindings pairs values with controls, so
 * setValues() and values() walk the same rows in opposite directions, and showClient() and save()
 * wrap them around the equipment code that does the file work. filling_ is raised while code fills
 * the controls, which keeps the change handlers quiet until applyVisibility() runs at the end.
 * Restricted line edits and grid cell editors share one event filter, which picks its rule from
 * the control's keyField property. The redialer grid adds function keys, a row buffer and a
 * floating carrier list.
 */
#include "console/ui/EquipmentPages.h"

#include "console/equipment/EquipmentCodec.h"
#include "console/equipment/EquipmentFiles.h"
#include "console/equipment/EquipmentInputRules.h"
#include "console/ui/FieldBindings.h"
#include "console/ui/SerialPage.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <span>
#include <utility>
#include <variant>
#include <vector>

using namespace yarvo;
using namespace yarvo::equipment;

namespace {

// How a grid's TextGrid cells map onto the table: title rows and columns
// become header labels.
struct GridShape {
    // Number of title rows at the top of the TextGrid: table row r is grid row r + fixedRows.
    // fixedCols does the same for columns.
    int fixedRows;
    int fixedCols;
    // Gives the key rule for a column. It expects the TextGrid's column, title columns counted, so
    // a caller holding a table column has to add fixedCols first.
    KeyField (*field)(int col);
};

// The column is ignored here and in configField: one key rule holds for the whole grid.
KeyField tiqueField(int) { return KeyField::TicketLine; }
KeyField configField(int) { return KeyField::CabinConfig; }

// The shape travels with the widget as a dynamic property, so the copy functions and the delegate
// need no more than the table. It is set in makeGrid(); a table without it would give zero offsets
// and a null field function.
GridShape shapeOf(const QTableWidget *t) { return t->property("gridShape").value<GridShape>(); }

}  // namespace

// Lets a QVariant carry a GridShape. The macro specialises a Qt template and therefore has to
// stand at global scope, which is why the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(GridShape)

namespace {

// A refused key is dropped; a prefix letter is typed in upper case. The
// present text is the editor's, less a selection the key would replace.
bool filterKeyEvent(QLineEdit *edit, KeyField field, QKeyEvent *ke) {
    // Arrow keys, function keys and the like carry no text, so they go on to the editor untouched.
    // The return value follows Qt's event filter convention: true means the key has been dealt
    // with and the editor must not see it.
    const QString typed = ke->text();
    if (typed.size() != 1) return false;
    const QChar key = typed[0];
    // Control characters such as Tab, Enter and Escape are not input and pass by. Backspace is the
    // exception, because it changes the text and so is put to the rule as well.
    if (key.unicode() < 32 && key != kBackspace) return false;
    QString text = edit->text();
    // Works on a copy, so the editor keeps its selection. With "123" in the editor, "23" selected
    // and the key 4, the rule is asked about "1" and 4, not about "123" and 4.
    if (edit->hasSelectedText()) text.remove(edit->selectionStart(), edit->selectedText().size());
    const auto c = filterKey(field, text, key);
    if (!c) return true;
    // The rule gave back another character than the one typed. insert() puts that one in,
    // replacing any selection, and the original event is swallowed, as otherwise both characters
    // would appear.
    if (*c != key) {
        edit->insert(QString(*c));
        return true;
    }
    // The key is accepted as typed, and the line edit does the insertion itself when it receives
    // the event.
    return false;
}

// Puts grid cells under the same key rules as the stand-alone edits. A cell's editor exists just
// while the cell is being edited, so it cannot be prepared in the build functions; it is tagged
// and given the filter at the moment it is created.
class FilterDelegate : public QStyledItemDelegate {
public:
    // The table is the Qt parent and deletes the delegate. Both stored pointers are borrowed, so
    // the filter object has to live as long as cells can be edited.
    FilterDelegate(QTableWidget *table, QObject *filter) : QStyledItemDelegate(table), table_(table), filter_(filter) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class chooses the editor widget. If that is not a line edit, it is returned
        // without a key rule.
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const GridShape s = shapeOf(table_);
            // The index counts table columns while the rule function counts grid columns. With one
            // title column, table column 0 asks for the rule of grid column 1.
            e->setProperty("keyField", int(s.field(index.column() + s.fixedCols)));
            e->installEventFilter(filter_);
        }
        return w;
    }
private:
    QTableWidget *table_;
    QObject *filter_;
};

// Makes a table for the part of a TextGrid that lies inside its titles. A grid of 5 rows and 4
// columns with one title row and one title column becomes a table of 4 rows and 3 columns, whose
// top left cell is grid cell (1, 1). Nothing but the title text is taken from the grid; cell
// contents arrive later through gridToTable().
QTableWidget *makeGrid(QWidget *parent, const TextGrid &titles, int fixedRows, int fixedCols, KeyField (*field)(int),
                       QObject *filter, const char *name) {
    auto *t = new QTableWidget(titles.rows() - fixedRows, titles.cols() - fixedCols, parent);
    t->setObjectName(QLatin1String(name));
    // Has to be set before the table is first filled, read or edited, since shapeOf() takes the
    // offsets and the rule function from here.
    t->setProperty("gridShape", QVariant::fromValue(GridShape{fixedRows, fixedCols, field}));
    QStringList h, v;
    // TextGrid::cell() takes the column first, whereas QTableWidget takes the row first. Without a
    // title row the labels are empty strings, and the header is hidden further down so that no
    // default numbers show.
    for (int c = fixedCols; c < titles.cols(); ++c) h << (fixedRows ? titles.cell(c, 0) : QString());
    for (int r = fixedRows; r < titles.rows(); ++r) v << (fixedCols ? titles.cell(0, r) : QString());
    t->setHorizontalHeaderLabels(h);
    t->setVerticalHeaderLabels(v);
    t->horizontalHeader()->setVisible(fixedRows > 0);
    t->verticalHeader()->setVisible(fixedCols > 0);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // QTableWidget::item() returns null for a cell that was never given an item, and the code here
    // uses its result unchecked in gridToTable(), tableToGrid() and SGRedsicadorSelectCell(). Each
    // cell therefore gets an item now and must keep one.
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) t->setItem(r, c, new QTableWidgetItem);
    // setItemDelegate() does not take ownership; the delegate is freed through the parent given in
    // its constructor.
    t->setItemDelegate(new FilterDelegate(t, filter));
    return t;
}

// The table's size governs the loops, so the grid must be at least as large as the one the table
// was made from. The grid's title cells are not copied: the headers keep the labels from
// makeGrid().
void gridToTable(const TextGrid &g, QTableWidget *t) {
    const GridShape s = shapeOf(t);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) t->item(r, c)->setText(g.cell(c + s.fixedCols, r + s.fixedRows));
}

// Writes the cells inside the titles and leaves the title cells of g alone. Callers pass the grid
// of a freshly constructed EquipmentPageValues, which already carries its titles and size.
void tableToGrid(const QTableWidget *t, TextGrid &g) {
    const GridShape s = shapeOf(t);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) g.setCell(c + s.fixedCols, r + s.fixedRows, t->item(r, c)->text());
}

QComboBox *combo(QWidget *parent, const QStringList &items, const char *name) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Adding items to an empty combo box selects the first one, so a box made with a non-empty
    // list starts at index 0 and not without a selection.
    c->addItems(items);
    return c;
}

// typingLimit: the most characters the operator may type (0: no limit).
QLineEdit *edit(QWidget *parent, const char *name, int typingLimit = 0, bool readOnly = false) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (typingLimit > 0) ui::bind::setTypingLimit(e, typingLimit);
    e->setReadOnly(readOnly);
    return e;
}

QCheckBox *box(QWidget *parent, const QString &caption, const char *name) {
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QGroupBox *group(QWidget *parent, const QString &title, const char *name) {
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// An empty text clears the selection without a search, so an item whose own text is empty is never
// chosen this way. findText() gives -1 for a text that is not in the list, which likewise leaves
// the box without a selection.
void selectText(QComboBox *c, const QString &text) { c->setCurrentIndex(text.isEmpty() ? -1 : c->findText(text)); }

// Leaves a combo box as clear() and addItems(items) would (the first item
// selected), building its list anew only when it holds other items: the
// lists of 255 numbers are the same at every client shown.
void refill(QComboBox *c, const QStringList &items) {
    bool same = c->count() == items.size();
    // Stops at the first item that differs. The size was compared beforehand, so both lists can be
    // indexed up to the same end.
    for (int i = 0; same && i < items.size(); ++i) same = c->itemText(i) == items[i];
    if (!same) {
        // Clearing and adding change the current index and emit its signals, so callers raise
        // filling_ around a refill. The first added item becomes the current one, which makes this
        // branch end in the same state as the one below.
        c->clear();
        c->addItems(items);
        return;
    }
    c->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

// The page's own kinds of binding row (see console/ui/FieldBindings.h).

// A combo box's text: filled by selecting the item of that text, none for an
// empty text.
template <class Form>
struct ComboText {
    // The rows hold pointers to members, not to objects. A row thus names a field and a control
    // without belonging to a page, and one static table can serve several EquipmentPages objects.
    QString EquipmentPageValues::*field;
    QComboBox *Form::*control;
    void write(const Form &f, const EquipmentPageValues &v) const { selectText(f.*control, v.*field); }
    // Without a selection currentText() is empty. A text that matched no item in write() therefore
    // comes back as an empty text, not as the one that was written.
    void read(const Form &f, EquipmentPageValues &v) const { v.*field = (f.*control)->currentText(); }
};

// A grid's cells without its title rows and columns.
template <class Form>
struct GridCells {
    TextGrid EquipmentPageValues::*field;
    QTableWidget *Form::*control;
    void write(const Form &f, const EquipmentPageValues &v) const { gridToTable(v.*field, f.*control); }
    // Relies on v having been constructed with its titles, because the title cells are not filled
    // in from the table.
    void read(const Form &f, EquipmentPageValues &v) const { tableToGrid(f.*control, v.*field); }
};

// A time as "HH:mm:ss"; an empty text shows 00:00:00.
template <class Form>
struct TimeText {
    QString EquipmentPageValues::*field;
    QTimeEdit *Form::*control;
    void write(const Form &f, const EquipmentPageValues &v) const {
        const QString &t = v.*field;
        (f.*control)->setTime(t.isEmpty() ? QTime(0, 0) : QTime::fromString(t, QStringLiteral("HH:mm:ss")));
    }
    void read(const Form &f, EquipmentPageValues &v) const {
        // The result is always a full "HH:mm:ss", so an empty text that was written comes back as
        // "00:00:00".
        v.*field = (f.*control)->time().toString(QStringLiteral("HH:mm:ss"));
    }
};

// A combo box's item index; read back no lower than lowest (-1: none).
template <class Form>
struct ItemIndex {
    int EquipmentPageValues::*field;
    QComboBox *Form::*control;
    // Floor for the value read back. A box without a selection has index -1: with lowest 0 it
    // reads as 0, with lowest -1 it stays -1 and the caller can tell that nothing was chosen.
    int lowest;
    void write(const Form &f, const EquipmentPageValues &v) const { (f.*control)->setCurrentIndex(v.*field); }
    void read(const Form &f, EquipmentPageValues &v) const { v.*field = qMax(lowest, (f.*control)->currentIndex()); }
};

}  // namespace

// The pages' controls. Each control's objectName is the name the program's
// design gives it (tests find controls by it); the member names say what
// each control is.
struct EquipmentPages::Form {
    QTabWidget *pages = nullptr;       // "PageControl2"
    QWidget *generalTab = nullptr;     // "TabSheet4": "General"
    QWidget *ticketTab = nullptr;      // "TabSheet5": "Ticket"
    QWidget *cabinsTab = nullptr;      // "TabSheet6": "Configuracion de cabinas"
    QWidget *telesupTab = nullptr;     // "TabSheet7": "Telesupervision"
    QWidget *redialerTab = nullptr;    // "TabSheet8": "Rediscador"
    QWidget *printerTab = nullptr;     // "TabSheet10": "Impresora"
    QWidget *securityTab = nullptr;    // "TabSheet11": "Seguridad"
    QWidget *serialTab = nullptr;      // "TabSheet9": "Conexión serial", the serial link
    SerialPage *serialPage = nullptr;  // "SerialPage1"; keeps its own objectName "SerialPage"

    // "General"
    QGroupBox *generalGroup = nullptr;         // "GroupBox4": "General"
    QComboBox *cabinCount = nullptr;           // "cbNCabina"
    QComboBox *decimals = nullptr;             // "cbDecimal"
    QLineEdit *currencySymbol = nullptr;       // "txtSimbolo"
    QComboBox *language = nullptr;             // "cbIdioma"
    QComboBox *trafficAccumulation = nullptr;  // "cbTrafico": "Acumula trafico"
    QLineEdit *salePoint = nullptr;            // "txtPunto"
    QGroupBox *taxGroup = nullptr;             // "GroupBox5": "Impuestos y saldo"
    QLineEdit *taxPercent = nullptr;           // "txtPorciento"
    QLineEdit *miiMb = nullptr;                // "txtM"
    QLineEdit *taxTitle = nullptr;             // "txtImpuesto"
    QLineEdit *internalTaxTitle = nullptr;     // "txtImpuestoInterno"
    QGroupBox *balanceGroup = nullptr;         // "GroupBox13": "Saldo"
    QCheckBox *workWithBalance = nullptr;      // "CheckBox3": "Trabajar con saldo"
    QTableWidget *balance = nullptr;           // "SGSaldo"

    // "Ticket"
    QGroupBox *ticketGroup = nullptr;      // "GroupBox6": "Ticket"
    QCheckBox *ticketCallKind = nullptr;   // "ckTipo"
    QCheckBox *ticketPhone = nullptr;      // "ckTelefono"
    // Hidden and put in no layout, yet bound like the other boxes, so the value it was filled with
    // is still there when the page is read.
    QCheckBox *ticketKey = nullptr;        // "ckClave" (hidden)
    QCheckBox *ticketPlace = nullptr;      // "ckLugar"
    QCheckBox *ticketPulses = nullptr;     // "ckPulsos"
    QCheckBox *ticketTokens = nullptr;     // "ckFichas"
    QCheckBox *ticketDuration = nullptr;   // "ckDuracion"
    QCheckBox *ticketHour = nullptr;       // "ckHora"
    QLineEdit *digitCount = nullptr;       // "txtDigito"
    QLineEdit *invoiceNumber = nullptr;    // "txtFactura"
    QTableWidget *ticketLines = nullptr;   // "sgTique"
    QGroupBox *cashCountGroup = nullptr;   // "GroupBox7": "Arqueo"
    QCheckBox *callsByKind = nullptr;      // "ckDescripcionLlamada"
    QCheckBox *callsTotal = nullptr;       // "ckTotalLlamada"
    QCheckBox *minutesByKind = nullptr;    // "ckDescriptionMinutos"
    QCheckBox *minutesTotal = nullptr;     // "ckTotalMinutos"
    QCheckBox *pulsesByKind = nullptr;     // "ckDescriptionPulso"
    QCheckBox *pulsesTotal = nullptr;      // "ckTotalPulso"
    QCheckBox *totalsByKind = nullptr;     // "ckTotales"
    QCheckBox *cashMovements = nullptr;    // "ckMovimiento"
    QLineEdit *cashCountNumber = nullptr;  // "txtArqueo"
    QLineEdit *cashQueryNumber = nullptr;  // "txtConsulta"
    QLineEdit *lastCashCount = nullptr;    // "txtFechaArqueo"

    // "Configuracion de cabinas"
    QGroupBox *cabinConfigGroup = nullptr;  // "GroupBox8"
    QTableWidget *cabinConfig = nullptr;    // "sgConfig"
    QGroupBox *incomingGroup = nullptr;     // "GroupBox9": "Llamadas entrantes"
    QTableWidget *incomingCalls = nullptr;  // "sgEntrante"

    // "Telesupervision"
    QGroupBox *telesupGroup = nullptr;        // "GroupBox10"
    QComboBox *telesupConnection = nullptr;   // "cbTipo1"
    QComboBox *telesupSpeed = nullptr;        // "cbVelocidad1"
    QLabel *telesupSpeedLabel = nullptr;      // "lbVelocidad1"
    QLineEdit *telesupPassword = nullptr;     // "txtPassword"
    QLineEdit *telesupPhone = nullptr;        // "txtTelefono"
    QComboBox *attempts = nullptr;            // "cbIntentos"
    QComboBox *daysWithoutTelesup = nullptr;  // "cbSinTele"
    // Has no binding row, so setValues() and clearPages() leave it alone. It is set through
    // setAcronym() and setAcronymItems(), and save() reads it directly.
    QComboBox *acronym = nullptr;             // "cbAcronimo"
    QGroupBox *equipmentGroup = nullptr;      // "GroupBox11": "Equipo"
    QLineEdit *equipmentTable = nullptr;      // "txtTabla"
    QLineEdit *equipmentChecksum = nullptr;   // "txtChecksum"
    QLineEdit *lastTelesup = nullptr;         // "txtFecha"

    // "Rediscador"
    QGroupBox *redialDefaultsGroup = nullptr;  // "GroupBox12"
    QTimeEdit *redialTime = nullptr;           // "cbTiempo6"
    // Has no binding row either: showClient() fills it with the carrier names and selects the
    // first, and values() does not report its choice.
    QComboBox *redialCarrier = nullptr;        // "cbCarrier6"
    QGroupBox *redialerGroup = nullptr;        // "GroupBox14"
    QTableWidget *redialer = nullptr;          // "SGRedsicador"
    // One box serves all rows of the redialer. SGRedsicadorSelectCell() moves it over the selected
    // carrier cell, and it is hidden at other times.
    QComboBox *carrierPicker = nullptr;        // "cbCarriers": over the redialer's carrier cell
    QMenu *redialerMenu = nullptr;             // "PUM1"
    QAction *clearBufferAction = nullptr;      // "MemoriaBorrar1"
    QAction *copyRowsAction = nullptr;         // "MemoriaGuardar1"
    QAction *pasteRowsAction = nullptr;        // "MemoriaLeer1"
    QAction *insertRowAction = nullptr;        // "RenglonInsertar"
    QAction *deleteRowAction = nullptr;        // "RenglonBorrar"

    // "Impresora"
    QGroupBox *printerGroup = nullptr;    // "GroupBox15"
    QComboBox *printerType = nullptr;     // "cbTipo"
    QComboBox *printerSpeed = nullptr;    // "cbVelocidad"
    QLabel *printerSpeedLabel = nullptr;  // "lbVelocidad"
    QComboBox *fiscalPrinter = nullptr;   // "cbFiscal"
    QLabel *fiscalLabel = nullptr;        // "lbFiscal"

    // "Seguridad"
    QGroupBox *keysGroup = nullptr;            // "GroupBox16": "Claves"
    QLineEdit *masterKey = nullptr;            // "txtMaestra"
    QLineEdit *operatorKey = nullptr;          // "txtOperador"
    QGroupBox *operatorAccessGroup = nullptr;  // "GroupBox17": "Nivel de acceso Operador"
    QCheckBox *allowTcpTime = nullptr;         // "ckTimer"
    QCheckBox *allowCashCount = nullptr;       // "ckArqueo"
    QCheckBox *allowCashQuery = nullptr;       // "ckConsulta"
    QCheckBox *allowListings = nullptr;        // "ckListados"
    QCheckBox *allowCashInOut = nullptr;       // "ckCaja"
    QCheckBox *allowPrinterSwitch = nullptr;   // "ckImpresora"
    QCheckBox *allowFiscalListing = nullptr;   // "ckListado"

    // Every field of EquipmentPageValues beside its control, in the order
    // the page is filled (values() reads in the same order).
    using Text = ui::bind::Text<EquipmentPageValues, Form>;
    using Tick = ui::bind::Tick<EquipmentPageValues, Form>;
    using Combo = ComboText<Form>;
    using Grid = GridCells<Form>;
    using Time = TimeText<Form>;
    using Index = ItemIndex<Form>;
    using Binding = std::variant<Text, Tick, Combo, Grid, Time, Index>;
    // The single list behind both filling and reading. A new field of EquipmentPageValues needs a
    // row here: without one it is never shown, and values() returns it with its default, so a save
    // would pass on the default too.
    static std::span<const Binding> bindings() {
        using V = EquipmentPageValues;
        // Built once, on the first call, and shared from then on. That works because the rows
        // contain nothing but member pointers and a constant.
        static const Binding rows[] = {
            Combo{&V::cbNCabina, &Form::cabinCount},
            Combo{&V::cbDecimal, &Form::decimals},
            Text{&V::txtSimbolo, &Form::currencySymbol},
            Combo{&V::cbIdioma, &Form::language},
            Combo{&V::cbTrafico, &Form::trafficAccumulation},
            Text{&V::txtPorciento, &Form::taxPercent},
            Text{&V::txtM, &Form::miiMb},
            Text{&V::txtImpuesto, &Form::taxTitle},
            Text{&V::txtImpuestoInterno, &Form::internalTaxTitle},
            Text{&V::txtPunto, &Form::salePoint},
            Tick{&V::CheckBox3, &Form::workWithBalance},
            Grid{&V::SGSaldo, &Form::balance},
            Grid{&V::sgTique, &Form::ticketLines},
            Tick{&V::ckTipo, &Form::ticketCallKind},
            Tick{&V::ckTelefono, &Form::ticketPhone},
            Tick{&V::ckClave, &Form::ticketKey},
            Tick{&V::ckLugar, &Form::ticketPlace},
            Tick{&V::ckPulsos, &Form::ticketPulses},
            Tick{&V::ckFichas, &Form::ticketTokens},
            Tick{&V::ckDuracion, &Form::ticketDuration},
            Tick{&V::ckHora, &Form::ticketHour},
            Text{&V::txtDigito, &Form::digitCount},
            Text{&V::txtFactura, &Form::invoiceNumber},
            Text{&V::txtArqueo, &Form::cashCountNumber},
            Text{&V::txtConsulta, &Form::cashQueryNumber},
            Text{&V::txtFechaArqueo, &Form::lastCashCount},
            Tick{&V::ckDescripcionLlamada, &Form::callsByKind},
            Tick{&V::ckTotalLlamada, &Form::callsTotal},
            Tick{&V::ckDescriptionMinutos, &Form::minutesByKind},
            Tick{&V::ckTotalMinutos, &Form::minutesTotal},
            Tick{&V::ckDescriptionPulso, &Form::pulsesByKind},
            Tick{&V::ckTotalPulso, &Form::pulsesTotal},
            Tick{&V::ckTotales, &Form::totalsByKind},
            Tick{&V::ckMovimiento, &Form::cashMovements},
            Grid{&V::sgConfig, &Form::cabinConfig},
            Grid{&V::sgEntrante, &Form::incomingCalls},
            Combo{&V::cbTipo1, &Form::telesupConnection},
            Combo{&V::cbVelocidad1, &Form::telesupSpeed},
            Text{&V::txtPassword, &Form::telesupPassword},
            Text{&V::txtTelefono, &Form::telesupPhone},
            Combo{&V::cbIntentos, &Form::attempts},
            Combo{&V::cbSinTele, &Form::daysWithoutTelesup},
            Text{&V::txtFecha, &Form::lastTelesup},
            Text{&V::txtTabla, &Form::equipmentTable},
            Text{&V::txtChecksum, &Form::equipmentChecksum},
            Time{&V::cbTiempo6, &Form::redialTime},
            Grid{&V::SGRedsicador, &Form::redialer},
            Index{&V::cbTipo, &Form::printerType, -1},
            Combo{&V::cbVelocidad, &Form::printerSpeed},
            Index{&V::cbFiscal, &Form::fiscalPrinter, 0},
            Text{&V::txtMaestra, &Form::masterKey},
            Text{&V::txtOperador, &Form::operatorKey},
            Tick{&V::ckTimer, &Form::allowTcpTime},
            Tick{&V::ckArqueo, &Form::allowCashCount},
            Tick{&V::ckConsulta, &Form::allowCashQuery},
            Tick{&V::ckListados, &Form::allowListings},
            Tick{&V::ckCaja, &Form::allowCashInOut},
            Tick{&V::ckImpresora, &Form::allowPrinterSwitch},
            Tick{&V::ckListado, &Form::allowFiscalListing},
        };
        return rows;
    }
    // The rows visibilityFor reads.
    static std::span<const Binding> visibilityBindings() {
        using V = EquipmentPageValues;
        // These rows repeat rows of bindings() and must stay the same in kind and in lowest index.
        // If visibilityFor() comes to depend on another field, that field needs a row here, as it
        // would otherwise be judged by its default value.
        static const Binding rows[] = {
            Combo{&V::cbTipo1, &Form::telesupConnection},
            Index{&V::cbTipo, &Form::printerType, -1},
            Index{&V::cbFiscal, &Form::fiscalPrinter, 0},
            Tick{&V::CheckBox3, &Form::workWithBalance},
        };
        return rows;
    }
};

// What a serial call found on the pages: each group box's and the cabin
// grid's enabled state, and which pages were shown.
struct EquipmentPages::HeldState {
    // QPointer turns null when its widget is destroyed, so a widget that disappears during the
    // call is skipped at release instead of being used after deletion.
    std::vector<std::pair<QPointer<QWidget>, bool>> enabled;
    // Pages are remembered by tab index, so tabs must not be added, removed or moved between hold
    // and release.
    std::vector<std::pair<int, bool>> tabs;
};

// The order of the steps matters. The tab pages come first because the build functions lay their
// groups out on them, and the final setValues() writes to controls from all the build functions,
// so it has to come after the last of them.
EquipmentPages::EquipmentPages(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("EquipmentPages"));
    ui_->pages = new QTabWidget(this);
    ui_->pages->setObjectName(QStringLiteral("PageControl2"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui_->pages);

    // The page is created without a parent and addTab() hands it to the tab widget. The order of
    // the calls below is the order of the tabs on screen.
    auto page = [&](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        ui_->pages->addTab(w, caption);
        return w;
    };
    ui_->generalTab = page("TabSheet4", QStringLiteral("General"));
    ui_->ticketTab = page("TabSheet5", QStringLiteral("Ticket"));
    ui_->cabinsTab = page("TabSheet6", QStringLiteral("Configuracion de cabinas"));
    ui_->telesupTab = page("TabSheet7", QStringLiteral("Telesupervision"));
    ui_->redialerTab = page("TabSheet8", QStringLiteral("Rediscador"));
    ui_->printerTab = page("TabSheet10", QStringLiteral("Impresora"));
    ui_->securityTab = page("TabSheet11", QStringLiteral("Seguridad"));
    ui_->serialTab = page("TabSheet9", QString::fromUtf8("Conexión serial"));
    ui_->serialPage = new SerialPage(ui_->serialTab);
    auto *serialLayout = new QVBoxLayout(ui_->serialTab);
    serialLayout->setContentsMargins(0, 0, 0, 0);
    serialLayout->addWidget(ui_->serialPage);

    buildGeneral();
    buildTicket();
    buildCabins();
    buildTelesup();
    buildRedialer();
    buildPrinter();
    buildSecurity();

    // Connected after the controls exist, because leaving the redialer page touches the carrier
    // picker, which buildRedialer() creates.
    connect(ui_->pages, &QTabWidget::currentChanged, this, [this](int index) {
        // The signal reports just the page being entered, so the page being left is remembered in
        // previousPage_. widget() returns null for an index out of range, which matches no page.
        if (ui_->pages->widget(previousPage_) == ui_->redialerTab) TabSheet8Exit();
        previousPage_ = index;
    });
    ui_->pages->setCurrentIndex(0);
    // Fills the controls with default values and, through the same call, brings visibility and the
    // redialer's colour into line before the first client is shown.
    setValues(EquipmentPageValues());
}

EquipmentPages::~EquipmentPages() = default;

// Lays out the general group above the tax group, with the balance group nested inside the latter.
// Enabling or disabling the tax group therefore acts on the balance controls as well.
void EquipmentPages::buildGeneral() {
    auto *v = new QVBoxLayout(ui_->generalTab);
    ui_->generalGroup = group(ui_->generalTab, QStringLiteral("General"), "GroupBox4");
    auto *f = new QFormLayout(ui_->generalGroup);
    ui_->cabinCount = combo(ui_->generalGroup, cabinCountItems(), "cbNCabina");
    ui_->decimals = combo(ui_->generalGroup, decimalItems(), "cbDecimal");
    ui_->currencySymbol = edit(ui_->generalGroup, "txtSimbolo", kLimitSimbolo);
    ui_->language = combo(ui_->generalGroup, languageItems(), "cbIdioma");
    ui_->trafficAccumulation = combo(ui_->generalGroup, trafficItems(), "cbTrafico");
    ui_->salePoint = edit(ui_->generalGroup, "txtPunto", kLimitPunto);
    f->addRow(QStringLiteral("Cantidad de cabinas"), ui_->cabinCount);
    f->addRow(QStringLiteral("Decimales"), ui_->decimals);
    f->addRow(QStringLiteral("Simbolo monetario"), ui_->currencySymbol);
    f->addRow(QStringLiteral("Idioma"), ui_->language);
    f->addRow(QStringLiteral("Acumula trafico"), ui_->trafficAccumulation);
    f->addRow(QStringLiteral("Punto de venta"), ui_->salePoint);
    v->addWidget(ui_->generalGroup);

    ui_->taxGroup = group(ui_->generalTab, QStringLiteral("Impuestos y saldo"), "GroupBox5");
    auto *g = new QGridLayout(ui_->taxGroup);
    // The length limit and the key rule set further down are separate: the limit caps the number
    // of characters, while the keyField property decides which keys are accepted.
    ui_->taxPercent = edit(ui_->taxGroup, "txtPorciento", 5);
    ui_->miiMb = edit(ui_->taxGroup, "txtM", 7);
    ui_->taxTitle = edit(ui_->taxGroup, "txtImpuesto", kLimitImpuesto);
    ui_->internalTaxTitle = edit(ui_->taxGroup, "txtImpuestoInterno", kLimitImpuesto);
    g->addWidget(new QLabel(QStringLiteral("%")), 0, 0);
    g->addWidget(ui_->taxPercent, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("MII/MB")), 0, 2);
    g->addWidget(ui_->miiMb, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Titulo Impuesto")), 1, 0);
    g->addWidget(ui_->taxTitle, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Titulo Impuesto Interno")), 1, 2);
    g->addWidget(ui_->internalTaxTitle, 1, 3);
    // The filter may be installed before the property is set, because eventFilter() looks keyField
    // up at each key press.
    for (QLineEdit *e : {ui_->taxPercent, ui_->miiMb}) e->installEventFilter(this);
    ui_->taxPercent->setProperty("keyField", int(KeyField::Porciento));
    ui_->miiMb->setProperty("keyField", int(KeyField::MiiMb));

    ui_->balanceGroup = group(ui_->taxGroup, QStringLiteral("Saldo"), "GroupBox13");
    auto *b = new QVBoxLayout(ui_->balanceGroup);
    ui_->workWithBalance = box(ui_->balanceGroup, QStringLiteral("Trabajar con saldo"), "CheckBox3");
    // Constructed for its grids' titles; its other values are not used here. The other build
    // functions with grids do the same.
    const EquipmentPageValues titles;
    ui_->balance = makeGrid(ui_->balanceGroup, titles.SGSaldo, 1, 0, saldoField, this, "SGSaldo");
    // Removing the flag stops editing by the operator. setText() pays no attention to it, so
    // gridToTable() still fills the cell.
    ui_->balance->item(0, 0)->setFlags(ui_->balance->item(0, 0)->flags() & ~Qt::ItemIsEditable);  // shown only
    ui_->balance->setMaximumHeight(70);
    b->addWidget(ui_->workWithBalance);
    b->addWidget(ui_->balance);
    g->addWidget(ui_->balanceGroup, 2, 0, 1, 4);
    v->addWidget(ui_->taxGroup);
    v->addStretch();
    // clicked is used and not toggled, because setChecked() does not emit it. The handler asks a
    // question and sets the tick itself; with toggled the question would also appear whenever the
    // pages are filled, and again from inside the handler.
    connect(ui_->workWithBalance, &QCheckBox::clicked, this, [this] { CheckBox3MouseUp(); });
}

void EquipmentPages::buildTicket() {
    auto *v = new QHBoxLayout(ui_->ticketTab);
    ui_->ticketGroup = group(ui_->ticketTab, QStringLiteral("Ticket"), "GroupBox6");
    auto *g = new QGridLayout(ui_->ticketGroup);
    ui_->ticketCallKind = box(ui_->ticketGroup, QStringLiteral("Tipo de llamada"), "ckTipo");
    ui_->ticketPhone = box(ui_->ticketGroup, QStringLiteral("Telefono"), "ckTelefono");
    ui_->ticketKey = box(ui_->ticketGroup, QStringLiteral("Clave"), "ckClave");
    ui_->ticketKey->hide();
    ui_->ticketPlace = box(ui_->ticketGroup, QStringLiteral("Lugar"), "ckLugar");
    ui_->ticketPulses = box(ui_->ticketGroup, QStringLiteral("Pulsos"), "ckPulsos");
    ui_->ticketTokens = box(ui_->ticketGroup, QStringLiteral("Fichas"), "ckFichas");
    ui_->ticketDuration = box(ui_->ticketGroup, QString::fromUtf8("Duración"), "ckDuracion");
    ui_->ticketHour = box(ui_->ticketGroup, QStringLiteral("Hora"), "ckHora");
    // Places the boxes two to a row: the first goes to (0, 0), the fourth to (1, 1) and the
    // seventh to (3, 0). They take up rows 0 to 3, so the fields below start at row 4, and two
    // more boxes would run into them.
    int i = 0;
    for (QCheckBox *c : {ui_->ticketCallKind, ui_->ticketPhone, ui_->ticketPlace, ui_->ticketPulses, ui_->ticketTokens,
                         ui_->ticketDuration, ui_->ticketHour}) {
        g->addWidget(c, i / 2, i % 2);
        ++i;
    }
    ui_->digitCount = edit(ui_->ticketGroup, "txtDigito", 1);
    ui_->digitCount->setProperty("keyField", int(KeyField::Digito));
    ui_->digitCount->installEventFilter(this);
    // Read-only for the operator but still bound, so its text is written by setValues() and goes
    // back out through values().
    ui_->invoiceNumber = edit(ui_->ticketGroup, "txtFactura", 0, true);
    g->addWidget(new QLabel(QStringLiteral("Cantidad de digitos")), 4, 0);
    g->addWidget(ui_->digitCount, 4, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Nº de Factura")), 5, 0);
    g->addWidget(ui_->invoiceNumber, 5, 1);
    const EquipmentPageValues titles;
    // Titles stand in a column and not in a row: table rows equal grid rows, while table column 0
    // is grid column 1.
    ui_->ticketLines = makeGrid(ui_->ticketGroup, titles.sgTique, 0, 1, tiqueField, this, "sgTique");
    g->addWidget(ui_->ticketLines, 6, 0, 1, 2);
    v->addWidget(ui_->ticketGroup, 3);

    ui_->cashCountGroup = group(ui_->ticketTab, QStringLiteral("Arqueo"), "GroupBox7");
    auto *a = new QVBoxLayout(ui_->cashCountGroup);
    ui_->callsByKind =
        box(ui_->cashCountGroup, QStringLiteral("Cantidad de llamadas por tipo"), "ckDescripcionLlamada");
    ui_->callsTotal = box(ui_->cashCountGroup, QStringLiteral("Cantidad total de llamadas"), "ckTotalLlamada");
    ui_->minutesByKind =
        box(ui_->cashCountGroup, QStringLiteral("Cantidad de minutos por tipo"), "ckDescriptionMinutos");
    ui_->minutesTotal = box(ui_->cashCountGroup, QStringLiteral("Total de minutos"), "ckTotalMinutos");
    ui_->pulsesByKind = box(ui_->cashCountGroup, QStringLiteral("Cantidad de pulsos por tipo"), "ckDescriptionPulso");
    ui_->pulsesTotal = box(ui_->cashCountGroup, QStringLiteral("Total de Pulsos"), "ckTotalPulso");
    ui_->totalsByKind = box(ui_->cashCountGroup, QStringLiteral("Totales por tipo"), "ckTotales");
    ui_->cashMovements = box(ui_->cashCountGroup, QStringLiteral("Movimiento de Caja"), "ckMovimiento");
    for (QCheckBox *c : {ui_->callsByKind, ui_->callsTotal, ui_->minutesByKind, ui_->minutesTotal, ui_->pulsesByKind,
                         ui_->pulsesTotal, ui_->totalsByKind, ui_->cashMovements})
        a->addWidget(c);
    // The three numbers and dates below are display fields, so they need neither a typing limit
    // nor a key rule.
    auto *f = new QFormLayout;
    ui_->cashCountNumber = edit(ui_->cashCountGroup, "txtArqueo", 0, true);
    ui_->cashQueryNumber = edit(ui_->cashCountGroup, "txtConsulta", 0, true);
    ui_->lastCashCount = edit(ui_->cashCountGroup, "txtFechaArqueo", 0, true);
    f->addRow(QString::fromUtf8("Nº de Arqueo"), ui_->cashCountNumber);
    f->addRow(QString::fromUtf8("Nº de Consulta"), ui_->cashQueryNumber);
    f->addRow(QStringLiteral("Ultimo Arqueo"), ui_->lastCashCount);
    a->addLayout(f);
    a->addStretch();
    v->addWidget(ui_->cashCountGroup, 2);
}

void EquipmentPages::buildCabins() {
    auto *v = new QVBoxLayout(ui_->cabinsTab);
    const EquipmentPageValues titles;
    ui_->cabinConfigGroup = group(ui_->cabinsTab, QStringLiteral("Configuracion de las cabinas"), "GroupBox8");
    auto *a = new QVBoxLayout(ui_->cabinConfigGroup);
    // Here both a title row and a title column are cut off, so table cell (0, 0) is grid cell (1,
    // 1).
    ui_->cabinConfig = makeGrid(ui_->cabinConfigGroup, titles.sgConfig, 1, 1, configField, this, "sgConfig");
    a->addWidget(ui_->cabinConfig);
    v->addWidget(ui_->cabinConfigGroup, 3);
    ui_->incomingGroup = group(ui_->cabinsTab, QStringLiteral("Llamadas entrantes"), "GroupBox9");
    auto *b = new QVBoxLayout(ui_->incomingGroup);
    // This grid has a title row alone, so table columns equal grid columns and entranteField gets
    // the table's column number unchanged.
    ui_->incomingCalls = makeGrid(ui_->incomingGroup, titles.sgEntrante, 1, 0, entranteField, this, "sgEntrante");
    ui_->incomingCalls->setMaximumHeight(70);
    b->addWidget(ui_->incomingCalls);
    v->addWidget(ui_->incomingGroup, 1);
}

void EquipmentPages::buildTelesup() {
    auto *v = new QVBoxLayout(ui_->telesupTab);
    ui_->telesupGroup = group(ui_->telesupTab, QStringLiteral("Telesupervision"), "GroupBox10");
    auto *f = new QFormLayout(ui_->telesupGroup);
    ui_->telesupConnection = combo(ui_->telesupGroup, connectionItems(), "cbTipo1");
    ui_->telesupSpeed = combo(ui_->telesupGroup, speedItems(), "cbVelocidad1");
    // The label is created by hand and kept, because applyVisibility() hides it together with the
    // speed box. Hiding the box alone would leave its caption on the form.
    ui_->telesupSpeedLabel = new QLabel(QStringLiteral("Velocidad"), ui_->telesupGroup);
    ui_->telesupSpeedLabel->setObjectName(QStringLiteral("lbVelocidad1"));
    ui_->telesupPassword = edit(ui_->telesupGroup, "txtPassword", 5);
    ui_->telesupPassword->setProperty("keyField", int(KeyField::TelesupPassword));
    ui_->telesupPhone = edit(ui_->telesupGroup, "txtTelefono", 49);
    ui_->telesupPhone->setProperty("keyField", int(KeyField::Telefono));
    for (QLineEdit *e : {ui_->telesupPassword, ui_->telesupPhone}) e->installEventFilter(this);
    ui_->telesupPassword->setEchoMode(QLineEdit::Password);  // a controller key: never shown in the clear
    ui_->attempts = combo(ui_->telesupGroup, attemptItems(), "cbIntentos");
    ui_->daysWithoutTelesup = combo(ui_->telesupGroup, daysWithoutTelesupItems(), "cbSinTele");
    // Starts empty; the list comes later through setAcronymItems().
    ui_->acronym = combo(ui_->telesupGroup, {}, "cbAcronimo");
    ui_->acronym->setEditable(true);  // shows the record's acronym even when its folder is gone
    f->addRow(QStringLiteral("Tipo"), ui_->telesupConnection);
    f->addRow(ui_->telesupSpeedLabel, ui_->telesupSpeed);
    f->addRow(QStringLiteral("Password"), ui_->telesupPassword);
    f->addRow(QStringLiteral("Telefono"), ui_->telesupPhone);
    f->addRow(QStringLiteral("Intentos"), ui_->attempts);
    f->addRow(QString::fromUtf8("Días sin telesupervisión"), ui_->daysWithoutTelesup);
    f->addRow(QString::fromUtf8("Acrónimo"), ui_->acronym);
    v->addWidget(ui_->telesupGroup);
    ui_->equipmentGroup = group(ui_->telesupTab, QStringLiteral("Equipo"), "GroupBox11");
    auto *g = new QFormLayout(ui_->equipmentGroup);
    ui_->equipmentTable = edit(ui_->equipmentGroup, "txtTabla", 0, true);
    ui_->equipmentChecksum = edit(ui_->equipmentGroup, "txtChecksum", 0, true);
    ui_->lastTelesup = edit(ui_->equipmentGroup, "txtFecha", 0, true);
    g->addRow(QStringLiteral("Tabla"), ui_->equipmentTable);
    g->addRow(QStringLiteral("Checksum"), ui_->equipmentChecksum);
    g->addRow(QStringLiteral("Ultima telesupervision"), ui_->lastTelesup);
    v->addWidget(ui_->equipmentGroup);
    v->addStretch();
    // currentIndexChanged also fires for changes made by code. The connection is made after the
    // box has its items, because filling it would otherwise call applyVisibility() while the
    // printer and security controls are still null.
    connect(ui_->telesupConnection, &QComboBox::currentIndexChanged, this, [this] { cbTipo1Change(); });
}

// Sets up the defaults row, the grid, the floating carrier list and the context menu. The grid has
// one title row and one title column, so the handlers convert between table and grid positions by
// adding or subtracting 1.
void EquipmentPages::buildRedialer() {
    auto *v = new QVBoxLayout(ui_->redialerTab);
    ui_->redialDefaultsGroup = group(ui_->redialerTab, QString(), "GroupBox12");
    auto *h = new QHBoxLayout(ui_->redialDefaultsGroup);
    ui_->redialTime = new QTimeEdit(ui_->redialDefaultsGroup);
    ui_->redialTime->setObjectName(QStringLiteral("cbTiempo6"));
    ui_->redialTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ui_->redialCarrier = combo(ui_->redialDefaultsGroup, {}, "cbCarrier6");
    h->addWidget(new QLabel(QStringLiteral("Tiempo")));
    h->addWidget(ui_->redialTime);
    h->addWidget(new QLabel(QStringLiteral("Carrier:")));
    h->addWidget(ui_->redialCarrier, 1);
    v->addWidget(ui_->redialDefaultsGroup);

    ui_->redialerGroup = group(ui_->redialerTab, QStringLiteral("Configuracion de los Rediscadores"), "GroupBox14");
    auto *g = new QVBoxLayout(ui_->redialerGroup);
    const EquipmentPageValues titles;
    ui_->redialer = makeGrid(ui_->redialerGroup, titles.SGRedsicador, 1, 1, redialerField, this, "SGRedsicador");
    // The table itself is watched for F1 to F5. Typing in its cells is filtered separately,
    // through the editors that FilterDelegate prepares.
    ui_->redialer->installEventFilter(this);
    ui_->redialer->setContextMenuPolicy(Qt::CustomContextMenu);
    g->addWidget(ui_->redialer);
    v->addWidget(ui_->redialerGroup, 1);

    // A child of the viewport and not of the table, so that the rectangle from visualRect(), which
    // is in viewport coordinates, can be used for it unconverted.
    ui_->carrierPicker = combo(ui_->redialer->viewport(), {}, "cbCarriers");
    ui_->carrierPicker->hide();
    // activated reports a choice made by the operator and is not emitted by setCurrentIndex().
    // Filling the list or aligning it with a cell therefore never writes to the grid.
    connect(ui_->carrierPicker, &QComboBox::activated, this, [this](int i) { cbCarriersChange(i); });
    // The signal counts table cells from 0, while the handler expects grid positions as (column,
    // row), hence the added 1 and the changed order.
    connect(ui_->redialer, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { SGRedsicadorSelectCell(col + 1, row + 1); });

    // The menu entries call the same function as the keys they name. No shortcuts are set on the
    // actions: the keys arrive through eventFilter().
    ui_->redialerMenu = new QMenu(this);
    ui_->redialerMenu->setObjectName(QStringLiteral("PUM1"));
    ui_->clearBufferAction = ui_->redialerMenu->addAction(QStringLiteral("F1 BORRAR MEMORIA"), this,
                                                          [this] { SGRedsicadorKey(Qt::Key_F1); });
    ui_->copyRowsAction =
        ui_->redialerMenu->addAction(QStringLiteral("F2 COPIAR"), this, [this] { SGRedsicadorKey(Qt::Key_F2); });
    ui_->pasteRowsAction =
        ui_->redialerMenu->addAction(QStringLiteral("F3 PEGAR"), this, [this] { SGRedsicadorKey(Qt::Key_F3); });
    ui_->insertRowAction = ui_->redialerMenu->addAction(QStringLiteral("F4 INSERTAR RENGLON"), this,
                                                        [this] { SGRedsicadorKey(Qt::Key_F4); });
    ui_->deleteRowAction = ui_->redialerMenu->addAction(QStringLiteral("F5 BORRAR RENGLON"), this,
                                                        [this] { SGRedsicadorKey(Qt::Key_F5); });
    const std::pair<QAction *, const char *> actionNames[] = {{ui_->clearBufferAction, "MemoriaBorrar1"},
                                                              {ui_->copyRowsAction, "MemoriaGuardar1"},
                                                              {ui_->pasteRowsAction, "MemoriaLeer1"},
                                                              {ui_->insertRowAction, "RenglonInsertar"},
                                                              {ui_->deleteRowAction, "RenglonBorrar"}};
    for (const auto &[action, name] : actionNames) action->setObjectName(QLatin1String(name));
    // For a scroll area such as a table, the requested position is relative to the viewport, so it
    // is mapped from there and not from the table.
    connect(ui_->redialer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ui_->redialerMenu->popup(ui_->redialer->viewport()->mapToGlobal(p)); });
}

void EquipmentPages::buildPrinter() {
    auto *v = new QVBoxLayout(ui_->printerTab);
    ui_->printerGroup = group(ui_->printerTab, QStringLiteral("Impresora"), "GroupBox15");
    auto *f = new QFormLayout(ui_->printerGroup);
    // Built with an empty equipment kind, as no client is known yet. showClient() replaces the
    // list with the one for the client's kind.
    ui_->printerType = combo(ui_->printerGroup, printerTypeItems(QString()), "cbTipo");
    ui_->printerSpeed = combo(ui_->printerGroup, speedItems(), "cbVelocidad");
    ui_->printerSpeedLabel = new QLabel(QStringLiteral("Velocidad"), ui_->printerGroup);
    ui_->printerSpeedLabel->setObjectName(QStringLiteral("lbVelocidad"));
    ui_->fiscalPrinter = combo(ui_->printerGroup, fiscalItems(), "cbFiscal");
    ui_->fiscalLabel = new QLabel(QStringLiteral("Fiscal"), ui_->printerGroup);
    ui_->fiscalLabel->setObjectName(QStringLiteral("lbFiscal"));
    f->addRow(QStringLiteral("Tipo"), ui_->printerType);
    f->addRow(ui_->printerSpeedLabel, ui_->printerSpeed);
    f->addRow(ui_->fiscalLabel, ui_->fiscalPrinter);
    v->addWidget(ui_->printerGroup);
    v->addStretch();
    // Both connections wait until the boxes have their items, for the same reason as in
    // buildTelesup(): the fiscal listing box that applyVisibility() touches is created later, in
    // buildSecurity().
    connect(ui_->printerType, &QComboBox::currentIndexChanged, this, [this] { cbTipoChange(); });
    connect(ui_->fiscalPrinter, &QComboBox::currentIndexChanged, this, [this] { cbFiscalChange(); });
}

void EquipmentPages::buildSecurity() {
    auto *v = new QVBoxLayout(ui_->securityTab);
    ui_->keysGroup = group(ui_->securityTab, QStringLiteral("Claves"), "GroupBox16");
    auto *f = new QFormLayout(ui_->keysGroup);
    ui_->masterKey = edit(ui_->keysGroup, "txtMaestra", 5);
    ui_->operatorKey = edit(ui_->keysGroup, "txtOperador", 5);
    // Both keys follow one rule, so the loop gives them the same property, filter and echo mode.
    for (QLineEdit *e : {ui_->masterKey, ui_->operatorKey}) {
        e->setProperty("keyField", int(KeyField::Clave));
        e->installEventFilter(this);
        e->setEchoMode(QLineEdit::Password);  // controller keys: never shown in the clear
    }
    f->addRow(QStringLiteral("Clave Maestra"), ui_->masterKey);
    f->addRow(QStringLiteral("Clave operador"), ui_->operatorKey);
    v->addWidget(ui_->keysGroup);
    ui_->operatorAccessGroup = group(ui_->securityTab, QStringLiteral("Nivel de acceso Operador"), "GroupBox17");
    auto *a = new QVBoxLayout(ui_->operatorAccessGroup);
    ui_->allowTcpTime = box(ui_->operatorAccessGroup, QStringLiteral("Tiempo TCP"), "ckTimer");
    ui_->allowCashCount = box(ui_->operatorAccessGroup, QStringLiteral("Arqueo de caja"), "ckArqueo");
    ui_->allowCashQuery = box(ui_->operatorAccessGroup, QStringLiteral("Consulta de caja"), "ckConsulta");
    ui_->allowListings = box(ui_->operatorAccessGroup, QStringLiteral("Listados"), "ckListados");
    ui_->allowCashInOut = box(ui_->operatorAccessGroup, QStringLiteral("Ingreso/Egreso de caja"), "ckCaja");
    ui_->allowPrinterSwitch =
        box(ui_->operatorAccessGroup, QStringLiteral("Habilitar/Deshabilitar Impresora"), "ckImpresora");
    // Its visibility is governed by applyVisibility(). A hidden box keeps its tick, and values()
    // reports it all the same.
    ui_->allowFiscalListing = box(ui_->operatorAccessGroup, QStringLiteral("Listado Fiscal"), "ckListado");
    for (QCheckBox *c : {ui_->allowTcpTime, ui_->allowCashCount, ui_->allowCashQuery, ui_->allowListings,
                         ui_->allowCashInOut, ui_->allowPrinterSwitch, ui_->allowFiscalListing})
        a->addWidget(c);
    v->addWidget(ui_->operatorAccessGroup);
    v->addStretch();
}

// ---------------------------------------------------------------- values

EquipmentPageValues EquipmentPages::values() const {
    // Starts from a default object, which brings the grids' titles along; the bindings then
    // overwrite the fields that have a control. The result is a copy, so changing it does not
    // affect the pages.
    EquipmentPageValues v;
    ui::bind::read(Form::bindings(), *ui_, v);
    return v;
}

// The one way a complete set of values gets onto the pages. Combo boxes must already hold their
// items, because a text that is not in the list selects nothing.
void EquipmentPages::setValues(const EquipmentPageValues &v) {
    // The rows are written one after another, and each change of a combo box could call a handler
    // that sees half old and half new values. cbTipoChange() would even reset the fiscal box.
    filling_ = true;
    ui::bind::write(Form::bindings(), *ui_, v);
    filling_ = false;
    // Makes up for the handlers that were held back, once and with all the controls in their final
    // state.
    applyVisibility();
    updateRedialerColour();
}

// Judges by what the controls show now and not by stored values, so handlers can call it right
// after a change. Running it again without a change has no further effect.
void EquipmentPages::applyVisibility() {
    EquipmentPageValues v;  // only the fields the visibility depends on: the grids are not read
    ui::bind::read(Form::visibilityBindings(), *ui_, v);
    const EquipmentVisibility s = visibilityFor(v);
    ui_->telesupSpeed->setVisible(s.telesupSpeed);
    ui_->telesupSpeedLabel->setVisible(s.telesupSpeed);
    // Password and phone are greyed out and not hidden, so their contents stay in place and are
    // still read by values().
    ui_->telesupPassword->setEnabled(s.passwordAndPhone);
    ui_->telesupPhone->setEnabled(s.passwordAndPhone);
    ui_->fiscalPrinter->setVisible(s.fiscal);
    ui_->fiscalLabel->setVisible(s.fiscal);
    ui_->printerSpeed->setVisible(s.printerSpeed);
    ui_->printerSpeedLabel->setVisible(s.printerSpeed);
    ui_->allowFiscalListing->setVisible(s.fiscalListing);
    // Hides the grid without emptying it: its cells are still read, and they reappear when the
    // balance is switched on again.
    ui_->balance->setVisible(s.balanceGrid);
}

// A style sheet re-polishes the table and its headers: it is set only when
// the colour changes, not at every client shown.
void EquipmentPages::updateRedialerColour() {
    // Navy text tells the operator that copied rows are waiting to be pasted. The buffer is
    // fetched through a function and is not a member of the page, so the colour is derived from
    // its count each time and not tracked along with the copying.
    const RedialerColour colour = redialerRowBuffer().count > 0 ? RedialerColour::Navy : RedialerColour::Black;
    if (colour == redialerColour_) return;
    redialerColour_ = colour;
    ui_->redialer->setStyleSheet(colour == RedialerColour::Navy ? QStringLiteral("QTableWidget { color: navy; }")
                                                                : QStringLiteral("QTableWidget { color: black; }"));
}

// Leaves the acronym and the carrier lists as they are, since these have no binding rows.
void EquipmentPages::clearPages() { setValues(clearedPages()); }

// Disabling a group box disables the controls in it, while the tab bar stays usable so the pages
// can still be looked through. The balance group is covered by the tax group around it, and the
// serial page is not affected. If applyVisibility() enables the password meanwhile, that takes
// effect when its group is enabled again.
void EquipmentPages::setReadOnly(bool readOnly) {
    for (QGroupBox *g : {ui_->generalGroup, ui_->taxGroup, ui_->ticketGroup, ui_->cashCountGroup, ui_->cabinConfigGroup,
                         ui_->incomingGroup, ui_->telesupGroup, ui_->equipmentGroup, ui_->redialDefaultsGroup,
                         ui_->redialerGroup, ui_->printerGroup, ui_->keysGroup, ui_->operatorAccessGroup})
        g->setEnabled(!readOnly);
}

// ---------------------------------------------------------------- show and save

bool EquipmentPages::showClient(const QString &clientFolder, int office, const QString &equipmentKind,
                                const QDate &today) {
    // The steps build on each other: fill the lists, read the present values, let
    // showEquipmentPages() work out the new ones, then write them. The picker goes first, since it
    // may still lie over a cell of the client shown before.
    hideCarrierPicker();
    // Replacing the items of a list changes its index, and the printer type box would answer that
    // with a call to its handler.
    filling_ = true;
    // Static, so the two lists are built for the first client and reused for later ones.
    static const QStringList days = daysWithoutTelesupItems(), attempts = attemptItems();
    refill(ui_->daysWithoutTelesup, days);
    refill(ui_->attempts, attempts);
    // Emptied before anything can fail, so carriers of the client shown before do not remain when
    // the new client's table cannot be read.
    ui_->redialCarrier->clear();
    ui_->carrierPicker->clear();
    // The printer type is stored as an index, and its item texts depend on the equipment kind.
    // refill() goes back to the first item, so the index is put back: a choice at index 2 stays at
    // 2, whatever text stands there now.
    const int printerIndex = ui_->printerType->currentIndex();
    refill(ui_->printerType, printerTypeItems(equipmentKind));
    ui_->printerType->setCurrentIndex(printerIndex);
    filling_ = false;

    // Read after the refills, so days and attempts stand at their first items here, while most
    // other fields still show what was on the pages before. showEquipmentPages() receives this as
    // its starting point.
    const EquipmentPageValues previous = values();
    const EquipmentShowResult r = showEquipmentPages(clientFolder, office, previous, today);
    // The values that came back are shown even in this case, but the caller gets false and both
    // carrier lists stay empty.
    if (r.outcome == ShowOutcome::CarrierTableFailed) {
        setValues(r.values);
        ui::showMessage(r.message, this);
        return false;
    }
    if (r.carriers.status == CarrierTableStatus::Ok) {
        // The picker begins with an empty item so that a carrier cell can be blanked. It therefore
        // runs one index ahead: the first name is item 0 in redialCarrier and item 1 here.
        ui_->carrierPicker->addItem(QString());
        for (const QString &n : r.carriers.names) {
            ui_->redialCarrier->addItem(n);
            ui_->carrierPicker->addItem(n);
        }
        if (!r.carriers.names.isEmpty()) {
            ui_->redialCarrier->setCurrentIndex(0);
            ui_->carrierPicker->setCurrentIndex(0);
        } else {
            // The list still holds its empty item, which addItem() had made current; with no names
            // to offer, nothing is left selected.
            ui_->carrierPicker->setCurrentIndex(-1);
        }
    }
    setValues(r.values);
    // This outcome still counts as shown: the message comes after the pages are filled, so the
    // operator sees it together with the data, and the result is true.
    if (r.outcome == ShowOutcome::DamagedImage) ui::showMessage(r.message, this);
    return true;
}

bool EquipmentPages::save(const QString &workingFolder, const QString &clientFolder, int office, int tableKindIndex,
                          FtpLayout layout) {
    // Gathers the caller's arguments and the state of the controls into one request. The acronym
    // is added separately because values() does not contain it.
    EquipmentSaveRequest q;
    q.workingFolder = workingFolder;
    q.clientFolder = clientFolder;
    q.office = office;
    q.acronym = ui_->acronym->currentText();
    q.tableKindIndex = tableKindIndex;
    q.layout = layout;
    q.values = values();
    const EquipmentSaveResult r = saveEquipmentPages(q);
    // On failure the controls are not touched, so the operator's entries remain and the save can
    // be tried again.
    if (!r.saved) {
        ui::showMessage(r.message, this);
        return false;
    }
    // The pages take over the values returned by the save and not the ones just read, so they show
    // what the save reported.
    setValues(r.values);
    // Files that could not be copied to the client's folder lead to a warning and not to a
    // failure: the save itself succeeded, and the caller still gets true.
    if (!r.notCopied.isEmpty())
        ui::showWarning(QStringLiteral("No se pudieron copiar a la carpeta del cliente: ") +
                            r.notCopied.join(QStringLiteral(", ")),
                        this);
    return true;
}

// ---------------------------------------------------------------- handlers

void EquipmentPages::cbTipoChange() {
    if (filling_) return;
    // Choosing the first printer type puts the fiscal box back to its first item. filling_ is
    // raised for that so that cbFiscalChange() does not run applyVisibility() in between; the call
    // below covers both changes.
    if (ui_->printerType->currentIndex() == 0) {
        filling_ = true;
        ui_->fiscalPrinter->setCurrentIndex(0);
        filling_ = false;
    }
    applyVisibility();
}

void EquipmentPages::cbTipo1Change() {
    if (!filling_) applyVisibility();
}

void EquipmentPages::cbFiscalChange() {
    if (!filling_) applyVisibility();
}

// Runs after the click, so isChecked() is already the new state, and the question is worded for
// it. balanceSwitched() gets the answer and works on v; whatever it leaves there for the tick and
// the balance grid is then shown, which can differ from what was clicked.
void EquipmentPages::CheckBox3MouseUp() {
    const bool ticked = ui_->workWithBalance->isChecked();
    EquipmentPageValues v = values();
    const bool yes = ui::askYesNo(balanceQuestion(ticked), this);
    balanceSwitched(v, ticked, yes);
    filling_ = true;
    ui_->workWithBalance->setChecked(v.CheckBox3);
    // Just the tick and this grid are written back; the rest of v is dropped, as the controls
    // still hold it.
    gridToTable(v.SGSaldo, ui_->balance);
    filling_ = false;
    applyVisibility();
}

// Carries out one row operation, called from the keys and from the context menu. The table is
// copied to a TextGrid, the operation works on that, and the whole grid is written back, so the
// row functions need to know nothing about widgets.
void EquipmentPages::SGRedsicadorKey(int key) {
    RedialerRowBuffer &buffer = redialerRowBuffer();
    // Only the redialer grid in it is used; constructing the whole object is the simple way to get
    // that grid with its size and titles.
    EquipmentPageValues v;
    tableToGrid(ui_->redialer, v.SGRedsicador);
    // The row functions count grid rows with the title row as 0, so the first table row is row 1.
    const int row = ui_->redialer->currentRow() + 1;
    switch (key) {
    case Qt::Key_F1: clearRowBuffer(buffer); break;
    case Qt::Key_F2: {
        // Without a selection the current row alone is copied. With one, its first range counts:
        // table rows 2 to 4 are passed on as grid rows 3 to 5, and further ranges are ignored.
        int top = row, bottom = row;
        const auto ranges = ui_->redialer->selectedRanges();
        if (!ranges.isEmpty()) {
            top = ranges.first().topRow() + 1;
            bottom = ranges.first().bottomRow() + 1;
        }
        if (!copyRows(v.SGRedsicador, top, bottom, buffer)) ui::showMessage(kTooManyRowsMessage, this);
        break;
    }
    case Qt::Key_F3: pasteRows(v.SGRedsicador, row, buffer); break;
    case Qt::Key_F4: insertRow(v.SGRedsicador, row); break;
    case Qt::Key_F5: deleteRow(v.SGRedsicador, row); break;
    // Another key leaves before the write-back, so neither the grid nor the colour is touched.
    default: return;
    }
    gridToTable(v.SGRedsicador, ui_->redialer);
    // Copying and clearing change the buffer and not the grid, so the text colour has to be
    // checked again here.
    updateRedialerColour();
}

// Takes grid positions, titles counted, and subtracts 1 wherever it addresses the table. Any
// column other than the carrier column just hides the picker.
void EquipmentPages::SGRedsicadorSelectCell(int col, int row) {
    if (col != red::Carrier) {
        hideCarrierPicker();
        return;
    }
    const QRect cell = ui_->redialer->visualRect(ui_->redialer->model()->index(row - 1, col - 1));
    // Moves the box one pixel in from the cell's corner and makes it one pixel larger each way: a
    // cell at (100, 30) of 80 by 20 gives a box at (101, 31) of 81 by 21.
    ui_->carrierPicker->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1);
    // A cell text that is not in the list gives -1 and shows an empty box. The cell itself keeps
    // its text until the operator picks an item.
    ui_->carrierPicker->setCurrentIndex(ui_->carrierPicker->findText(ui_->redialer->item(row - 1, col - 1)->text()));
    ui_->carrierPicker->show();
    // The focus moves to the box so that the carrier can be picked from the keyboard at once. The
    // table's current cell stays the same, which cbCarriersChange() depends on.
    ui_->carrierPicker->setFocus();
}

// Writes to the current cell, which is the one under the picker, because moving to another cell
// either moves or hides it.
void EquipmentPages::cbCarriersChange(int index) {
    if (QTableWidgetItem *item = ui_->redialer->currentItem()) item->setText(ui_->carrierPicker->itemText(index));
    hideCarrierPicker();
    // Hands the focus back, so the arrow keys and F1 to F5 work on the grid again right after a
    // choice.
    ui_->redialer->setFocus();
}

void EquipmentPages::TabSheet8Exit() { hideCarrierPicker(); }

void EquipmentPages::hideCarrierPicker() { ui_->carrierPicker->hide(); }

// ---------------------------------------------------------------- for the main window and the serial page

QString EquipmentPages::acronym() const { return ui_->acronym->currentText(); }

// The combo is editable: it shows the record's acronym even when its folder is gone.
void EquipmentPages::setAcronym(const QString &acronym) { ui_->acronym->setEditText(acronym); }

// Replaces the list and with it the text in the edit field, which becomes the first item or empty.
// setAcronym() therefore has to be called after this and not before.
void EquipmentPages::setAcronymItems(const QStringList &acronyms) {
    ui_->acronym->clear();
    ui_->acronym->addItems(acronyms);
}

bool EquipmentPages::accumulatesTraffic() const {
    // Compares with the item's displayed text, so a change of that wording in trafficItems() has
    // to be made here too. With nothing selected the text is empty and the answer is false.
    return ui_->trafficAccumulation->currentText() == QLatin1String("Si");
}

// Shows or hides the seven settings pages together and leaves the serial page as it is. Tabs are
// looked up by their widget, so their order does not matter here.
void EquipmentPages::setOtherPagesShown(bool shown) {
    for (QWidget *w : {ui_->generalTab, ui_->ticketTab, ui_->cabinsTab, ui_->telesupTab, ui_->redialerTab,
                       ui_->printerTab, ui_->securityTab})
        ui_->pages->setTabVisible(ui_->pages->indexOf(w), shown);
}

// Takes a snapshot and changes nothing itself; whoever makes the call may then disable groups or
// hide pages, and releaseAfterSerialCall() undoes that. A second hold without a release replaces
// the first snapshot.
void EquipmentPages::holdForSerialCall() {
    auto s = std::make_unique<HeldState>();
    QList<QWidget *> enabled;
    // The search goes through all levels, so nested group boxes are included, as are any inside
    // the serial page.
    for (QGroupBox *g : findChildren<QGroupBox *>()) enabled << g;
    // The cabin grid is recorded on its own because it can be disabled while its group is not.
    enabled << ui_->cabinConfig;
    for (QWidget *w : enabled) s->enabled.emplace_back(w, w->isEnabled());
    for (int i = 0; i < ui_->pages->count(); ++i) s->tabs.emplace_back(i, ui_->pages->isTabVisible(i));
    held_ = std::move(s);
}

void EquipmentPages::releaseAfterSerialCall() {
    // Without a snapshot there is nothing to undo, so an extra release does no harm.
    if (!held_) return;
    // Moving the snapshot out leaves held_ empty, so it is applied once and freed at the end of
    // the function.
    const std::unique_ptr<HeldState> s = std::move(held_);
    for (const auto &[index, visible] : s->tabs) ui_->pages->setTabVisible(index, visible);
    for (const auto &[w, on] : s->enabled)
        if (w) w->setEnabled(on);
}

// Watches the restricted line edits, the cell editors of the grids and the redialer table. True
// swallows the key; whatever is not handled here goes to the base class.
bool EquipmentPages::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    // The range test works because Qt numbers the function keys consecutively.
    if (watched == ui_->redialer && ke->key() >= Qt::Key_F1 && ke->key() <= Qt::Key_F5) {
        SGRedsicadorKey(ke->key());
        return true;
    }
    if (auto *e = qobject_cast<QLineEdit *>(watched)) {
        // The property is kept as an int and turned back into a KeyField here. A line edit without
        // it has no rule, and its keys pass through.
        const QVariant f = e->property("keyField");
        if (f.isValid()) return filterKeyEvent(e, KeyField(f.toInt()), ke);
    }
    return QWidget::eventFilter(watched, event);
}
