#include "comm/ui/CommServices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "comm/Collection.h"
#include "comm/Handoff.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/TableUpdate.h"
#include "comm/ui/CommWindows.h"
#include "console/ClientFolders.h"
#include "console/ClientRecord.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/FileUtils.h"
#include "core/Session.h"
#include "platform/Paths.h"
#include "platform/ui/Dialogs.h"

namespace yarvo::comm::ui {

namespace {

void updateTablesOf(TFMain *main) {
    QPointer<TFMain> guard(main);
    TableUpdateHooks hooks;
    hooks.refreshAcronyms = [guard] {
        if (guard) guard->ver_acronimo();
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.showCurrentAgain = [guard] {
        if (guard) guard->showCurrentAgain();
    };
    actualizar_tablas(*main->Ftp, hooks);
}

}  // namespace

void installCommServices(yarvo::ui::MainWindowServices &services) {
    // The FTP steps of editing and saving a client.
    auto officeOf = [](TFMain *main) { return officeNumberFromText(main->txtCliente->text()); };
    services.fetchClientPackage = [officeOf](TFMain *main) {
        main->Ftp->ConnectFtp(kModeBajarSubir);
        const int office = officeOf(main);
        return refreshSettingsFromServer(*main->Ftp, officeText(office), clientFolderPath(office));
    };
    services.fetchServerTables = [officeOf](TFMain *main) {
        main->Ftp->ConnectFtp(kModeBajarSubir);
        return fetchPackageToTemporal(*main->Ftp, officeText(officeOf(main)));
    };
    services.publishClient = [](TFMain *main, const QString &mode) {
        subir(*main->Ftp, mode, {main->txtCliente->text(), main->CurrentClient.Office});
    };
    services.collectionTick = [](TFMain *main) {
        QPointer<TFMain> guard(main);
        CollectionControl control;
        // The client in edit (its save included) keeps its files on the
        // server; every other office is collected.
        control.officeInEdit = [guard] {
            if (!guard || guard->BEditar->text() != QLatin1String("Cancelar")) return 0;
            const int n = guard->txtCliente->text().trimmed().toInt();
            return n > 0 ? n : -1;
        };
        control.timerInterval = [guard] { return guard ? guard->Timer2->interval() : 0; };
        control.stopTimer = [guard] {
            if (guard) guard->Timer2->stop();
        };
        control.startTimer = [guard] {
            if (guard) guard->Timer2->start();
        };
        control.saveConnectionSettings = [] { saveConnectionSettingsNow(); };
        collectionRun(*main->Ftp, control);
    };
    services.updateTables = [](TFMain *main) { updateTablesOf(main); };
    services.showUpgrades = [](TFMain *) {
        DelTree(resolveNoCase(session::workingFolder(), QStringLiteral("Zip_Temp")));
        createAddToUpgradeWindow();
        createUpgradeBuilderWindow()->exec();
    };
    services.exportFtpSettings = [](TFMain *main) { exportFtpSettingsCommand(main, main->txtCliente->text()); };
    services.handOffTraffic = [](TFMain *main) {
        if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main);
        handOffClientFolder(session::workingFolder(), main->txtCliente->text());
    };
    services.handOffTables = [](TFMain *main) {
        QPointer<TFMain> guard(main);
        main->ListBox2->hide();
        if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main);
        if (!handOffTableFolder(session::workingFolder(), main->SelectedAcronym)) return;
        // The main window may have been rebuilt while the program ran.
        if (guard) updateTablesOf(guard);
    };
}

}  // namespace yarvo::comm::ui
