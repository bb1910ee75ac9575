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

TFZip *FZip = nullptr;
TFAZip *FAZip = nullptr;

using namespace yarvo;

namespace {

QToolButton *button(QWidget *parent, const char *name, const QString &text) {
    return yarvo::ui::textToolButton(parent, name, text);
}

template <typename F>
void onClick(QToolButton *b, QObject *context, F f) {
    QObject::connect(b, &QToolButton::clicked, context, [f] { ui::runGuarded(f); });
}

}  // namespace

// ---------------------------------------------------------------- TFZip

TFZip::TFZip(QWidget *parent) : QDialog(parent) {
    FZip = this;
    setObjectName(QStringLiteral("FZip"));
    setWindowTitle(QStringLiteral("Upgrades"));
    runFtp = [](std::function<void(comm::FtpLink &)> work) {
        comm::FtpRequest r;
        r.kind = comm::FtpWork::Upgrade;
        r.work = std::move(work);
        comm::ftpService().submit(std::move(r));
    };

    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("Caption"));
    ZipListBox = new QListWidget(this);
    ZipListBox->setObjectName(QStringLiteral("ZipListBox"));
    SpeedButton1 = button(this, "SpeedButton1", QStringLiteral("Agregar"));
    SpeedButton2 = button(this, "SpeedButton2", QStringLiteral("Quitar"));
    SpeedButton3 = button(this, "SpeedButton3", QStringLiteral("Generar"));
    onClick(SpeedButton1, this, [this] { SpeedButton1Click(); });
    onClick(SpeedButton2, this, [this] { SpeedButton2Click(); });
    onClick(SpeedButton3, this, [this] { SpeedButton3Click(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Caption);
    layout->addWidget(ZipListBox);
    layout->addLayout(buttons);
    resize(520, 360);
}

TFZip::~TFZip() {
    if (FZip == this) FZip = nullptr;
}

QStringList TFZip::stagedItems() const {
    QStringList items;
    for (int i = 0; i < ZipListBox->count(); ++i) items << ZipListBox->item(i)->text();
    return items;
}

void TFZip::addStagedItem(const QString &item) { ZipListBox->addItem(item); }

void TFZip::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::runGuarded([this] { FormShow(); });
}

void TFZip::FormShow() {
    const QString upgrades = comm::upgradesFolder(session::workingFolder());
    QDir().mkpath(upgrades);
    ZipListBox->clear();
    ZipListMode = 1;
    Caption->setText(QStringLiteral("Upgrades existentes"));
    setWindowTitle(Caption->text());
    SpeedButton3->hide();
    ZipListBox->addItems(comm::existingUpgradePackages(upgrades));
}

void TFZip::SpeedButton1Click() {
    if (ZipListMode == 1) {
        ZipListBox->clear();
        SpeedButton3->show();
        ZipListMode = 2;
        Caption->setText(QStringLiteral("Generar Upgrade"));
        setWindowTitle(Caption->text());
    }
    if (FAZip) FAZip->showShort();
}

void TFZip::SpeedButton2Click() {
    QListWidgetItem *item = ZipListBox->currentItem();
    if (!item || !item->isSelected()) return;
    const QString wf = session::workingFolder();
    if (ZipListMode == 2)
        comm::unstageUpgradeItem(wf, item->text());
    else
        comm::removeUpgradePackage(wf, item->text());
    delete ZipListBox->takeItem(ZipListBox->row(item));
}

void TFZip::SpeedButton3Click() {
    if (ZipListBox->count() > 0 && FAZip) FAZip->showFull();
}

bool TFZip::FormClose() {
    // The manifest, its marker and their publication are one piece of FTP
    // work, so no batch runs between them.
    if (runFtp) runFtp([](comm::FtpLink &link) { comm::closeUpgradeWindow(link.workingFolder(), &link); });
    return true;
}

void TFZip::reject() {
    if (FormClose()) QDialog::reject();
}

// ---------------------------------------------------------------- TFAZip

TFAZip::TFAZip(QWidget *parent) : QDialog(parent) {
    FAZip = this;
    setObjectName(QStringLiteral("FAZip"));
    setWindowTitle(QStringLiteral("Agregar archivo"));

    LabelTelesup = new QLabel(QStringLiteral("C:\\TELESUP\\"), this);
    txtCarpeta = new QLineEdit(this);
    txtCarpeta->setObjectName(QStringLiteral("txtCarpeta"));
    // The folder is shown in upper case, as the field side names it.
    connect(txtCarpeta, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = txtCarpeta->cursorPosition();
        txtCarpeta->setText(t.toUpper());
        txtCarpeta->setCursorPosition(pos);
    });
    SpeedButton1 = button(this, "SpeedButton1", QStringLiteral("Archivo"));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    DateTimePicker1 = new QDateEdit(Panel2);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    CheckListBox2 = new QListWidget(Panel2);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    SpeedButton2 = button(Panel2, "SpeedButton2", QStringLiteral("Ninguno"));
    SpeedButton3 = button(Panel2, "SpeedButton3", QStringLiteral("Todos"));
    SpeedButton4 = button(Panel2, "SpeedButton4", QStringLiteral("Aceptar"));
    SpeedButton5 = button(Panel2, "SpeedButton5", QStringLiteral("Cancelar"));
    onClick(SpeedButton1, this, [this] { SpeedButton1Click(); });
    onClick(SpeedButton2, this, [this] { SpeedButton2Click(); });
    onClick(SpeedButton3, this, [this] { SpeedButton3Click(); });
    onClick(SpeedButton4, this, [this] { SpeedButton4Click(); });
    onClick(SpeedButton5, this, [this] { SpeedButton5Click(); });

    auto *top = new QHBoxLayout;
    top->addWidget(LabelTelesup);
    top->addWidget(txtCarpeta, 1);
    top->addWidget(SpeedButton1);
    auto *grid = new QGridLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(DateTimePicker1, 0, 0);
    grid->addWidget(SpeedButton2, 0, 1);
    grid->addWidget(SpeedButton3, 0, 2);
    grid->addWidget(CheckListBox2, 1, 0, 1, 3);
    grid->addWidget(SpeedButton4, 2, 1);
    grid->addWidget(SpeedButton5, 2, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Panel2, 1);
    resize(480, 339);
}

TFAZip::~TFAZip() {
    if (FAZip == this) FAZip = nullptr;
}

void TFAZip::showShort() {
    // Shown over the upgrade window, which may be modal.
    if (FZip && parentWidget() != FZip) setParent(FZip, Qt::Dialog);
    Panel2->hide();
    resize(width(), 78);
    show();
    raise();
}

void TFAZip::showFull() {
    if (FZip && parentWidget() != FZip) setParent(FZip, Qt::Dialog);
    Panel2->show();
    resize(width(), 339);
    show();
    raise();
}

void TFAZip::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    ui::runGuarded([this] { FormShow(); });
}

void TFAZip::FormShow() {
    CheckListBox2->clear();
    for (const QString &text : comm::upgradeClientItems(session::workingFolder())) {
        auto *item = new QListWidgetItem(text, CheckListBox2);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    txtCarpeta->clear();
    DateTimePicker1->setDate(QDate::currentDate());
}

void TFAZip::SpeedButton1Click() {
    const QString picked = ui::openFileName(QStringLiteral("Agregar archivo"), QString(), QString(), this);
    if (picked.isEmpty()) return;
    const QString folder = comm::upgradeTargetFolder(txtCarpeta->text());
    if (!FZip) return;
    QStringList items = FZip->stagedItems();
    const int before = int(items.size());
    comm::stageUpgradeFile(session::workingFolder(), picked, folder, items);
    for (int i = before; i < items.size(); ++i) FZip->addStagedItem(items[i]);
    close();
}

void TFAZip::SpeedButton2Click() {
    for (int i = 0; i < CheckListBox2->count(); ++i) CheckListBox2->item(i)->setCheckState(Qt::Unchecked);
}

void TFAZip::SpeedButton3Click() {
    for (int i = 0; i < CheckListBox2->count(); ++i) CheckListBox2->item(i)->setCheckState(Qt::Checked);
}

void TFAZip::SpeedButton4Click() {
    QList<int> offices;
    int ticked = 0;
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        const QListWidgetItem *item = CheckListBox2->item(i);
        if (item->checkState() != Qt::Checked) continue;
        ++ticked;
        offices << item->text().left(4).toInt();
    }
    if (ticked == 0) return;
    if (ticked == CheckListBox2->count()) offices.clear();
    comm::buildUpgradePackages(session::workingFolder(), DateTimePicker1->date(), offices);
    if (FZip) FZip->close();
    close();
}

void TFAZip::SpeedButton5Click() { close(); }

// ---------------------------------------------------------------- creation and commands

namespace yarvo::comm::ui {

TFAZip *createAddToUpgradeWindow() {
    if (!FAZip) new TFAZip;
    return FAZip;
}

TFZip *createUpgradeBuilderWindow() {
    if (!FZip) new TFZip;
    return FZip;
}

void exportFtpSettingsCommand(QWidget *parent, const QString &clientField) {
    const QString wf = session::workingFolder();
    const QStringList values = ftpExportValues(wf);
    const QString path = yarvo::ui::saveFileName(kFtpExportTitle, QString(), QString(), kFtpSettingsFileName, parent);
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
