// The window system on X11, through the toolkit's own connection: requests
// are then ordered after the toolkit's, whose map of a window clears the
// owner hint set before it.
#include "platform/window_system.h"

#include "platform/x11/x11_dark_frame.h"
#include "platform/x11/x11_window_owner.h"

#include <QGuiApplication>

namespace vp::platform {
namespace {

class X11WindowSystem : public WindowSystem {
 public:
  explicit X11WindowSystem(_XDisplay* display) : display_(display) {}

  void request_dark_frame(NativeWindowId window) override { request_x11_dark_frame(display_, window); }
  Result<void> set_owner(NativeWindowId window, NativeWindowId owner) override {
    return set_x11_transient_for(display_, window, owner);
  }
  void focus(NativeWindowId window) override { focus_x11_window(display_, window); }

 private:
  _XDisplay* display_;
};

// A toolkit on another window system (Wayland, offscreen): its own defaults stand.
class ToolkitDefaults : public WindowSystem {
 public:
  void request_dark_frame(NativeWindowId) override {}
  Result<void> set_owner(NativeWindowId, NativeWindowId) override { return {}; }
  void focus(NativeWindowId) override {}
};

}  // namespace

std::unique_ptr<WindowSystem> window_system_of_this_desktop() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return std::make_unique<ToolkitDefaults>();
  return std::make_unique<X11WindowSystem>(x11->display());
}

}  // namespace vp::platform
