// The client settings page and the equipment pages inside the main window:
// building them, showing the client on them, and their edit and save.
#include "console/ui/TFMain.h"

#include "clients/ClientFolders.h"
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
#include <QLabel>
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
const QString kUploadMarker = QStringLiteral("Upload");
const QString kCancelar = QStringLiteral("Cancelar");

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

void setComboText(QComboBox *combo, const QString &text) {
    if (combo->isEditable()) combo->setEditText(text);
    else combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

// ---------------------------------------------------------------- building

void TFMain::buildClientPages() {
    SettingsPage1 = new SettingsPage(TabSheet2Body);
    auto *l2 = new QVBoxLayout(TabSheet2Body);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(SettingsPage1);

    EquipmentPages1 = new EquipmentPages(TabSheet3Body);
    auto *l3 = new QVBoxLayout(TabSheet3Body);
    l3->setContentsMargins(0, 0, 0, 0);
    l3->addWidget(EquipmentPages1);

    // Leaving the equipment pages takes the re-dialer's carrier picker away.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl1->currentWidget() != TabSheet3) EquipmentPages1->hideCarrierPicker();
    });
}

void TFMain::fillAcronymCombos() {
    for (QComboBox *combo : {SettingsPage1->CBTabla, EquipmentPages1->cbAcronimo}) {
        combo->clear();
        combo->addItems(Acronyms);
    }
}

void TFMain::hideFixedFolderControls() {
    if (install::ftpLayout() != FtpLayout::FixedFolders) return;
    for (QWidget *w : std::initializer_list<QWidget *>{SettingsPage1->lblTipoConexion, SettingsPage1->lblTipoTabla,
                                                       SettingsPage1->CBTabla, SettingsPage1->CBTipoTabla,
                                                       SettingsPage1->CBConexion})
        w->hide();
}

// ---------------------------------------------------------------- showing

// The steps of mostrar after the general page: acronym and table kind, the
// client settings page, then the carrier lists and the equipment pages.
void TFMain::showClientPages() {
    const ClientRecord &rec = CurrentClient;
    setComboText(SettingsPage1->CBTabla, rec.Acronym);
    setComboText(EquipmentPages1->cbAcronimo, rec.Acronym);
    if (rec.TableCode >= 1 && rec.TableCode <= 6) {
        SettingsPage1->CBTipoTabla->setCurrentIndex((rec.TableCode - 1) % 3);
        SettingsPage1->CBConexion->setCurrentIndex(rec.TableCode <= 3 ? 1 : 0);
    }
    SettingsPage1->LoadClientSettings(rec.Office, QStringLiteral("Pantalla"));
    const int office = officeNumberFromText(rec.Office);
    // A carrier table that fails its check has already been reported and the
    // pages cleared; nothing follows in the show.
    EquipmentPages1->showClient(clientFolderPath(office), office, rec.EquipmentKind);
}

// ---------------------------------------------------------------- editing

// "Editar" on the client settings page or the equipment pages, after the
// buttons entered editing. False when the edit stops before the page is
// loaded (a client folder without its record).
bool TFMain::beginPagesEdit(QWidget *page) {
    const int office = officeNumberFromText(txtCliente->text());
    SettingsPage1->PackageAtEdit = EditFetch::MayPublish;
    if (page == TabSheet2) {
        if (!clientRecordExists(clientFolderPath(office))) return false;
        MainWindowMode = QStringLiteral("Editar");
        Panel10->setEnabled(false);
        setComboText(SettingsPage1->CBTabla, CurrentClient.Acronym);
        SettingsPage1->Panel8->setEnabled(false);
        BNuevo->hide();
        if (SettingsPage1->CBConexion->currentText() == kConnectionFtp && !noConnectionChosen()) {
            if (const auto &fetch = ui::mainWindowServices().fetchClientPackage) {
                // The page opens for typing once the server's package has
                // been read; an edit ended meanwhile drops what it brings.
                const quint64 edit = editSerial_;
                auto finished = std::make_shared<bool>(false);
                const quint64 id = fetch(this, [this, edit, office, finished](std::optional<EditFetch> result) {
                    *finished = true;
                    if (edit != editSerial_) return;
                    editFetch_ = 0;
                    if (!result) return;  // reported; only "Cancelar" is left
                    SettingsPage1->PackageAtEdit = *result;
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
    SettingsPage1->LoadClientSettings(QString::number(office), QStringLiteral("Pantalla"));
    SettingsPage1->TakeBeforeSnapshot();
    SettingsPage1->Panel8->setEnabled(true);
    if (BEditar->text() == kCancelar && !saveRefused) BNuevo->show();
}

void TFMain::endEditFtpWork() {
    ++editSerial_;
    if (editFetch_) FtpWork.cancel(std::exchange(editFetch_, 0));
}

// ---------------------------------------------------------------- saving

ClientRecord TFMain::recordFromGeneralPage() const {
    ClientRecord r = CurrentClient;
    r.Office = txtCliente->text().left(4);
    r.Denomination = txtDenominacion->text();
    ContactRows rows;
    for (int i = 0; i < kContactRows; ++i) {
        const QTableWidgetItem *name = GTelefonos->item(i, 0);
        const QTableWidgetItem *phone = GTelefonos->item(i, 1);
        rows[i] = {name ? name->text() : QString(), phone ? phone->text() : QString()};
    }
    r.Contacts = formatContacts(rows);
    r.Fax = txtFax->text();
    r.Email = txtEmail->text();
    r.Address1 = txtDireccion1->text();
    r.Locality1 = txtLocalidad1->text();
    r.Jurisdiction1 = txtJuridiccion1->text();
    r.Postcode1 = txtCP1->text();
    r.Address2 = txtDireccion2->text();
    r.Locality2 = txtLocalidad2->text();
    r.Jurisdiction2 = txtJuridiccion2->text();
    r.Postcode2 = txtCP2->text();
    r.Comment = commentFromMemo(MComentarios->toPlainText());
    r.Modified = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    r.User = windowTitle().left(20);
    // No selection keeps the kind the record held.
    if (cbEquipo->currentIndex() >= 0) r.EquipmentKind = QString::number(cbEquipo->currentIndex());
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
    SettingsPage *page = SettingsPage1;
    const QString officeText = txtCliente->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = page->CBTabla->currentText();
    if (!acceptAcronym(acronym, this)) return;
    // A value that is not a number stops the save before anything is
    // touched, so the edit goes on with everything typed.
    (void)snapshotFromPage(page->pageValues(), acronym, 0);

    const FtpLayout layout = install::ftpLayout();
    const bool ftp = page->CBConexion->currentText() == kConnectionFtp;
    const QString folder = clientFolderPath(office);
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(folder));

    if (layout == FtpLayout::FixedFolders && ftp && !noConnectionChosen()) {
        if (const auto &fetch = ui::mainWindowServices().fetchServerTables) {
            // The save goes on once the server's tables are here; the page
            // and the record buttons wait for them.
            const quint64 edit = editSerial_;
            Panel4->setEnabled(false);
            page->Panel8->setEnabled(false);
            const quint64 id = fetch(this, [this, edit](std::optional<ServerFetch> result) {
                Panel4->setEnabled(true);
                SettingsPage1->Panel8->setEnabled(true);
                if (edit != editSerial_ || !result) return;
                ui::runGuarded([&] { finishSettingsSave(*result); });
            });
            if (id) return;
            Panel4->setEnabled(true);
            page->Panel8->setEnabled(true);
        }
    }
    finishSettingsSave(ServerFetch::Absent);
}

// The save's steps once the server's tables are known.
void TFMain::finishSettingsSave(ServerFetch serverTables) {
    SettingsPage *page = SettingsPage1;
    const QString officeText = txtCliente->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = page->CBTabla->currentText();
    const FtpLayout layout = install::ftpLayout();
    const bool ftp = page->CBConexion->currentText() == kConnectionFtp;
    const QString folder = clientFolderPath(office);
    const bool fetched = serverTables == ServerFetch::Fetched;

    page->SaveClientSettings(officeText);
    deleteTableFiles(folder);
    QStringList copyFailed;

    if (layout == FtpLayout::FixedFolders) {
        const QString package = resolvePathNoCase(session::workingFolder(), QStringLiteral("Temporal/Tarifas.zip"));
        if (fetched && QFileInfo::exists(package)) {
            try {
                extractZip(package, folder, {"*.TBL", "*.DAT", "*.TAB", "*.COS"});
            } catch (const YarvoError &) {
                QFile::remove(package);
                ui::showMessage(QStringLiteral("Proceso abortado [seguridad insuficiente]"), this);
                BEditar->click();
                return;
            }
            QFile::remove(package);
        }
    } else {
        const QString from = acronym.isEmpty()
                                 ? resolveNoCase(session::workingFolder(), QStringLiteral("TABLAS"))
                                 : resolvePathNoCase(session::workingFolder(), QStringLiteral("TABLAS/") + acronym);
        copyFailed = copyTableSet(from, folder, tableSetExtensions(page->CBTipoTabla->currentIndex()));
    }

    // Nothing is published over a package that could not be read, nor a
    // package short of its tables.
    const bool editUnread = page->PackageAtEdit == EditFetch::SaveLocally;
    if (!copyFailed.isEmpty()) ui::showWarning(tableCopyFailedMessage(copyFailed, ftp && !editUnread), this);
    if (ftp && editUnread) {
        ui::showMessage(savedLocallyMessage(yarvo::officeText(office)), this);
    } else if (ftp && serverTables == ServerFetch::Failed) {
        writeFileAtomic(resolveNoCase(folder, kUploadMarker), QByteArrayLiteral("\r\n"));
        ui::showMessage(publicationPendingMessage(yarvo::officeText(office)), this);
    } else if (ftp && copyFailed.isEmpty()) {
        writeFileAtomic(resolveNoCase(folder, kUploadMarker), QByteArrayLiteral("\r\n"));
        if (const auto &publish = ui::mainWindowServices().publishClient) publish(this, QStringLiteral("vigente"));
    }
    if (layout == FtpLayout::FixedFolders) deleteTableFiles(folder);

    const qint32 tableCode = tableCodeFrom(page->CBTipoTabla->currentIndex(), page->CBConexion->currentIndex(),
                                           CurrentClient.TableCode);
    botones(1);
    rewriteClientRecord(acronym, tableCode);
}

// "Grabar" on the equipment pages.
void TFMain::saveEquipmentPages() {
    const QString officeText = txtCliente->text();
    const int office = officeNumberFromText(officeText);
    const QString acronym = EquipmentPages1->cbAcronimo->currentText();
    if (!acceptAcronym(acronym, this)) return;
    (void)snapshotFromPage(SettingsPage1->pageValues(), acronym, 3);

    if (!EquipmentPages1->save(session::workingFolder(), clientFolderPath(office), office,
                               SettingsPage1->CBTipoTabla->currentIndex(), install::ftpLayout()))
        return;
    SettingsPage1->SaveClientSettings(officeText, true, acronym);

    BNuevo->hide();
    BNuevo->setText(QStringLiteral("Nuevo"));
    BOrden->setEnabled(true);
    BOrden->hide();
    BEditar->setText(QStringLiteral("Editar"));
    setTabShown(TabSheet1, true);
    if (!tabShown(TabSheet3)) setTabShown(TabSheet2, true);
    SetClientFieldsReadOnly(true);
    rewriteClientRecord(acronym, 3);
}
