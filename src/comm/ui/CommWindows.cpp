/*
 * Drives the two upgrade dialogs and the export of the FTP settings. TFZip keeps its rows in the
 * list widget itself: existing packages in mode 1, staged files in mode 2, with "Agregar"
 * switching from the first to the second. TFAZip opens short to stage one file into that list, or
 * full to build packages for the ticked clients and close both windows. Closing TFZip passes
 * through reject to FormClose, which asks for the manifest and its publication as FTP work. Each
 * dialog holds the other by QPointer, linked when TFZip is constructed.
 */
#include "comm/ui/CommWindows.h"
#include "platform/ui/ToolButton.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "comm/FtpService.h"
#include "comm/FtpSettingsExport.h"
#include "comm/Upgrades.h"
#include "core/ActivityLog.h"
#include "core/FtpSettings.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace yarvo;

namespace {

QToolButton *button(QWidget *parent, const char *name, const QString &text) {
    return yarvo::ui::textToolButton(parent, name, text);
}

// The connection ends with context, so a handler that captures the window's this is not called
// once the window is gone. Handlers go through runGuarded because an exception may not travel
// through Qt's signal dispatch.
template <typename F>
void onClick(QToolButton *b, QObject *context, F f) {
    QObject::connect(b, &QToolButton::clicked, context, [f] { ui::runGuarded(f); });
}

}  // namespace

// The windows' controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TFZip::Form {
    QLabel *caption = nullptr;            // "Caption": "Upgrades existentes" / "Generar Upgrade"
    QListWidget *itemList = nullptr;      // "ZipListBox": packages, or the files staged
    QToolButton *addButton = nullptr;     // "SpeedButton1": "Agregar"
    QToolButton *removeButton = nullptr;  // "SpeedButton2": "Quitar"
    QToolButton *buildButton = nullptr;   // "SpeedButton3": "Generar"
};

struct TFAZip::Form {
    QLabel *rootLabel = nullptr;             // "LabelTelesup": "C:\TELESUP\"
    QLineEdit *folderEdit = nullptr;         // "txtCarpeta": the target folder
    QToolButton *fileButton = nullptr;       // "SpeedButton1": "Archivo"
    QWidget *packagePanel = nullptr;         // "Panel2": date and clients
    QDateEdit *dateEdit = nullptr;           // "DateTimePicker1": names the package
    QListWidget *clientList = nullptr;       // "CheckListBox2": the clients, ticked or not
    QToolButton *untickAllButton = nullptr;  // "SpeedButton2": "Ninguno"
    QToolButton *tickAllButton = nullptr;    // "SpeedButton3": "Todos"
    QToolButton *acceptButton = nullptr;     // "SpeedButton4": "Aceptar"
    QToolButton *cancelButton = nullptr;     // "SpeedButton5": "Cancelar"
};

// ---------------------------------------------------------------- TFZip

TFZip::TFZip(TFAZip *addWindow, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Form>()), addWindow_(addWindow) {
    if (addWindow) addWindow->setUpgradeWindow(this);
    setObjectName(QStringLiteral("FZip"));
    setWindowTitle(QStringLiteral("Upgrades"));
    // The default packs the work into an Upgrade request and submits it; being a public member, it
    // can be replaced before the window closes.
    runFtp = [](std::function<void(comm::FtpLink &)> work) {
        comm::FtpRequest r;
        r.kind = comm::FtpWork::Upgrade;
        r.work = std::move(work);
        comm::ftpService().submit(std::move(r));
    };

    ui_->caption = new QLabel(this);
    ui_->caption->setObjectName(QStringLiteral("Caption"));
    ui_->itemList = new QListWidget(this);
    ui_->itemList->setObjectName(QStringLiteral("ZipListBox"));
    ui_->addButton = button(this, "SpeedButton1", QStringLiteral("Agregar"));
    ui_->removeButton = button(this, "SpeedButton2", QStringLiteral("Quitar"));
    ui_->buildButton = button(this, "SpeedButton3", QStringLiteral("Generar"));
    onClick(ui_->addButton, this, [this] { SpeedButton1Click(); });
    onClick(ui_->removeButton, this, [this] { SpeedButton2Click(); });
    onClick(ui_->buildButton, this, [this] { SpeedButton3Click(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ui_->addButton);
    buttons->addWidget(ui_->removeButton);
    buttons->addWidget(ui_->buildButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui_->caption);
    layout->addWidget(ui_->itemList);
    layout->addLayout(buttons);
    resize(520, 360);
}

// Defined here, where Form is complete: unique_ptr could not delete a type the header only
// declares.
TFZip::~TFZip() = default;

// Reads the rows as they stand, so the answer is a list of staged files only in mode 2; in mode 1
// the same rows are package names.
QStringList TFZip::stagedItems() const {
    QStringList items;
    for (int i = 0; i < ui_->itemList->count(); ++i) items << ui_->itemList->item(i)->text();
    return items;
}

void TFZip::addStagedItem(const QString &item) { ui_->itemList->addItem(item); }

void TFZip::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::runGuarded([this] { FormShow(); });
}

// Runs at each show and puts the window back to mode 1: rows of an earlier staging leave the list,
// though nothing is unstaged on disk here, and "Generar" stays hidden until "Agregar" is pressed.
void TFZip::FormShow() {
    const QString upgrades = comm::upgradesFolder(session::workingFolder());
    QDir().mkpath(upgrades);
    ui_->itemList->clear();
    ZipListMode = 1;
    ui_->caption->setText(QStringLiteral("Upgrades existentes"));
    setWindowTitle(ui_->caption->text());
    ui_->buildButton->hide();
    ui_->itemList->addItems(comm::existingUpgradePackages(upgrades));
}

void TFZip::SpeedButton1Click() {
    // Only the first "Agregar" after a show clears the list, to drop the package names; later
    // presses find mode 2 and keep the files staged so far.
    if (ZipListMode == 1) {
        ui_->itemList->clear();
        ui_->buildButton->show();
        ZipListMode = 2;
        ui_->caption->setText(QStringLiteral("Generar Upgrade"));
        setWindowTitle(ui_->caption->text());
    }
    if (addWindow_) addWindow_->showShort();
}

void TFZip::SpeedButton2Click() {
    QListWidgetItem *item = ui_->itemList->currentItem();
    // Qt can keep a current item that is not selected, so both are checked before something is
    // removed.
    if (!item || !item->isSelected()) return;
    const QString wf = session::workingFolder();
    if (ZipListMode == 2)
        comm::unstageUpgradeItem(wf, item->text());
    else
        comm::removeUpgradePackage(wf, item->text());
    // The row goes last, so an error raised by the removal leaves it in the list. takeItem gives
    // up ownership, hence the delete.
    delete ui_->itemList->takeItem(ui_->itemList->row(item));
}

void TFZip::SpeedButton3Click() {
    if (ui_->itemList->count() > 0 && addWindow_) addWindow_->showFull();
}

// With runFtp unset the window closes without manifest or publication. The lambda captures nothing
// and takes the folder from the link, so it does not depend on this window when the work runs.
bool TFZip::FormClose() {
    // The manifest, its marker and their publication are one piece of FTP
    // work, so no batch runs between them.
    if (runFtp) runFtp([](comm::FtpLink &link) { comm::closeUpgradeWindow(link.workingFolder(), &link); });
    return true;
}

// The work is asked for while the window is still open; an exception from it skips QDialog::reject
// and the window stays.
void TFZip::reject() {
    if (FormClose()) QDialog::reject();
}

// ---------------------------------------------------------------- TFAZip

TFAZip::TFAZip(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("FAZip"));
    setWindowTitle(QStringLiteral("Agregar archivo"));

    ui_->rootLabel = new QLabel(QStringLiteral("C:\\TELESUP\\"), this);
    ui_->rootLabel->setObjectName(QStringLiteral("LabelTelesup"));
    ui_->folderEdit = new QLineEdit(this);
    ui_->folderEdit->setObjectName(QStringLiteral("txtCarpeta"));
    // The folder is shown in upper case, as the field side names it.
    connect(ui_->folderEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        // setText moves the cursor to the end, so the position is put back: "x" typed after the
        // "A" of "ABC" gives "AXBC" with the cursor still behind the "X". textEdited is not
        // emitted by setText, so this does not call itself.
        const int pos = ui_->folderEdit->cursorPosition();
        ui_->folderEdit->setText(t.toUpper());
        ui_->folderEdit->setCursorPosition(pos);
    });
    ui_->fileButton = button(this, "SpeedButton1", QStringLiteral("Archivo"));

    // Parent of the date, the client list and their four buttons, so that hiding it leaves just
    // the folder line.
    ui_->packagePanel = new QWidget(this);
    ui_->packagePanel->setObjectName(QStringLiteral("Panel2"));
    ui_->dateEdit = new QDateEdit(ui_->packagePanel);
    ui_->dateEdit->setObjectName(QStringLiteral("DateTimePicker1"));
    ui_->dateEdit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ui_->dateEdit->setCalendarPopup(true);
    ui_->clientList = new QListWidget(ui_->packagePanel);
    ui_->clientList->setObjectName(QStringLiteral("CheckListBox2"));
    ui_->untickAllButton = button(ui_->packagePanel, "SpeedButton2", QStringLiteral("Ninguno"));
    ui_->tickAllButton = button(ui_->packagePanel, "SpeedButton3", QStringLiteral("Todos"));
    ui_->acceptButton = button(ui_->packagePanel, "SpeedButton4", QStringLiteral("Aceptar"));
    ui_->cancelButton = button(ui_->packagePanel, "SpeedButton5", QStringLiteral("Cancelar"));
    onClick(ui_->fileButton, this, [this] { SpeedButton1Click(); });
    onClick(ui_->untickAllButton, this, [this] { SpeedButton2Click(); });
    onClick(ui_->tickAllButton, this, [this] { SpeedButton3Click(); });
    onClick(ui_->acceptButton, this, [this] { SpeedButton4Click(); });
    onClick(ui_->cancelButton, this, [this] { SpeedButton5Click(); });

    auto *top = new QHBoxLayout;
    top->addWidget(ui_->rootLabel);
    top->addWidget(ui_->folderEdit, 1);
    top->addWidget(ui_->fileButton);
    auto *grid = new QGridLayout(ui_->packagePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(ui_->dateEdit, 0, 0);
    grid->addWidget(ui_->untickAllButton, 0, 1);
    grid->addWidget(ui_->tickAllButton, 0, 2);
    grid->addWidget(ui_->clientList, 1, 0, 1, 3);
    grid->addWidget(ui_->acceptButton, 2, 1);
    grid->addWidget(ui_->cancelButton, 2, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ui_->packagePanel, 1);
    resize(480, 339);
}

TFAZip::~TFAZip() = default;

// setParent hides the dialog, so it must come before show(); without the Qt::Dialog flag it would
// turn the dialog into an embedded child. It is skipped once the parent is right.
void TFAZip::showShort() {
    // Shown over the upgrade window, which may be modal.
    if (upgradeWindow_ && parentWidget() != upgradeWindow_) setParent(upgradeWindow_, Qt::Dialog);
    ui_->packagePanel->hide();
    resize(width(), 78);
    show();
    raise();
}

// Same steps as showShort, with the panel visible. FormShow follows only when the dialog was
// hidden, so one already open under the same parent keeps its ticks.
void TFAZip::showFull() {
    if (upgradeWindow_ && parentWidget() != upgradeWindow_) setParent(upgradeWindow_, Qt::Dialog);
    ui_->packagePanel->show();
    resize(width(), 339);
    show();
    raise();
}

void TFAZip::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::runGuarded([this] { FormShow(); });
}

// Each show starts afresh: ticks and folder text are dropped, so the folder must be typed again
// for the next file, and the package date is today.
void TFAZip::FormShow() {
    ui_->clientList->clear();
    for (const QString &text : comm::upgradeClientItems(session::workingFolder())) {
        auto *item = new QListWidgetItem(text, ui_->clientList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ui_->folderEdit->clear();
    ui_->dateEdit->setDate(QDate::currentDate());
}

void TFAZip::SpeedButton1Click() {
    const QString picked = ui::openFileName(QStringLiteral("Agregar archivo"), QString(), QString(), this);
    if (picked.isEmpty()) return;
    const QString folder = comm::upgradeTargetFolder(ui_->folderEdit->text());
    if (!upgradeWindow_) return;
    QStringList items = upgradeWindow_->stagedItems();
    // stageUpgradeFile gets the whole list and may extend it; only rows past the old size are new
    // to the window. With 2 rows before and 3 after, just index 2 is added; without growth, none.
    const int before = int(items.size());
    comm::stageUpgradeFile(session::workingFolder(), picked, folder, items);
    for (int i = before; i < items.size(); ++i) upgradeWindow_->addStagedItem(items[i]);
    close();
}

void TFAZip::SpeedButton2Click() {
    for (int i = 0; i < ui_->clientList->count(); ++i) ui_->clientList->item(i)->setCheckState(Qt::Unchecked);
}

void TFAZip::SpeedButton3Click() {
    for (int i = 0; i < ui_->clientList->count(); ++i) ui_->clientList->item(i)->setCheckState(Qt::Checked);
}

void TFAZip::SpeedButton4Click() {
    QList<int> offices;
    int ticked = 0;
    for (int i = 0; i < ui_->clientList->count(); ++i) {
        const QListWidgetItem *item = ui_->clientList->item(i);
        if (item->checkState() != Qt::Checked) continue;
        ++ticked;
        // The row's first four characters are read as the office number: "0012" gives 12.
        offices << item->text().left(4).toInt();
    }
    if (ticked == 0) return;
    // All ticked is passed on as an empty list. No tick at all has returned above, so the two
    // cannot be confused: with 3 rows, 2 ticks pass two numbers and 3 ticks pass none.
    if (ticked == ui_->clientList->count()) offices.clear();
    // Building comes before the closes, so an error leaves both windows open with the ticks in
    // place. Closing the upgrade window then asks for the publication, which thus follows the new
    // packages.
    comm::buildUpgradePackages(session::workingFolder(), ui_->dateEdit->date(), offices);
    if (upgradeWindow_) upgradeWindow_->close();
    close();
}

void TFAZip::SpeedButton5Click() { close(); }

// ---------------------------------------------------------------- creation and commands

namespace yarvo::comm::ui {

UpgradeWindows::~UpgradeWindows() {
    // The add-file dialog may be a child of the upgrade window by now.
    delete upgradeWindow_.data();
    // Already null when the dialog went as a child of the upgrade window: QPointer clears itself,
    // and deleting null does nothing.
    delete addWindow_.data();
}

// Repeated calls return the same window while it exists. The add-file dialog comes first because
// TFZip's constructor takes it and registers itself there.
TFZip *UpgradeWindows::create() {
    if (!addWindow_) addWindow_ = new TFAZip;
    if (!upgradeWindow_) upgradeWindow_ = new TFZip(addWindow_);
    return upgradeWindow_;
}

void exportFtpSettingsCommand(QWidget *parent, const QString &clientField) {
    const QString wf = session::workingFolder();
    const QStringList values = ftpExportValues(wf);
    const QString path = yarvo::ui::saveFileName(kFtpExportTitle, QString(), QString(), kFtpSettingsFileName, parent);
    // Cancelling the dialog, or declining the replacement below, ends the export with no file and
    // no log entry.
    if (path.isEmpty()) return;
    if (QFileInfo::exists(path) && !yarvo::ui::askYesNo(QStringLiteral("El archivo ") + QFileInfo(path).fileName() +
                                                            QString::fromUtf8(" ya existe. ¿Desea reemplazarlo?"),
                                                        parent))
        return;
    // The entry records an export that happened: a failed one raises first.
    writeFtpExport(path, install::ftpLayout(), wf, values);
    AppendLogEntry(clientField.left(4), QStringLiteral("C"), kFtpExportLogText);
}

}  // namespace yarvo::comm::ui
