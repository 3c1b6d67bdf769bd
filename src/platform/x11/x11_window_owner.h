#pragma once
// Window ownership and focus on X11. Qt marks only dialogs, tools and popups as
// transient, so an owned top-level window is marked here: the window manager
// then keeps it above its owner and minimises it with it.
#include "common/result.h"

#include <string>

struct _XDisplay;  // Xlib's Display

namespace vp::platform {

// Sets WM_TRANSIENT_FOR of `window` to `owner`. Give it the toolkit's own
// connection, so the request is ordered after the toolkit's map of the window
// (which clears the hint). Fails when there is no connection.
Result<void> set_x11_transient_for(_XDisplay* display, unsigned long window, unsigned long owner);

// Gives `window` the input focus now. Qt asks with the time of its last
// event, which the server ignores once another client took the focus later;
// a command from the page must still bring the window forward. A window that
// is not viewable (e.g. minimised) is left alone.
void focus_x11_window(_XDisplay* display, unsigned long window);

}  // namespace vp::platform
