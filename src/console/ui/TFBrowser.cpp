#include "console/ui/TFBrowser.h"

#include "console/ui/TFMain.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TFBrowser *FBrowser = nullptr;

namespace {
QString g_fallbackUrl;
}

TFBrowser::TFBrowser(QWidget *parent) : QDialog(parent) {
    FBrowser = this;
    setObjectName(QStringLiteral("FBrowser"));
    setWindowTitle(QStringLiteral("Yarvo Server - Ayuda"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    resize(539, 375);
    if (const QScreen *s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenExternalLinks(true);
    layout->addWidget(WebBrowser1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TFBrowser::Timer1Timer);
}

TFBrowser::~TFBrowser() {
    if (FBrowser == this) FBrowser = nullptr;
}

QString TFBrowser::currentUrl() { return FMain ? FMain->browserUrl() : g_fallbackUrl; }
void TFBrowser::setFallbackUrl(const QString &url) { g_fallbackUrl = url; }

QString TFBrowser::helpPage(const QString &anchor) {
    const QString page = yarvo::resolvePathNoCase(yarvo::programFolder(), QStringLiteral("Help/castellano.htm"));
    return anchor.isEmpty() ? page : page + '#' + anchor;
}

void TFBrowser::FormShow() {
    Timer1->start();
    raise();
    activateWindow();
    if (FMain) FMain->lower();
}

void TFBrowser::Timer1Timer() {
    Timer1->stop();
    const QString target = currentUrl();
    const qsizetype hash = target.indexOf('#');
    QUrl url = QUrl::fromLocalFile(hash < 0 ? target : target.left(hash));
    if (hash >= 0) url.setFragment(target.mid(hash + 1));
    WebBrowser1->setSource(url);
    if (hash >= 0) WebBrowser1->scrollToAnchor(target.mid(hash + 1));
}

void TFBrowser::FormClose() { Timer1->stop(); }

void TFBrowser::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFBrowser::closeEvent(QCloseEvent *e) {
    FormClose();
    QDialog::closeEvent(e);
}

void TFBrowser::done(int r) {
    FormClose();
    QDialog::done(r);
}

TFBrowser *helpWindow() {
    if (!FBrowser) new TFBrowser;
    return FBrowser;
}
