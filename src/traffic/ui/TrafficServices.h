#pragma once
// The report windows the main window's commands open; the program entry
// hands them to the main window.
#include <QString>

namespace yarvo::ui {
class MainWindowApi;
}

namespace yarvo::traffic::ui {

class TrafficWindows;

// "*.TRF" or "*.TRB" (mode "TRF" or "TRB"): the traffic report window, kept
// above the main window it was opened from (main may be null).
void showTrafficReport(TrafficWindows &windows, yarvo::ui::MainWindowApi *main, const QString &mode);
// "Reportes": the alarm reports window.
void showAlarmReports(TrafficWindows &windows);
// "Ver Log [Sistema]" of the options: the log window.
void showLogWindow(TrafficWindows &windows);

}  // namespace yarvo::traffic::ui
