#include "console/ui/EquipmentPages.h"

#include "console/equipment/EquipmentCodec.h"
#include "console/equipment/EquipmentFiles.h"
#include "console/equipment/EquipmentInputRules.h"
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
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace yarvo;
using namespace yarvo::equipment;

namespace {

// How a grid's TextGrid cells map onto the table: title rows and columns
// become header labels.
struct GridShape {
    int fixedRows;
    int fixedCols;
    KeyField (*field)(int col);
};

KeyField tiqueField(int) { return KeyField::TicketLine; }
KeyField configField(int) { return KeyField::CabinConfig; }

GridShape shapeOf(const QTableWidget *t) { return t->property("gridShape").value<GridShape>(); }

}  // namespace

Q_DECLARE_METATYPE(GridShape)

namespace {

// A refused key is dropped; a prefix letter is typed in upper case. The
// present text is the editor's, less a selection the key would replace.
bool filterKeyEvent(QLineEdit *edit, KeyField field, QKeyEvent *ke) {
    const QString typed = ke->text();
    if (typed.size() != 1) return false;
    const QChar key = typed[0];
    if (key.unicode() < 32 && key != kBackspace) return false;
    QString text = edit->text();
    if (edit->hasSelectedText()) text.remove(edit->selectionStart(), edit->selectedText().size());
    const auto c = filterKey(field, text, key);
    if (!c) return true;
    if (*c != key) {
        edit->insert(QString(*c));
        return true;
    }
    return false;
}

class FilterDelegate : public QStyledItemDelegate {
public:
    FilterDelegate(QTableWidget *table, QObject *filter) : QStyledItemDelegate(table), table_(table), filter_(filter) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const GridShape s = shapeOf(table_);
            e->setProperty("keyField", int(s.field(index.column() + s.fixedCols)));
            e->installEventFilter(filter_);
        }
        return w;
    }
private:
    QTableWidget *table_;
    QObject *filter_;
};

QTableWidget *makeGrid(QWidget *parent, const TextGrid &titles, int fixedRows, int fixedCols, KeyField (*field)(int),
                       QObject *filter, const char *name) {
    auto *t = new QTableWidget(titles.rows() - fixedRows, titles.cols() - fixedCols, parent);
    t->setObjectName(QLatin1String(name));
    t->setProperty("gridShape", QVariant::fromValue(GridShape{fixedRows, fixedCols, field}));
    QStringList h, v;
    for (int c = fixedCols; c < titles.cols(); ++c) h << (fixedRows ? titles.cell(c, 0) : QString());
    for (int r = fixedRows; r < titles.rows(); ++r) v << (fixedCols ? titles.cell(0, r) : QString());
    t->setHorizontalHeaderLabels(h);
    t->setVerticalHeaderLabels(v);
    t->horizontalHeader()->setVisible(fixedRows > 0);
    t->verticalHeader()->setVisible(fixedCols > 0);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) t->setItem(r, c, new QTableWidgetItem);
    t->setItemDelegate(new FilterDelegate(t, filter));
    return t;
}

void gridToTable(const TextGrid &g, QTableWidget *t) {
    const GridShape s = shapeOf(t);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) t->item(r, c)->setText(g.cell(c + s.fixedCols, r + s.fixedRows));
}

void tableToGrid(const QTableWidget *t, TextGrid &g) {
    const GridShape s = shapeOf(t);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) g.setCell(c + s.fixedCols, r + s.fixedRows, t->item(r, c)->text());
}

QComboBox *combo(QWidget *parent, const QStringList &items, const char *name) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 32767, bool readOnly = false) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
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

void selectText(QComboBox *c, const QString &text) { c->setCurrentIndex(text.isEmpty() ? -1 : c->findText(text)); }

}  // namespace

EquipmentPages::EquipmentPages(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EquipmentPages"));
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl2);

    auto page = [&](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        PageControl2->addTab(w, caption);
        return w;
    };
    TabSheet4 = page("TabSheet4", QStringLiteral("General"));
    TabSheet5 = page("TabSheet5", QStringLiteral("Ticket"));
    TabSheet6 = page("TabSheet6", QStringLiteral("Configuracion de cabinas"));
    TabSheet7 = page("TabSheet7", QStringLiteral("Telesupervision"));
    TabSheet8 = page("TabSheet8", QStringLiteral("Rediscador"));
    TabSheet10 = page("TabSheet10", QStringLiteral("Impresora"));
    TabSheet11 = page("TabSheet11", QStringLiteral("Seguridad"));
    TabSheet9 = page("TabSheet9", QString::fromUtf8("Conexión serial"));
    SerialPage1 = new SerialPage(TabSheet9);
    auto *serialLayout = new QVBoxLayout(TabSheet9);
    serialLayout->setContentsMargins(0, 0, 0, 0);
    serialLayout->addWidget(SerialPage1);

    buildGeneral();
    buildTicket();
    buildCabins();
    buildTelesup();
    buildRedialer();
    buildPrinter();
    buildSecurity();

    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl2->widget(previousPage_) == TabSheet8) TabSheet8Exit();
        previousPage_ = index;
    });
    PageControl2->setCurrentIndex(0);
    setValues(EquipmentPageValues());
}

void EquipmentPages::buildGeneral() {
    auto *v = new QVBoxLayout(TabSheet4);
    GroupBox4 = group(TabSheet4, QStringLiteral("General"), "GroupBox4");
    auto *f = new QFormLayout(GroupBox4);
    cbNCabina = combo(GroupBox4, cabinCountItems(), "cbNCabina");
    cbDecimal = combo(GroupBox4, decimalItems(), "cbDecimal");
    txtSimbolo = edit(GroupBox4, "txtSimbolo", kLimitSimbolo);
    cbIdioma = combo(GroupBox4, languageItems(), "cbIdioma");
    cbTrafico = combo(GroupBox4, trafficItems(), "cbTrafico");
    txtPunto = edit(GroupBox4, "txtPunto", kLimitPunto);
    f->addRow(QStringLiteral("Cantidad de cabinas"), cbNCabina);
    f->addRow(QStringLiteral("Decimales"), cbDecimal);
    f->addRow(QStringLiteral("Simbolo monetario"), txtSimbolo);
    f->addRow(QStringLiteral("Idioma"), cbIdioma);
    f->addRow(QStringLiteral("Acumula trafico"), cbTrafico);
    f->addRow(QStringLiteral("Punto de venta"), txtPunto);
    v->addWidget(GroupBox4);

    GroupBox5 = group(TabSheet4, QStringLiteral("Impuestos y saldo"), "GroupBox5");
    auto *g = new QGridLayout(GroupBox5);
    txtPorciento = edit(GroupBox5, "txtPorciento", 5);
    txtM = edit(GroupBox5, "txtM", 7);
    txtImpuesto = edit(GroupBox5, "txtImpuesto", kLimitImpuesto);
    txtImpuestoInterno = edit(GroupBox5, "txtImpuestoInterno", kLimitImpuesto);
    g->addWidget(new QLabel(QStringLiteral("%")), 0, 0);
    g->addWidget(txtPorciento, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("MII/MB")), 0, 2);
    g->addWidget(txtM, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Titulo Impuesto")), 1, 0);
    g->addWidget(txtImpuesto, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Titulo Impuesto Interno")), 1, 2);
    g->addWidget(txtImpuestoInterno, 1, 3);
    for (QLineEdit *e : {txtPorciento, txtM}) e->installEventFilter(this);
    txtPorciento->setProperty("keyField", int(KeyField::Porciento));
    txtM->setProperty("keyField", int(KeyField::MiiMb));

    GroupBox13 = group(GroupBox5, QStringLiteral("Saldo"), "GroupBox13");
    auto *b = new QVBoxLayout(GroupBox13);
    CheckBox3 = box(GroupBox13, QStringLiteral("Trabajar con saldo"), "CheckBox3");
    const EquipmentPageValues titles;
    SGSaldo = makeGrid(GroupBox13, titles.SGSaldo, 1, 0, saldoField, this, "SGSaldo");
    SGSaldo->item(0, 0)->setFlags(SGSaldo->item(0, 0)->flags() & ~Qt::ItemIsEditable);  // shown only
    SGSaldo->setMaximumHeight(70);
    b->addWidget(CheckBox3);
    b->addWidget(SGSaldo);
    g->addWidget(GroupBox13, 2, 0, 1, 4);
    v->addWidget(GroupBox5);
    v->addStretch();
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3MouseUp(); });
}

void EquipmentPages::buildTicket() {
    auto *v = new QHBoxLayout(TabSheet5);
    GroupBox6 = group(TabSheet5, QStringLiteral("Ticket"), "GroupBox6");
    auto *g = new QGridLayout(GroupBox6);
    ckTipo = box(GroupBox6, QStringLiteral("Tipo de llamada"), "ckTipo");
    ckTelefono = box(GroupBox6, QStringLiteral("Telefono"), "ckTelefono");
    ckClave = box(GroupBox6, QStringLiteral("Clave"), "ckClave");
    ckClave->hide();
    ckLugar = box(GroupBox6, QStringLiteral("Lugar"), "ckLugar");
    ckPulsos = box(GroupBox6, QStringLiteral("Pulsos"), "ckPulsos");
    ckFichas = box(GroupBox6, QStringLiteral("Fichas"), "ckFichas");
    ckDuracion = box(GroupBox6, QString::fromUtf8("Duración"), "ckDuracion");
    ckHora = box(GroupBox6, QStringLiteral("Hora"), "ckHora");
    int i = 0;
    for (QCheckBox *c : {ckTipo, ckTelefono, ckLugar, ckPulsos, ckFichas, ckDuracion, ckHora}) {
        g->addWidget(c, i / 2, i % 2);
        ++i;
    }
    txtDigito = edit(GroupBox6, "txtDigito", 1);
    txtDigito->setProperty("keyField", int(KeyField::Digito));
    txtDigito->installEventFilter(this);
    txtFactura = edit(GroupBox6, "txtFactura", 32767, true);
    g->addWidget(new QLabel(QStringLiteral("Cantidad de digitos")), 4, 0);
    g->addWidget(txtDigito, 4, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Nº de Factura")), 5, 0);
    g->addWidget(txtFactura, 5, 1);
    const EquipmentPageValues titles;
    sgTique = makeGrid(GroupBox6, titles.sgTique, 0, 1, tiqueField, this, "sgTique");
    g->addWidget(sgTique, 6, 0, 1, 2);
    v->addWidget(GroupBox6, 3);

    GroupBox7 = group(TabSheet5, QStringLiteral("Arqueo"), "GroupBox7");
    auto *a = new QVBoxLayout(GroupBox7);
    ckDescripcionLlamada = box(GroupBox7, QStringLiteral("Cantidad de llamadas por tipo"), "ckDescripcionLlamada");
    ckTotalLlamada = box(GroupBox7, QStringLiteral("Cantidad total de llamadas"), "ckTotalLlamada");
    ckDescriptionMinutos = box(GroupBox7, QStringLiteral("Cantidad de minutos por tipo"), "ckDescriptionMinutos");
    ckTotalMinutos = box(GroupBox7, QStringLiteral("Total de minutos"), "ckTotalMinutos");
    ckDescriptionPulso = box(GroupBox7, QStringLiteral("Cantidad de pulsos por tipo"), "ckDescriptionPulso");
    ckTotalPulso = box(GroupBox7, QStringLiteral("Total de Pulsos"), "ckTotalPulso");
    ckTotales = box(GroupBox7, QStringLiteral("Totales por tipo"), "ckTotales");
    ckMovimiento = box(GroupBox7, QStringLiteral("Movimiento de Caja"), "ckMovimiento");
    for (QCheckBox *c : {ckDescripcionLlamada, ckTotalLlamada, ckDescriptionMinutos, ckTotalMinutos, ckDescriptionPulso,
                         ckTotalPulso, ckTotales, ckMovimiento})
        a->addWidget(c);
    auto *f = new QFormLayout;
    txtArqueo = edit(GroupBox7, "txtArqueo", 32767, true);
    txtConsulta = edit(GroupBox7, "txtConsulta", 32767, true);
    txtFechaArqueo = edit(GroupBox7, "txtFechaArqueo", 32767, true);
    f->addRow(QString::fromUtf8("Nº de Arqueo"), txtArqueo);
    f->addRow(QString::fromUtf8("Nº de Consulta"), txtConsulta);
    f->addRow(QStringLiteral("Ultimo Arqueo"), txtFechaArqueo);
    a->addLayout(f);
    a->addStretch();
    v->addWidget(GroupBox7, 2);
}

void EquipmentPages::buildCabins() {
    auto *v = new QVBoxLayout(TabSheet6);
    const EquipmentPageValues titles;
    GroupBox8 = group(TabSheet6, QStringLiteral("Configuracion de las cabinas"), "GroupBox8");
    auto *a = new QVBoxLayout(GroupBox8);
    sgConfig = makeGrid(GroupBox8, titles.sgConfig, 1, 1, configField, this, "sgConfig");
    a->addWidget(sgConfig);
    v->addWidget(GroupBox8, 3);
    GroupBox9 = group(TabSheet6, QStringLiteral("Llamadas entrantes"), "GroupBox9");
    auto *b = new QVBoxLayout(GroupBox9);
    sgEntrante = makeGrid(GroupBox9, titles.sgEntrante, 1, 0, entranteField, this, "sgEntrante");
    sgEntrante->setMaximumHeight(70);
    b->addWidget(sgEntrante);
    v->addWidget(GroupBox9, 1);
}

void EquipmentPages::buildTelesup() {
    auto *v = new QVBoxLayout(TabSheet7);
    GroupBox10 = group(TabSheet7, QStringLiteral("Telesupervision"), "GroupBox10");
    auto *f = new QFormLayout(GroupBox10);
    cbTipo1 = combo(GroupBox10, connectionItems(), "cbTipo1");
    cbVelocidad1 = combo(GroupBox10, speedItems(), "cbVelocidad1");
    lbVelocidad1 = new QLabel(QStringLiteral("Velocidad"), GroupBox10);
    lbVelocidad1->setObjectName(QStringLiteral("lbVelocidad1"));
    txtPassword = edit(GroupBox10, "txtPassword", 5);
    txtPassword->setProperty("keyField", int(KeyField::TelesupPassword));
    txtTelefono = edit(GroupBox10, "txtTelefono", 49);
    txtTelefono->setProperty("keyField", int(KeyField::Telefono));
    for (QLineEdit *e : {txtPassword, txtTelefono}) e->installEventFilter(this);
    txtPassword->setEchoMode(QLineEdit::Password);  // a controller key: never shown in the clear
    cbIntentos = combo(GroupBox10, attemptItems(), "cbIntentos");
    cbSinTele = combo(GroupBox10, daysWithoutTelesupItems(), "cbSinTele");
    cbAcronimo = combo(GroupBox10, {}, "cbAcronimo");
    cbAcronimo->setEditable(true);  // shows the record's acronym even when its folder is gone
    f->addRow(QStringLiteral("Tipo"), cbTipo1);
    f->addRow(lbVelocidad1, cbVelocidad1);
    f->addRow(QStringLiteral("Password"), txtPassword);
    f->addRow(QStringLiteral("Telefono"), txtTelefono);
    f->addRow(QStringLiteral("Intentos"), cbIntentos);
    f->addRow(QString::fromUtf8("Días sin telesupervisión"), cbSinTele);
    f->addRow(QString::fromUtf8("Acrónimo"), cbAcronimo);
    v->addWidget(GroupBox10);
    GroupBox11 = group(TabSheet7, QStringLiteral("Equipo"), "GroupBox11");
    auto *g = new QFormLayout(GroupBox11);
    txtTabla = edit(GroupBox11, "txtTabla", 32767, true);
    txtChecksum = edit(GroupBox11, "txtChecksum", 32767, true);
    txtFecha = edit(GroupBox11, "txtFecha", 32767, true);
    g->addRow(QStringLiteral("Tabla"), txtTabla);
    g->addRow(QStringLiteral("Checksum"), txtChecksum);
    g->addRow(QStringLiteral("Ultima telesupervision"), txtFecha);
    v->addWidget(GroupBox11);
    v->addStretch();
    connect(cbTipo1, &QComboBox::currentIndexChanged, this, [this] { cbTipo1Change(); });
}

void EquipmentPages::buildRedialer() {
    auto *v = new QVBoxLayout(TabSheet8);
    GroupBox12 = group(TabSheet8, QString(), "GroupBox12");
    auto *h = new QHBoxLayout(GroupBox12);
    cbTiempo6 = new QTimeEdit(GroupBox12);
    cbTiempo6->setObjectName(QStringLiteral("cbTiempo6"));
    cbTiempo6->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cbCarrier6 = combo(GroupBox12, {}, "cbCarrier6");
    h->addWidget(new QLabel(QStringLiteral("Tiempo")));
    h->addWidget(cbTiempo6);
    h->addWidget(new QLabel(QStringLiteral("Carrier:")));
    h->addWidget(cbCarrier6, 1);
    v->addWidget(GroupBox12);

    GroupBox14 = group(TabSheet8, QStringLiteral("Configuracion de los Rediscadores"), "GroupBox14");
    auto *g = new QVBoxLayout(GroupBox14);
    const EquipmentPageValues titles;
    SGRedsicador = makeGrid(GroupBox14, titles.SGRedsicador, 1, 1, redialerField, this, "SGRedsicador");
    SGRedsicador->installEventFilter(this);
    SGRedsicador->setContextMenuPolicy(Qt::CustomContextMenu);
    g->addWidget(SGRedsicador);
    v->addWidget(GroupBox14, 1);

    cbCarriers = combo(SGRedsicador->viewport(), {}, "cbCarriers");
    cbCarriers->hide();
    connect(cbCarriers, &QComboBox::activated, this, [this](int i) { cbCarriersChange(i); });
    connect(SGRedsicador, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { SGRedsicadorSelectCell(col + 1, row + 1); });

    PUM1 = new QMenu(this);
    PUM1->setObjectName(QStringLiteral("PUM1"));
    MemoriaBorrar1 =
        PUM1->addAction(QStringLiteral("F1 BORRAR MEMORIA"), this, [this] { SGRedsicadorKey(Qt::Key_F1); });
    MemoriaGuardar1 = PUM1->addAction(QStringLiteral("F2 COPIAR"), this, [this] { SGRedsicadorKey(Qt::Key_F2); });
    MemoriaLeer1 = PUM1->addAction(QStringLiteral("F3 PEGAR"), this, [this] { SGRedsicadorKey(Qt::Key_F3); });
    RenglonInsertar =
        PUM1->addAction(QStringLiteral("F4 INSERTAR RENGLON"), this, [this] { SGRedsicadorKey(Qt::Key_F4); });
    RenglonBorrar = PUM1->addAction(QStringLiteral("F5 BORRAR RENGLON"), this, [this] { SGRedsicadorKey(Qt::Key_F5); });
    connect(SGRedsicador, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PUM1->popup(SGRedsicador->viewport()->mapToGlobal(p)); });
}

void EquipmentPages::buildPrinter() {
    auto *v = new QVBoxLayout(TabSheet10);
    GroupBox15 = group(TabSheet10, QStringLiteral("Impresora"), "GroupBox15");
    auto *f = new QFormLayout(GroupBox15);
    cbTipo = combo(GroupBox15, printerTypeItems(QString()), "cbTipo");
    cbVelocidad = combo(GroupBox15, speedItems(), "cbVelocidad");
    lbVelocidad = new QLabel(QStringLiteral("Velocidad"), GroupBox15);
    lbVelocidad->setObjectName(QStringLiteral("lbVelocidad"));
    cbFiscal = combo(GroupBox15, fiscalItems(), "cbFiscal");
    lbFiscal = new QLabel(QStringLiteral("Fiscal"), GroupBox15);
    lbFiscal->setObjectName(QStringLiteral("lbFiscal"));
    f->addRow(QStringLiteral("Tipo"), cbTipo);
    f->addRow(lbVelocidad, cbVelocidad);
    f->addRow(lbFiscal, cbFiscal);
    v->addWidget(GroupBox15);
    v->addStretch();
    connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] { cbTipoChange(); });
    connect(cbFiscal, &QComboBox::currentIndexChanged, this, [this] { cbFiscalChange(); });
}

void EquipmentPages::buildSecurity() {
    auto *v = new QVBoxLayout(TabSheet11);
    GroupBox16 = group(TabSheet11, QStringLiteral("Claves"), "GroupBox16");
    auto *f = new QFormLayout(GroupBox16);
    txtMaestra = edit(GroupBox16, "txtMaestra", 5);
    txtOperador = edit(GroupBox16, "txtOperador", 5);
    for (QLineEdit *e : {txtMaestra, txtOperador}) {
        e->setProperty("keyField", int(KeyField::Clave));
        e->installEventFilter(this);
        e->setEchoMode(QLineEdit::Password);  // controller keys: never shown in the clear
    }
    f->addRow(QStringLiteral("Clave Maestra"), txtMaestra);
    f->addRow(QStringLiteral("Clave operador"), txtOperador);
    v->addWidget(GroupBox16);
    GroupBox17 = group(TabSheet11, QStringLiteral("Nivel de acceso Operador"), "GroupBox17");
    auto *a = new QVBoxLayout(GroupBox17);
    ckTimer = box(GroupBox17, QStringLiteral("Tiempo TCP"), "ckTimer");
    ckArqueo = box(GroupBox17, QStringLiteral("Arqueo de caja"), "ckArqueo");
    ckConsulta = box(GroupBox17, QStringLiteral("Consulta de caja"), "ckConsulta");
    ckListados = box(GroupBox17, QStringLiteral("Listados"), "ckListados");
    ckCaja = box(GroupBox17, QStringLiteral("Ingreso/Egreso de caja"), "ckCaja");
    ckImpresora = box(GroupBox17, QStringLiteral("Habilitar/Deshabilitar Impresora"), "ckImpresora");
    ckListado = box(GroupBox17, QStringLiteral("Listado Fiscal"), "ckListado");
    for (QCheckBox *c : {ckTimer, ckArqueo, ckConsulta, ckListados, ckCaja, ckImpresora, ckListado}) a->addWidget(c);
    v->addWidget(GroupBox17);
    v->addStretch();
}

// ---------------------------------------------------------------- values

EquipmentPageValues EquipmentPages::values() const {
    EquipmentPageValues v;
    v.cbNCabina = cbNCabina->currentText();
    v.cbDecimal = cbDecimal->currentText();
    v.txtSimbolo = txtSimbolo->text();
    v.cbIdioma = cbIdioma->currentText();
    v.cbTrafico = cbTrafico->currentText();
    v.txtPorciento = txtPorciento->text();
    v.txtM = txtM->text();
    v.txtImpuesto = txtImpuesto->text();
    v.txtImpuestoInterno = txtImpuestoInterno->text();
    v.txtPunto = txtPunto->text();
    v.CheckBox3 = CheckBox3->isChecked();
    tableToGrid(SGSaldo, v.SGSaldo);
    tableToGrid(sgTique, v.sgTique);
    v.ckTipo = ckTipo->isChecked();
    v.ckTelefono = ckTelefono->isChecked();
    v.ckClave = ckClave->isChecked();
    v.ckLugar = ckLugar->isChecked();
    v.ckPulsos = ckPulsos->isChecked();
    v.ckFichas = ckFichas->isChecked();
    v.ckDuracion = ckDuracion->isChecked();
    v.ckHora = ckHora->isChecked();
    v.txtDigito = txtDigito->text();
    v.txtFactura = txtFactura->text();
    v.txtArqueo = txtArqueo->text();
    v.txtConsulta = txtConsulta->text();
    v.txtFechaArqueo = txtFechaArqueo->text();
    v.ckDescripcionLlamada = ckDescripcionLlamada->isChecked();
    v.ckTotalLlamada = ckTotalLlamada->isChecked();
    v.ckDescriptionMinutos = ckDescriptionMinutos->isChecked();
    v.ckTotalMinutos = ckTotalMinutos->isChecked();
    v.ckDescriptionPulso = ckDescriptionPulso->isChecked();
    v.ckTotalPulso = ckTotalPulso->isChecked();
    v.ckTotales = ckTotales->isChecked();
    v.ckMovimiento = ckMovimiento->isChecked();
    tableToGrid(sgConfig, v.sgConfig);
    tableToGrid(sgEntrante, v.sgEntrante);
    v.cbTipo1 = cbTipo1->currentText();
    v.cbVelocidad1 = cbVelocidad1->currentText();
    v.txtPassword = txtPassword->text();
    v.txtTelefono = txtTelefono->text();
    v.cbIntentos = cbIntentos->currentText();
    v.cbSinTele = cbSinTele->currentText();
    v.txtFecha = txtFecha->text();
    v.txtTabla = txtTabla->text();
    v.txtChecksum = txtChecksum->text();
    v.cbTiempo6 = cbTiempo6->time().toString(QStringLiteral("HH:mm:ss"));
    tableToGrid(SGRedsicador, v.SGRedsicador);
    v.cbTipo = cbTipo->currentIndex();
    v.cbVelocidad = cbVelocidad->currentText();
    v.cbFiscal = qMax(0, cbFiscal->currentIndex());
    v.txtMaestra = txtMaestra->text();
    v.txtOperador = txtOperador->text();
    v.ckTimer = ckTimer->isChecked();
    v.ckArqueo = ckArqueo->isChecked();
    v.ckConsulta = ckConsulta->isChecked();
    v.ckListados = ckListados->isChecked();
    v.ckCaja = ckCaja->isChecked();
    v.ckImpresora = ckImpresora->isChecked();
    v.ckListado = ckListado->isChecked();
    return v;
}

void EquipmentPages::setValues(const EquipmentPageValues &v) {
    filling_ = true;
    selectText(cbNCabina, v.cbNCabina);
    selectText(cbDecimal, v.cbDecimal);
    txtSimbolo->setText(v.txtSimbolo);
    selectText(cbIdioma, v.cbIdioma);
    selectText(cbTrafico, v.cbTrafico);
    txtPorciento->setText(v.txtPorciento);
    txtM->setText(v.txtM);
    txtImpuesto->setText(v.txtImpuesto);
    txtImpuestoInterno->setText(v.txtImpuestoInterno);
    txtPunto->setText(v.txtPunto);
    CheckBox3->setChecked(v.CheckBox3);
    gridToTable(v.SGSaldo, SGSaldo);
    gridToTable(v.sgTique, sgTique);
    ckTipo->setChecked(v.ckTipo);
    ckTelefono->setChecked(v.ckTelefono);
    ckClave->setChecked(v.ckClave);
    ckLugar->setChecked(v.ckLugar);
    ckPulsos->setChecked(v.ckPulsos);
    ckFichas->setChecked(v.ckFichas);
    ckDuracion->setChecked(v.ckDuracion);
    ckHora->setChecked(v.ckHora);
    txtDigito->setText(v.txtDigito);
    txtFactura->setText(v.txtFactura);
    txtArqueo->setText(v.txtArqueo);
    txtConsulta->setText(v.txtConsulta);
    txtFechaArqueo->setText(v.txtFechaArqueo);
    ckDescripcionLlamada->setChecked(v.ckDescripcionLlamada);
    ckTotalLlamada->setChecked(v.ckTotalLlamada);
    ckDescriptionMinutos->setChecked(v.ckDescriptionMinutos);
    ckTotalMinutos->setChecked(v.ckTotalMinutos);
    ckDescriptionPulso->setChecked(v.ckDescriptionPulso);
    ckTotalPulso->setChecked(v.ckTotalPulso);
    ckTotales->setChecked(v.ckTotales);
    ckMovimiento->setChecked(v.ckMovimiento);
    gridToTable(v.sgConfig, sgConfig);
    gridToTable(v.sgEntrante, sgEntrante);
    selectText(cbTipo1, v.cbTipo1);
    selectText(cbVelocidad1, v.cbVelocidad1);
    txtPassword->setText(v.txtPassword);
    txtTelefono->setText(v.txtTelefono);
    selectText(cbIntentos, v.cbIntentos);
    selectText(cbSinTele, v.cbSinTele);
    txtFecha->setText(v.txtFecha);
    txtTabla->setText(v.txtTabla);
    txtChecksum->setText(v.txtChecksum);
    cbTiempo6->setTime(v.cbTiempo6.isEmpty() ? QTime(0, 0)
                                             : QTime::fromString(v.cbTiempo6, QStringLiteral("HH:mm:ss")));
    gridToTable(v.SGRedsicador, SGRedsicador);
    cbTipo->setCurrentIndex(v.cbTipo);
    selectText(cbVelocidad, v.cbVelocidad);
    cbFiscal->setCurrentIndex(v.cbFiscal);
    txtMaestra->setText(v.txtMaestra);
    txtOperador->setText(v.txtOperador);
    ckTimer->setChecked(v.ckTimer);
    ckArqueo->setChecked(v.ckArqueo);
    ckConsulta->setChecked(v.ckConsulta);
    ckListados->setChecked(v.ckListados);
    ckCaja->setChecked(v.ckCaja);
    ckImpresora->setChecked(v.ckImpresora);
    ckListado->setChecked(v.ckListado);
    filling_ = false;
    applyVisibility();
    updateRedialerColour();
}

void EquipmentPages::applyVisibility() {
    const EquipmentVisibility s = visibilityFor(values());
    cbVelocidad1->setVisible(s.telesupSpeed);
    lbVelocidad1->setVisible(s.telesupSpeed);
    txtPassword->setEnabled(s.passwordAndPhone);
    txtTelefono->setEnabled(s.passwordAndPhone);
    cbFiscal->setVisible(s.fiscal);
    lbFiscal->setVisible(s.fiscal);
    cbVelocidad->setVisible(s.printerSpeed);
    lbVelocidad->setVisible(s.printerSpeed);
    ckListado->setVisible(s.fiscalListing);
    SGSaldo->setVisible(s.balanceGrid);
}

void EquipmentPages::updateRedialerColour() {
    SGRedsicador->setStyleSheet(redialerRowBuffer().count > 0 ? QStringLiteral("QTableWidget { color: navy; }")
                                                              : QStringLiteral("QTableWidget { color: black; }"));
}

void EquipmentPages::clearPages() { setValues(clearedPages()); }

void EquipmentPages::setReadOnly(bool readOnly) {
    for (QGroupBox *g : {GroupBox4, GroupBox5, GroupBox6, GroupBox7, GroupBox8, GroupBox9, GroupBox10, GroupBox11,
                         GroupBox12, GroupBox14, GroupBox15, GroupBox16, GroupBox17})
        g->setEnabled(!readOnly);
}

// ---------------------------------------------------------------- show and save

bool EquipmentPages::showClient(const QString &clientFolder, int office, const QString &equipmentKind,
                                const QDate &today) {
    hideCarrierPicker();
    filling_ = true;
    cbSinTele->clear();
    cbSinTele->addItems(daysWithoutTelesupItems());
    cbIntentos->clear();
    cbIntentos->addItems(attemptItems());
    cbCarrier6->clear();
    cbCarriers->clear();
    const int printerIndex = cbTipo->currentIndex();
    cbTipo->clear();
    cbTipo->addItems(printerTypeItems(equipmentKind));
    cbTipo->setCurrentIndex(printerIndex);
    filling_ = false;

    const EquipmentPageValues previous = values();
    const EquipmentShowResult r = showEquipmentPages(clientFolder, office, previous, today);
    if (r.outcome == ShowOutcome::CarrierTableFailed) {
        setValues(r.values);
        ui::showMessage(r.message, this);
        return false;
    }
    if (r.carriers.status == CarrierTableStatus::Ok) {
        cbCarriers->addItem(QString());
        for (const QString &n : r.carriers.names) {
            cbCarrier6->addItem(n);
            cbCarriers->addItem(n);
        }
        if (!r.carriers.names.isEmpty()) {
            cbCarrier6->setCurrentIndex(0);
            cbCarriers->setCurrentIndex(0);
        } else {
            cbCarriers->setCurrentIndex(-1);
        }
    }
    setValues(r.values);
    if (r.outcome == ShowOutcome::DamagedImage) ui::showMessage(r.message, this);
    return true;
}

bool EquipmentPages::save(const QString &workingFolder, const QString &clientFolder, int office, int tableKindIndex,
                          FtpLayout layout) {
    EquipmentSaveRequest q;
    q.workingFolder = workingFolder;
    q.clientFolder = clientFolder;
    q.office = office;
    q.acronym = cbAcronimo->currentText();
    q.tableKindIndex = tableKindIndex;
    q.layout = layout;
    q.values = values();
    const EquipmentSaveResult r = saveEquipmentPages(q);
    if (!r.saved) {
        ui::showMessage(r.message, this);
        return false;
    }
    setValues(r.values);
    if (!r.notCopied.isEmpty())
        ui::showWarning(QStringLiteral("No se pudieron copiar a la carpeta del cliente: ") +
                            r.notCopied.join(QStringLiteral(", ")),
                        this);
    return true;
}

// ---------------------------------------------------------------- handlers

void EquipmentPages::cbTipoChange() {
    if (filling_) return;
    if (cbTipo->currentIndex() == 0) {
        filling_ = true;
        cbFiscal->setCurrentIndex(0);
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

void EquipmentPages::CheckBox3MouseUp() {
    const bool ticked = CheckBox3->isChecked();
    EquipmentPageValues v = values();
    const bool yes = ui::askYesNo(balanceQuestion(ticked), this);
    balanceSwitched(v, ticked, yes);
    filling_ = true;
    CheckBox3->setChecked(v.CheckBox3);
    gridToTable(v.SGSaldo, SGSaldo);
    filling_ = false;
    applyVisibility();
}

void EquipmentPages::SGRedsicadorKey(int key) {
    RedialerRowBuffer &buffer = redialerRowBuffer();
    EquipmentPageValues v;
    tableToGrid(SGRedsicador, v.SGRedsicador);
    const int row = SGRedsicador->currentRow() + 1;
    switch (key) {
    case Qt::Key_F1: clearRowBuffer(buffer); break;
    case Qt::Key_F2: {
        int top = row, bottom = row;
        const auto ranges = SGRedsicador->selectedRanges();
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
    default: return;
    }
    gridToTable(v.SGRedsicador, SGRedsicador);
    updateRedialerColour();
}

void EquipmentPages::SGRedsicadorSelectCell(int col, int row) {
    if (col != red::Carrier) {
        hideCarrierPicker();
        return;
    }
    const QRect cell = SGRedsicador->visualRect(SGRedsicador->model()->index(row - 1, col - 1));
    cbCarriers->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1);
    cbCarriers->setCurrentIndex(cbCarriers->findText(SGRedsicador->item(row - 1, col - 1)->text()));
    cbCarriers->show();
    cbCarriers->setFocus();
}

void EquipmentPages::cbCarriersChange(int index) {
    if (QTableWidgetItem *item = SGRedsicador->currentItem()) item->setText(cbCarriers->itemText(index));
    hideCarrierPicker();
    SGRedsicador->setFocus();
}

void EquipmentPages::TabSheet8Exit() { hideCarrierPicker(); }

void EquipmentPages::hideCarrierPicker() { cbCarriers->hide(); }

bool EquipmentPages::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    if (watched == SGRedsicador && ke->key() >= Qt::Key_F1 && ke->key() <= Qt::Key_F5) {
        SGRedsicadorKey(ke->key());
        return true;
    }
    if (auto *e = qobject_cast<QLineEdit *>(watched)) {
        const QVariant f = e->property("keyField");
        if (f.isValid()) return filterKeyEvent(e, KeyField(f.toInt()), ke);
    }
    return QWidget::eventFilter(watched, event);
}
