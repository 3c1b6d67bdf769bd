/*
 * Builds the path from the environment alone: nothing is created or checked on disk, and an empty
 * variable fails the absolute test just as a relative one does.
 */
#include "app/data_folder.h"

#include <cstdlib>

namespace vp::app {

std::optional<std::filesystem::path> app_data_folder(const std::string& app_identifier) {
  namespace fs = std::filesystem;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / app_identifier;
  }
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share" / app_identifier;
  }
  return std::nullopt;
}

}  // namespace vp::app
