/*
 * Builds the controls of the client settings page and carries values between them and a
 * SettingsPageValues through one table of bindings. A load fills either the page or
 * BeforeSnapshot. A save hands the page, BeforeSnapshot and an audit prompt to
 * saveClientSettings() and keeps the outcome in AfterSnapshot. The acronym and the two table
 * combos stay outside the bindings and travel through acronym() and tableCode(). BeforeSnapshot
 * has to be set by a load or by TakeBeforeSnapshot() before a save, because it goes into the
 * request as the state to compare with.
 */
#include "console/ui/SettingsPage.h"

#include "console/ui/FieldBindings.h"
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

#include <span>
#include <variant>

using namespace yarvo;

// Both child widgets report every change, including those made by code, so the two lambdas pass a
// change on as changed() only while fromCode_ is 0. The setters below raise that count around
// their own changes.
TickDatePicker::TickDatePicker(QWidget *parent) : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tick_ = new QCheckBox;
    // Each picker gives its children the same two names, so a lookup for "box" or "edit" has to
    // start from the picker, whose own objectName tells it from the others.
    tick_->setObjectName(QStringLiteral("box"));
    dateEdit_ = new QDateEdit;
    dateEdit_->setObjectName(QStringLiteral("edit"));
    dateEdit_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // QDateEdit clamps to its minimum, so an earlier date passed to setDate() shows as 30/12/1899.
    dateEdit_->setMinimumDate(QDate(1899, 12, 30));
    dateEdit_->setCalendarPopup(true);
    l->addWidget(tick_);
    l->addWidget(dateEdit_, 1);
    connect(tick_, &QCheckBox::toggled, this, [this] {
        if (!fromCode_) emit changed();
    });
    connect(dateEdit_, &QDateEdit::dateChanged, this, [this] {
        if (!fromCode_) emit changed();
    });
}

QDate TickDatePicker::date() const { return dateEdit_->date(); }
// Qt emits dateChanged inside the setDate() call, so the count is above 0 exactly while the signal
// runs. A count rather than a flag lets calls nest: an inner call that ends takes 2 back to 1 and
// the outer one stays silent.
void TickDatePicker::setDate(const QDate &d) {
    ++fromCode_;
    dateEdit_->setDate(d);
    --fromCode_;
}
bool TickDatePicker::isTicked() const { return tick_->isChecked(); }
void TickDatePicker::setTicked(bool on) {
    ++fromCode_;
    tick_->setChecked(on);
    --fromCode_;
}

namespace {
// typingLimit: the most characters the operator may type (0: no limit).
QLineEdit *edit(const char *name, int typingLimit = 0) {
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    if (typingLimit > 0) ui::bind::setTypingLimit(e, typingLimit);
    return e;
}

// The page's own kinds of binding row (see console/ui/FieldBindings.h).

// A date picker's date and tick.
template <class Form>
struct Picker {
    // Copies both halves of the picker, so a date survives a round trip even when its box is not
    // ticked.
    PickerValue SettingsPageValues::*field;
    TickDatePicker *Form::*control;
    void write(const Form &f, const SettingsPageValues &v) const {
        // The setters do not emit changed(). If they did, filling the page would run the picker
        // handlers, which set today's date or copy one tick to another picker, and the loaded
        // values would be lost.
        TickDatePicker *p = f.*control;
        p->setDate((v.*field).date);
        p->setTicked((v.*field).ticked);
    }
    void read(const Form &f, SettingsPageValues &v) const {
        const TickDatePicker *p = f.*control;
        v.*field = {p->date(), p->isTicked()};
    }
};

// A label's text, shown only.
template <class Form>
struct LabelText {
    // Reading the label back keeps its text in pageValues(), so a load that starts from the
    // current page, or a save, still carries what is shown.
    QString SettingsPageValues::*field;
    QLabel *Form::*control;
    void write(const Form &f, const SettingsPageValues &v) const { (f.*control)->setText(v.*field); }
    void read(const Form &f, SettingsPageValues &v) const { v.*field = (f.*control)->text(); }
};

// The phone column of the cabin lines' grid, one text per cabin line.
template <class Form>
struct PhoneColumn {
    QStringList SettingsPageValues::*field;
    QTableWidget *Form::*control;
    void write(const Form &f, const SettingsPageValues &v) const {
        // Relies on the constructor having put an item in column 1 of every row, as there is no
        // null check here. A list shorter than kCabinLines is fine: value(i) gives an empty string
        // past its end, which clears the remaining phones.
        for (int i = 0; i < kCabinLines; ++i) (f.*control)->item(i, 1)->setText((v.*field).value(i));
    }
    void read(const Form &f, SettingsPageValues &v) const {
        for (int i = 0; i < kCabinLines; ++i) {
            const QTableWidgetItem *it = (f.*control)->item(i, 1);
            // Appends, so the list must be empty on entry; pageValues() reads into a new
            // SettingsPageValues each time. A cell without an item still adds an empty text, which
            // keeps index i equal to the cabin line.
            v.*field << (it ? it->text() : QString());
        }
    }
};

}  // namespace

// The page's controls. Each control's objectName is the name the program's
// design gives it (tests find controls by it); the member names say what
// each control is.
struct SettingsPage::Form {
    QWidget *fieldsPanel = nullptr;              // "Panel8": every field of the page
    QLineEdit *equipmentPassword = nullptr;      // "edtPassword"
    TickDatePicker *dawStart = nullptr;          // "dtpInicioDaw"
    TickDatePicker *dawEnd = nullptr;            // "dtpUltimoDaw"
    QLineEdit *daysWithoutTelesup = nullptr;     // "edtDiasSinTelesupervision"
    TickDatePicker *forcedTelesupDay = nullptr;  // "dtpDiaQueSeFuerzaTelesupervision"
    TickDatePicker *lockDay = nullptr;           // "dtpDiaBloqueoEquipo"
    QLineEdit *lockedLines = nullptr;            // "edtCantidadLineasBloqueadas"
    QLineEdit *amount = nullptr;                 // "edtDecimal": "Modificacion del Monto"
    QLabel *amountLeft = nullptr;                // "LMontoRestante"
    QCheckBox *upgrade = nullptr;                // "UPgrade"
    QCheckBox *synchronizeClock = nullptr;       // "cbSincronizar"
    QLineEdit *retries = nullptr;                // "EdtReintentos"
    QLineEdit *retryMinutes = nullptr;           // "EdtT_Reintentos"
    QTableWidget *phones = nullptr;              // "GridTelefonos": cabin line, phone
    QLabel *acronymLabel = nullptr;              // "lblAcronimo"
    QComboBox *acronymBox = nullptr;             // "CBTabla"
    QLabel *tableKindLabel = nullptr;            // "lblTipoTabla"
    QComboBox *tableKindBox = nullptr;           // "CBTipoTabla"
    QLabel *connectionLabel = nullptr;           // "lblTipoConexion"
    QComboBox *connectionBox = nullptr;          // "CBConexion"

    // Every field of SettingsPageValues beside its control, in the order the
    // page is filled (pageValues() reads in the same order).
    using Text = ui::bind::Text<SettingsPageValues, Form>;
    using Tick = ui::bind::Tick<SettingsPageValues, Form>;
    using Date = Picker<Form>;
    using Label = LabelText<Form>;
    using Phones = PhoneColumn<Form>;
    using Binding = std::variant<Text, Tick, Date, Label, Phones>;
    // Rows hold member pointers, not widgets, so one table serves every page object and does not
    // depend on when the controls are created. A field left out here would be neither filled nor
    // read by the page.
    static std::span<const Binding> bindings() {
        using V = SettingsPageValues;
        // Static, because the returned span only points at the rows and must stay valid after the
        // call.
        static const Binding rows[] = {
            Text{&V::password, &Form::equipmentPassword},
            Date{&V::dawStart, &Form::dawStart},
            Date{&V::dawEnd, &Form::dawEnd},
            Text{&V::daysWithoutTelesupervision, &Form::daysWithoutTelesup},
            Date{&V::forcedDay, &Form::forcedTelesupDay},
            Date{&V::lockDay, &Form::lockDay},
            Text{&V::lockedLines, &Form::lockedLines},
            Text{&V::amount, &Form::amount},
            Label{&V::amountLeft, &Form::amountLeft},
            Tick{&V::upgrade, &Form::upgrade},
            Tick{&V::synchronize, &Form::synchronizeClock},
            Text{&V::retries, &Form::retries},
            Text{&V::retryMinutes, &Form::retryMinutes},
            Phones{&V::phones, &Form::phones},
        };
        return rows;
    }
};

// Creates every control first, then lays them out, then connects the pickers. The bindings and the
// other methods use the Form pointers without checks, so none of them may still be null when the
// constructor ends.
SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("SettingsPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    ui_->fieldsPanel = new QWidget;
    ui_->fieldsPanel->setObjectName(QStringLiteral("Panel8"));
    root->addWidget(ui_->fieldsPanel);
    auto *g = new QGridLayout(ui_->fieldsPanel);

    ui_->equipmentPassword = edit("edtPassword", 16);
    ui_->equipmentPassword->setEchoMode(QLineEdit::Password);  // never shown in the clear
    auto picker = [](const char *name) {
        auto *p = new TickDatePicker;
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
    ui_->dawStart = picker("dtpInicioDaw");
    ui_->dawEnd = picker("dtpUltimoDaw");
    ui_->forcedTelesupDay = picker("dtpDiaQueSeFuerzaTelesupervision");
    ui_->lockDay = picker("dtpDiaBloqueoEquipo");
    // Nine characters reach at most 999999999, which fits a 32-bit integer.
    ui_->daysWithoutTelesup = edit("edtDiasSinTelesupervision", 9);
    ui_->lockedLines = edit("edtCantidadLineasBloqueadas", 9);
    ui_->amount = edit("edtDecimal");
    ui_->amountLeft = new QLabel;
    ui_->amountLeft->setObjectName(QStringLiteral("LMontoRestante"));
    ui_->upgrade = new QCheckBox(QStringLiteral("UpGrade"));
    ui_->upgrade->setObjectName(QStringLiteral("UPgrade"));
    ui_->synchronizeClock = new QCheckBox(QStringLiteral("Sincronizar Fecha y Hora"));
    ui_->synchronizeClock->setObjectName(QStringLiteral("cbSincronizar"));
    ui_->retries = edit("EdtReintentos", 2);
    ui_->retryMinutes = edit("EdtT_Reintentos", 3);
    ui_->acronymBox = new QComboBox;
    ui_->acronymBox->setObjectName(QStringLiteral("CBTabla"));
    ui_->acronymBox->setEditable(true);  // shows the record's acronym even when its folder is gone
    ui_->tableKindBox = new QComboBox;
    ui_->tableKindBox->setObjectName(QStringLiteral("CBTipoTabla"));
    // The order matters: showTableCode() selects these by position and tableKindIndex() returns
    // the position itself. New kinds would also change the division by 3 in showTableCode().
    ui_->tableKindBox->addItems({"*.TAB", "*.DAT", "*.TBL"});
    ui_->connectionBox = new QComboBox;
    ui_->connectionBox->setObjectName(QStringLiteral("CBConexion"));
    // Position 0 is FTP and 1 is MODEM, as showTableCode() expects; connectionKind() returns the
    // text itself, so the wording is part of the interface too.
    ui_->connectionBox->addItems({"FTP", "MODEM"});
    ui_->acronymLabel = new QLabel(QStringLiteral("Acrónimo asignado"));
    ui_->acronymLabel->setObjectName(QStringLiteral("lblAcronimo"));
    ui_->tableKindLabel = new QLabel(QStringLiteral("Tipo de tabla"));
    ui_->tableKindLabel->setObjectName(QStringLiteral("lblTipoTabla"));
    ui_->connectionLabel = new QLabel(QStringLiteral("Tipo de conexión"));
    ui_->connectionLabel->setObjectName(QStringLiteral("lblTipoConexion"));

    int r = 0;
    // r is captured by reference and moves on only after the second column is placed, so caption
    // and control share a row. The rows added by hand below continue from the same counter.
    auto row = [&](const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption), r, 0);
        g->addWidget(w, r++, 1);
    };
    row(QStringLiteral("Password"), ui_->equipmentPassword);
    row(QStringLiteral("inicio *.daw"), ui_->dawStart);
    row(QStringLiteral("ultimo *.daw"), ui_->dawEnd);
    row(QStringLiteral("Días sin telesupervisión"), ui_->daysWithoutTelesup);
    row(QStringLiteral("Día que se fuerza telesupervisión"), ui_->forcedTelesupDay);
    row(QStringLiteral("Día bloqueo equipo"), ui_->lockDay);
    row(QStringLiteral("cantidad líneas bloqueadas"), ui_->lockedLines);
    row(QStringLiteral("Modificacion del Monto"), ui_->amount);
    row(QStringLiteral("Monto restante"), ui_->amountLeft);
    row(QStringLiteral("Cantidad de reintentos"), ui_->retries);
    row(QStringLiteral("Periodo en minutos para reintentos"), ui_->retryMinutes);
    g->addWidget(ui_->upgrade, r, 0);
    g->addWidget(ui_->synchronizeClock, r++, 1);
    g->addWidget(ui_->acronymLabel, r, 0);
    g->addWidget(ui_->acronymBox, r++, 1);
    g->addWidget(ui_->tableKindLabel, r, 0);
    g->addWidget(ui_->tableKindBox, r++, 1);
    g->addWidget(ui_->connectionLabel, r, 0);
    g->addWidget(ui_->connectionBox, r++, 1);

    ui_->phones = new QTableWidget(kCabinLines, 2);
    ui_->phones->setObjectName(QStringLiteral("GridTelefonos"));
    ui_->phones->setHorizontalHeaderLabels({QStringLiteral("Cabina"), QStringLiteral("Telefono")});
    ui_->phones->verticalHeader()->hide();
    ui_->phones->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < kCabinLines; ++i) {
        auto *cabin = new QTableWidgetItem(QString::number(i + 1));
        // Enabled alone, without the selectable and editable flags, makes the cabin number fixed.
        // The phone items keep the default flags and can be typed into.
        cabin->setFlags(Qt::ItemIsEnabled);
        ui_->phones->setItem(i, 0, cabin);
        // The empty item is needed: PhoneColumn writes through item(i, 1) directly.
        ui_->phones->setItem(i, 1, new QTableWidgetItem);
    }
    // Must come after the last row is added, since r is now the row count: 11 rows from the lambda
    // and 4 by hand make 15, so the phone table spans rows 0 to 14 beside them.
    g->addWidget(ui_->phones, 0, 2, r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    connect(ui_->dawStart, &TickDatePicker::changed, this, [this] { dtpInicioDawChange(); });
    connect(ui_->dawEnd, &TickDatePicker::changed, this, [this] { dtpUltimoDawChange(); });
    connect(ui_->forcedTelesupDay, &TickDatePicker::changed, this,
            [this] { dtpDiaQueSeFuerzaTelesupervisionChange(); });
    connect(ui_->lockDay, &TickDatePicker::changed, this, [this] { dtpDiaBloqueoEquipoChange(); });
}

// Defined here, where Form is complete, because unique_ptr needs the full type to delete it.
SettingsPage::~SettingsPage() = default;

SettingsPageValues SettingsPage::pageValues() const {
    SettingsPageValues v;
    ui::bind::read(Form::bindings(), *ui_, v);
    return v;
}

void SettingsPage::setPageValues(const SettingsPageValues &v) { ui::bind::write(Form::bindings(), *ui_, v); }

// Only the exact text "Memoria" selects the snapshot; any other target fills the page. The office
// text is converted first, so a bad number throws before the page or the snapshot changes.
void SettingsPage::LoadClientSettings(const QString &office, const QString &target) {
    const int n = officeNumberFromText(office);
    if (target == QLatin1String("Memoria")) {
        if (!loadSettingsSnapshot(n, BeforeSnapshot)) return;
    } else {
        // Starts from what the page shows, so a value that loadSettingsPage() does not set keeps
        // its present content when everything is written back.
        SettingsPageValues v = pageValues();
        if (!loadSettingsPage(n, v)) return;
        setPageValues(v);
    }
    // Runs after both kinds of load and takes the code from the two combos as they stand now,
    // keeping the former one when a combo has no choice. Both the snapshot and a later
    // TakeBeforeSnapshot() depend on it, so the combos should already show the record's code. A
    // failed load returns earlier and leaves the code alone.
    BeforeSnapshot.tableCode = tableCode(BeforeSnapshot.tableCode);
}

// Replaces the whole snapshot but passes its own table code back in, so combo changes made since
// the last load do not enter the "before" state.
void SettingsPage::TakeBeforeSnapshot() {
    BeforeSnapshot = snapshotFromPage(pageValues(), acronym(), BeforeSnapshot.tableCode);
}

// Gathers everything into one request and lets saveClientSettings() do the work. If that throws,
// AfterSnapshot and the amount field keep their former values, because both are assigned only
// after it returns.
void SettingsPage::SaveClientSettings(const QString &office, bool fromEquipmentPages, const QString &equipmentAcronym) {
    SettingsSaveRequest r;
    r.office = office;
    r.page = pageValues();
    r.acronym = fromEquipmentPages ? equipmentAcronym : acronym();
    // Code 3 is what showTableCode() displays as "*.TBL" with "MODEM". Otherwise the combos
    // decide, with the snapshot's code as fallback.
    r.tableCode = fromEquipmentPages ? 3 : tableCode(BeforeSnapshot.tableCode);
    r.before = BeforeSnapshot;
    r.today = today();
    r.askAudit = [this] {
        QString audit;
        // A cancelled prompt returns an empty text, the same as confirming an empty box, so the
        // save cannot tell the two apart.
        if (!ui::inputBox(QStringLiteral("Ingrese Auditoria:"), QString(), audit, this)) audit.clear();
        return audit;
    };
    const SettingsSaveResult res = saveClientSettings(r);
    AfterSnapshot = res.after;
    ui_->amount->setText(res.amountText);
}

// Line edits get their read-only mode and the other controls are disabled one by one. The panel is
// in the list as well, and Qt disables the children of a disabled widget, so while browsing the
// line edits do not take focus either. If setFieldsEnabled(true) later enables the panel alone,
// the individual settings made here still hold.
void SettingsPage::SetFieldsReadOnly(bool readOnly) {
    for (QLineEdit *e : {ui_->equipmentPassword, ui_->daysWithoutTelesup, ui_->lockedLines, ui_->amount, ui_->retries,
                         ui_->retryMinutes})
        e->setReadOnly(readOnly);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui_->dawStart, ui_->dawEnd, ui_->forcedTelesupDay, ui_->lockDay, ui_->upgrade,
                                          ui_->synchronizeClock, ui_->acronymBox, ui_->tableKindBox, ui_->connectionBox,
                                          ui_->phones, ui_->fieldsPanel})
        w->setEnabled(!readOnly);
}

// The two ends of the *.daw range share one tick: ticking or clearing either one does the same to
// the other. setTicked() is silent, so the handlers do not call each other in a loop.
void SettingsPage::dtpInicioDawChange() { ui_->dawEnd->setTicked(ui_->dawStart->isTicked()); }
void SettingsPage::dtpUltimoDawChange() { ui_->dawStart->setTicked(ui_->dawEnd->isTicked()); }
// changed() comes from a date edit as well as from the tick, so while the box is ticked any date
// picked goes back to today. Clearing the tick leaves the date as it is.
void SettingsPage::dtpDiaQueSeFuerzaTelesupervisionChange() {
    if (ui_->forcedTelesupDay->isTicked()) ui_->forcedTelesupDay->setDate(today());
}
// Same rule as the forced day: ticked means today, and an unticked date can be edited freely.
void SettingsPage::dtpDiaBloqueoEquipoChange() {
    if (ui_->lockDay->isTicked()) ui_->lockDay->setDate(today());
}

// ---------------------------------------------------------------- for the main window

QString SettingsPage::acronym() const { return ui_->acronymBox->currentText(); }

// The combo is editable: it shows the record's acronym even when its folder is gone.
void SettingsPage::setAcronym(const QString &acronym) { ui_->acronymBox->setEditText(acronym); }

// Clearing the combo also empties its text, and adding to an empty combo selects the first item.
// Call setAcronym() afterwards to show a record's own acronym.
void SettingsPage::setAcronymItems(const QStringList &acronyms) {
    ui_->acronymBox->clear();
    ui_->acronymBox->addItems(acronyms);
}

int SettingsPage::tableKindIndex() const { return ui_->tableKindBox->currentIndex(); }

QString SettingsPage::connectionKind() const { return ui_->connectionBox->currentText(); }

qint32 SettingsPage::tableCode(qint32 previous) const {
    return tableCodeFrom(ui_->tableKindBox->currentIndex(), ui_->connectionBox->currentIndex(), previous);
}

// Codes 1 to 3 are MODEM and 4 to 6 are FTP, with the three table kinds repeating in each group.
// Code 5 gives (5 - 1) % 3 = 1, "*.DAT", and index 0, "FTP".
void SettingsPage::showTableCode(qint32 code) {
    if (code < 1 || code > 6) return;
    ui_->tableKindBox->setCurrentIndex((code - 1) % 3);
    ui_->connectionBox->setCurrentIndex(code <= 3 ? 1 : 0);
}

// Hidden combos keep their selection, so tableCode() and connectionKind() go on answering from it.
void SettingsPage::hideTableChoices() {
    for (QWidget *w : std::initializer_list<QWidget *>{ui_->connectionLabel, ui_->tableKindLabel, ui_->acronymBox,
                                                       ui_->tableKindBox, ui_->connectionBox})
        w->hide();
}

// Switches the same panel as SetFieldsReadOnly(), so the later of the two calls decides whether
// the panel is enabled.
void SettingsPage::setFieldsEnabled(bool enabled) { ui_->fieldsPanel->setEnabled(enabled); }
