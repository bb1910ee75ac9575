#include "comm/ui/CommServices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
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
#include "core/ClientSettings.h"
#include "core/DialSettings.h"
#include "core/FileUtils.h"
#include "core/Session.h"
#include "core/ui/MainWindowApi.h"
#include "core/ui/ProgramEnd.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace yarvo::comm::ui {

namespace {

// "Actualizar": the whole update (tables copied, clients marked, batch) is
// one piece of FTP work, so no batch runs between its copy and its marks.
// Its window steps run on the window thread, with the main window window()
// gives by then; none is skipped without harm, the update itself needs no window.
FtpRequest tableUpdateRequest(std::function<MainWindowApi *()> window) {
    const auto onWindow = [window](void (MainWindowApi::*step)()) {
        return [window, step] {
            QMetaObject::invokeMethod(
                qApp,
                [window, step] {
                    if (MainWindowApi *main = window()) (main->*step)();
                },
                Qt::QueuedConnection);
        };
    };
    TableUpdateHooks hooks;
    hooks.refreshAcronyms = onWindow(&MainWindowApi::refreshAcronyms);
    hooks.showCurrentAgain = onWindow(&MainWindowApi::showCurrentAgain);
    FtpRequest r;
    r.kind = FtpWork::TableUpdate;
    r.work = [hooks](FtpLink &link) { actualizar_tablas(link, hooks); };
    return r;
}

void updateTablesWith(std::function<MainWindowApi *()> window) { ftpService().submit(tableUpdateRequest(window)); }

// The update that follows the telesupervision program. A change of user
// stops the FTP work and drops what waits: an update dropped before it began
// is handed on to the new main window. One dropped otherwise ("Desconectar")
// is told in the memo; one stopped once begun has copied the tables and
// left its clients marked for the next publication.
void updateTablesAfterProgram(std::function<MainWindowApi *()> window, const QString &acronym) {
    MainWindowApi *asking = window();
    const QPointer<QWidget> askedOn(asking ? asking->asWidget() : nullptr);
    auto began = std::make_shared<std::atomic<bool>>(false);
    FtpRequest r = tableUpdateRequest(window);
    r.work = [work = std::move(r.work), began](FtpLink &link) {
        *began = true;
        work(link);
    };
    r.done = [window, acronym, askedOn, began](const FtpOutcome &o) {
        if (o.exception && !o.cancelled) {
            yarvo::ui::runGuarded([&] { std::rethrow_exception(o.exception); });
            return;
        }
        if (!o.cancelled || *began) return;
        // Dropped with the window that asked still current: "Desconectar".
        // Otherwise a change of user dropped it, perhaps while the new main
        // window is still being built: it runs again, for whichever window
        // is current when it runs.
        MainWindowApi *now = window();
        QWidget *nowWidget = now ? now->asWidget() : nullptr;
        const bool sameWindow = askedOn && nowWidget == askedOn.data();
        if (!sameWindow && !yarvo::ui::endRequested())
            yarvo::ui::runGuarded([&] { updateTablesAfterProgram(window, acronym); });
        else
            emit ftpService().memoLine(kHandOffUpdateDroppedMessage.arg(acronym));
    };
    ftpService().submit(std::move(r));
}

// The asking window while it exists.
std::function<MainWindowApi *()> whileAlive(MainWindowApi &main) {
    // The window behind the interface tells whether the main window still exists.
    QPointer<QWidget> guard(main.asWidget());
    MainWindowApi *window = &main;
    return [guard, window]() -> MainWindowApi * { return guard ? window : nullptr; };
}

// One client's package fetched on the FTP thread (connected first); then
// gets its result on the window thread, nullopt once the error is shown.
template <typename Result>
quint64 fetchForClient(MainWindowApi &main, int office, const QString &what, Result initial,
                       std::function<void(std::optional<Result>)> then, std::function<Result(FtpLink &, int)> fetch) {
    auto result = std::make_shared<Result>(initial);
    FtpRequest r;
    r.kind = FtpWork::Fetch;
    r.what = what + officeText(office);
    r.work = [office, result, fetch](FtpLink &link) {
        link.ConnectFtp(kModeBajarSubir);
        *result = fetch(link, office);
    };
    r.context = main.asWidget();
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

int officeOf(MainWindowApi &main) { return officeNumberFromText(main.currentOffice()); }

}  // namespace

quint64 fetchClientPackage(MainWindowApi &main, std::function<void(std::optional<EditFetch>)> then) {
    return fetchForClient<EditFetch>(main, officeOf(main), QStringLiteral("la lectura del paquete del cliente "),
                                     EditFetch::MayPublish, std::move(then), [](FtpLink &link, int office) {
                                         return refreshSettingsFromServer(link, officeText(office),
                                                                          clientFolderPath(office));
                                     });
}

quint64 fetchServerTables(MainWindowApi &main, std::function<void(std::optional<ServerFetch>)> then) {
    return fetchForClient<ServerFetch>(main, officeOf(main), QStringLiteral("la descarga de las tablas del cliente "),
                                       ServerFetch::Failed, std::move(then), [](FtpLink &link, int office) {
                                           return fetchPackageToTemporal(link, officeText(office));
                                       });
}

void publishClient(MainWindowApi &main, const QString &mode) {
    const CurrentClientRef current{main.currentOffice(), main.shownClientOffice()};
    FtpRequest r;
    r.kind = FtpWork::Publication;
    // A delete or renumbering of the client stops its save's publication.
    bool number = false;
    const int office = current.numberText.trimmed().toInt(&number);
    if (mode == kModeVigente && number) r.office = office;
    if (number) r.what = QStringLiteral("la publicación del cliente ") + officeText(office);
    r.work = [mode, current](FtpLink &link) { subir(link, mode, current); };
    ftpService().submit(std::move(r));
}

void collectionTick(MainWindowApi &main) {
    QPointer<QWidget> guard(main.asWidget());
    MainWindowApi *window = &main;
    FtpService &service = ftpService();
    const int interval = main.collectionInterval();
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
    r.context = main.asWidget();
    r.done = [guard, window, interval](const FtpOutcome &o) {
        // Whatever ended the run, the periodic collection goes on. A timer
        // left at one second holds a one-off run asked meanwhile: it runs
        // when its second comes.
        if (guard) {
            if (interval == 1000)
                yarvo::ui::runGuarded([] { saveConnectionSettingsNow(); });
            else if (window->collectionInterval() != 1000)
                window->setCollectionTimerRunning(true);
        }
        if (o.exception && !o.cancelled && interval == 1000)
            yarvo::ui::runGuarded([&] { std::rethrow_exception(o.exception); });
    };
    if (service.submit(std::move(r)))
        main.setCollectionTimerRunning(false);
    else if (interval == 1000)
        // Refused, and told so: the timer must not ask again every second.
        main.dropOneOffCollection();
}

void updateTables(MainWindowApi &main) { updateTablesWith(whileAlive(main)); }

void showUpgrades(UpgradeWindows &windows) {
    DelTree(resolveNoCase(session::workingFolder(), QStringLiteral("Zip_Temp")));
    windows.create()->exec();
}

void exportFtpSettings(MainWindowApi &main) { exportFtpSettingsCommand(main.asWidget(), main.currentOffice()); }

void handOffTraffic(MainWindowApi &main) {
    if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main.asWidget());
    handOffClientFolder(session::workingFolder(), main.currentOffice());
}

void handOffTables(MainWindowApi &main, std::function<MainWindowApi *()> currentMain) {
    main.hideAcronymList();
    if (handOffRunning()) return yarvo::ui::showMessage(kHandOffBusyMessage, main.asWidget());
    // The tables are updated once the program has ended: work of the
    // program, not of this window, which a change of user may have replaced
    // by then. It runs on the main window current at that time.
    if (!currentMain) currentMain = whileAlive(main);
    const QString acronym = main.selectedAcronym();
    // Told at the end of the program while the program still runs: the
    // update that would follow it will not run.
    QPointer<QObject> pending = new QObject(qApp);
    yarvo::ui::onProgramEnd(pending, [acronym] { yarvo::ui::showMessage(kHandOffUpdateLostMessage.arg(acronym)); });
    bool started = false;
    try {
        started = handOffTableFolder(session::workingFolder(), acronym, {}, [pending, currentMain, acronym] {
            delete pending.data();
            // After "Salir" (which said so) nothing starts that the end of
            // the program would cut short.
            if (yarvo::ui::endRequested()) return;
            yarvo::ui::runGuarded([&] { updateTablesAfterProgram(currentMain, acronym); });
        });
    } catch (...) {
        delete pending.data();
        throw;
    }
    if (!started) delete pending.data();
}

}  // namespace yarvo::comm::ui
