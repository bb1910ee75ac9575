#include "traffic/ui/TrafficServices.h"

#include "console/ui/TFMain.h"
#include "platform/ui/WindowFit.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"
#include "traffic/ui/TrafficWindows.h"

namespace yarvo::traffic::ui {

void installTrafficServices(yarvo::ui::MainWindowServices &services) {
    services.showTrafficReport = [](TFMain *main, const QString &mode) {
        if (!FTrafico1) {
            // A window keeps the mode it was created with.
            FTrafico1 = new TFTrafico1(mode);
            yarvo::ui::keepAbove(FTrafico1, main);  // opened from the main window, it stays above it
            FTrafico1->show();
        }
        FTrafico1->showNormal();
        FTrafico1->raise();
    };
    services.showAlarmReports = [](TFMain *) {
        TFReportes *w = createReportsWindow();
        w->show();
        w->raise();
    };
    services.showLogWindow = [] {
        TFLog *w = createLogWindow();
        w->show();
        w->raise();
    };
}

}  // namespace yarvo::traffic::ui
