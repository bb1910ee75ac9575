#pragma once
// The traffic report window: period, call types, dialled-number prefix,
// output settings and the offices of a TRF or TRB report run.
#include <QWidget>
#include <exception>
#include <memory>

#include "traffic/CallTypes.h"
#include "traffic/TrafficReportRun.h"

class QPushButton;

namespace yarvo {
class TrafficReportJob;
}
namespace yarvo::traffic::ui {
class TrafficWindows;
}

class TFTrafico1 : public QWidget {
    Q_OBJECT
public:
    // mode: "TRF" or "TRB", fixed for the life of the window.
    // windows: where the rate filter window is found (and created by "Configurar").
    TFTrafico1(const QString &mode, yarvo::traffic::ui::TrafficWindows &windows, QWidget *parent = nullptr);
    ~TFTrafico1() override;

    const QString &trafficMode() const { return mode_; }

    // Office grid: grid row 0 is the header; rows from 1 are offices.
    QString officeCell(int row, int column) const;
    int officeRowCount() const;  // header included

    // True while a report run of this window is under way (closed or not).
    bool reportRunning() const;

    // The status line, its three panels in order: how the last run ended
    // when it was stopped, the office and the file of that office.
    QStringList statusLine() const;
    // Shows a status line (a closed window's stopped run, in the next window).
    void showStatusLine(const QStringList &panels);

    // Heads the folders left out of the office list (their record could not
    // be read), one line each after it: the folder and the reason.
    static const QString kOfficesLeftOut;
    // Said in the status line when "Cancelar" stopped the run.
    static const QString kRunCancelled;
    // Said in the next report window when closing the window (a change of
    // user closes it too) stopped the run.
    static const QString kRunStoppedByClose;

signals:
    // The window was closed (a run under way keeps it alive until it returns).
    void closed();
    // The run of a closed window was stopped: its status line, for the next window.
    void stoppedAfterClose(const QStringList &panels);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    // ---- Routines and handlers ----
    void FormCreate();
    void FormShow();
    void mostrar_lista();
    void tilde_grilla(bool tick);
    void btnConfigurarClick();
    void callTypeClick(int column);
    void StringGridClientesMouseUp(int row, int column);
    // The window's choices as a run takes them.
    yarvo::ReportCriteria criteria() const;
    void applySettings(const yarvo::ReportCriteria &c);
    void setOfficeCell(int row, int column, const QString &text);
    void run(QPushButton *button);
    void showRunning(QPushButton *button, bool running);
    void runEnded(QPushButton *button, const yarvo::ReportRunResult &r, std::exception_ptr error);

    QString mode_;
    yarvo::traffic::ui::TrafficWindows &windows_;
    bool reportStopRequested_ = false;  // the window was closed: a run stops at once
    bool releaseAfterRun_ = false;
    std::unique_ptr<yarvo::TrafficReportJob> job_;  // the run under way
    QString saveName_ = QStringLiteral("List");
};
