#include "traffic/ui/TrafficWindows.h"

#include "core/ui/TextViewer.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"

namespace yarvo::traffic::ui {

TFLog *createLogWindow() {
    if (!FLog) FLog = new TFLog;
    return FLog;
}

TFReportes *createReportsWindow() {
    if (!FReportes) FReportes = new TFReportes;
    return FReportes;
}

TFFiltroTrafico1 *createRateFilterWindow() {
    if (FFiltroTrafico1) return FFiltroTrafico1;
    FFiltroTrafico1 = new TFFiltroTrafico1;
    // A filter that cannot be read is reported; the window stays, empty.
    yarvo::ui::runGuarded([] { FFiltroTrafico1->FormCreate(); });
    return FFiltroTrafico1;
}

BiffSheetWriter &programSheetWriter() {
    static BiffSheetWriter writer;
    return writer;
}

void openReport(const QString &path, QWidget *parent) { yarvo::ui::openInTextViewer(path, parent); }

QString configIniFile() { return resolveNoCase(programFolder(), QStringLiteral("config.ini")); }

}  // namespace yarvo::traffic::ui
