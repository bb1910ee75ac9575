#include "traffic/ui/TrafficServices.h"

#include "core/ui/MainWindowApi.h"
#include "platform/ui/WindowFit.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

namespace yarvo::traffic::ui {

void showTrafficReport(TrafficWindows &windows, yarvo::ui::MainWindowApi *main, const QString &mode) {
    TFTrafico1 *w = windows.trafficReportWindow();
    if (!w) {
        // A window keeps the mode it was created with.
        w = windows.createTrafficReportWindow(mode);
        // Opened from the main window, it stays above it, yet it is minimised
        // alone: the main window stays as it was.
        yarvo::ui::keepAboveProgram(w, main ? main->asWidget() : nullptr);
        w->show();
    }
    w->showNormal();
    w->raise();
}

void showAlarmReports(TrafficWindows &windows) {
    TFReportes *w = windows.createReportsWindow();
    w->show();
    w->raise();
}

void showLogWindow(TrafficWindows &windows) {
    TFLog *w = windows.createLogWindow();
    w->show();
    w->raise();
}

}  // namespace yarvo::traffic::ui
