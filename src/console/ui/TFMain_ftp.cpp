// The main window's side of the FTP work: the status memo, the progress bar,
// the blinking connection indicator, the options window's protocol list and
// "Desconectar".
#include "console/ui/TFMain.h"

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
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, [this] { ui::runGuarded([this] { Timer3Timer(); }); });

    comm::FtpHooks &h = Ftp->hooks();
    h.memo = [this](const QString &line) { MemoFtp->appendPlainText(line); };
    h.debugList = [](const QString &line) {
        if (FConfiguracion) FConfiguracion->addFtpLogLine(line);
    };
    // The bar counts bytes; sizes beyond its int range are scaled down.
    h.progressMaximum = [this](qint64 max) {
        progressScale_ = 1;
        while (max / progressScale_ > 0x7FFFFFFF) progressScale_ *= 1024;
        ProgressBar1->setMaximum(int(qMax<qint64>(1, max / progressScale_)));
    };
    h.progressPosition = [this](qint64 pos) {
        ProgressBar1->setValue(int(qBound<qint64>(qint64(0), pos / progressScale_, qint64(ProgressBar1->maximum()))));
    };
    h.indicatorChanged = [this](const comm::ConnectionIndicator &ind) {
        if (ind.timerOn) {
            if (!Timer3->isActive()) Timer3->start();
        } else {
            Timer3->stop();
        }
        // One picture stands for the two images: each swap changes its look.
        ImageConexion->setVisible(ind.aVisible || ind.bVisible);
        ImageConexion->setStyleSheet(ind.aVisible ? QStringLiteral("background:#2e7d32;color:white;")
                                                  : QStringLiteral("background:#a5d6a7;color:black;"));
    };
    h.afterDesconectar = [this] {
        Panel4->setEnabled(true);
        if (BEditar->text() == QLatin1String("Cancelar")) BEditar->click();
    };
    h.message = [this](const QString &text) { ui::showMessage(text, this); };
    h.information = [this](const QString &text) { ui::showInformation(text, this); };
}

void TFMain::Timer3Timer() { Ftp->blinkIndicator(); }

// "Desconectar": stops publication, drops both connections, leaves an edit.
void TFMain::Desconectar1Click() {
    Ftp->Desconectar();
    ImageConexion->hide();
}
