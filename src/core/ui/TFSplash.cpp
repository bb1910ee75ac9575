#include "core/ui/TFSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

TFSplash *FSplash = nullptr;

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
    p.drawText(pm.rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QStringLiteral("Yarvo Server"));
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, 60, 0, 60), Qt::AlignCenter, QStringLiteral("Administración de locutorios"));
    return pm;
}
}  // namespace

TFSplash::TFSplash(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(414, 306);
    picture_ = new QLabel(this);
    picture_->setPixmap(splashPicture());
    picture_->setGeometry(0, 0, 414, 306);
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TFSplash::Timer1Timer);
    Timer1->start();
    FSplash = this;
}

void TFSplash::Timer1Timer() {
    hide();
    if (FSplash == this) FSplash = nullptr;
    deleteLater();
}
