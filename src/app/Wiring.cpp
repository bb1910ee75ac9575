#include "app/Wiring.h"

#include <QPointer>

#include "comm/ui/CommServices.h"
#include "comm/ui/CommWindows.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMain.h"
#include "console/ui/TFReplicar.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/TFConfiguracion.h"
#include "core/ui/TFUsuarios.h"
#include "platform/ui/Application.h"
#include "ratetables/ui/TfTablas.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficServices.h"
#include "traffic/ui/TrafficWindows.h"

namespace yarvo::app {
namespace {

ratetables::TableKind tableKind(const QString &kind) {
    if (kind == QLatin1String("DAT")) return ratetables::TableKind::Dat;
    if (kind == QLatin1String("COS")) return ratetables::TableKind::Cos;
    return ratetables::TableKind::Tab;
}

// What the main window's commands, timer and client pages ask of the other
// subsystems; one object for every main window, alive to the end.
class ProgramServices final : public ui::MainWindowServices {
public:
    ProgramServices(QPointer<TFBrowser> &help, comm::ui::UpgradeWindows &upgrades, traffic::ui::TrafficWindows &traffic)
        : help_(help), upgrades_(upgrades), traffic_(traffic) {}

    void openTableWindow(TFMain &main, const QString &kind) override {
        ratetables::ui::TfTablas *w =
            ratetables::ui::openTableWindow(&main, main.tableWindowCounter(), tableKind(kind), main.selectedAcronym());
        QObject::connect(w, &ratetables::ui::TfTablas::helpRequested, w, [this](const QString &url) {
            // The help window is created on first use when start-up did not create it.
            if (!help_) help_ = new TFBrowser;
            help_->setFallbackUrl(url);
            if (TFMain *current = help_->mainWindow()) current->setBrowserUrl(url);
            help_->exec();
        });
    }
    void createAcronym(TFMain &main) override { ratetables::ui::crearAcronimo(&main); }
    void renameAcronym(TFMain &main, const QString &acronym) override {
        ratetables::ui::renombrarAcronimo(&main, acronym, [&main] { main.refreshAcronyms(); });
    }
    void deleteAcronym(TFMain &main, const QString &acronym) override {
        ratetables::ui::borrarAcronimo(&main, acronym, [&main] { main.refreshAcronyms(); });
    }

    quint64 fetchClientPackage(TFMain &main, std::function<void(std::optional<EditFetch>)> then) override {
        return comm::ui::fetchClientPackage(main, std::move(then));
    }
    quint64 fetchServerTables(TFMain &main, std::function<void(std::optional<ServerFetch>)> then) override {
        return comm::ui::fetchServerTables(main, std::move(then));
    }
    void publishClient(TFMain &main, const QString &mode) override { comm::ui::publishClient(main, mode); }

    void collectionTick(TFMain &main) override { comm::ui::collectionTick(main); }
    void updateTables(TFMain &main) override { comm::ui::updateTables(main); }
    void showUpgrades(TFMain &) override { comm::ui::showUpgrades(upgrades_); }
    void exportFtpSettings(TFMain &main) override { comm::ui::exportFtpSettings(main); }
    void handOffTraffic(TFMain &main) override { comm::ui::handOffTraffic(main); }
    void handOffTables(TFMain &main) override { comm::ui::handOffTables(main); }

    void showTrafficReport(TFMain &main, const QString &mode) override {
        traffic::ui::showTrafficReport(traffic_, &main, mode);
    }
    void showAlarmReports(TFMain &) override { traffic::ui::showAlarmReports(traffic_); }

private:
    QPointer<TFBrowser> &help_;
    comm::ui::UpgradeWindows &upgrades_;
    traffic::ui::TrafficWindows &traffic_;
};

// At a change of user nothing the user before opened stays, and with it
// nothing of that user's rights: the traffic report window goes (a report
// under way stops first, and the window goes once it has returned), the
// rate-table editors go with their main window, and the start-up windows
// the program keeps are hidden.
void closeWindowsOfUserBefore(TFMain *before, traffic::ui::TrafficWindows &traffic, comm::ui::UpgradeWindows &upgrades,
                              const QList<QWidget *> &startup) {
    if (TFTrafico1 *report = traffic.trafficReportWindow()) report->close();
    const QList<QWidget *> kept =
        QList<QWidget *>{traffic.rateFilterWindow(), traffic.reportsWindow(), traffic.logWindow()} + startup;
    for (QWidget *w : kept)
        if (w && w->isVisible()) w->close();
    // The upgrade pair is modal while it shows: hidden, it publishes nothing for the user before.
    for (QWidget *w : QList<QWidget *>{upgrades.addWindow(), upgrades.upgradeWindow()})
        if (w && w->isVisible()) w->hide();
    if (before)
        for (ratetables::ui::TfTablas *editor : before->findChildren<ratetables::ui::TfTablas *>()) editor->close();
}

}  // namespace

struct Windows::State {
    ~State() {
        delete help.data();
        delete options.data();
        delete replication.data();
        delete search.data();
    }
    QPointer<TFBusqueda> search;
    QPointer<TFReplicar> replication;
    QPointer<TFConfiguracion> options;
    ui::MainWindowLink link;
    QPointer<TFMain> newestMain;  // the main window the last login built
    bool anyMainBuilt = false;
    QPointer<TFBrowser> help;
    traffic::ui::TrafficWindows traffic;
    comm::ui::UpgradeWindows upgrades;
    ProgramServices services{help, upgrades, traffic};
};

Windows::Windows() : d_(std::make_unique<State>()) { d_->traffic.setMainWindowLink(&d_->link); }

Windows::~Windows() = default;

ui::MainWindowLink &Windows::mainWindowLink() { return d_->link; }
TFBusqueda *Windows::searchWindow() const { return d_->search; }
TFReplicar *Windows::replicationWindow() const { return d_->replication; }
TFBrowser *Windows::helpWindow() const { return d_->help; }
TFConfiguracion *Windows::optionsWindow() const { return d_->options; }
comm::ui::UpgradeWindows &Windows::upgrades() { return d_->upgrades; }
traffic::ui::TrafficWindows &Windows::traffic() { return d_->traffic; }

void Windows::installWiring(TFUsuarios &login) {
    login.setMainWindowFactory([this, &login]() -> ui::MainWindowApi * {
        // The window of the user before goes at the next turn of the event
        // loop; what it opened goes now.
        if (d_->anyMainBuilt)
            closeWindowsOfUserBefore(d_->newestMain, d_->traffic, d_->upgrades,
                                     {d_->search.data(), d_->replication.data(), d_->options.data(), d_->help.data()});
        auto *main = new TFMain(d_->options);
        if (d_->newestMain) d_->newestMain->supersede();
        d_->anyMainBuilt = true;
        d_->newestMain = main;
        main->setServices(&d_->services);
        QObject::connect(main, &TFMain::changeOfUserRequested, &login, [&login] { login.showForChangeOfUser(); });
        main->setHelpWindow(d_->help);
        main->setSearchWindow(d_->search);
        main->setReplicationWindow(d_->replication);
        return main;
    });
}

void Windows::createStartupWindows() {
    // In the order of start-up, after the login window. The rate-table editor
    // has no hidden start-up instance: every ZIP goes through the platform helper.
    if (!d_->search) d_->search = new TFBusqueda;
    if (!d_->replication) d_->replication = new TFReplicar;
    if (!d_->options) {
        d_->options = new TFConfiguracion;  // loads YarvoDial.TCP into its controls
        d_->options->setMainWindowLink(&d_->link);
        // "Ver Log [Sistema]" opens the log window of the reports, which closes it.
        QObject::connect(d_->options, &TFConfiguracion::logWindowRequested, d_->options,
                         [this] { ui::runGuarded([this] { traffic::ui::showLogWindow(d_->traffic); }); });
        d_->traffic.setOptionsWindow(d_->options);
    }
    if (!d_->help) d_->help = new TFBrowser;
    d_->traffic.createLogWindow();
    d_->traffic.createReportsWindow();
    d_->upgrades.create();                 // the add-file dialog, then the upgrade window
    d_->traffic.createRateFilterWindow();  // loads actual.trl
}

}  // namespace yarvo::app
