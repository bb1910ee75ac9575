#pragma once
// A traffic report run on a thread of its own. The window hands over its
// choices when the run is asked for and follows it through signals, so no
// click, timer or window deletion ever runs inside the run. stop() ends it at
// its next record or file; a stopped run leaves the target as it was.
#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "traffic/TrafficReportRun.h"

namespace yarvo {

// Said when a listing is asked for while a report run is under way (a closed
// window's run still stopping): the runs share the program folder's scratch
// files and the one spreadsheet writer.
inline const QString kReportUnderWay = QStringLiteral("Hay un listado en curso, espere a que termine");

class TrafficReportJob : public QObject {
    Q_OBJECT
public:
    // sheetWriter must outlive the job; nothing else is shared with the run.
    TrafficReportJob(ReportCriteria criteria, QString target, QString programFolder, BiffSheetWriter &sheetWriter,
                     QObject *parent = nullptr);
    // Stops a run under way and waits for its thread: no run outlives its job.
    ~TrafficReportJob() override;
    TrafficReportJob(const TrafficReportJob &) = delete;
    TrafficReportJob &operator=(const TrafficReportJob &) = delete;

    // Called on the run's thread before every record; set before start().
    void setBeforeRecord(std::function<void()> beforeRecord) { beforeRecord_ = std::move(beforeRecord); }
    void start();
    // From any thread; the run ends soon after and finished() follows.
    void stop();
    bool stopRequested() const { return unit_.stopRequested(); }
    // From start() until finished() has been emitted.
    bool isRunning() const { return running_; }
    // True while any job of the program is running.
    static bool anyRunning() { return runningJobs_ > 0; }

signals:
    // Where the run is, told whole at each change: the office it reads
    // ("Nº Oficina=...") and the file of that office it reads ("Archivo=...",
    // empty until the office's first file). One state in one signal, so a
    // window never shows an office beside a file of another office.
    void progress(const QString &office, const QString &file);
    // Once, on the job's thread. error is set when the run failed (the target
    // is then as it was); result.stopped when it was stopped.
    void finished(const yarvo::ReportRunResult &result, std::exception_ptr error);

private:
    void post(std::function<void()> f);

    const ReportCriteria criteria_;
    const QString target_;
    const QString programFolder_;
    BiffSheetWriter &sheetWriter_;
    TrafficReportUnit unit_;
    std::function<void()> beforeRecord_;
    std::thread thread_;
    bool running_ = false;
    static inline int runningJobs_ = 0;  // window thread only
};

}  // namespace yarvo
