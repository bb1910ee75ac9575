#include "platform/ui/WindowFit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace yarvo::ui {
namespace {

// Under a window manager the frame is only known once the manager has taken
// the window, after it was first shown (until then it reads as none): the
// window is fitted again whenever the frame it was fitted with changes.
class ScreenFitter : public QObject {
public:
    ScreenFitter(QWidget *window, QSize outerMinimum) : QObject(window), window_(window), outerMinimum_(outerMinimum) {}

    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == window_) {
            switch (e->type()) {
            case QEvent::Show:
            case QEvent::WindowStateChange:
                watchHandle();
                fit();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (frame() != fittedFrame_) fit();
                break;
            default: break;
            }
        } else if (e->type() == QEvent::Expose && window_->isVisible() && frame() != fittedFrame_) {
            fit();
        }
        return false;
    }

    void fit() {
        QScreen *screen = window_->screen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const QSize frame = this->frame();
        fittedFrame_ = frame;
        const QSize room = free.size() - frame;
        if (outerMinimum_.isValid()) window_->setMinimumSize((outerMinimum_ - frame).boundedTo(room));
        // The window manager sizes a maximised window to the free area, once
        // the minimum above lets it.
        if (window_->isMaximized() || window_->isFullScreen()) return;
        const QSize size = window_->size().boundedTo(room).expandedTo(window_->minimumSize());
        if (size != window_->size()) window_->resize(size);
        const QRect outer(window_->frameGeometry().topLeft(), size + frame);
        const int x = std::clamp(outer.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
        const int y = std::clamp(outer.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
        if (QPoint(x, y) != outer.topLeft()) window_->move(x, y);
    }

private:
    QSize frame() const { return (window_->frameGeometry().size() - window_->size()).expandedTo(QSize(0, 0)); }

    // The native window's exposures tell when the manager has shown it framed.
    void watchHandle() {
        QWindow *handle = window_->windowHandle();
        if (!handle || handle == handle_) return;
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        handle_->installEventFilter(this);
    }

    QWidget *window_;
    QSize outerMinimum_;
    QSize fittedFrame_;
    QPointer<QWindow> handle_;
};

}  // namespace

void keepOnScreen(QWidget *window, QSize outerMinimum) {
    auto *fitter = new ScreenFitter(window, outerMinimum);
    window->installEventFilter(fitter);
    fitter->fit();
}

void keepAbove(QWidget *window, QWidget *owner) {
    if (!window || !owner) return;
    QWidget *top = owner->window();
    if (top == window) return;
    // Both need their native windows for the tie; a top-level window has one anyway.
    window->winId();
    top->winId();
    if (window->windowHandle() && top->windowHandle()) window->windowHandle()->setTransientParent(top->windowHandle());
}

void keepAboveProgram(QWidget *window, QWidget *owner) {
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!window || !c) return keepAbove(window, owner);
    // A window transient for the root window is transient for its group
    // (ICCCM's convention, which window managers follow): it stays above the
    // group's windows, and has no owner to take along when it is minimised.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem) return keepAbove(window, owner);
    static QPointer<QWindow> root;
    if (!root) root = QWindow::fromWinId(WId(screens.data->root));
    window->winId();
    if (window->windowHandle() && root) window->windowHandle()->setTransientParent(root);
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
