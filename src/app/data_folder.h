#pragma once
// The per-user application data folder: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when XDG_DATA_HOME is unset, empty or relative.
#include <filesystem>
#include <optional>
#include <string>

namespace vp::app {

// Nothing when neither XDG_DATA_HOME nor HOME gives an absolute folder.
std::optional<std::filesystem::path> app_data_folder(const std::string& app_identifier);

}  // namespace vp::app
