#include "app/Wiring.h"

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "comm/ui/CommServices.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ClientSettings.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TFConfiguracion.h"
#include "ratetables/ui/TfTablas.h"
#include "traffic/ui/TrafficServices.h"
#include "traffic/ui/TrafficWindows.h"

#include <QLineEdit>

namespace yarvo::app {
namespace {

ratetables::TableKind tableKind(const QString &kind) {
    if (kind == QLatin1String("DAT")) return ratetables::TableKind::Dat;
    if (kind == QLatin1String("COS")) return ratetables::TableKind::Cos;
    return ratetables::TableKind::Tab;
}

TFMain *asMain(QWidget *w) { return qobject_cast<TFMain *>(w); }

}  // namespace

void installWiring() {
    ui::MainWindowLink link;
    link.create = []() -> QWidget * { return new TFMain; };
    link.changingUser = [](QWidget *w) {
        return asMain(w) && asMain(w)->operation() == TFMain::Operation::ChangeOfUser;
    };
    link.beginChangeOfUser = [](QWidget *w) {
        if (TFMain *main = asMain(w)) main->setOperation(TFMain::Operation::ChangeOfUser);
    };
    link.disconnect = [](QWidget *w) {
        if (TFMain *main = asMain(w)) main->Desconectar1Click();
    };
    ui::setMainWindowLink(link);

    ratetables::ui::setTableWindowHooks({
        [] { return FMain ? FMain->selectedAcronym() : QString(); },
        [](const QString &url) {
            TFBrowser::setFallbackUrl(url);
            if (FMain) FMain->setBrowserUrl(url);
            helpWindow()->exec();
        },
    });

    ui::MainWindowServices services;
    services.openTableWindow = [](TFMain *main, const QString &kind) {
        ratetables::ui::openTableWindow(main, main->tableWindowCounter(), tableKind(kind));
    };
    services.createAcronym = [](TFMain *main) { ratetables::ui::crearAcronimo(main); };
    services.renameAcronym = [](TFMain *main, const QString &acronym) {
        ratetables::ui::renombrarAcronimo(main, acronym, [main] { main->refreshAcronyms(); });
    };
    services.deleteAcronym = [](TFMain *main, const QString &acronym) {
        ratetables::ui::borrarAcronimo(main, acronym, [main] { main->refreshAcronyms(); });
    };
    comm::ui::installCommServices(services);
    traffic::ui::installTrafficServices(services);
    ui::setMainWindowServices(services);
}

void createStartupWindows() {
    // In the order of start-up, after the login window. The rate-table editor
    // has no hidden start-up instance: every ZIP goes through the platform helper.
    if (!FBusqueda) createSearchWindow();
    if (!FReplicar) createReplicationWindow();
    if (!FConfiguracion) ui::createOptionsWindow();  // loads YarvoDial.TCP into its controls
    if (!FBrowser) new TFBrowser;
    if (!FLog) traffic::ui::createLogWindow();
    if (!FReportes) traffic::ui::createReportsWindow();
    if (!FAZip) comm::ui::createAddToUpgradeWindow();
    if (!FZip) comm::ui::createUpgradeBuilderWindow();
    if (!FFiltroTrafico1) traffic::ui::createRateFilterWindow();  // loads actual.trl
}

}  // namespace yarvo::app
