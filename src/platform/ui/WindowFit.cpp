#include "platform/ui/WindowFit.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace yarvo::ui {
namespace {

class ScreenFitter : public QObject {
public:
    ScreenFitter(QWidget *window, QSize outerMinimum) : QObject(window), window_(window), outerMinimum_(outerMinimum) {}

    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == window_ && (e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange)) fit();
        return false;
    }

    void fit() {
        QScreen *screen = window_->screen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        QSize frame = window_->frameGeometry().size() - window_->size();
        frame = frame.expandedTo(QSize(0, 0));
        const QSize room = free.size() - frame;
        if (outerMinimum_.isValid()) window_->setMinimumSize((outerMinimum_ - frame).boundedTo(room));
        if (window_->isMaximized() || window_->isFullScreen()) return;
        const QSize size = window_->size().boundedTo(room).expandedTo(window_->minimumSize());
        if (size != window_->size()) window_->resize(size);
        const QRect outer(window_->frameGeometry().topLeft(), size + frame);
        const int x = std::clamp(outer.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
        const int y = std::clamp(outer.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
        if (QPoint(x, y) != outer.topLeft()) window_->move(x, y);
    }

private:
    QWidget *window_;
    QSize outerMinimum_;
};

}  // namespace

void keepOnScreen(QWidget *window, QSize outerMinimum) {
    auto *fitter = new ScreenFitter(window, outerMinimum);
    window->installEventFilter(fitter);
    fitter->fit();
}

QScrollArea *scrolled(QWidget *content, QWidget *parent) {
    auto *area = new QScrollArea(parent);
    area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

}  // namespace yarvo::ui
