#pragma once
// Windows on small screens: the program accepts an 800 x 600 screen, so every
// window must fit that screen's free area with its frame, and pages taller
// than the room they get scroll instead of squeezing their controls.
#include <QSize>

class QScrollArea;
class QWidget;

namespace yarvo::ui {

// Keeps window on its screen each time it is shown and whenever the window
// manager's frame around it changes: its outer size (frame
// included) at least outerMinimum where the screen allows it, never larger
// than the screen's free area, and placed inside it.
void keepOnScreen(QWidget *window, QSize outerMinimum = {});

// Ties window to the window of owner for the window manager (its transient
// window), so a click on the owner never brings the owner over it. Call it
// before window is shown: the tie is handed to the manager when it shows.
// On X only dialog windows (Qt::Dialog) carry the tie.
void keepAbove(QWidget *window, QWidget *owner);

// Ties window to the program's windows as a whole (on X: transient for the
// window group), so a click on the main window never brings it over window,
// while window is minimised alone: a window tied to its owner by keepAbove
// is minimised by the window manager together with that owner. For windows
// with a minimise button opened from the main window. Call it before window
// is shown; off X it ties window to owner as keepAbove does.
void keepAboveProgram(QWidget *window, QWidget *owner);

// A frameless scroll area around content that lets it grow with the room and
// scroll when the room is smaller than what its controls need.
QScrollArea *scrolled(QWidget *content, QWidget *parent = nullptr);

}  // namespace yarvo::ui
