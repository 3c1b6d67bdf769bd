#pragma once
// Asks the window manager to draw a window's frame and title bar dark,
// whatever the desktop theme (the _GTK_THEME_VARIANT hint that GTK-themed
// window managers read). Does nothing off X11.
class QWidget;

namespace vp::app {

void request_dark_frame(QWidget& window);

}  // namespace vp::app
