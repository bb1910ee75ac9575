// Toolbar, menus, the acronym list, help and the general page's e-mail and
// dial buttons.
#include "console/ui/TFMain.h"

#include "console/AcronymList.h"
#include "console/ui/TFBrowser.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFUsuarios.h"
#include "platform/Process.h"
#include "platform/ui/Dialogs.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

using namespace yarvo;

void TFMain::popupUnder(QToolButton *button, QMenu *menu) {
    // Under the pressed button: the widths of the buttons to its left, its height plus 20.
    const QPoint at = mapToGlobal(QPoint(button->x(), button->height() + 20));
    menu->popup(at);
}

// "Salir": stop publication, drop the connections, end the program.
void TFMain::SpeedButton7Click() {
    AbortRequested = true;
    // The FTP connections are closed here once they exist.
    ui::endProgram();
}

// "Usuario": the login window, for a change of user.
void TFMain::BChangeClick() {
    setEnabled(false);
    MainWindowMode = QStringLiteral("Cambio de usuario");
    ui::showLoginForChangeOfUser();
}

void TFMain::SpeedButton8Click() { popupUnder(SpeedButton8, PopupOpciones); }

void TFMain::SpeedButton9Click() {
    if (!session::hasRight('3')) return;
    popupUnder(SpeedButton9, PopupListar);  // closing it may hide "Upgrades" (fixed folders)
}

void TFMain::SpeedButton11Click() {
    if (install::ftpLayout() == FtpLayout::FixedFolders) return;
    if (ListBox2->isVisible()) ListBox2->hide();
    if (session::hasRight('4')) popupUnder(SpeedButton11, PopupTarifas);
}

void TFMain::SpeedButton10Click() { popupUnder(SpeedButton10, PopupAyuda); }

// Items whose work belongs to the options, communication, rate-table and
// report windows; each is connected here when its window exists.
void TFMain::Configuracin1Click() {}
void TFMain::CrearYarvotcp1Click() {}
void TFMain::Upgrades1Click() {}
void TFMain::RB1Click() {
    if (txtCliente->text().isEmpty()) return;
}
void TFMain::RF1Click() {
    if (txtCliente->text().isEmpty()) return;
}
void TFMain::DAW1Click() {}
void TFMain::Reportes1Click() {
    if (txtCliente->text().isEmpty()) return;
}
void TFMain::Crearacronimo1Click() { ver_acronimo(); }
void TFMain::CrearAcrnimo1Click() {}
void TFMain::Renombraracrnimo1Click() {}
void TFMain::Borraracrnimo1Click() {}
void TFMain::ZIP2Click() {}
void TFMain::AB2Click() {}
void TFMain::BL2Click() {}
void TFMain::COS1Click() {}

void TFMain::Actualizar1Click() {
    AbortRequested = false;
    // The table update of every client folder is connected here by the communication part.
}

void TFMain::Ver1Click() {
    ListBox2->show();
    ListBox2->raise();
    MainWindowMode = QStringLiteral("tabla");
    ver_acronimo();
    ListBox2->setFocus();
}

void TFMain::ListBox2Click() {
    QListWidgetItem *item = ListBox2->currentItem();
    ListBox2->hide();
    if (!item) return;
    if (MainWindowMode == QLatin1String("tabla")) {
        SelectedAcronym = item->text();
        PopupTipoTabla->popup(mapToGlobal(QPoint(ListBox2->x() + ListBox2->width(), ListBox2->y())));
        ver_acronimo();
    }
    // "ren" and "borrar" are completed by the rate-table part.
}

void TFMain::ListBox2Exit() { ListBox2->hide(); }

void TFMain::ver_acronimo() {
    Acronyms = listAcronyms(session::workingFolder());
    ListBox2->clear();
    ListBox2->addItems(Acronyms);
    // The acronym combos of the other pages take Acronyms when mostrar shows the client.
    mostrar();
}

void TFMain::BOrdenClick() {
    if (txtCliente->text().isEmpty() || !settingsPageActive() || !session::hasRight('6')) return;
    // The replication window is shown here once it exists.
}

void TFMain::BEmailClick() {
    const QString address = txtEmail->text();
    if (address.isEmpty()) return;
    // QUrl percent-encodes the address: it cannot add headers or arguments to the mailto.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QDesktopServices::openUrl(url);
}

void TFMain::SpeedButton12Click() {
    const QStringList parts = QProcess::splitCommand(install::phoneDialer());
    if (parts.isEmpty()) return;
    startDetached(parts.first(), parts.mid(1));  // its outcome is not reported
}

void TFMain::YarvonetAyuda1Click() {
    BrowserUrl = TFBrowser::helpPage(settingsPageActive() ? QStringLiteral("CLIENTES") : QString());
    helpWindow()->exec();
}

void TFMain::Acercade1Click() {
    ui::showMessage(QString::fromUtf8("Yarvo Server\r\nEmpresa = Yarvo Comunicaciones S.R.L.\r\nversión = 07.01.23 No Validada"), this);
}

void TFMain::Actualizacin1Click() {
    // The update page is on the web: it opens in the user's browser.
    BrowserUrl = install::updatePageUrl();
    if (!BrowserUrl.isEmpty()) QDesktopServices::openUrl(QUrl(BrowserUrl));
}
