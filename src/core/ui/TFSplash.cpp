/*
 * Paints its own picture and shows it in a frameless window that ends itself: the constructor
 * starts a one-shot timer, whose timeout hides the window and queues its deletion. A caller that
 * keeps a pointer needs a guarded one, such as QPointer.
 */
#include "core/ui/TFSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {
QPixmap splashPicture() {
    QPixmap pm(414, 306);
    pm.fill(QColor(16, 52, 104));
    QPainter p(&pm);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    // Shifting both top and bottom moves the centre line without resizing the box: from about y
    // 153 to 123 here, and to 213 for the subtitle.
    p.drawText(pm.rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QStringLiteral("Yarvo Server"));
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, 60, 0, 60), Qt::AlignCenter, QStringLiteral("Administración de locutorios"));
    return pm;
}
}  // namespace

// The window's controls; the timer's objectName is its design name.
struct TFSplash::Form {
    QLabel *picture = nullptr;
    QTimer *closeTimer = nullptr;  // "Timer1": ends the splash 2000 ms after its creation
};

TFSplash::TFSplash(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      ui_(std::make_unique<Form>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(414, 306);
    ui_->picture = new QLabel(this);
    ui_->picture->setPixmap(splashPicture());
    ui_->picture->setGeometry(0, 0, 414, 306);
    // Needs the fixed size set above, since rect() supplies the half-width and half-height
    // subtracted.
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
    ui_->closeTimer = new QTimer(this);
    ui_->closeTimer->setObjectName(QStringLiteral("Timer1"));
    ui_->closeTimer->setSingleShot(true);
    ui_->closeTimer->setInterval(2000);
    connect(ui_->closeTimer, &QTimer::timeout, this, &TFSplash::Timer1Timer);
    // Time counts from construction, not from show(); a busy event loop delays the timeout.
    ui_->closeTimer->start();
}

// Defined here because unique_ptr needs the complete Form to delete it.
TFSplash::~TFSplash() = default;

void TFSplash::Timer1Timer() {
    hide();
    // Deletion is deferred because the timer, a child of this window, is still emitting its
    // signal.
    deleteLater();
}
