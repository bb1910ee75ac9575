// The main window's side of the FTP work: the status memo, the progress bar,
// the blinking connection indicator, the options window's protocol list and
// "Desconectar".
#include "console/ui/TFMain.h"
#include "console/ui/TFMainForm.h"

#include "core/ui/TFConfiguracion.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

using namespace yarvo;

void TFMain::installFtpHooks() {
    ui_->blinkTimer = new QTimer(this);
    ui_->blinkTimer->setObjectName(QStringLiteral("Timer3"));
    ui_->blinkTimer->setInterval(1000);
    connect(ui_->blinkTimer, &QTimer::timeout, this, [this] { ui::runGuarded([this] { Timer3Timer(); }); });

    // The FTP work runs on its own thread and outlives this window: what it
    // shows arrives here queued, and stops arriving once the window is gone.
    comm::FtpService *w = &FtpWork;
    connect(w, &comm::FtpService::memoLine, this, [this](const QString &line) { ui_->ftpMemo->appendPlainText(line); });
    connect(w, &comm::FtpService::protocolLine, this, [this](const QString &line) {
        if (optionsWindow_) optionsWindow_->addFtpLogLine(line);
    });
    // The bar counts bytes; sizes beyond its int range are scaled down.
    connect(w, &comm::FtpService::progressMaximum, this, [this](qint64 max) {
        progressScale_ = 1;
        while (max / progressScale_ > 0x7FFFFFFF) progressScale_ *= 1024;
        ui_->progress->setMaximum(int(qMax<qint64>(1, max / progressScale_)));
    });
    connect(w, &comm::FtpService::progressPosition, this, [this](qint64 pos) {
        ui_->progress->setValue(int(qBound<qint64>(qint64(0), pos / progressScale_, qint64(ui_->progress->maximum()))));
    });
    connect(w, &comm::FtpService::indicatorChanged, this, [this](bool timerOn, bool a, bool b) {
        indicator_.timerOn = timerOn;
        indicator_.aVisible = a;
        indicator_.bVisible = b;
        showIndicator();
    });
    connect(w, &comm::FtpService::message, this, [this](const QString &text) { ui::showMessage(text, this); });
    connect(w, &comm::FtpService::information, this, [this](const QString &text) { ui::showInformation(text, this); });
    connect(w, &comm::FtpService::failed, this,
            [](std::exception_ptr error) { ui::runGuarded([&] { std::rethrow_exception(error); }); });
    // A window made while the link is up and idle shows it; a busy link
    // tells its state with its next change.
    if (!FtpWork.isBusy()) indicator_ = Ftp->indicator();
    showIndicator();
}

void TFMain::showIndicator() {
    if (indicator_.timerOn) {
        if (!ui_->blinkTimer->isActive()) ui_->blinkTimer->start();
    } else {
        ui_->blinkTimer->stop();
    }
    // One picture stands for the two images: each swap changes its look.
    ui_->connectionIndicator->setVisible(indicator_.aVisible || indicator_.bVisible);
    ui_->connectionIndicator->setStyleSheet(indicator_.aVisible ? QStringLiteral("background:#2e7d32;color:white;")
                                                                : QStringLiteral("background:#a5d6a7;color:black;"));
}

void TFMain::Timer3Timer() {
    indicator_.blink();
    showIndicator();
}

// "Desconectar": stops the running work and what waits, drops both
// connections, leaves an edit.
void TFMain::Desconectar1Click() {
    FtpWork.disconnectAll();
    indicator_.stopAndHide();
    showIndicator();
    ui_->recordPanel->setEnabled(true);
    if (isEditing()) ui_->editCancelButton->click();
}
