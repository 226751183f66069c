// Where the host's windows (sign-in, main window, the windows opened for a
// program) appear: wide enough for their whole title, and placed with their
// frame (title bar included) inside the screen's available area, so that the
// user can always read, move and close them. A window with an owner is
// centred on it, any other on its screen.
#pragma once

#include <QMargins>

class QWidget;

// Widens window (not yet shown or shown) so that the window manager has room
// for the whole title beside its buttons; never narrows it.
void FitTitle(QWidget& window);

// Centres window on owner (null: on the screen) and moves it so that its
// frame lies inside the available geometry of that screen; a window larger
// than the screen keeps its title bar on screen.
void PlaceOnScreen(QWidget& window, const QWidget* owner);

// Moves window (shrinking it when it must) only as far as its frame needs to
// lie inside the available geometry; a window already inside stays put.
void KeepOnScreen(QWidget& window);

// FitTitle then PlaceOnScreen, for a window about to be shown.
void PrepareWindow(QWidget& window, const QWidget* owner);

// The frame a window manager puts around window: the real one once the
// window is shown with a frame, else the one of another shown window of the
// process, else a usual title bar and border.
QMargins FrameMargins(const QWidget& window);
