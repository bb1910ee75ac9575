// Browsing, showing a client and the record-button states.
#include "console/ui/TFMain.h"
#include "console/ui/TFMainForm.h"

#include "console/ui/MainWindowServices.h"

#include "clients/ClientFolders.h"
#include "clients/TrafficFileList.h"
#include "console/ConsoleRules.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/FieldBindings.h"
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
    // A cell that was never written has no item, so item() gives null and one is made; setItem()
    // hands it to the grid, which then owns it. An existing item only gets new text and keeps its
    // flags and colours.
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// The record keeps every comment line followed by CR LF; the memo shows the
// lines without an empty one after the last.
QString memoFromComment(QString comment) {
    // "a\r\nb\r\n" becomes "a\nb\n" here and "a\nb" after the chop. Only one final line break
    // goes: "a\r\n\r\n" ends as "a\n", so an empty last line that belongs to the comment stays
    // visible.
    comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (comment.endsWith(QLatin1Char('\n'))) comment.chop(1);
    return comment;
}

}  // namespace

// ---------------------------------------------------------------- record buttons

// The record buttons each page offers; editing needs right 6.
void TFMain::showRecordButtons(bool nuevo, bool eliminar, bool orden) {
    if (nuevo) {
        // One button serves as "Nuevo" and "Grabar", so its caption is put back before it is
        // shown; a page without "Nuevo" hides it and leaves the caption as it was.
        ui_->newSaveButton->setText(QStringLiteral("Nuevo"));
        ui_->newSaveButton->show();
    } else {
        ui_->newSaveButton->hide();
    }
    ui_->editCancelButton->setText(QStringLiteral("Editar"));
    ui_->editCancelButton->show();
    ui_->deleteButton->setVisible(eliminar);
    ui_->replicateButton->setVisible(orden);
    // The whole panel is disabled without the right, on top of each button's own visibility.
    ui_->recordPanel->setEnabled(session::hasRight('6'));
    // Setting up a page's buttons also ends any edit state, so editEnded goes out from here if an
    // edit was still on.
    setEditState(EditState::Browsing);
}

// While a record is edited the two buttons save or cancel it.
void TFMain::showSaveCancelButtons() {
    // Only the captions change here; the save button is not shown. On the general page it is
    // already visible as "Nuevo", but the other pages hide it, so botones() shows it itself after
    // this call.
    ui_->newSaveButton->setText(QStringLiteral("Grabar"));
    ui_->editCancelButton->setText(QStringLiteral("Cancelar"));
    ui_->deleteButton->hide();
    ui_->replicateButton->hide();
}

// Setting the state already held sends no signal. The new state is stored before the signals go
// out, so a slot that asks sees the new one. editStateChanged comes first, then editStarted or
// editEnded, and those two only when the form crosses between editing and not editing.
void TFMain::setEditState(EditState state) {
    if (state == editState_) return;
    const bool wasEditing = isEditing();
    editState_ = state;
    emit editStateChanged(state);
    if (isEditing() && !wasEditing) emit editStarted();
    if (!isEditing() && wasEditing) emit editEnded();
}

// ---------------------------------------------------------------- tabs

void TFMain::setTabShown(QWidget *page, bool shown) {
    const int index = ui_->pages->indexOf(page);
    if (ui_->pages->isTabVisible(index) == shown) return;
    // Hiding the current tab makes the tab widget move to another page by itself. The counter is
    // above zero while that happens, so a page change caused by the program can be told from one
    // made by the user. It is a counter so that a nested call does not clear it for the outer one.
    ++programmaticPageChange_;
    ui_->pages->setTabVisible(index, shown);
    --programmaticPageChange_;
}

// Tells whether the tab can be seen in the bar, not whether its page is the current one.
bool TFMain::tabShown(QWidget *page) const { return ui_->pages->isTabVisible(ui_->pages->indexOf(page)); }

bool TFMain::settingsPageActive() const { return ui_->pages->currentWidget() == ui_->settingsTab; }

// ---------------------------------------------------------------- showing

void TFMain::Limpiar() {
    // Empties the fields only. CurrentClient is not touched, which is what lets mostrar() bring
    // the same client back after a cancelled edit. The equipment kind and the tabs are not touched
    // either; callers set those themselves.
    const Form &f = *ui_;
    const Form::HeaderStrip &h = f.headers[0];
    // Emptied through setWholeText: a field that showed a value longer than
    // its typing limit takes no more than the limit again.
    for (QLineEdit *e : {h.reported, h.office, h.modified, h.denomination, f.mainAddress.street, f.mainAddress.locality,
                         f.mainAddress.jurisdiction, f.mainAddress.postcode, f.otherAddress.street,
                         f.otherAddress.locality, f.otherAddress.jurisdiction, f.otherAddress.postcode, f.fax, f.email})
        ui::bind::setWholeText(e, QString());
    ui_->comments->clear();
    for (int r = 0; r < kContactRows; ++r)
        for (int c = 0; c < 2; ++c) setCell(ui_->contacts, r, c, QString());
    // The two records of what was shown go with the text they describe, so none is left from the
    // previous client while the form is blank.
    ui_->contactsShown.reset();
    ui_->commentShown.reset();
}

void TFMain::mostrar() {
    const ClientRecord &rec = CurrentClient;
    Limpiar();
    const QString reported = ListTrafficFiles(rec.Office, QStringLiteral("Ultimo"));
    // Every text whole, past its field's typing limit too (Postcode1 holds
    // 50 characters, 20 may be typed): a "Grabar" that touched nothing
    // writes back what was read.
    const auto show = [](QLineEdit *e, const QString &text) { ui::bind::setWholeText(e, text); };
    const auto &strips = ui_->headers;
    for (const Form::HeaderStrip &h : strips) show(h.reported, reported);
    for (const Form::HeaderStrip &h : strips) show(h.office, rec.Office);
    for (const Form::HeaderStrip &h : strips) show(h.denomination, rec.Denomination);
    const QString modified = modifiedText(rec.Modified, rec.User);
    for (const Form::HeaderStrip &h : strips) show(h.modified, modified);
    show(ui_->mainAddress.street, rec.Address1);
    show(ui_->mainAddress.locality, rec.Locality1);
    show(ui_->mainAddress.jurisdiction, rec.Jurisdiction1);
    show(ui_->mainAddress.postcode, rec.Postcode1);
    show(ui_->otherAddress.street, rec.Address2);
    show(ui_->otherAddress.locality, rec.Locality2);
    show(ui_->otherAddress.jurisdiction, rec.Jurisdiction2);
    show(ui_->otherAddress.postcode, rec.Postcode2);
    show(ui_->fax, rec.Fax);
    show(ui_->email, rec.Email);

    bool isNumber = false;
    const int kind = rec.EquipmentKind.toInt(&isNumber);
    if (isNumber) {
        // Kind "1" selects entry 1, hides the settings tab and shows the equipment tab; "0" does
        // the reverse. A number outside 0 to 2, say "7", selects no entry but still counts as not
        // 0 for the tabs.
        ui_->equipmentKind->setCurrentIndex(kind >= 0 && kind <= 2 ? kind : -1);
        // Both tabs hidden (general page being edited, or no client): they stay so.
        if (tabShown(ui_->settingsTab) || tabShown(ui_->equipmentTab)) {
            setTabShown(ui_->settingsTab, kind == 0);
            setTabShown(ui_->equipmentTab, kind != 0);
        }
    } else {
        // A record that names no equipment shows none, never the kind of
        // the client shown before.
        ui_->equipmentKind->setCurrentIndex(-1);
        setTabShown(ui_->settingsTab, true);
        setTabShown(ui_->equipmentTab, false);
    }
    ui_->comments->clear();
    ui_->comments->setPlainText(memoFromComment(rec.Comment));
    // Keeps the stored comment next to the text the memo gives back for it. It is read from the
    // memo after setPlainText(), not taken from the string, because the widget may normalise what
    // it is given.
    ui_->commentShown = Form::Shown{rec.Comment, {}, ui_->comments->toPlainText()};
    const ContactRows rows = contactRowsForGrid(rec.Contacts);
    for (int r = 0; r < kContactRows; ++r) {
        setCell(ui_->contacts, r, 0, rows[r].first);
        setCell(ui_->contacts, r, 1, rows[r].second);
    }
    ui_->contactsShown = Form::Shown{rec.Contacts, rows, {}};
    // Without an office there is nothing for the other pages to load.
    if (rec.Office.isEmpty()) return;
    // The signal goes out last, when the fields and the client pages are filled. A record without
    // an office never gets here, so clientShown is not sent for it.
    showClientPages();
    emit clientShown();
}

// Reads the record from its folder again before showing it, so changes on disk appear. An office
// such as "0012" is read as 12. When the text is no number, lies outside the office range or has
// no record on disk, the copy in memory is shown as it is.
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
    // An empty field leaves the optional without a value, which is not the same as office 0. It
    // must be read before the next step clears the form.
    if (!ui_->officeField()->text().isEmpty()) shown = ui_->officeField()->text().toInt();
    // "First" blanks the form before the search, so nothing stale remains if no client is found.
    // The other steps leave the client on screen when there is nowhere to go.
    if (step == BrowseStep::First) Limpiar();
    const BrowseResult r = browseClients(session::workingFolder(), step, shown);
    if (r.office != 0) {
        CurrentClient = r.record;
        Limpiar();
        mostrar();
    } else if (step == BrowseStep::First && ui_->officeField()->text().isEmpty()) {
        // Limpiar() does not reset the equipment kind, so it is done here.
        ui_->equipmentKind->setCurrentIndex(-1);  // no client left: no equipment shown
        setTabShown(ui_->settingsTab, false);
        setTabShown(ui_->equipmentTab, false);
    }
    if (!r.skipped.empty()) {
        QStringList lines;
        // Records that could not be read do not stop the browsing: the client found is already on
        // screen, and the errors are then told together in one message, one per line.
        for (const auto &s : r.skipped) lines << s.error;
        // The error is handed to the handler without being thrown, so browse() still returns
        // normally to its caller.
        ui::dispatchException(std::make_exception_ptr(FileError(lines.join('\n'))));
    }
}

void TFMain::SpeedButton1Click() { browse(BrowseStep::First); }
void TFMain::SpeedButton2Click() { browse(BrowseStep::Last); }
void TFMain::SpeedButton3Click() { browse(BrowseStep::Previous); }
void TFMain::SpeedButton4Click() { browse(BrowseStep::Next); }
void TFMain::SpeedButton5Click() {
    if (searchWindow_) searchWindow_->show();
}

// ---------------------------------------------------------------- record buttons

void TFMain::TabSheet1Show() { showRecordButtons(true, true, false); }

void TFMain::TabSheet2Show() { showRecordButtons(false, false, true); }

void TFMain::TabSheet3Show() { showRecordButtons(false, false, false); }

void TFMain::PageControl1Change() {
    // The fields are filled again from CurrentClient, so text typed but not saved does not survive
    // a change of page.
    Limpiar();
    mostrar();
}

// Switches the current page into or out of editing. BNuevoClick() sends 1 and BEditarClick() sends
// 2, but the state decides the direction: on the general page either code starts an edit when
// browsing and ends it otherwise.
void TFMain::botones(int code) {
    // The destructor runs on every return path, after the state has changed, so the FTP work is
    // told which office is in edit however this method ends.
    struct Sync {
        TFMain *m;
        ~Sync() { m->syncOfficeInEdit(); }
    } sync{this};
    QWidget *page = ui_->pages->currentWidget();
    const bool known = code == 1 || code == 2;
    const bool browsing = editState_ == EditState::Browsing;
    if (page == ui_->generalPage && known) {
        if (browsing) {
            showSaveCancelButtons();
            setEditState(EditState::EditingGeneral);
            // With both client tabs hidden the user stays on the general page, and mostrar()
            // leaves them hidden for as long as the edit lasts.
            setTabShown(ui_->settingsTab, false);
            setTabShown(ui_->equipmentTab, false);
            SetClientFieldsReadOnly(false);
        } else {
            ui_->newSaveButton->setText(QStringLiteral("Nuevo"));
            ui_->editCancelButton->setText(QStringLiteral("Editar"));
            ui_->deleteButton->show();
            ui_->replicateButton->hide();
            setEditState(EditState::Browsing);
            // The equipment tab must be tested before the next line shows it. After a general edit
            // both tabs are hidden, so both come back; a later mostrar() hides the one that does
            // not fit a numeric equipment kind.
            if (!tabShown(ui_->equipmentTab)) setTabShown(ui_->settingsTab, true);
            setTabShown(ui_->equipmentTab, true);
            SetClientFieldsReadOnly(true);
        }
        return;
    }
    if (page == ui_->settingsTab) {
        if (code == 2 && browsing) {
            showSaveCancelButtons();
            ui_->newSaveButton->show();
            setEditState(EditState::EditingSettings);
            setTabShown(ui_->generalPage, false);
            setTabShown(ui_->equipmentTab, false);
            SetClientFieldsReadOnly(false);
            return;
        }
        // Reached with code 2 while editing, and with code 1 in any state: both end the edit and
        // put the browsing buttons back.
        if (known) {
            ui_->editCancelButton->setText(QStringLiteral("Editar"));
            ui_->editCancelButton->show();
            ui_->deleteButton->hide();
            ui_->replicateButton->show();
            setEditState(EditState::Browsing);
            setTabShown(ui_->generalPage, true);
            setTabShown(ui_->equipmentTab, true);
            SetClientFieldsReadOnly(true);
            ui_->newSaveButton->hide();
            // The edit's connections close once the work it asked for (the
            // save's publication) has ended; nothing running is stopped.
            endEditFtpWork();
            FtpWork.quitWhenIdle();
            ui_->recordPanel->setEnabled(true);
            return;
        }
    }
    // Code 1 has no meaning on this page and falls through to the plain refresh at the end.
    if (page == ui_->equipmentTab && code == 2) {
        if (browsing) {
            showSaveCancelButtons();
            ui_->newSaveButton->show();
            setEditState(EditState::EditingEquipment);
            setTabShown(ui_->generalPage, false);
            SetClientFieldsReadOnly(false);
        } else {
            ui_->newSaveButton->hide();
            ui_->editCancelButton->setText(QStringLiteral("Editar"));
            ui_->deleteButton->hide();
            ui_->replicateButton->hide();
            setEditState(EditState::Browsing);
            setTabShown(ui_->generalPage, true);
            if (!tabShown(ui_->equipmentTab)) setTabShown(ui_->settingsTab, true);
            SetClientFieldsReadOnly(true);
        }
        return;
    }
    // Combinations that start or end nothing only show the client again; the edit state stays as
    // it is.
    Limpiar();
    mostrar();
}

void TFMain::syncOfficeInEdit() {
    // 0 means no edit is on, -1 an edit whose office field holds no positive number yet, as for a
    // new client, and a positive value the office itself: "0012" gives 12.
    int office = 0;
    if (isEditing()) {
        const int n = ui_->officeField()->text().trimmed().toInt();
        office = n > 0 ? n : -1;
    }
    FtpWork.setOfficeInEdit(office);
}

// False opens the fields for editing. Navigation works the other way round: the browse bar and the
// four buttons are enabled only while the fields are read-only, so the user cannot leave the
// client in mid-edit.
void TFMain::SetClientFieldsReadOnly(bool readOnly) {
    // A read-only field does not grey its text by itself, so the disabled text colour is set by
    // hand.
    const QColor colour = palette().color(readOnly ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    const auto typed = ui_->typedFields();
    QList<QWidget *> coloured(typed.begin(), typed.end());
    coloured << ui_->comments << ui_->contacts << ui_->equipmentKind;
    for (QWidget *w : coloured) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, colour);
        w->setPalette(p);
    }
    for (QLineEdit *e : typed) e->setReadOnly(readOnly);
    ui_->comments->setReadOnly(readOnly);
    ui_->browseBar->setEnabled(readOnly);
    for (QWidget *w : {static_cast<QWidget *>(ui_->userButton), static_cast<QWidget *>(ui_->optionsButton),
                       static_cast<QWidget *>(ui_->listButton), static_cast<QWidget *>(ui_->tablesButton)})
        w->setEnabled(readOnly);
    // A combo box has no read-only mode, so it is disabled instead.
    ui_->equipmentKind->setEnabled(!readOnly);
    ui_->settingsPage->SetFieldsReadOnly(readOnly);
    ui_->equipmentPages->setReadOnly(readOnly);
    emit clientFieldsReadOnlyChanged(readOnly);
}

// The record button "Nuevo"/"Grabar": on the general page it starts a new
// client or ends its edit; on the client pages it saves them.
void TFMain::BNuevoClick() {
    QWidget *page = ui_->pages->currentWidget();
    // The general page needs right 2 and the client pages right 5; without it the click does
    // nothing.
    if (!session::hasRight(page == ui_->generalPage ? '2' : '5')) return;
    AbortRequested = false;
    if (page == ui_->settingsTab) {
        saveSettingsPage();
        return;
    }
    if (page == ui_->equipmentTab) {
        saveEquipmentPages();
        return;
    }
    if (!isEditing()) {
        setOperation(Operation::NewClient);
        // Copied after setOperation(), so it holds the operation just set.
        generalEditMode_ = operation_;
        // The fields start empty while CurrentClient keeps the last client, which "Cancelar" shows
        // again.
        Limpiar();
        botones(1);
        ui_->officeField()->setFocus();
        return;
    }
    saveGeneralPage();
}

// The same button starts an edit and cancels it. Starting needs an office on screen, but
// cancelling on the general page does not, so a new client can be given up before its number is
// typed.
void TFMain::BEditarClick() {
    QWidget *page = ui_->pages->currentWidget();
    // Taken before botones() changes the state, because the test after that call must know whether
    // this click began the edit.
    const bool browsing = !isEditing();
    if (ui_->officeField()->text().isEmpty() && browsing) return;
    if (page == ui_->generalPage && !session::hasRight('2')) return;
    if (page != ui_->generalPage) {
        if (ui_->officeField()->text().isEmpty()) return;
        ver_acronimo();
        if (!session::hasRight('6')) return;
    }
    // Kept before anything below can rewrite the office field.
    OfficeBeforeEdit = ui_->officeField()->text();
    AbortRequested = false;
    if (page == ui_->generalPage && !isEditing()) {
        setOperation(Operation::EditClient);
        generalEditMode_ = operation_;
    }
    botones(2);
    // An edit that begins on a client page loads the settings page and takes
    // the snapshot the save compares with; "Cancelar" only shows the files again.
    if (browsing && page != ui_->generalPage && !beginPagesEdit(page)) return;
    syncOfficeInEdit();
    // On a cancel this throws away what was typed, by filling the form from CurrentClient again.
    Limpiar();
    mostrar();
}

void TFMain::Timer2Timer() {
    if (services_) services_->collectionTick(*this);
}

// ---------------------------------------------------------------- key filters

void TFMain::FormKeyPress(QObject *target, QChar key, bool &discard) {
    // The first filter that matches the widget decides. For a target with no filter discard is
    // left as the caller set it, so the caller must give it a starting value.
    auto *w = qobject_cast<QWidget *>(target);
    if (!w) return;
    const QString name = w->objectName();
    if (w == ui_->officeField() || name == QLatin1String("txtCliente1")) {
        discard = !acceptOfficeKey(key);
    } else if (w == ui_->fax) {
        discard = !acceptFaxKey(key);
    } else if (w == ui_->contacts || ui_->contacts->isAncestorOf(w)) {
        switch (contactsGridKey(ui_->contacts->currentColumn(), key)) {
        case GridKey::ClearCell:
            // With an editor open its text is cleared; otherwise the cell itself is. The key is
            // discarded in both cases, so it adds no character to the emptied cell.
            if (auto *e = qobject_cast<QLineEdit *>(w))
                e->clear();
            else
                setCell(ui_->contacts, ui_->contacts->currentRow(), ui_->contacts->currentColumn(), QString());
            discard = true;
            break;
        case GridKey::Discard: discard = true; break;
        case GridKey::Pass: break;
        }
    } else if (name == QLatin1String("edtPassword")) {
        discard = !acceptPasswordKey(key);
    } else if (name == QLatin1String("edtDecimal")) {
        // Whether a key is allowed in an amount depends on the text and the cursor position, not
        // on the key alone as with the password and retries fields.
        if (auto *e = qobject_cast<QLineEdit *>(w)) discard = !acceptAmountKey(e->text(), e->cursorPosition(), key);
    } else if (name == QLatin1String("EdtReintentos") || name == QLatin1String("EdtT_Reintentos")) {
        discard = !acceptRetriesKey(key);
    }
}
