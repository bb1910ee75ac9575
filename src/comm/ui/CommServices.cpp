#include "comm/ui/CommServices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/FtpService.h"
#include "comm/Handoff.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/TableUpdate.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/FileUtils.h"
#include "core/Session.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace yarvo::comm::ui {

namespace {

// "Actualizar": the whole update (tables copied, clients marked, batch) is
// one piece of FTP work, so no batch runs between its copy and its marks.
void updateTablesOf(TFMain *main) {
    QPointer<TFMain> guard(main);
    TableUpdateHooks hooks;
    // Window steps run on the window thread, with whatever main window is
    // there by then.
    hooks.refreshAcronyms = [guard] {
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (guard) guard->refreshAcronyms();
            },
            Qt::QueuedConnection);
    };
    hooks.showCurrentAgain = [guard] {
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (guard) guard->showCurrentAgain();
            },
            Qt::QueuedConnection);
    };
    FtpRequest r;
    r.kind = FtpWork::TableUpdate;
    r.work = [hooks](FtpLink &link) { actualizar_tablas(link, hooks); };
    ftpService().submit(std::move(r));
}

// One client's package fetched on the FTP thread (connected first); then
// gets its result on the window thread, nullopt once the error is shown.
template <typename Result>
quint64 fetchForClient(TFMain *main, int office, Result initial, std::function<void(std::optional<Result>)> then,
                       std::function<Result(FtpLink &, int)> fetch) {
    auto result = std::make_shared<Result>(initial);
    FtpRequest r;
    r.kind = FtpWork::Fetch;
    r.work = [office, result, fetch](FtpLink &link) {
        link.ConnectFtp(kModeBajarSubir);
        *result = fetch(link, office);
    };
    r.context = main;
    r.done = [then, result](const FtpOutcome &o) {
        if (o.cancelled) return;
        if (o.exception) {
            yarvo::ui::runGuarded([&] { std::rethrow_exception(o.exception); });
            return then(std::nullopt);
        }
        then(*result);
    };
    return ftpService().submit(std::move(r));
}

}  // namespace

void installCommServices(yarvo::ui::MainWindowServices &services) {
    // The FTP steps of editing and saving a client.
    auto officeOf = [](TFMain *main) { return officeNumberFromText(main->currentOffice()); };
    services.fetchClientPackage = [officeOf](TFMain *main, std::function<void(std::optional<EditFetch>)> then) {
        return fetchForClient<EditFetch>(main, officeOf(main), EditFetch::MayPublish, std::move(then),
                                         [](FtpLink &link, int office) {
                                             return refreshSettingsFromServer(link, officeText(office),
                                                                              clientFolderPath(office));
                                         });
    };
    services.fetchServerTables = [officeOf](TFMain *main, std::function<void(std::optional<ServerFetch>)> then) {
        return fetchForClient<ServerFetch>(main, officeOf(main), ServerFetch::Failed, std::move(then),
                                           [](FtpLink &link, int office) {
                                               return fetchPackageToTemporal(link, officeText(office));
                                           });
    };
    services.publishClient = [](TFMain *main, const QString &mode) {
        const CurrentClientRef current{main->currentOffice(), main->currentClient().Office};
        FtpRequest r;
        r.kind = FtpWork::Publication;
        r.work = [mode, current](FtpLink &link) { subir(link, mode, current); };
        ftpService().submit(std::move(r));
    };
    services.collectionTick = [](TFMain *main) {
        QPointer<TFMain> guard(main);
        FtpService &service = ftpService();
        const int interval = main->collectionInterval();
        CollectionControl control;
        // The client in edit (its save included) keeps its files on the
        // server; every other office is collected.
        control.officeInEdit = [&service] { return service.officeInEdit(); };
        control.timerInterval = [interval] { return interval; };
        // The timer and the options' save belong to the window thread: the
        // run's end is taken up there.
        control.stopTimer = [] {};
        control.startTimer = [] {};
        control.saveConnectionSettings = [] {};
        FtpRequest r;
        r.kind = FtpWork::Collection;
        // "Comprobar archivos ahora" runs through a one-second timer.
        r.operatorStarted = interval == 1000;
        r.work = [control](FtpLink &link) { collectionRun(link, control); };
        r.context = main;
        r.done = [guard, interval](const FtpOutcome &o) {
            // Whatever ended the run, the periodic collection goes on.
            if (guard) {
                if (interval == 1000)
                    yarvo::ui::runGuarded([] { saveConnectionSettingsNow(); });
                else
                    guard->setCollectionTimerRunning(true);
            }
            if (o.exception && !o.cancelled && interval == 1000)
                yarvo::ui::runGuarded([&] { std::rethrow_exception(o.exception); });
        };
        if (service.submit(std::move(r))) main->setCollectionTimerRunning(false);
    };
    services.updateTables = [](TFMain *main) { updateTablesOf(main); };
    services.showUpgrades = [](TFMain *) {
        DelTree(resolveNoCase(session::workingFolder(), QStringLiteral("Zip_Temp")));
        createAddToUpgradeWindow();
        createUpgradeBuilderWindow()->exec();
    };
    services.exportFtpSettings = [](TFMain *main) { exportFtpSettingsCommand(main, main->currentOffice()); };
    services.handOffTraffic = [](TFMain *main) {
        if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main);
        handOffClientFolder(session::workingFolder(), main->currentOffice());
    };
    services.handOffTables = [](TFMain *main) {
        QPointer<TFMain> guard(main);
        main->hideAcronymList();
        if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main);
        if (!handOffTableFolder(session::workingFolder(), main->selectedAcronym())) return;
        // The main window may have been rebuilt while the program ran.
        if (guard) updateTablesOf(guard);
    };
}

}  // namespace yarvo::comm::ui
