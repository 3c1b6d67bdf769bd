#pragma once
// The add-on modules' page scripts that the host injects into every page of
// every window, after its bridge object and before the page's own scripts.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vp::config {

struct PageScript {
  std::string_view name;    // file name, e.g. "link_hook.js"
  std::string_view source;  // JavaScript text
};

// In injection order: link-opener API, link hook, process control,
// key-value store, updater. Each adds its member only where the bridge exists.
std::vector<PageScript> injected_page_scripts();

std::optional<std::string_view> page_script(std::string_view name);

}  // namespace vp::config
