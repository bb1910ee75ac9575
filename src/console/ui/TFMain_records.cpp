// Browsing, showing a client and the record-button states.
#include "console/ui/TFMain.h"

#include "console/ui/MainWindowServices.h"

#include "clients/ClientFolders.h"
#include "console/ConsoleRules.h"
#include "clients/TrafficFileList.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/TFBusqueda.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/ui/Application.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace yarvo;

namespace {
void setCell(QTableWidget *grid, int row, int column, const QString &text) {
    if (QTableWidgetItem *item = grid->item(row, column)) item->setText(text);
    else grid->setItem(row, column, new QTableWidgetItem(text));
}

// The record keeps every comment line followed by CR LF; the memo shows the
// lines without an empty one after the last.
QString memoFromComment(QString comment) {
    comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (comment.endsWith(QLatin1Char('\n'))) comment.chop(1);
    return comment;
}

// The record buttons each page offers; editing needs right 6.
void showRecordButtons(TFMain &w, bool nuevo, bool eliminar, bool orden) {
    if (nuevo) {
        w.BNuevo->setText(QStringLiteral("Nuevo"));
        w.BNuevo->show();
    } else {
        w.BNuevo->hide();
    }
    w.BEditar->setText(QStringLiteral("Editar"));
    w.BEditar->show();
    w.bEliminar->setVisible(eliminar);
    w.BOrden->setVisible(orden);
    w.Panel4->setEnabled(session::hasRight('6'));
}

// While a record is edited the two buttons save or cancel it.
void showSaveCancelButtons(TFMain &w) {
    w.BNuevo->setText(QStringLiteral("Grabar"));
    w.BEditar->setText(QStringLiteral("Cancelar"));
    w.bEliminar->hide();
    w.BOrden->hide();
}
}  // namespace

// ---------------------------------------------------------------- tabs

void TFMain::setTabShown(QWidget *page, bool shown) {
    const int index = PageControl1->indexOf(page);
    if (PageControl1->isTabVisible(index) == shown) return;
    ++programmaticPageChange_;
    PageControl1->setTabVisible(index, shown);
    --programmaticPageChange_;
}

bool TFMain::tabShown(QWidget *page) const { return PageControl1->isTabVisible(PageControl1->indexOf(page)); }

bool TFMain::settingsPageActive() const { return PageControl1->currentWidget() == TabSheet2; }

// ---------------------------------------------------------------- showing

void TFMain::Limpiar() {
    for (QLineEdit *e : {txtReporte, txtCliente, txtModificado, txtDenominacion, txtDireccion1, txtLocalidad1,
                         txtJuridiccion1, txtCP1, txtDireccion2, txtLocalidad2, txtJuridiccion2, txtCP2, txtFax,
                         txtEmail})
        e->clear();
    MComentarios->clear();
    for (int r = 0; r < kContactRows; ++r)
        for (int c = 0; c < 2; ++c) setCell(GTelefonos, r, c, QString());
}

void TFMain::mostrar() {
    const ClientRecord &rec = CurrentClient;
    Limpiar();
    const QString reported = ListTrafficFiles(rec.Office, QStringLiteral("Ultimo"));
    for (QLineEdit *e : {txtReporte, txtReporte1, txtReporte2}) e->setText(reported);
    for (QLineEdit *e : {txtCliente, txtCliente1, txtCliente2}) e->setText(rec.Office);
    for (QLineEdit *e : {txtDenominacion, txtDenominacion1, txtDenominacion2}) e->setText(rec.Denomination);
    const QString modified = modifiedText(rec.Modified, rec.User);
    for (QLineEdit *e : {txtModificado, txtModificado1, txtModificado2}) e->setText(modified);
    txtDireccion1->setText(rec.Address1);
    txtLocalidad1->setText(rec.Locality1);
    txtJuridiccion1->setText(rec.Jurisdiction1);
    txtCP1->setText(rec.Postcode1);
    txtDireccion2->setText(rec.Address2);
    txtLocalidad2->setText(rec.Locality2);
    txtJuridiccion2->setText(rec.Jurisdiction2);
    txtCP2->setText(rec.Postcode2);
    txtFax->setText(rec.Fax);
    txtEmail->setText(rec.Email);

    bool isNumber = false;
    const int kind = rec.EquipmentKind.toInt(&isNumber);
    if (isNumber) {
        cbEquipo->setCurrentIndex(kind >= 0 && kind <= 2 ? kind : -1);
        // Both tabs hidden (general page being edited, or no client): they stay so.
        if (tabShown(TabSheet2) || tabShown(TabSheet3)) {
            setTabShown(TabSheet2, kind == 0);
            setTabShown(TabSheet3, kind != 0);
        }
    } else {
        // A record that names no equipment shows none, never the kind of
        // the client shown before.
        cbEquipo->setCurrentIndex(-1);
        setTabShown(TabSheet2, true);
        setTabShown(TabSheet3, false);
    }
    MComentarios->clear();
    MComentarios->setPlainText(memoFromComment(rec.Comment));
    const ContactRows rows = parseContacts(rec.Contacts);
    for (int r = 0; r < kContactRows; ++r) {
        setCell(GTelefonos, r, 0, rows[r].first);
        setCell(GTelefonos, r, 1, rows[r].second);
    }
    // Without an office there is nothing for the other pages to load.
    if (rec.Office.isEmpty()) return;
    showClientPages();
    emit clientShown();
}

void TFMain::showCurrentAgain() {
    const QString office = CurrentClient.Office;
    bool isNumber = false;
    const int n = office.trimmed().toInt(&isNumber);
    if (isNumber && n >= kFirstOffice && n <= kLastOffice) {
        const QString folder = clientFolderPath(n);
        if (clientRecordExists(folder)) CurrentClient = readClientRecord(folder);
    }
    Limpiar();
    mostrar();
}

// ---------------------------------------------------------------- browsing

void TFMain::browse(BrowseStep step) {
    std::optional<int> shown;
    if (!txtCliente->text().isEmpty()) shown = txtCliente->text().toInt();
    if (step == BrowseStep::First) Limpiar();
    const BrowseResult r = browseClients(session::workingFolder(), step, shown);
    if (r.office != 0) {
        CurrentClient = r.record;
        Limpiar();
        mostrar();
    } else if (step == BrowseStep::First && txtCliente->text().isEmpty()) {
        cbEquipo->setCurrentIndex(-1);  // no client left: no equipment shown
        setTabShown(TabSheet2, false);
        setTabShown(TabSheet3, false);
    }
    if (!r.skipped.empty()) {
        QStringList lines;
        for (const auto &s : r.skipped) lines << s.error;
        ui::dispatchException(std::make_exception_ptr(FileError(lines.join('\n'))));
    }
}

void TFMain::SpeedButton1Click() { browse(BrowseStep::First); }
void TFMain::SpeedButton2Click() { browse(BrowseStep::Last); }
void TFMain::SpeedButton3Click() { browse(BrowseStep::Previous); }
void TFMain::SpeedButton4Click() { browse(BrowseStep::Next); }
void TFMain::SpeedButton5Click() {
    if (FBusqueda) FBusqueda->show();
}

// ---------------------------------------------------------------- record buttons

void TFMain::TabSheet1Show() { showRecordButtons(*this, true, true, false); }

void TFMain::TabSheet2Show() { showRecordButtons(*this, false, false, true); }

void TFMain::TabSheet3Show() { showRecordButtons(*this, false, false, false); }

void TFMain::PageControl1Change() {
    Limpiar();
    mostrar();
}

void TFMain::botones(int code) {
    struct Sync {
        TFMain *m;
        ~Sync() { m->syncOfficeInEdit(); }
    } sync{this};
    QWidget *page = PageControl1->currentWidget();
    const bool known = code == 1 || code == 2;
    if (page == TabSheet1 && known) {
        if (!bEliminar->isHidden()) {
            showSaveCancelButtons(*this);
            setTabShown(TabSheet2, false);
            setTabShown(TabSheet3, false);
            SetClientFieldsReadOnly(false);
        } else {
            BNuevo->setText(QStringLiteral("Nuevo"));
            BEditar->setText(QStringLiteral("Editar"));
            bEliminar->show();
            BOrden->hide();
            if (!tabShown(TabSheet3)) setTabShown(TabSheet2, true);
            setTabShown(TabSheet3, true);
            SetClientFieldsReadOnly(true);
        }
        return;
    }
    if (page == TabSheet2) {
        if (code == 2 && !BOrden->isHidden()) {
            showSaveCancelButtons(*this);
            BNuevo->show();
            setTabShown(TabSheet1, false);
            setTabShown(TabSheet3, false);
            SetClientFieldsReadOnly(false);
            return;
        }
        if (known && bEliminar->isHidden()) {
            BEditar->setText(QStringLiteral("Editar"));
            BEditar->show();
            bEliminar->hide();
            BOrden->show();
            setTabShown(TabSheet1, true);
            setTabShown(TabSheet3, true);
            SetClientFieldsReadOnly(true);
            BNuevo->hide();
            // The edit's connections close once the work it asked for (the
            // save's publication) has ended; nothing running is stopped.
            endEditFtpWork();
            FtpWork.quitWhenIdle();
            Panel4->setEnabled(true);
            return;
        }
    }
    if (page == TabSheet3 && code == 2) {
        if (BNuevo->isHidden()) {
            showSaveCancelButtons(*this);
            BNuevo->show();
            setTabShown(TabSheet1, false);
            SetClientFieldsReadOnly(false);
        } else {
            BNuevo->hide();
            BEditar->setText(QStringLiteral("Editar"));
            bEliminar->hide();
            BOrden->hide();
            setTabShown(TabSheet1, true);
            if (!tabShown(TabSheet3)) setTabShown(TabSheet2, true);
            SetClientFieldsReadOnly(true);
        }
        return;
    }
    Limpiar();
    mostrar();
}

void TFMain::syncOfficeInEdit() {
    int office = 0;
    if (BEditar->text() == QLatin1String("Cancelar")) {
        const int n = txtCliente->text().trimmed().toInt();
        office = n > 0 ? n : -1;
    }
    FtpWork.setOfficeInEdit(office);
}

void TFMain::SetClientFieldsReadOnly(bool readOnly) {
    const QColor colour = palette().color(readOnly ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    QList<QWidget *> coloured = {txtCliente, txtDenominacion, txtDireccion1, txtLocalidad1, txtJuridiccion1, txtCP1,
                                 txtDireccion2, txtLocalidad2, txtJuridiccion2, txtCP2, txtFax, txtEmail,
                                 MComentarios, GTelefonos, cbEquipo};
    for (QWidget *w : coloured) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, colour);
        w->setPalette(p);
    }
    for (QLineEdit *e : {txtCliente, txtDenominacion, txtDireccion1, txtLocalidad1, txtJuridiccion1, txtCP1,
                         txtDireccion2, txtLocalidad2, txtJuridiccion2, txtCP2, txtFax, txtEmail})
        e->setReadOnly(readOnly);
    MComentarios->setReadOnly(readOnly);
    Panel10->setEnabled(readOnly);
    for (QWidget *w : {static_cast<QWidget *>(BChange), static_cast<QWidget *>(SpeedButton8),
                       static_cast<QWidget *>(SpeedButton9), static_cast<QWidget *>(SpeedButton11)})
        w->setEnabled(readOnly);
    cbEquipo->setEnabled(!readOnly);
    SettingsPage1->SetFieldsReadOnly(readOnly);
    EquipmentPages1->setReadOnly(readOnly);
    emit clientFieldsReadOnlyChanged(readOnly);
}

// The record button "Nuevo"/"Grabar": on the general page it starts a new
// client or ends its edit; on the client pages it saves them.
void TFMain::BNuevoClick() {
    QWidget *page = PageControl1->currentWidget();
    if (!session::hasRight(page == TabSheet1 ? '2' : '5')) return;
    AbortRequested = false;
    if (page == TabSheet2) {
        saveSettingsPage();
        return;
    }
    if (page == TabSheet3) {
        saveEquipmentPages();
        return;
    }
    if (!bEliminar->isHidden()) {
        MainWindowMode = QStringLiteral("Nuevo");
        generalEditMode_ = MainWindowMode;
        Limpiar();
        botones(1);
        txtCliente->setFocus();
        return;
    }
    saveGeneralPage();
}

void TFMain::BEditarClick() {
    QWidget *page = PageControl1->currentWidget();
    const bool browsing = !bEliminar->isHidden() || (page == TabSheet2 && !BOrden->isHidden()) ||
                          (page == TabSheet3 && BNuevo->isHidden());
    if (txtCliente->text().isEmpty() && browsing) return;
    if (page == TabSheet1 && !session::hasRight('2')) return;
    if (page != TabSheet1) {
        if (txtCliente->text().isEmpty()) return;
        ver_acronimo();
        if (!session::hasRight('6')) return;
    }
    OfficeBeforeEdit = txtCliente->text();
    AbortRequested = false;
    if (page == TabSheet1 && !bEliminar->isHidden()) {
        MainWindowMode = QStringLiteral("Editar");
        generalEditMode_ = MainWindowMode;
    }
    botones(2);
    // An edit that begins on a client page loads the settings page and takes
    // the snapshot the save compares with; "Cancelar" only shows the files again.
    if (browsing && page != TabSheet1 && !beginPagesEdit(page)) return;
    syncOfficeInEdit();
    Limpiar();
    mostrar();
}

void TFMain::Timer2Timer() {
    if (const auto &f = ui::mainWindowServices().collectionTick) f(this);
}


// ---------------------------------------------------------------- key filters

void TFMain::FormKeyPress(QObject *target, QChar key, bool &discard) {
    auto *w = qobject_cast<QWidget *>(target);
    if (!w) return;
    const QString name = w->objectName();
    if (w == txtCliente || name == QLatin1String("txtCliente1")) {
        discard = !acceptOfficeKey(key);
    } else if (w == txtFax) {
        discard = !acceptFaxKey(key);
    } else if (w == GTelefonos || GTelefonos->isAncestorOf(w)) {
        switch (contactsGridKey(GTelefonos->currentColumn(), key)) {
        case GridKey::ClearCell:
            if (auto *e = qobject_cast<QLineEdit *>(w)) e->clear();
            else setCell(GTelefonos, GTelefonos->currentRow(), GTelefonos->currentColumn(), QString());
            discard = true;
            break;
        case GridKey::Discard: discard = true; break;
        case GridKey::Pass: break;
        }
    } else if (name == QLatin1String("edtPassword")) {
        discard = !acceptPasswordKey(key);
    } else if (name == QLatin1String("edtDecimal")) {
        if (auto *e = qobject_cast<QLineEdit *>(w)) discard = !acceptAmountKey(e->text(), e->cursorPosition(), key);
    } else if (name == QLatin1String("EdtReintentos") || name == QLatin1String("EdtT_Reintentos")) {
        discard = !acceptRetriesKey(key);
    }
}
