#pragma once
// Files compiled into the program at build time (see embed_files.cmake).
#include <span>
#include <string_view>

namespace vp::config {

struct EmbeddedFile {
  std::string_view name;
  std::span<const unsigned char> bytes;

  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

// config/page_scripts/*.js, in the order the host injects them.
std::span<const EmbeddedFile> page_script_files();
// icons/NxN.png, smallest first.
std::span<const EmbeddedFile> icon_files();

}  // namespace vp::config
