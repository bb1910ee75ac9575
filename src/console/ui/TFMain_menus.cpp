// Toolbar, menus, the acronym list, help and the general page's e-mail and
// dial buttons.
#include "console/ui/TFMain.h"
#include "console/ui/TFMainForm.h"
#include "console/ui/TFReplicar.h"

#include "console/AcronymList.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/TFBrowser.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/Process.h"
#include "platform/ui/Dialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

using namespace yarvo;

namespace {
// The desktop's opener hands the address to the user's browser or mail
// program; when it cannot run, or finds none (it ends with an error), the
// operator is told instead of nothing happening. It is followed, never waited for.
void openWithDesktop(QWidget *window, const QUrl &url, const QString &failure) {
    const QString opener = QStringLiteral("xdg-open");
    QPointer<QWidget> parent(window);
    startFollowed(opener, {url.toString(QUrl::FullyEncoded)}, window, [parent, opener, failure](const ProgramEnd &end) {
        if (end.succeeded()) return;
        const QString why =
            !end.started       ? QString::fromUtf8(" (no se pudo ejecutar %1: instale xdg-utils).").arg(opener)
            : end.exitCode < 0 ? QString::fromUtf8(" (%1 terminó con un fallo).").arg(opener)
                               : QString::fromUtf8(" (%1 terminó con el código %2).").arg(opener).arg(end.exitCode);
        ui::showMessage(failure + why, parent);
    });
}
}  // namespace

void TFMain::popupUnder(QToolButton *button, QMenu *menu) {
    // Under the pressed button: the widths of the buttons to its left, its height plus 20.
    const QPoint at = mapToGlobal(QPoint(button->x(), button->height() + 20));
    menu->popup(at);
}

// "Salir": stop publication, drop the connections, end the program.
void TFMain::SpeedButton7Click() {
    // The program's end waits for the FTP thread, which quits both
    // connections first (failures ignored).
    FtpWork.disconnectAll();
    ui::endProgram();
}

// "Usuario": the login window, for a change of user.
void TFMain::BChangeClick() {
    setEnabled(false);
    setOperation(Operation::ChangeOfUser);
    emit changeOfUserRequested();
}

void TFMain::SpeedButton8Click() { popupUnder(ui_->optionsButton, ui_->optionsMenu); }

void TFMain::SpeedButton9Click() {
    if (!session::hasRight('3')) return;
    popupUnder(ui_->listButton, ui_->listMenu);  // closing it may hide "Upgrades" (fixed folders)
}

void TFMain::SpeedButton11Click() {
    if (install::ftpLayout() == FtpLayout::FixedFolders) return;
    if (ui_->acronymList->isVisible()) ui_->acronymList->hide();
    if (session::hasRight('4')) popupUnder(ui_->tablesButton, ui_->tablesMenu);
}

void TFMain::SpeedButton10Click() { popupUnder(ui_->helpButton, ui_->helpMenu); }

// Items whose work belongs to the options, communication, rate-table and
// report windows; each is connected here when its window exists.
void TFMain::Configuracin1Click() {
    // The options window disables this window until it is closed.
    if (optionsWindow_) optionsWindow_->showOptions();
    followOptionsWindow();
}
void TFMain::CrearYarvotcp1Click() {
    if (services_) services_->exportFtpSettings(*this);
}
void TFMain::Upgrades1Click() {
    if (services_) services_->showUpgrades(*this);
}
void TFMain::RB1Click() {
    if (ui_->officeField()->text().isEmpty()) return;
    if (services_) services_->showTrafficReport(*this, QStringLiteral("TRB"));
}
void TFMain::RF1Click() {
    if (ui_->officeField()->text().isEmpty()) return;
    if (services_) services_->showTrafficReport(*this, QStringLiteral("TRF"));
}
void TFMain::DAW1Click() {
    if (services_) services_->handOffTraffic(*this);
}
void TFMain::Reportes1Click() {
    if (ui_->officeField()->text().isEmpty()) return;
    if (services_) services_->showAlarmReports(*this);
}
void TFMain::Crearacronimo1Click() { ver_acronimo(); }
void TFMain::CrearAcrnimo1Click() {
    if (services_) services_->createAcronym(*this);
}
void TFMain::Renombraracrnimo1Click() {
    ui_->acronymList->show();
    ui_->acronymList->raise();
    ui_->acronymList->setFocus();
    setOperation(Operation::RenameAcronym);
}
void TFMain::Borraracrnimo1Click() {
    ui_->acronymList->show();
    ui_->acronymList->raise();
    ui_->acronymList->setFocus();
    setOperation(Operation::DeleteAcronym);
}

void TFMain::openTableCommand(const QString &kind) {
    if (services_) services_->openTableWindow(*this, kind);
    ui_->acronymList->hide();
}
void TFMain::ZIP2Click() { openTableCommand(QStringLiteral("DAT")); }
void TFMain::AB2Click() { openTableCommand(QStringLiteral("TAB")); }
void TFMain::BL2Click() {
    ui_->acronymList->hide();
    if (services_) services_->handOffTables(*this);
}
void TFMain::COS1Click() { openTableCommand(QStringLiteral("COS")); }

void TFMain::Actualizar1Click() {
    AbortRequested = false;
    if (services_) services_->updateTables(*this);
}

void TFMain::Ver1Click() {
    ui_->acronymList->show();
    ui_->acronymList->raise();
    setOperation(Operation::AcronymTables);
    ver_acronimo();
    ui_->acronymList->setFocus();
}

void TFMain::ListBox2Click() {
    QListWidgetItem *item = ui_->acronymList->currentItem();
    if (!item) return;
    const QString chosen = item->text();
    if (operation_ == Operation::AcronymTables) {
        // The list stays until a table command hides it or it loses the focus.
        SelectedAcronym = chosen;
        const QWidget *list = ui_->acronymList;
        ui_->tableKindMenu->popup(mapToGlobal(QPoint(list->x(), list->y() + ui_->optionsButton->height() + 20)));
        ver_acronimo();
        return;
    }
    ui_->acronymList->hide();
    if (operation_ == Operation::RenameAcronym) {
        if (services_) services_->renameAcronym(*this, chosen);
    } else if (operation_ == Operation::DeleteAcronym) {
        if (services_) services_->deleteAcronym(*this, chosen);
    }
}

void TFMain::ListBox2Exit() { ui_->acronymList->hide(); }

void TFMain::ver_acronimo() {
    Acronyms = listAcronyms(session::workingFolder());
    ui_->acronymList->clear();
    ui_->acronymList->addItems(Acronyms);
    fillAcronymCombos();
    // mostrar puts the client's acronym back as the combos' text.
    mostrar();
}

void TFMain::BOrdenClick() {
    if (ui_->officeField()->text().isEmpty() || !settingsPageActive() || !session::hasRight('6')) return;
    if (replicationWindow_) replicationWindow_->show();
}

void TFMain::BEmailClick() {
    const QString address = ui_->email->text();
    if (address.isEmpty()) return;
    // QUrl percent-encodes the address: it cannot add headers or arguments to the mailto.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    openWithDesktop(this, url,
                    QString::fromUtf8(
                        "No se pudo abrir un mensaje para \"%1\": no hay un programa de correo disponible")
                        .arg(address));
}

void TFMain::SpeedButton12Click() {
    // Its outcome is not followed, but a dialer that is missing is said.
    const QStringList parts = QProcess::splitCommand(install::phoneDialer());
    if (parts.isEmpty()) {
        ui::showMessage(QString::fromUtf8("No hay un marcador telefónico configurado (PhoneDialer en config.ini)."),
                        this);
        return;
    }
    if (!startDetached(parts.first(), parts.mid(1)))
        ui::showMessage(QString::fromUtf8("No se pudo iniciar el marcador telefónico \"%1\".").arg(parts.first()),
                        this);
}

void TFMain::YarvonetAyuda1Click() {
    BrowserUrl = TFBrowser::helpPage(settingsPageActive() ? QStringLiteral("CLIENTES") : QString());
    if (helpWindow_) helpWindow_->exec();
}

void TFMain::Acercade1Click() {
    ui::showMessage(QString::fromUtf8(
                        "Yarvo Server\r\nEmpresa = Yarvo Comunicaciones S.R.L.\r\nversión = 07.01.23 No Validada"),
                    this);
}

void TFMain::Actualizacin1Click() {
    // The update page is on the web: it opens in the user's browser.
    BrowserUrl = install::updatePageUrl();
    if (BrowserUrl.isEmpty())
        ui::showMessage(QString::fromUtf8(
                            "No hay una página de actualizaciones configurada (UpdatePage en config.ini)."),
                        this);
    else
        openWithDesktop(this, QUrl(BrowserUrl),
                        QString::fromUtf8(
                            "No se pudo abrir la página de actualizaciones \"%1\": no hay un navegador disponible")
                            .arg(BrowserUrl));
}
