/*
 * Reads the program's windows back from the X server over a connection of its own, separate from
 * the one Qt uses. Both position queries first climb from a widget's native window to the frame
 * around it. Waiting goes in rounds: Qt's events, a round trip on Qt's connection, one through the
 * window manager, Qt's events again, then a snapshot compared with the last. running() must have
 * returned true before the rest is used, as it establishes that the connection exists.
 */
#include "windows/XWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QVector>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <poll.h>
#include <stdexcept>

namespace yarvo::test::xwm {
namespace {

Display *display() {
    static Display *d = XOpenDisplay(nullptr);
    return d;
}

// Climbs from parent to parent and stops at the window whose parent is the root. A client inside a
// decoration inside a frame takes two steps; an unframed client is returned at once. A failed
// query ends the climb at the window reached so far.
Window frameOf(Window client) {
    Display *d = display();
    Window w = client;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// Every request the program sent has reached the server.
void syncProgram() {
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t *c = x11->connection();
    // The server handles a connection's requests in order, so this reply proves the earlier ones
    // were processed; the focus itself does not matter.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A round trip through the window manager: it answers a frame-extents
// request for a window of ours only after everything queued before it.
void pingManager() {
    Display *d = display();
    static Window probe = 0;
    static const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    static const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (!probe) {
        probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, probe, PropertyChangeMask);
    }
    XDeleteProperty(d, probe, extents);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
    for (;;) {
        // Drained before polling: Xlib may already hold events in its own queue, and the socket
        // could then stay silent until the timeout.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == PropertyNotify && e.xproperty.window == probe && e.xproperty.atom == extents &&
                e.xproperty.state == PropertyNewValue)
                return;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, 60000) == 0) throw std::runtime_error("the window manager does not answer");
    }
}

struct Shot {
    QVector<QRect> rects;
    bool operator==(const Shot &o) const { return rects == o.rects; }
};

Shot shoot() {
    Shot s;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        s.rects << outerFrame(w) << w->geometry() << QRect(QPoint(), w->minimumSize());
    }
    return s;
}

}  // namespace

bool running() { return QGuiApplication::platformName() == QLatin1String("xcb") && display(); }

// Ends after two comparisons in a row without change, or quietly after 50 rounds. Snapshots A, B,
// B, B give counts 0, 0, 1, 2, so the fourth round is the last.
void settle() {
    Shot last;
    int same = 0;
    for (int round = 0; round < 50 && same < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        syncProgram();
        pingManager();
        QCoreApplication::processEvents();
        const Shot now = shoot();
        same = now == last ? same + 1 : 0;
        last = now;
    }
}

QRect outerFrame(QWidget *window) {
    Display *d = display();
    const Window frame = frameOf(Window(window->winId()));
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, frame, &a)) return {};
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

// The server lists the root's children from bottom to top, so the index serves as height; -1 means
// the frame was not found.
int stackPosition(QWidget *window) {
    Display *d = display();
    const Window frame = frameOf(Window(window->winId()));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int at = -1;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i)
            if (children[i] == frame) at = int(i);
        if (children) XFree(children);
    }
    return at;
}

bool iconified(QWidget *window) {
    Display *d = display();
    static const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool iconic = false;
    // Format 32 data arrives as an array of long, even where long has 64 bits. A missing property
    // leaves the answer false.
    if (XGetWindowProperty(d, Window(window->winId()), wmState, 0, 2, False, wmState, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items >= 1)
        iconic = reinterpret_cast<const long *>(data)[0] == IconicState;
    if (data) XFree(data);
    return iconic;
}

void clickAt(QPoint global) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

}  // namespace yarvo::test::xwm
