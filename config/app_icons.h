#pragma once
// The application image at every size, as PNG bytes compiled into the program:
// the window icon, the tray icon and the icon the desktop entry names.
#include <span>
#include <vector>

namespace vp::config {

struct AppIcon {
  int size;  // width = height in pixels
  std::span<const unsigned char> png;
};

// Smallest first: 16, 24, 32, 48, 64, 128, 256.
std::vector<AppIcon> app_icons();

// The 32 x 32 image: every window's default icon and the tray icon.
std::span<const unsigned char> window_icon_png();

}  // namespace vp::config
