/*
 * Shows a local help page in a text browser after a delay. Each showing of the window starts a
 * timer; its tick stops the timer, asks currentUrl() for the address at that moment and loads it.
 * Closing stops the timer, so a window closed early opens nothing.
 */
#include "console/ui/TFBrowser.h"

#include "console/ui/TFMain.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// The window's controls; their objectNames are their design names.
struct TFBrowser::Form {
    QTextBrowser *page = nullptr;  // "WebBrowser1": fills the window
    QTimer *openTimer = nullptr;   // "Timer1": opens the page 2000 ms after the window is shown
};

TFBrowser::TFBrowser(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Form>()) {
    setObjectName(QStringLiteral("FBrowser"));
    setWindowTitle(QStringLiteral("Yarvo Server - Ayuda"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    resize(539, 375);
    if (const QScreen *s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->page = new QTextBrowser(this);
    ui_->page->setObjectName(QStringLiteral("WebBrowser1"));
    ui_->page->setOpenExternalLinks(true);
    layout->addWidget(ui_->page);
    ui_->openTimer = new QTimer(this);
    ui_->openTimer->setObjectName(QStringLiteral("Timer1"));
    ui_->openTimer->setInterval(2000);
    connect(ui_->openTimer, &QTimer::timeout, this, &TFBrowser::Timer1Timer);
}

TFBrowser::~TFBrowser() = default;

void TFBrowser::setMainWindow(TFMain *main) { main_ = main; }
TFMain *TFBrowser::mainWindow() const { return main_; }
// main_ turns null when the main window is destroyed, and the fallback address then applies.
QString TFBrowser::currentUrl() const { return main_ ? main_->browserUrl() : fallbackUrl_; }

QString TFBrowser::helpPage(const QString &anchor) {
    const QString page = yarvo::resolvePathNoCase(yarvo::programFolder(), QStringLiteral("Help/castellano.htm"));
    return anchor.isEmpty() ? page : page + '#' + anchor;
}

void TFBrowser::FormShow() {
    ui_->openTimer->start();
    raise();
    activateWindow();
    if (main_) main_->lower();
}

void TFBrowser::Timer1Timer() {
    ui_->openTimer->stop();
    const QString target = currentUrl();
    // The address is a file path with an optional anchor. fromLocalFile() would take "#" as part
    // of the file name, so "castellano.htm#x" is split into "castellano.htm" and the fragment "x".
    const qsizetype hash = target.indexOf('#');
    QUrl url = QUrl::fromLocalFile(hash < 0 ? target : target.left(hash));
    if (hash >= 0) url.setFragment(target.mid(hash + 1));
    ui_->page->setSource(url);
    if (hash >= 0) ui_->page->scrollToAnchor(target.mid(hash + 1));
}

void TFBrowser::FormClose() { ui_->openTimer->stop(); }

void TFBrowser::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFBrowser::closeEvent(QCloseEvent *e) {
    FormClose();
    QDialog::closeEvent(e);
}

// Escape ends a dialog through done() without a closeEvent() call, so the timer is stopped here
// too; stopping it twice does nothing.
void TFBrowser::done(int r) {
    FormClose();
    QDialog::done(r);
}
