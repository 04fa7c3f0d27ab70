#pragma once

class QWidget;

// What the toolkit says about a window to the X server, where it must say
// less. Does nothing on a display that is not X11 (Wayland, the offscreen
// platform of the tests).
namespace platform {

// Takes the name and the icon off a window that has neither (the splash
// screen): Qt gives every window the application's name and icon when it
// has none of its own, and task bars and window lists would show them.
// The name goes from the window as it is; the icon for good.
void clearWindowNameAndIcon(QWidget *window);

// A dialog of a fixed size: Qt's Motif hints offer the window manager a
// resize handle and a resize function all the same; from the time it is
// shown the window asks for neither (moving and closing stay).
void keepFixedSizeHints(QWidget *window);

// A window that task bars and window lists leave out (the EWMH state
// _NET_WM_STATE_SKIP_TASKBAR), set each time before it is mapped; the
// window stays a normal one in every other way (Qt::Tool would make it a
// utility window that the window manager treats otherwise).
void keepOffTaskBar(QWidget *window);

}  // namespace platform
