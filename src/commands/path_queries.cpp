/*
 * Answers the path commands by editing text alone: nothing here looks at the disk, so links are
 * not followed and a path need not exist. A handler from the table reads its arguments through
 * string_arg or strings_arg, turns an empty result into a bad_arg rejection, and otherwise calls
 * one of the public helpers. Joining and resolving both finish in normalize_path, so its rules
 * shape their results too.
 */
#include "commands/path_queries.h"

#include "commands/command_texts.h"

#include <optional>
#include <vector>

namespace vp::commands {
namespace {

// Empty segments are dropped, so "/a//b/" gives "a" and "b". The views point into the caller's
// text and must not outlive it.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) segments.push_back(path.substr(start, end - start));
    // After the last segment end equals the size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  return segments;
}

// The path without trailing slashes, "/" kept as is.
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Absent and wrongly typed look the same here. Required arguments have bad_arg tell them apart;
// optional ones fall back to a default in both cases.
std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// One item that is not a string refuses the whole list, while an empty array is accepted.
std::optional<std::vector<std::string>> strings_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The rejection of a call whose argument is absent or of the wrong type.
Failure bad_arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
  // A key that is present but null counts as the wrong type, not as missing.
  if (!args.is_object() || !args.contains(key)) return Failure(missing_arg_text(key, command));
  return Failure(invalid_args_text(
      key, command,
      key == "paths" ? "invalid type, expected a sequence of strings" : "invalid type, expected a string"));
}

}  // namespace

// Keeps a stack of segments on which ".." removes the name before it. "/a/./b/../c/" leaves a and
// c and gives "/a/c/": a trailing slash survives.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto segment : segments_of(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // Only a real name can be cancelled, so "../.." keeps both steps. In an absolute path a ".."
      // at the root is dropped: "/../a" gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // A relative path that cancels out still needs a text: "a/.." gives "." and "a/../" gives "./".
  if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  if (trailing && out != "/") out += '/';
  return out;
}

// A later part with a leading slash does not start over: "/a" and "/b" give "/a/b". With no parts,
// or only empty ones, the result is ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

// Works from the last part backwards and stops at the first absolute one, since anything before it
// has no effect: "/a", "b", "/c", "d" give "/c/d".
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view current_dir) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (it->front() == '/') break;
  }
  // No part was absolute, so the working folder goes in front; without any non-empty part it is
  // the whole answer.
  if (resolved.empty() || resolved.front() != '/') {
    resolved = std::string(current_dir) + (resolved.empty() ? "" : "/" + resolved);
  }
  // The trimmed view points into normalize_path's temporary, so it has to be copied within this
  // same expression.
  return std::string(trim_trailing_slashes(normalize_path(resolved)));
}

// "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".".
std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing_slashes(path);
  if (path == "/") return "/";
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(trim_trailing_slashes(path.substr(0, slash == 0 ? 1 : slash)));
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name must be longer than the extension, so ".txt" with ext ".txt" stays whole instead of
  // becoming empty.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

// Only the last dot counts: "a.tar.gz" gives ".gz".
std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";  // ".bashrc" has no extension
  return name.substr(dot);
}

namespace {

Result<nlohmann::json> resolve_directory(std::string_view key, const nlohmann::json& args,
                                         const BaseDirectories& directories) {
  const auto name = string_arg(args, "directory");
  if (!name) return bad_arg(args, "directory", key);
  const auto base = directories.by_name.find(*name);
  // A folder listed with an empty path is treated like an unknown one.
  if (base == directories.by_name.end() || base->second.empty()) {
    return Failure("unknown path: no " + *name + " folder on this system");
  }
  const auto rest = string_arg(args, "path").value_or("");
  // Without a "path" argument the folder is returned exactly as stored, not normalized.
  return rest.empty() ? base->second : join_paths({base->second, rest});
}

Result<nlohmann::json> resolve(std::string_view key, const nlohmann::json& args,
                               const BaseDirectories& directories) {
  const auto parts = strings_arg(args, "paths");
  if (!parts) return bad_arg(args, "paths", key);
  return resolve_paths(*parts, directories.current_dir);
}

Result<nlohmann::json> join(std::string_view key, const nlohmann::json& args, const BaseDirectories&) {
  const auto parts = strings_arg(args, "paths");
  if (!parts) return bad_arg(args, "paths", key);
  return join_paths(*parts);
}

// The commands that take one "path" text.
template <auto Answer>
Result<nlohmann::json> on_path(std::string_view key, const nlohmann::json& args, const BaseDirectories&) {
  // Each Answer makes its own instance, which fits the table's plain function pointer. Answer also
  // gets args so that basename can read its optional "ext".
  const auto path = string_arg(args, "path");
  if (!path) return bad_arg(args, "path", key);
  return Answer(*path, args);
}

nlohmann::json normalize(const std::string& path, const nlohmann::json&) { return normalize_path(path); }
nlohmann::json dirname(const std::string& path, const nlohmann::json&) { return path_dirname(path); }
nlohmann::json extname(const std::string& path, const nlohmann::json&) { return path_extname(path); }
nlohmann::json is_absolute(const std::string& path, const nlohmann::json&) {
  return !path.empty() && path.front() == '/';
}
nlohmann::json basename(const std::string& path, const nlohmann::json& args) {
  return path_basename(path, string_arg(args, "ext").value_or(""));
}

constexpr PathCommand kPathCommands[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", on_path<normalize>},
    {"join", join},
    {"dirname", on_path<dirname>},
    {"extname", on_path<extname>},
    {"basename", on_path<basename>},
    {"is_absolute", on_path<is_absolute>},
};

}  // namespace

std::span<const PathCommand> path_commands() { return kPathCommands; }

}  // namespace vp::commands
