#pragma once
// What the host asks of the desktop's window system for its own windows,
// beyond what the toolkit does. Each platform implements it in a folder of
// its own (x11/); window_system_of_this_desktop() picks the one in use.
#include "common/result.h"

#include <cstdint>
#include <memory>

namespace vp::platform {

// The toolkit's native handle of a top-level window (Qt's WId).
using NativeWindowId = std::uintptr_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Frame and title bar drawn dark, whatever the desktop theme.
  virtual void request_dark_frame(NativeWindowId window) = 0;
  // Keeps `window` in front of `owner` and minimised with it; call it once
  // the window is shown. Fails with the window system's text.
  virtual Result<void> set_owner(NativeWindowId window, NativeWindowId owner) = 0;
  // Gives a shown window the input focus now, even when another program
  // took it since the host's last input event.
  virtual void focus(NativeWindowId window) = 0;
};

// The window system the toolkit runs on; one that does nothing when the host
// has no implementation for it. Call it once the toolkit's application exists.
std::unique_ptr<WindowSystem> window_system_of_this_desktop();

}  // namespace vp::platform
