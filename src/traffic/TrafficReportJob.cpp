#include "traffic/TrafficReportJob.h"

#include <QMetaObject>

namespace yarvo {

TrafficReportJob::TrafficReportJob(ReportCriteria criteria, QString target, QString programFolder,
                                   BiffSheetWriter &sheetWriter, QObject *parent)
    : QObject(parent),
      criteria_(std::move(criteria)),
      target_(std::move(target)),
      programFolder_(std::move(programFolder)),
      sheetWriter_(sheetWriter),
      unit_(listingFilterOf(criteria_)) {}

TrafficReportJob::~TrafficReportJob() {
    stop();
    if (thread_.joinable()) thread_.join();
    if (running_) --runningJobs_;
}

void TrafficReportJob::stop() { unit_.requestStop(); }

void TrafficReportJob::post(std::function<void()> f) {
    // Runs on the job's thread; dropped when the job is gone by then.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void TrafficReportJob::start() {
    if (running_ || thread_.joinable()) return;
    running_ = true;
    ++runningJobs_;
    thread_ = std::thread([this] {
        ReportRunResult result;
        std::exception_ptr error;
        try {
            ReportHooks hooks;
            hooks.beforeRecord = beforeRecord_;
            // The run's place, kept on its thread: a new office has read no file yet.
            QString office;
            hooks.officeStatus = [this, &office](const QString &t) {
                office = t;
                post([this, t] { emit progress(t, QString()); });
            };
            hooks.fileStatus = [this, &office](const QString &t) {
                post([this, o = office, t] { emit progress(o, t); });
            };
            result = runTrafficReport(criteria_, target_, programFolder_, sheetWriter_, unit_, hooks);
        } catch (...) {
            error = std::current_exception();
        }
        post([this, result, error] {
            // The run has returned: its thread ends at once.
            if (thread_.joinable()) thread_.join();
            running_ = false;
            --runningJobs_;
            emit finished(result, error);
        });
    });
}

}  // namespace yarvo
