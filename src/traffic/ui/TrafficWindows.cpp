#include "traffic/ui/TrafficWindows.h"

#include <utility>

#include "core/ui/ProgramEnd.h"
#include "core/ui/TextViewer.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/ui/TFFiltroTrafico1.h"
#include "traffic/ui/TFLog.h"
#include "traffic/ui/TFReportes.h"
#include "traffic/ui/TFTrafico1.h"

namespace yarvo::traffic::ui {

TrafficWindows::~TrafficWindows() {
    delete trafficReport_.data();
    for (const QPointer<TFTrafico1> &w : reportWindows_) delete w.data();
    delete rateFilter_.data();
    delete reports_.data();
    delete log_.data();
}

TFLog *TrafficWindows::logWindow() const { return log_; }
TFReportes *TrafficWindows::reportsWindow() const { return reports_; }
TFFiltroTrafico1 *TrafficWindows::rateFilterWindow() const { return rateFilter_; }
TFTrafico1 *TrafficWindows::trafficReportWindow() const { return trafficReport_; }

bool TrafficWindows::reportRunning() const {
    for (const QPointer<TFTrafico1> &w : reportWindows_)
        if (w && w->reportRunning()) return true;
    return false;
}

void TrafficWindows::setOptionsWindow(QWidget *options) {
    options_ = options;
    if (log_) log_->setOptionsWindow(options);
}

TFLog *TrafficWindows::createLogWindow() {
    if (!log_) {
        log_ = new TFLog;
        log_->setMainWindowLink(link_);
        log_->setOptionsWindow(options_);
    }
    return log_;
}

TFReportes *TrafficWindows::createReportsWindow() {
    if (!reports_) {
        reports_ = new TFReportes;
        reports_->setMainWindowLink(link_);
    }
    return reports_;
}

TFFiltroTrafico1 *TrafficWindows::createRateFilterWindow() {
    if (rateFilter_) return rateFilter_;
    TFFiltroTrafico1 *w = new TFFiltroTrafico1;
    rateFilter_ = w;
    // A filter that cannot be read is reported; the window stays, empty.
    yarvo::ui::runGuarded([w] { w->FormCreate(); });
    return w;
}

TFTrafico1 *TrafficWindows::createTrafficReportWindow(const QString &mode) {
    if (trafficReport_) return trafficReport_;
    auto *w = new TFTrafico1(mode, *this);
    trafficReport_ = w;
    // A run that a closed window stopped is told in the window that follows.
    if (!stoppedRunStatus_.isEmpty()) w->showStatusLine(std::exchange(stoppedRunStatus_, {}));
    reportWindows_.removeAll(QPointer<TFTrafico1>());
    reportWindows_.append(w);
    // "Salir" stops a run at once, as closing the window does; the program's
    // end then waits for it.
    yarvo::ui::onProgramEnd(w, [w] { w->close(); });
    // A closed window is let go at once, though a run may keep it alive a while.
    QObject::connect(w, &TFTrafico1::closed, w, [this, w] {
        if (trafficReport_ == w) trafficReport_ = nullptr;
    });
    QObject::connect(w, &TFTrafico1::stoppedAfterClose, w, [this](const QStringList &status) {
        if (trafficReport_)
            trafficReport_->showStatusLine(status);
        else
            stoppedRunStatus_ = status;
    });
    return w;
}

BiffSheetWriter &programSheetWriter() {
    static BiffSheetWriter writer;
    return writer;
}

void openReport(const QString &path, QWidget *parent) {
    yarvo::ui::openInTextViewer(path, parent, yarvo::ui::ViewedFile::Report);
}

QString configIniFile() { return resolveNoCase(programFolder(), QStringLiteral("config.ini")); }

}  // namespace yarvo::traffic::ui
