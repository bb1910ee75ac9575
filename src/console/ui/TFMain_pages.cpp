// The client settings page and the equipment pages inside the main window:
// building them, showing the client on them, and their edit and save.
#include "console/ui/TFMain.h"
#include "console/ui/TFMainForm.h"

#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "comm/Publication.h"
#include "console/ConsoleRules.h"
#include "console/equipment/EquipmentFiles.h"
#include "console/settings/ClientSettingsPage.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/SettingsPage.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

using namespace yarvo;

namespace {

const QString kConnectionFtp = QStringLiteral("FTP");

QString upperSuffix(const QString &name) { return QFileInfo(name).suffix().toUpper(); }

// The rate-table files a client folder holds for the field software.
void deleteTableFiles(const QString &folder) {
    static const QStringList kTableExtensions = {"TAB", "COS", "DAT", "TBL"};
    for (const QString &name : listNoCase(folder, QStringLiteral("*"))) {
        if (!kTableExtensions.contains(upperSuffix(name))) continue;
        const QString path = withTrailingSlash(folder) + name;
        if (QFileInfo(path).isFile() && !QFile::remove(path))
            throw FileError(QStringLiteral("No se puede borrar %1").arg(path));
    }
}

// Files of a table kind ("Tipo de tabla" item index).
QStringList tableSetExtensions(int kindIndex) {
    switch (kindIndex) {
    case 0: return {"TAB", "COS"};
    case 1: return {"DAT"};
    case 2: return {"TBL"};
    default: return {};
    }
}

// Copies the table set into the client folder, replacing files of the same
// name; returns the names whose copy failed.
QStringList copyTableSet(const QString &from, const QString &to, const QStringList &extensions) {
    QStringList failed;
    if (extensions.isEmpty() || !QFileInfo(from).isDir()) return failed;
    for (const QString &name : listNoCase(from, QStringLiteral("*"))) {
        const QString source = withTrailingSlash(from) + name;
        if (!QFileInfo(source).isFile() || !extensions.contains(upperSuffix(name))) continue;
        const QString existing = resolveNoCase(to, name);
        if (QFileInfo::exists(existing) && !QFile::remove(existing)) {
            failed << name;
            continue;
        }
        if (!QFile::copy(source, withTrailingSlash(to) + name)) failed << name;
    }
    return failed;
}

}  // namespace

// ---------------------------------------------------------------- building

void TFMain::buildClientPages() {
    ui_->settingsPage = new SettingsPage(ui_->settingsBody);
    auto *l2 = new QVBoxLayout(ui_->settingsBody);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(ui_->settingsPage);

    ui_->equipmentPages = new EquipmentPages(ui_->equipmentBody);
    auto *l3 = new QVBoxLayout(ui_->equipmentBody);
    l3->setContentsMargins(0, 0, 0, 0);
    l3->addWidget(ui_->equipmentPages);

    // Leaving the equipment pages takes the re-dialer's carrier picker away.
    connect(ui_->pages, &QTabWidget::currentChanged, this, [this](int) {
        if (ui_->pages->currentWidget() != ui_->equipmentTab) ui_->equipmentPages->hideCarrierPicker();
    });
}

void TFMain::fillAcronymCombos() {
    ui_->settingsPage->setAcronymItems(Acronyms);
    ui_->equipmentPages->setAcronymItems(Acronyms);
}

void TFMain::hideFixedFolderControls() {
    if (install::ftpLayout() != FtpLayout::FixedFolders) return;
    ui_->settingsPage->hideTableChoices();
}

// ---------------------------------------------------------------- showing

// The steps of mostrar after the general page: acronym and table kind, the
// client settings page, then the carrier lists and the equipment pages.
void TFMain::showClientPages() {
    const ClientRecord &rec = CurrentClient;
    ui_->settingsPage->setAcronym(rec.Acronym);
    ui_->equipmentPages->setAcronym(rec.Acronym);
    ui_->settingsPage->showTableCode(rec.TableCode);
    ui_->settingsPage->LoadClientSettings(rec.Office, QStringLiteral("Pantalla"));
    const int office = officeNumberFromText(rec.Office);
    // A carrier table that fails its check has already been reported and the
    // pages cleared; nothing follows in the show.
    ui_->equipmentPages->showClient(clientFolderPath(office), office, rec.EquipmentKind);
}

// ---------------------------------------------------------------- editing

// "Editar" on the client settings page or the equipment pages, after the
// buttons entered editing. False when the edit stops before the page is
// loaded (a client folder without its record).
bool TFMain::beginPagesEdit(QWidget *page) {
    const int office = officeNumberFromText(ui_->officeField()->text());
    ui_->settingsPage->PackageAtEdit = EditFetch::MayPublish;
    if (page == ui_->settingsTab) {
        if (!clientRecordExists(clientFolderPath(office))) return false;
        setOperation(Operation::EditClient);
        ui_->browseBar->setEnabled(false);
        ui_->settingsPage->setAcronym(CurrentClient.Acronym);
        ui_->settingsPage->setFieldsEnabled(false);
        ui_->newSaveButton->hide();
        if (ui_->settingsPage->connectionKind() == kConnectionFtp && !noConnectionChosen()) {
            if (services_) {
                // The page opens for typing once the server's package has
                // been read; an edit ended meanwhile drops what it brings.
                const quint64 edit = editSerial_;
                auto finished = std::make_shared<bool>(false);
                const quint64 id = services_->fetchClientPackage(*this, [this, edit, office,
                                                                         finished](std::optional<EditFetch> result) {
                    *finished = true;
                    if (edit != editSerial_) return;
                    editFetch_ = 0;
                    if (!result) return;  // reported; only "Cancelar" is left
                    ui_->settingsPage->PackageAtEdit = *result;
                    openPagesForEdit(office, *result == EditFetch::SaveRefused);
                    Limpiar();
                    mostrar();
                });
                if (id && !*finished) editFetch_ = id;
                if (id) return true;
            }
        }
    }
    openPagesForEdit(office, false);
    return true;
}

void TFMain::openPagesForEdit(int office, bool saveRefused) {
    ui_->settingsPage->LoadClientSettings(QString::number(office), QStringLiteral("Pantalla"));
    ui_->settingsPage->TakeBeforeSnapshot();
    ui_->settingsPage->setFieldsEnabled(true);
    if (isEditing() && !saveRefused) ui_->newSaveButton->show();
}

void TFMain::endEditFtpWork() {
    ++editSerial_;
    if (editFetch_) FtpWork.cancel(std::exchange(editFetch_, 0));
}

// ---------------------------------------------------------------- saving

ClientRecord TFMain::recordFromGeneralPage() const {
    ClientRecord r = CurrentClient;
    r.Office = ui_->officeField()->text().left(4);
    r.Denomination = ui_->headers[0].denomination->text();
    ContactRows rows;
    for (int i = 0; i < kContactRows; ++i) {
        const QTableWidgetItem *name = ui_->contacts->item(i, 0);
        const QTableWidgetItem *phone = ui_->contacts->item(i, 1);
        rows[i] = {name ? name->text() : QString(), phone ? phone->text() : QString()};
    }
    r.Contacts =
        ui_->contactsShown && ui_->contactsShown->rows == rows ? ui_->contactsShown->stored : formatContacts(rows);
    r.Fax = ui_->fax->text();
    r.Email = ui_->email->text();
    r.Address1 = ui_->mainAddress.street->text();
    r.Locality1 = ui_->mainAddress.locality->text();
    r.Jurisdiction1 = ui_->mainAddress.jurisdiction->text();
    r.Postcode1 = ui_->mainAddress.postcode->text();
    r.Address2 = ui_->otherAddress.street->text();
    r.Locality2 = ui_->otherAddress.locality->text();
    r.Jurisdiction2 = ui_->otherAddress.jurisdiction->text();
    r.Postcode2 = ui_->otherAddress.postcode->text();
    const QString memo = ui_->comments->toPlainText();
    r.Comment =
        ui_->commentShown && ui_->commentShown->memo == memo ? ui_->commentShown->stored : commentFromMemo(memo);
    r.Modified = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    r.User = windowTitle().left(20);
    // No selection keeps the kind the record held.
    if (ui_->equipmentKind->currentIndex() >= 0) r.EquipmentKind = QString::number(ui_->equipmentKind->currentIndex());
    return r;
}

void TFMain::rewriteClientRecord(const QString &acronym, qint32 tableCode) {
    ClientRecord r = recordFromGeneralPage();
    r.Acronym = acronym;
    r.TableCode = tableCode;
    const int office = officeNumberFromText(r.Office);
    writeClientRecord(clientFolderPath(office), r);
    CurrentClient = r;
    mostrar();
}

namespace {
// An acronym names one folder under TABLAS: a typed name must not reach
// another place. An empty one is allowed (no acronym).
bool acceptAcronym(const QString &acronym, QWidget *parent) {
    if (acronym.isEmpty() || equipment::isSingleFolderName(acronym)) return true;
    ui::showError(QStringLiteral("Acrónimo no válido: ") + acronym, parent);
    return false;
}
}  // namespace

// "Grabar" on the client settings page.
void TFMain::saveSettingsPage() {
    SettingsPage *page = ui_->settingsPage;
    const QString officeText = ui_->officeField()->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = page->acronym();
    if (!acceptAcronym(acronym, this)) return;
    // A value that is not a number stops the save before anything is
    // touched, so the edit goes on with everything typed.
    (void)snapshotFromPage(page->pageValues(), acronym, 0);

    const FtpLayout layout = install::ftpLayout();
    const bool ftp = page->connectionKind() == kConnectionFtp;
    const QString folder = clientFolderPath(office);
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(folder));

    if (layout == FtpLayout::FixedFolders && ftp && !noConnectionChosen()) {
        if (services_) {
            // The save goes on once the server's tables are here; the page
            // and the record buttons wait for them.
            const quint64 edit = editSerial_;
            ui_->recordPanel->setEnabled(false);
            page->setFieldsEnabled(false);
            const quint64 id = services_->fetchServerTables(*this, [this, edit](std::optional<ServerFetch> result) {
                ui_->recordPanel->setEnabled(true);
                ui_->settingsPage->setFieldsEnabled(true);
                if (edit != editSerial_ || !result) return;
                ui::runGuarded([&] { finishSettingsSave(*result); });
            });
            if (id) return;
            ui_->recordPanel->setEnabled(true);
            page->setFieldsEnabled(true);
        }
    }
    finishSettingsSave(ServerFetch::Absent);
}

// The save's steps once the server's tables are known. The client's owner
// keeps what is saved here from every fetch until it is marked, and marks it
// with the package built from it: a publication under way of an earlier save
// never clears this one.
void TFMain::finishSettingsSave(ServerFetch serverTables) {
    SettingsPage *page = ui_->settingsPage;
    const QString officeText = ui_->officeField()->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = page->acronym();
    const FtpLayout layout = install::ftpLayout();
    const bool ftp = page->connectionKind() == kConnectionFtp;
    const QString folder = clientFolderPath(office);
    ClientFolder client(session::workingFolder(), office);
    const ClientFolder::Saving saving(client);

    const QString settingsFile = resolveNoCase(folder, kClientSettingsFileName);
    const auto settingsNow = [&] {
        return QFileInfo(settingsFile).isFile() ? readWholeFile(settingsFile) : QByteArray();
    };
    const QByteArray settingsBefore = settingsNow();
    try {
        page->SaveClientSettings(officeText);
    } catch (const YarvoError &) {
        // The settings may stand though their log lines do not: what stands
        // here waits for the shop, and the next batch builds its package.
        if (ftp && page->PackageAtEdit != EditFetch::SaveLocally && settingsNow() != settingsBefore)
            client.markSaved({});
        throw;
    }
    QStringList copyFailed;
    bool unreadTables = false;
    {
        const auto held = client.lock();
        deleteTableFiles(folder);
        if (layout == FtpLayout::FixedFolders) {
            const QString package = resolvePathNoCase(session::workingFolder(), QStringLiteral("Temporal/Tarifas.zip"));
            if (serverTables == ServerFetch::Fetched && !QFileInfo::exists(package)) {
                // Another piece of work took the fetched package away: the
                // server's tables are unknown, as after a failed fetch.
                serverTables = ServerFetch::Failed;
            } else if (serverTables == ServerFetch::Fetched) {
                try {
                    extractZip(package, folder, {"*.TBL", "*.DAT", "*.TAB", "*.COS"});
                } catch (const YarvoError &) {
                    unreadTables = true;
                }
                QFile::remove(package);
            }
        } else {
            const QString from = acronym.isEmpty()
                                     ? resolveNoCase(session::workingFolder(), QStringLiteral("TABLAS"))
                                     : resolvePathNoCase(session::workingFolder(), QStringLiteral("TABLAS/") + acronym);
            copyFailed = copyTableSet(from, folder, tableSetExtensions(page->tableKindIndex()));
        }
    }
    if (unreadTables) {
        ui::showMessage(QStringLiteral("Proceso abortado [seguridad insuficiente]"), this);
        ui_->editCancelButton->click();
        return;
    }

    // Nothing is published over a package that could not be read, nor a
    // package short of its tables.
    const bool editUnread = page->PackageAtEdit == EditFetch::SaveLocally;
    if (!copyFailed.isEmpty()) ui::showWarning(tableCopyFailedMessage(copyFailed, ftp && !editUnread), this);
    if (ftp && editUnread) {
        ui::showMessage(savedLocallyMessage(yarvo::officeText(office)), this);
    } else if (ftp && serverTables == ServerFetch::Failed) {
        // Waits with nothing built: the next batch takes the server's tables
        // first and builds the package.
        client.markSaved({});
        ui::showMessage(publicationPendingMessage(yarvo::officeText(office)), this);
    } else if (ftp && copyFailed.isEmpty()) {
        client.markSaved([](const QString &clientFolder) { comm::buildClientPackage(clientFolder); });
        if (services_) services_->publishClient(*this, QStringLiteral("vigente"));
    }
    if (layout == FtpLayout::FixedFolders) {
        const auto held = client.lock();
        deleteTableFiles(folder);
    }

    const qint32 tableCode = page->tableCode(CurrentClient.TableCode);
    botones(1);
    rewriteClientRecord(acronym, tableCode);
}

// "Grabar" on the equipment pages.
void TFMain::saveEquipmentPages() {
    const QString officeText = ui_->officeField()->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = ui_->equipmentPages->acronym();
    if (!acceptAcronym(acronym, this)) return;
    (void)snapshotFromPage(ui_->settingsPage->pageValues(), acronym, 3);
    // No fetch replaces the settings file while the save writes it.
    const ClientFolder::Saving saving(ClientFolder(session::workingFolder(), office));

    if (!ui_->equipmentPages->save(session::workingFolder(), clientFolderPath(office), office,
                                   ui_->settingsPage->tableKindIndex(), install::ftpLayout()))
        return;
    ui_->settingsPage->SaveClientSettings(officeText, true, acronym);

    ui_->newSaveButton->hide();
    ui_->newSaveButton->setText(QStringLiteral("Nuevo"));
    ui_->replicateButton->setEnabled(true);
    ui_->replicateButton->hide();
    ui_->editCancelButton->setText(QStringLiteral("Editar"));
    setEditState(EditState::Browsing);
    setTabShown(ui_->generalPage, true);
    if (!tabShown(ui_->equipmentTab)) setTabShown(ui_->settingsTab, true);
    SetClientFieldsReadOnly(true);
    rewriteClientRecord(acronym, 3);
}
