#include "traffic/ui/TrafficServices.h"

#include "core/ui/MainWindowApi.h"
#include "platform/ui/WindowFit.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

namespace yarvo::traffic::ui {

void showTrafficReport(yarvo::ui::MainWindowApi *main, const QString &mode) {
    if (!FTrafico1) {
        // A window keeps the mode it was created with.
        FTrafico1 = new TFTrafico1(mode);
        // Opened from the main window, it stays above it.
        yarvo::ui::keepAbove(FTrafico1, main ? main->asWidget() : nullptr);
        FTrafico1->show();
    }
    FTrafico1->showNormal();
    FTrafico1->raise();
}

void showAlarmReports() {
    TFReportes *w = createReportsWindow();
    w->show();
    w->raise();
}

void showLogWindow() {
    TFLog *w = createLogWindow();
    w->show();
    w->raise();
}

}  // namespace yarvo::traffic::ui
