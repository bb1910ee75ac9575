#pragma once
// One traffic report run over a snapshot of the report window's choices: the
// checks, the output name, the remembered settings and the run itself, which
// writes the scratch files of the program folder and the chosen output.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "traffic/CallTypes.h"
#include "traffic/RateFilter.h"
#include "traffic/ReportLayout.h"
#include "traffic/TrafficListing.h"

namespace yarvo {

class BiffSheetWriter;
class IniFile;

struct OfficeRow {
    QString tick;    // "S" ticked
    QString number;  // as the office list shows it, e.g. "00007"
    QString denomination;
};

enum class ReportType { Totales = 0, Detalle = 1 };
enum class ReportOutput { Txt = 0, Xls = 1 };

// The report window's choices, taken once when "Listar" is pressed.
struct ReportCriteria {
    TrafficKind kind = TrafficKind::Trf;
    QDate startDate, endDate;
    QTime startTime, endTime;
    CallTypeSelection buttons{};  // by filter column
    bool onlyWithTraffic = false;
    QString phonePrefix;
    QString separator = QStringLiteral(";");
    ReportType type = ReportType::Totales;
    ReportOutput output = ReportOutput::Txt;
    QList<OfficeRow> offices;
    QString workingFolder;
    RateFilterLists rateFilter;  // TRF classification
    bool trbPlausibility = false;
    DateTimeSeparators separators;

    QString startKey() const;  // yyyymmddhhnnss
    QString endKey() const;
};

// The first failed check as its message, empty when the run may go on.
QString checkReportCriteria(const ReportCriteria &c);
// The chosen name with ".TXT" or ".XLS" appended when its extension (any case) differs.
QString reportTargetName(const QString &chosen, ReportOutput output);
// The message to show when an existing target could not be replaced by the
// finished report (a folder, or a folder the program may not write), else
// empty. Nothing is deleted: the target is replaced only when a run succeeded.
QString targetBlockedMessage(const QString &target);
// The question to ask before replacing target when it exists and is not the
// name the operator chose (an extension was appended), else empty.
QString targetReplaceQuestion(const QString &chosen, const QString &target);
// Replaces target by a copy of source through a temporary file in the target's
// folder; a failure leaves the target as it was. Throws FileError.
void replaceTargetWith(const QString &source, const QString &target);

// The window's choices as kept in config.ini (sections Botones and Periodo).
void saveReportSettings(const ReportCriteria &c, IniFile &ini);
// Reads them back into c; keys that are missing leave c as it is.
void loadReportSettings(const IniFile &ini, ReportCriteria &c);

struct ReportRunResult {
    QString target;
    bool stopped = false;  // stopped before its end: the target was left as it was
    int filesListed = 0;
    QStringList problems;  // files reported with " ERROR" in the report
    bool sheetTruncated = false;
};

// Runs the report into programFolder's scratch files and copies it to target
// (converted to a worksheet for ReportOutput::Xls); target is replaced only
// when the run succeeds, never by a stopped run (unit.requestStop()). TRF files that are empty or cut inside a record, and
// files that vanished, are reported in the report and skipped; a TRB file
// gives its whole records. Throws FileError when a scratch file, ANI.TXT or
// the output cannot be written or read.
ReportRunResult runTrafficReport(const ReportCriteria &c, const QString &target, const QString &programFolder,
                                 BiffSheetWriter &sheetWriter, TrafficReportUnit &unit, const ReportHooks &hooks = {});

// The listing filter of a run.
ListingFilter listingFilterOf(const ReportCriteria &c);

// First and last index of keys to read for a period starting at startKey; -1, -1 for no keys.
std::pair<int, int> selectTrafficFiles(const QStringList &keys, const QString &startKey);

}  // namespace yarvo
