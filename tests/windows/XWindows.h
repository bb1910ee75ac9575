#pragma once
// What the window manager made of the program's windows, read from the X
// server itself: outer frames, stacking, and real clicks. Only meaningful when
// the tests run on the private X session (see support/XSession.h).
#include <QPoint>
#include <QRect>

class QWidget;

namespace yarvo::test::xwm {

// True when the windows run on X under the test session's window manager.
bool running();
// Lets the program and the window manager finish what they are doing: rounds
// of the program's events and a round trip through the window manager, until
// no window's frame or geometry changes any more.
void settle();
// The outer rectangle of window's frame on the screen, as the window manager
// placed it (the window itself when it is not framed).
QRect outerFrame(QWidget *window);
// The window's place in the stacking order of the screen (higher is above).
int stackPosition(QWidget *window);
// Whether the window manager has iconified window (its WM_STATE says so).
bool iconified(QWidget *window);
// A real left click at a point of the screen.
void clickAt(QPoint global);

}  // namespace yarvo::test::xwm
