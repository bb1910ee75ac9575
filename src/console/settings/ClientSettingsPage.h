#pragma once
// The client settings page without its widgets: loading the page and the
// before-snapshot from a client's Telyarvo.TCP and ANI.TXT, reading the page
// into a snapshot, the activity-log texts of what changed, and the save.
#include "clients/PackageFetchResult.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace yarvo {

inline const QString kAniFileName = QStringLiteral("ANI.TXT");
inline constexpr int kCabinLines = 30;

// The values of the page at one moment, compared field by field.
struct SettingsSnapshot {
    QString password;  // at most 16
    QString dawStart;  // date texts "dd/mm/yy"
    QString dawEnd;
    bool dawTicked = false;
    qint32 daysWithoutTelesupervision = 0;
    QString forcedDay;
    bool forcedDayTicked = false;
    QString lockDay;
    bool lockDayTicked = false;
    qint32 lockedLines = 0;
    QString amount;  // at most 19
    bool upgrade = false;
    bool synchronize = false;
    QString acronym;       // at most 20
    qint32 tableCode = 0;  // 1..6
};

// What a save of the settings page says when it publishes nothing now
// (nnnn: the four-digit office).
// The edit could not read the package: the client folder alone was written.
QString savedLocallyMessage(const QString &nnnn);
// Fixed folders: the package could not be fetched for its tables; the
// server's copy stays and the "Upload" marker keeps the publication pending.
QString publicationPendingMessage(const QString &nnnn);
// Some table files could not be copied into the client folder; held: the
// package was not published for that.
QString tableCopyFailedMessage(const QStringList &names, bool held);

// A date picker with its tick box.
struct PickerValue {
    QDate date;
    bool ticked = false;
};

// What the page's controls hold.
struct SettingsPageValues {
    QString password;                    // edtPassword
    PickerValue dawStart, dawEnd;        // dtpInicioDaw, dtpUltimoDaw
    QString daysWithoutTelesupervision;  // edtDiasSinTelesupervision
    PickerValue forcedDay;               // dtpDiaQueSeFuerzaTelesupervision
    PickerValue lockDay;                 // dtpDiaBloqueoEquipo
    QString lockedLines;                 // edtCantidadLineasBloqueadas
    QString amount;                      // edtDecimal
    QString amountLeft;                  // LMontoRestante
    bool upgrade = false;                // UPgrade
    bool synchronize = false;            // cbSincronizar
    QString retries;                     // EdtReintentos
    QString retryMinutes;                // EdtT_Reintentos
    QStringList phones;                  // GridTelefonos column 1, rows 1..30
};

// Day numbers: whole days since 30 December 1899, 0 meaning no date.
QDate dayNumberToDate(qint32 day);
qint32 dateToDayNumber(const QDate &date);
// "dd/mm/yy" with "/" whatever the locale.
QString snapshotDateText(const QDate &date);
// The day number saved for a picker: 0 when not ticked; a date before
// 18 February 1982 (day number below 30000) is saved as today.
qint32 pickerDayNumber(const QDate &date, bool ticked, const QDate &today);
// A stored amount as the page shows it: "-.050" -> "-0.050".
QString shownAmount(const QString &money);
// The amount fix-up before "Saldo" is written: "" and "-" give "0", "-." -> "-0.".
QString fixedAmount(const QString &typed);

// Table code from "Tipo de tabla" (0 "*.TAB", 1 "*.DAT", 2 "*.TBL") and
// "Tipo de conexión" (0 "FTP", 1 "MODEM"); previous when either has no selection (-1).
qint32 tableCodeFrom(int tableKindIndex, int connectionIndex, qint32 previous);
// "MODEM *.TAB" .. "FTP *.TBL"; empty outside 1..6.
QString tableCodeName(qint32 code);

// "Pantalla": fills the page from the client's files (a missing Telyarvo.TCP is
// created with its defaults). False, and the page untouched, when the client
// folder does not exist.
bool loadSettingsPage(int office, SettingsPageValues &page);
// "Memoria": fills the setting fields of snap from the client's files; its
// acronym and table code stay. False when the client folder does not exist.
bool loadSettingsSnapshot(int office, SettingsSnapshot &snap);

// Reads the page into a snapshot. Throws YarvoError when the days without
// telesupervision or the locked lines are not whole numbers.
SettingsSnapshot snapshotFromPage(const SettingsPageValues &page, const QString &acronym, qint32 tableCode);

// One activity-log text per changed field, in the log's order. The amount's
// text still lacks its " [audit]" part.
struct SettingsChange {
    QString text;
    bool isAmount = false;
};
std::vector<SettingsChange> compareSnapshots(const SettingsSnapshot &before, const SettingsSnapshot &after);

struct SettingsSaveRequest {
    QString office;           // the main window's office field
    SettingsPageValues page;  // the page as it stands
    QString acronym;          // CBTabla, or the equipment pages' acronym
    qint32 tableCode = 0;     // from the combo boxes (3 from the equipment pages)
    SettingsSnapshot before;  // taken when the edit began
    QDate today;
    // Asked once when the amount changed; an empty text when cancelled.
    std::function<QString()> askAudit;
};

struct SettingsSaveResult {
    SettingsSnapshot after;
    QString amountText;  // the amount after its fix-up, for the field
    int logEntries = 0;
};

// The save: reads the page (a conversion error ends it before anything is
// written), asks the audit text when the amount changed, rewrites ANI.TXT
// (30 lines), writes every setting in one rewrite of Telyarvo.TCP
// (SetClientSettings) and, once that succeeded, appends one "M" entry per
// changed field to Log.dat. A failure throws with a message that tells which
// of these files were saved and which were not (and how many log lines are missing).
SettingsSaveResult saveClientSettings(const SettingsSaveRequest &request);

}  // namespace yarvo
