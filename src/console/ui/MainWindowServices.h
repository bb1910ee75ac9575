#pragma once
// What the main window asks of windows and work that live above the console
// (rate-table editor, communication, reports). The program entry installs
// these; an empty service leaves its command without effect.
#include "console/settings/ClientSettingsPage.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class TFMain;

namespace yarvo::ui {

struct MainWindowServices {
    // Rate tables: kind is "DAT", "TAB" or "COS".
    std::function<void(TFMain *, const QString &kind)> openTableWindow;
    std::function<void(TFMain *)> createAcronym;
    std::function<void(TFMain *, const QString &acronym)> renameAcronym;
    std::function<void(TFMain *, const QString &acronym)> deleteAcronym;
    // Built once per main window, after its pages exist (embedding pages).
    std::function<void(TFMain *)> decorate;

    // ---- FTP work of editing and saving a client's settings ----
    // The FTP work runs off the window thread: each of these asks for it and
    // returns the request's id (0: nothing was asked); `then` runs on the
    // window thread once it has ended, unless it was cancelled or the window
    // is gone; with nullopt when the work raised an error (already shown).
    // "Editar" on the client settings page of a client served through FTP
    // (connection "FTP", a connection chosen in the options): brings the
    // client's Telyarvo.TCP up to date from its package on the server, the
    // office being main->txtCliente. Says what the save may do: publish,
    // save locally only (the package could not be read), or nothing at all
    // ("Grabar" stays hidden).
    std::function<quint64(TFMain *, std::function<void(std::optional<yarvo::EditFetch>)> then)> fetchClientPackage;
    // "Grabar" on the client settings page with FixedFolders, for a client
    // served through FTP while a connection is chosen: fetches the client's
    // package into the working folder's "Temporal/Tarifas.zip". Fetched: its
    // table files are put into the client folder for the publication that
    // follows; Failed: the server's package must not be replaced now.
    std::function<quint64(TFMain *, std::function<void(std::optional<yarvo::ServerFetch>)> then)> fetchServerTables;
    // Publishes ("vigente": the client shown) once the "Upload" marker lies
    // in the client folder, after the FTP work asked for before.
    std::function<void(TFMain *, const QString &mode)> publishClient;

    // ---- Communication ----
    std::function<void(TFMain *)> collectionTick;     // Timer2: one collection run
    std::function<void(TFMain *)> updateTables;       // "Tabla" > "Actualizar"
    std::function<void(TFMain *)> showUpgrades;       // "Upgrades": the upgrade package builder
    std::function<void(TFMain *)> exportFtpSettings;  // "Crear FTP.TCP"
    std::function<void(TFMain *)> handOffTraffic;     // "*.DAW": the client's folder to telesupervision
    std::function<void(TFMain *)> handOffTables;      // "*.TBL": the acronym's tables to telesupervision

    // ---- Reports ----
    std::function<void(TFMain *, const QString &mode)> showTrafficReport;  // "TRF" or "TRB"
    std::function<void(TFMain *)> showAlarmReports;                        // "Reportes"
    std::function<void()> showLogWindow;                                   // "Ver Log [Sistema]" of the options
};

void setMainWindowServices(MainWindowServices services);
const MainWindowServices &mainWindowServices();

}  // namespace yarvo::ui
