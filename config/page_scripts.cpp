/*
 * Offers the embedded page scripts as an ordered list or by exact name; both hand out views of the
 * embedded bytes, not copies.
 */
#include "page_scripts.h"

#include "embedded_files.h"

namespace vp::config {

std::vector<PageScript> injected_page_scripts() {
  std::vector<PageScript> scripts;
  for (const auto& file : page_script_files()) scripts.push_back({file.name, file.text()});
  return scripts;
}

std::optional<std::string_view> page_script(std::string_view name) {
  for (const auto& file : page_script_files()) {
    if (file.name == name) return file.text();
  }
  return std::nullopt;
}

}  // namespace vp::config
