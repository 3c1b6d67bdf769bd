#pragma once
// The path group's commands: lexical POSIX path operations and the folders
// the page names, answered from the page's arguments without a window.
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vp::commands {

// Folders the path group resolves against, named as the page names them
// ("AppData", "AppConfig", "AppCache", "AppLocalData", "AppLog", "Home",
// "Data", "Config", "Cache", "Temp", "Resource", ...), plus the working folder
// for "resolve". The window layer fills them in once.
struct BaseDirectories {
  std::map<std::string, std::string, std::less<>> by_name;
  std::string current_dir;
};

// One command: `key` is its whole command key, for the invalid-argument texts.
using PathQuery = Result<nlohmann::json> (*)(std::string_view key, const nlohmann::json& args,
                                             const BaseDirectories& directories);

struct PathCommand {
  std::string_view name;  // "resolve_directory", "join", ...
  PathQuery run;
};

// resolve_directory, resolve, normalize, join, dirname, extname, basename, is_absolute.
std::span<const PathCommand> path_commands();

// Lexical POSIX path helpers behind the path group.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view current_dir);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_extname(std::string_view path);

}  // namespace vp::commands
