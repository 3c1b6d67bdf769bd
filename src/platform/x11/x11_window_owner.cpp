/*
 * Sends an owner hint or a focus request to the X server over a connection the caller supplies.
 * Both functions check for a null connection first and end with XFlush, because Xlib otherwise
 * keeps requests in its output buffer until a later call sends them.
 */
#include "platform/x11/x11_window_owner.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vp::platform {

Result<void> set_x11_transient_for(Display* display, unsigned long window, unsigned long owner) {
  if (display == nullptr) return Failure("cannot set the window owner: no X display");
  XSetTransientForHint(display, static_cast<Window>(window), static_cast<Window>(owner));
  XFlush(display);
  return {};
}

void focus_x11_window(Display* display, unsigned long window) {
  if (display == nullptr) return;
  XWindowAttributes attributes;
  // XSetInputFocus raises a BadMatch error for a window that is not viewable, so the map state is
  // read before anything is sent.
  if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes) ||
      attributes.map_state != IsViewable) {
    return;
  }
  // A window manager that keeps its own idea of the active window hears it too
  // (source 2: a request on the user's behalf).
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  // Addressed to the root window with the substructure masks, since that is where a window manager
  // listens for such requests.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
  XFlush(display);
}

}  // namespace vp::platform
