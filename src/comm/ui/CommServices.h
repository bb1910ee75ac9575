#pragma once
// The communication work the main window's commands, timer and client pages
// ask for; the program entry hands it to the main window.
#include "clients/PackageFetchResult.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace yarvo::ui {
class MainWindowApi;
}

namespace yarvo::comm::ui {

class UpgradeWindows;
using yarvo::ui::MainWindowApi;

// The FTP steps of editing and saving a client (the office shown). Each asks
// for its FTP work and returns the request's id; `then` runs on the window
// thread once the work has ended, unless it was cancelled or the window is
// gone, with nullopt when the work raised an error (already shown).
// "Editar" of a client served through FTP: its Telyarvo.TCP brought up to
// date from its package on the server.
quint64 fetchClientPackage(MainWindowApi &main, std::function<void(std::optional<EditFetch>)> then);
// "Grabar" with FixedFolders: the client's package fetched into the working
// folder's "Temporal/Tarifas.zip".
quint64 fetchServerTables(MainWindowApi &main, std::function<void(std::optional<ServerFetch>)> then);
// Publishes the shown client ("vigente") once its "Upload" marker lies in its folder.
void publishClient(MainWindowApi &main, const QString &mode);

void collectionTick(MainWindowApi &main);     // Timer2: one collection run
void updateTables(MainWindowApi &main);       // "Tabla" > "Actualizar"
void showUpgrades(UpgradeWindows &windows);   // "Upgrades": the upgrade package builder
void exportFtpSettings(MainWindowApi &main);  // "Crear FTP.TCP"
void handOffTraffic(MainWindowApi &main);     // "*.DAW": the client's folder to telesupervision
// "*.TBL": the acronym's tables to telesupervision. The table update that
// follows the program's end runs on currentMain() at that time (the asking
// window while it exists when not given), and without a window when there is
// none; the end of this program while that program runs says it will not run.
void handOffTables(MainWindowApi &main, std::function<MainWindowApi *()> currentMain = {});

}  // namespace yarvo::comm::ui
