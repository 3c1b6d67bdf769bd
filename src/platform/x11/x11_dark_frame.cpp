/*
 * Marks a window as dark by replacing one text property on it through Xlib.
 */
#include "platform/x11/x11_dark_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vp::platform {

void request_x11_dark_frame(Display* display, unsigned long window) {
  if (display == nullptr) return;
  const Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  static const unsigned char kDark[] = "dark";
  // The length leaves out the terminating NUL: sizeof is 5, so 4 bytes are sent.
  XChangeProperty(display, static_cast<Window>(window), variant, utf8, 8, PropModeReplace, kDark,
                  sizeof(kDark) - 1);
  // Xlib buffers requests, so without this the change could sit unsent.
  XFlush(display);
}

}  // namespace vp::platform
