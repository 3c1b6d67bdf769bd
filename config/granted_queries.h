#pragma once
// The granted page commands that are plain queries needing no window: the
// application group's name/version/identifier and the path group. Window and
// web-view queries need the window layer and live there.
#include "app_config.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vp::config {

struct QueryOutcome {
  std::optional<nlohmann::json> value;  // set on success
  std::string error;                    // the rejection text otherwise

  static QueryOutcome ok(nlohmann::json v) { return {std::move(v), {}}; }
  static QueryOutcome fail(std::string text) { return {std::nullopt, std::move(text)}; }
};

// Folders the path group resolves against, named as the page names them
// ("AppData", "AppConfig", "AppCache", "AppLocalData", "AppLog", "Home",
// "Data", "Config", "Cache", "Temp", "Resource", ...), plus the working folder
// for "resolve". The window layer fills them in once.
struct BaseDirectories {
  std::map<std::string, std::string, std::less<>> by_name;
  std::string current_dir;
};

// "plugin:app|version", "|name", "|identifier", "|bundle_type", "|framework_version".
// Nothing when the key is not one of them.
std::optional<QueryOutcome> run_app_query(std::string_view command_key, const AppConfig& config,
                                          std::string_view framework_version);

// "plugin:path|resolve_directory", "|resolve", "|normalize", "|join", "|dirname",
// "|extname", "|basename", "|is_absolute" on POSIX paths. Nothing when the key
// is not one of them.
std::optional<QueryOutcome> run_path_query(std::string_view command_key, const nlohmann::json& args,
                                           const BaseDirectories& directories);

// Lexical POSIX path helpers behind the path group.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view current_dir);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_extname(std::string_view path);

}  // namespace vp::config
