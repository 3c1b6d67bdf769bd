/*
 * Turns the embedded icon files into a list of sizes and PNG bytes, taking each size from the file
 * name.
 */
#include "app_icons.h"

#include "embedded_files.h"

#include <charconv>
#include <string_view>

namespace vp::config {
namespace {

int size_from_name(std::string_view name) {  // "32x32.png" -> 32
  // Parsing stops at the "x"; a name without leading digits gives 0.
  int size = 0;
  std::from_chars(name.data(), name.data() + name.size(), size);
  return size;
}

}  // namespace

std::vector<AppIcon> app_icons() {
  std::vector<AppIcon> icons;
  for (const auto& file : icon_files()) icons.push_back({size_from_name(file.name), file.bytes});
  return icons;
}

std::span<const unsigned char> window_icon_png() {
  for (const auto& icon : app_icons()) {
    if (icon.size == 32) return icon.png;
  }
  return {};
}

}  // namespace vp::config
