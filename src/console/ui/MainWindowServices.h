#pragma once
// What the main window asks of windows and work that live beside it
// (rate-table editor, communication, reports). The program entry creates
// the services and hands them to each main window (TFMain::setServices);
// each one left as it is here has no effect.
#include "clients/PackageFetchResult.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class TFMain;

namespace yarvo::ui {

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // ---- Rate tables: kind is "DAT", "TAB" or "COS" ----
    virtual void openTableWindow(TFMain &, const QString & /*kind*/) {}
    virtual void createAcronym(TFMain &) {}
    virtual void renameAcronym(TFMain &, const QString & /*acronym*/) {}
    virtual void deleteAcronym(TFMain &, const QString & /*acronym*/) {}

    // ---- FTP work of editing and saving a client's settings ----
    // The FTP work runs off the window thread: each of these asks for it and
    // returns the request's id (0: nothing was asked); `then` runs on the
    // window thread once it has ended, unless it was cancelled or the window
    // is gone; with nullopt when the work raised an error (already shown).
    // "Editar" on the client settings page of a client served through FTP
    // (connection "FTP", a connection chosen in the options): brings the
    // client's Telyarvo.TCP up to date from its package on the server, the
    // office being the one shown. Says what the save may do: publish, save
    // locally only (the package could not be read), or nothing at all
    // ("Grabar" stays hidden).
    virtual quint64 fetchClientPackage(TFMain &, std::function<void(std::optional<EditFetch>)> /*then*/) { return 0; }
    // "Grabar" on the client settings page with FixedFolders, for a client
    // served through FTP while a connection is chosen: fetches the client's
    // package into the working folder's "Temporal/Tarifas.zip". Fetched: its
    // table files are put into the client folder for the publication that
    // follows; Failed: the server's package must not be replaced now.
    virtual quint64 fetchServerTables(TFMain &, std::function<void(std::optional<ServerFetch>)> /*then*/) { return 0; }
    // Publishes ("vigente": the client shown) once the "Upload" marker lies
    // in the client folder, after the FTP work asked for before.
    virtual void publishClient(TFMain &, const QString & /*mode*/) {}

    // ---- Communication ----
    virtual void collectionTick(TFMain &) {}     // Timer2: one collection run
    virtual void updateTables(TFMain &) {}       // "Tabla" > "Actualizar"
    virtual void showUpgrades(TFMain &) {}       // "Upgrades": the upgrade package builder
    virtual void exportFtpSettings(TFMain &) {}  // "Crear FTP.TCP"
    virtual void handOffTraffic(TFMain &) {}     // "*.DAW": the client's folder to telesupervision
    virtual void handOffTables(TFMain &) {}      // "*.TBL": the acronym's tables to telesupervision

    // ---- Reports ----
    virtual void showTrafficReport(TFMain &, const QString & /*mode*/) {}  // "TRF" or "TRB"
    virtual void showAlarmReports(TFMain &) {}                             // "Reportes"
};

}  // namespace yarvo::ui
