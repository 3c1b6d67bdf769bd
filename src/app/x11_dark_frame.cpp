/*
 * Writes one text property on the window's native X11 handle and flushes it to the server,
 * returning early when Qt has no X11 display.
 */
#include "app/x11_dark_frame.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib last: its macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vp::app {

void request_dark_frame(QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  const auto id = static_cast<Window>(window.winId());
  const Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  static const unsigned char kDark[] = "dark";
  // Format 8 means the data is counted in bytes, and the length leaves out the terminating zero: 4
  // for "dark".
  XChangeProperty(display, id, variant, utf8, 8, PropModeReplace, kDark, sizeof(kDark) - 1);
  XFlush(display);
}

}  // namespace vp::app
