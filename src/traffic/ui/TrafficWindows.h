#pragma once
// The windows of the traffic reports, the alarm reports and the activity log,
// and the start-up instances the program creates once.
#include <QString>

class TFLog;
class TFReportes;
class TFFiltroTrafico1;
class TFTrafico1;
class QWidget;

namespace yarvo {
class BiffSheetWriter;
}

extern TFLog *FLog;
extern TFReportes *FReportes;
extern TFFiltroTrafico1 *FFiltroTrafico1;
extern TFTrafico1 *FTrafico1;

namespace yarvo::traffic::ui {

// Start-up windows, created hidden in the program's start-up order.
TFLog *createLogWindow();
TFReportes *createReportsWindow();
TFFiltroTrafico1 *createRateFilterWindow();  // loads actual.trl from the program folder

// The one spreadsheet writer of the program run: its alignment outlives a
// conversion, so every window converts through it.
BiffSheetWriter &programSheetWriter();

// Opens a finished report in the configured text viewer; a viewer that
// cannot be run is said.
void openReport(const QString &path, QWidget *parent = nullptr);

// config.ini of the program folder (found without regard to case).
QString configIniFile();

}  // namespace yarvo::traffic::ui
