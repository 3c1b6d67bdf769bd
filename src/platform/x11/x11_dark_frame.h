#pragma once
// Asks the window manager to draw a window's frame and title bar dark,
// whatever the desktop theme (the _GTK_THEME_VARIANT hint that GTK-themed
// window managers read).
struct _XDisplay;  // Xlib's Display

namespace vp::platform {

// Does nothing without a connection.
void request_x11_dark_frame(_XDisplay* display, unsigned long window);

}  // namespace vp::platform
