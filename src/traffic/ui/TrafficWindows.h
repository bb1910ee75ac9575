#pragma once
// The windows of the traffic reports, the alarm reports and the activity log,
// held for the program by one TrafficWindows object.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class TFLog;
class TFReportes;
class TFFiltroTrafico1;
class TFTrafico1;
class QWidget;

namespace yarvo {
class BiffSheetWriter;
}
namespace yarvo::ui {
class MainWindowLink;
}

namespace yarvo::traffic::ui {

// The traffic windows of a program run: the log, the alarm reports and the
// rate filter, created hidden at start-up and kept; and the one traffic
// report window, created when asked for and let go when it is closed. What
// is left of them is deleted with this object.
class TrafficWindows {
public:
    TrafficWindows() = default;
    TrafficWindows(const TrafficWindows &) = delete;
    TrafficWindows &operator=(const TrafficWindows &) = delete;
    ~TrafficWindows();

    // Each creates its window when it is missing and returns it.
    TFLog *createLogWindow();
    TFReportes *createReportsWindow();
    TFFiltroTrafico1 *createRateFilterWindow();  // loads actual.trl from the program folder
    // The link to the current main window, which the log and alarm reports
    // windows disable while they show; set before they are created.
    void setMainWindowLink(const yarvo::ui::MainWindowLink *link) { link_ = link; }
    // The options window the log window closes when it opens.
    void setOptionsWindow(QWidget *options);
    // mode: "TRF" or "TRB"; a window already open keeps its own.
    TFTrafico1 *createTrafficReportWindow(const QString &mode);

    // The windows that exist, or null.
    TFLog *logWindow() const;
    TFReportes *reportsWindow() const;
    TFFiltroTrafico1 *rateFilterWindow() const;
    TFTrafico1 *trafficReportWindow() const;
    // True while a report runs, in the open window or in a closed one whose
    // run is still stopping.
    bool reportRunning() const;

private:
    const yarvo::ui::MainWindowLink *link_ = nullptr;
    QPointer<QWidget> options_;
    QPointer<TFLog> log_;
    QPointer<TFReportes> reports_;
    QPointer<TFFiltroTrafico1> rateFilter_;
    QPointer<TFTrafico1> trafficReport_;
    // Every report window not yet deleted, the closed ones whose run is still
    // stopping included: they are deleted (their run waited for) with this object.
    QList<QPointer<TFTrafico1>> reportWindows_;
    // The status line of a run that a closed window stopped, for the next window.
    QStringList stoppedRunStatus_;
};

// The one spreadsheet writer of the program run: its alignment outlives a
// conversion, so every window converts through it.
BiffSheetWriter &programSheetWriter();

// Opens a finished report in the configured text viewer; a viewer that
// cannot be run, or ends with an error, is said with where the report is.
void openReport(const QString &path, QWidget *parent = nullptr);

// config.ini of the program folder (found without regard to case).
QString configIniFile();

}  // namespace yarvo::traffic::ui
