#include "console/ui/SettingsPage.h"

#include "core/ClientSettings.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace yarvo;

TickDatePicker::TickDatePicker(QWidget *parent) : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    box = new QCheckBox;
    edit = new QDateEdit;
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setMinimumDate(QDate(1899, 12, 30));
    edit->setCalendarPopup(true);
    l->addWidget(box);
    l->addWidget(edit, 1);
    connect(box, &QCheckBox::toggled, this, [this] {
        if (!fromCode_) emit changed();
    });
    connect(edit, &QDateEdit::dateChanged, this, [this] {
        if (!fromCode_) emit changed();
    });
}

QDate TickDatePicker::date() const { return edit->date(); }
void TickDatePicker::setDate(const QDate &d) {
    ++fromCode_;
    edit->setDate(d);
    --fromCode_;
}
bool TickDatePicker::isTicked() const { return box->isChecked(); }
void TickDatePicker::setTicked(bool on) {
    ++fromCode_;
    box->setChecked(on);
    --fromCode_;
}

namespace {
QLineEdit *edit(const char *name, int maxLength = 0) {
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
PickerValue pickerValue(const TickDatePicker *p) { return {p->date(), p->isTicked()}; }
void setPicker(TickDatePicker *p, const PickerValue &v) {
    p->setDate(v.date);
    p->setTicked(v.ticked);
}
}  // namespace

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    Panel8 = new QWidget;
    Panel8->setObjectName(QStringLiteral("Panel8"));
    root->addWidget(Panel8);
    auto *g = new QGridLayout(Panel8);

    edtPassword = edit("edtPassword", 16);
    edtPassword->setEchoMode(QLineEdit::Password);  // never shown in the clear
    auto picker = [](const char *name) {
        auto *p = new TickDatePicker;
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
    dtpInicioDaw = picker("dtpInicioDaw");
    dtpUltimoDaw = picker("dtpUltimoDaw");
    dtpDiaQueSeFuerzaTelesupervision = picker("dtpDiaQueSeFuerzaTelesupervision");
    dtpDiaBloqueoEquipo = picker("dtpDiaBloqueoEquipo");
    edtDiasSinTelesupervision = edit("edtDiasSinTelesupervision", 9);
    edtCantidadLineasBloqueadas = edit("edtCantidadLineasBloqueadas", 9);
    edtDecimal = edit("edtDecimal");
    LMontoRestante = new QLabel;
    LMontoRestante->setObjectName(QStringLiteral("LMontoRestante"));
    UPgrade = new QCheckBox(QStringLiteral("UpGrade"));
    UPgrade->setObjectName(QStringLiteral("UPgrade"));
    cbSincronizar = new QCheckBox(QStringLiteral("Sincronizar Fecha y Hora"));
    cbSincronizar->setObjectName(QStringLiteral("cbSincronizar"));
    EdtReintentos = edit("EdtReintentos", 2);
    EdtT_Reintentos = edit("EdtT_Reintentos", 3);
    CBTabla = new QComboBox;
    CBTabla->setObjectName(QStringLiteral("CBTabla"));
    CBTabla->setEditable(true);  // shows the record's acronym even when its folder is gone
    CBTipoTabla = new QComboBox;
    CBTipoTabla->setObjectName(QStringLiteral("CBTipoTabla"));
    CBTipoTabla->addItems({"*.TAB", "*.DAT", "*.TBL"});
    CBConexion = new QComboBox;
    CBConexion->setObjectName(QStringLiteral("CBConexion"));
    CBConexion->addItems({"FTP", "MODEM"});
    lblAcronimo = new QLabel(QStringLiteral("Acrónimo asignado"));
    lblTipoTabla = new QLabel(QStringLiteral("Tipo de tabla"));
    lblTipoConexion = new QLabel(QStringLiteral("Tipo de conexión"));

    int r = 0;
    auto row = [&](const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption), r, 0);
        g->addWidget(w, r++, 1);
    };
    row(QStringLiteral("Password"), edtPassword);
    row(QStringLiteral("inicio *.daw"), dtpInicioDaw);
    row(QStringLiteral("ultimo *.daw"), dtpUltimoDaw);
    row(QStringLiteral("Días sin telesupervisión"), edtDiasSinTelesupervision);
    row(QStringLiteral("Día que se fuerza telesupervisión"), dtpDiaQueSeFuerzaTelesupervision);
    row(QStringLiteral("Día bloqueo equipo"), dtpDiaBloqueoEquipo);
    row(QStringLiteral("cantidad líneas bloqueadas"), edtCantidadLineasBloqueadas);
    row(QStringLiteral("Modificacion del Monto"), edtDecimal);
    row(QStringLiteral("Monto restante"), LMontoRestante);
    row(QStringLiteral("Cantidad de reintentos"), EdtReintentos);
    row(QStringLiteral("Periodo en minutos para reintentos"), EdtT_Reintentos);
    g->addWidget(UPgrade, r, 0);
    g->addWidget(cbSincronizar, r++, 1);
    g->addWidget(lblAcronimo, r, 0);
    g->addWidget(CBTabla, r++, 1);
    g->addWidget(lblTipoTabla, r, 0);
    g->addWidget(CBTipoTabla, r++, 1);
    g->addWidget(lblTipoConexion, r, 0);
    g->addWidget(CBConexion, r++, 1);

    GridTelefonos = new QTableWidget(kCabinLines, 2);
    GridTelefonos->setObjectName(QStringLiteral("GridTelefonos"));
    GridTelefonos->setHorizontalHeaderLabels({QStringLiteral("Cabina"), QStringLiteral("Telefono")});
    GridTelefonos->verticalHeader()->hide();
    GridTelefonos->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < kCabinLines; ++i) {
        auto *cabin = new QTableWidgetItem(QString::number(i + 1));
        cabin->setFlags(Qt::ItemIsEnabled);
        GridTelefonos->setItem(i, 0, cabin);
        GridTelefonos->setItem(i, 1, new QTableWidgetItem);
    }
    g->addWidget(GridTelefonos, 0, 2, r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    connect(dtpInicioDaw, &TickDatePicker::changed, this, [this] { dtpInicioDawChange(); });
    connect(dtpUltimoDaw, &TickDatePicker::changed, this, [this] { dtpUltimoDawChange(); });
    connect(dtpDiaQueSeFuerzaTelesupervision, &TickDatePicker::changed, this,
            [this] { dtpDiaQueSeFuerzaTelesupervisionChange(); });
    connect(dtpDiaBloqueoEquipo, &TickDatePicker::changed, this, [this] { dtpDiaBloqueoEquipoChange(); });
}

SettingsPageValues SettingsPage::pageValues() const {
    SettingsPageValues v;
    v.password = edtPassword->text();
    v.dawStart = pickerValue(dtpInicioDaw);
    v.dawEnd = pickerValue(dtpUltimoDaw);
    v.daysWithoutTelesupervision = edtDiasSinTelesupervision->text();
    v.forcedDay = pickerValue(dtpDiaQueSeFuerzaTelesupervision);
    v.lockDay = pickerValue(dtpDiaBloqueoEquipo);
    v.lockedLines = edtCantidadLineasBloqueadas->text();
    v.amount = edtDecimal->text();
    v.amountLeft = LMontoRestante->text();
    v.upgrade = UPgrade->isChecked();
    v.synchronize = cbSincronizar->isChecked();
    v.retries = EdtReintentos->text();
    v.retryMinutes = EdtT_Reintentos->text();
    for (int i = 0; i < kCabinLines; ++i) {
        const QTableWidgetItem *it = GridTelefonos->item(i, 1);
        v.phones << (it ? it->text() : QString());
    }
    return v;
}

void SettingsPage::setPageValues(const SettingsPageValues &v) {
    edtPassword->setText(v.password);
    setPicker(dtpInicioDaw, v.dawStart);
    setPicker(dtpUltimoDaw, v.dawEnd);
    edtDiasSinTelesupervision->setText(v.daysWithoutTelesupervision);
    setPicker(dtpDiaQueSeFuerzaTelesupervision, v.forcedDay);
    setPicker(dtpDiaBloqueoEquipo, v.lockDay);
    edtCantidadLineasBloqueadas->setText(v.lockedLines);
    edtDecimal->setText(v.amount);
    LMontoRestante->setText(v.amountLeft);
    UPgrade->setChecked(v.upgrade);
    cbSincronizar->setChecked(v.synchronize);
    EdtReintentos->setText(v.retries);
    EdtT_Reintentos->setText(v.retryMinutes);
    for (int i = 0; i < kCabinLines; ++i) GridTelefonos->item(i, 1)->setText(v.phones.value(i));
}

void SettingsPage::LoadClientSettings(const QString &office, const QString &target) {
    const int n = officeNumberFromText(office);
    if (target == QLatin1String("Memoria")) {
        if (!loadSettingsSnapshot(n, BeforeSnapshot)) return;
    } else {
        SettingsPageValues v = pageValues();
        if (!loadSettingsPage(n, v)) return;
        setPageValues(v);
    }
    BeforeSnapshot.tableCode =
        tableCodeFrom(CBTipoTabla->currentIndex(), CBConexion->currentIndex(), BeforeSnapshot.tableCode);
}

void SettingsPage::TakeBeforeSnapshot() {
    BeforeSnapshot = snapshotFromPage(pageValues(), CBTabla->currentText(), BeforeSnapshot.tableCode);
}

void SettingsPage::SaveClientSettings(const QString &office, bool fromEquipmentPages, const QString &equipmentAcronym) {
    SettingsSaveRequest r;
    r.office = office;
    r.page = pageValues();
    r.acronym = fromEquipmentPages ? equipmentAcronym : CBTabla->currentText();
    r.tableCode = fromEquipmentPages ? 3
                                     : tableCodeFrom(CBTipoTabla->currentIndex(), CBConexion->currentIndex(),
                                                     BeforeSnapshot.tableCode);
    r.before = BeforeSnapshot;
    r.today = today();
    r.askAudit = [this] {
        QString audit;
        if (!ui::inputBox(QStringLiteral("Ingrese Auditoria:"), QString(), audit, this)) audit.clear();
        return audit;
    };
    const SettingsSaveResult res = saveClientSettings(r);
    AfterSnapshot = res.after;
    edtDecimal->setText(res.amountText);
}

void SettingsPage::SetFieldsReadOnly(bool readOnly) {
    for (QLineEdit *e : {edtPassword, edtDiasSinTelesupervision, edtCantidadLineasBloqueadas, edtDecimal, EdtReintentos,
                         EdtT_Reintentos})
        e->setReadOnly(readOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{dtpInicioDaw, dtpUltimoDaw, dtpDiaQueSeFuerzaTelesupervision,
                                                       dtpDiaBloqueoEquipo, UPgrade, cbSincronizar, CBTabla,
                                                       CBTipoTabla, CBConexion, GridTelefonos, Panel8})
        w->setEnabled(!readOnly);
}

void SettingsPage::dtpInicioDawChange() { dtpUltimoDaw->setTicked(dtpInicioDaw->isTicked()); }
void SettingsPage::dtpUltimoDawChange() { dtpInicioDaw->setTicked(dtpUltimoDaw->isTicked()); }
void SettingsPage::dtpDiaQueSeFuerzaTelesupervisionChange() {
    if (dtpDiaQueSeFuerzaTelesupervision->isTicked()) dtpDiaQueSeFuerzaTelesupervision->setDate(today());
}
void SettingsPage::dtpDiaBloqueoEquipoChange() {
    if (dtpDiaBloqueoEquipo->isTicked()) dtpDiaBloqueoEquipo->setDate(today());
}
