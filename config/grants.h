#pragma once
// The compiled-in permission grants of the window layer's and the add-on
// modules' commands, and the link opener's URL scope. The host's own commands
// are not governed here.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vp::config {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kTxlogWindowLabel = "txlog-popout";

// Keys look like "plugin:window|title": "plugin:", group, "|", command.
inline constexpr std::string_view kCommandKeyPrefix = "plugin:";

// The text of a refused call, or nothing when the call is allowed.
using Refusal = std::optional<std::string>;

struct GrantEntry {
  std::string_view command_key;
  std::span<const std::string_view> window_labels;  // matched exactly
  bool local_pages_only = true;                     // only pages of the host's local origin
};

// Every granted command, sorted by key.
std::span<const GrantEntry> grant_table();

std::string command_key(std::string_view group, std::string_view command);

// The group of a command key ("window" of "plugin:window|title"); empty for
// anything that is not a command key.
std::string_view command_group(std::string_view key);

std::string not_allowed_text(std::string_view command_key);

// Nothing when the page may make the call; otherwise the refusal text "Command <key> not allowed by ACL".
// page_origin and local_origin are "scheme://host:port" without a trailing "/".
Refusal check_page_call(std::string_view window_label, std::string_view page_origin,
                        std::string_view local_origin, std::string_view command_key);

// The link opener's allow list; "*" at the end matches any rest.
std::span<const std::string_view> open_url_allow_list();

bool url_matches_pattern(std::string_view pattern, std::string_view url);

// Nothing when open_url may open this URL; otherwise "Not allowed to open url <url>".
Refusal check_open_url(std::string_view url);

}  // namespace vp::config
