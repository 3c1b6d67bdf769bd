/*
 * Decides whether a page may run a window-layer or add-on command and whether the link opener may
 * take a URL. The grant table is built from a flat key list on first use, sorted by key and kept
 * until the program ends; check_page_call relies on that order for its binary search. Both checks
 * share one convention: an empty optional permits the call, a text is the refusal to report.
 * Whatever matches no entry is refused.
 */
#include "grants.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vp::config {
namespace {

// Each entry's window_labels is a span over this array, not a copy, so the array needs static
// storage. A label added here receives the whole key list below.
constexpr std::string_view kGrantedWindows[] = {kMainWindowLabel, kTxlogWindowLabel};

// The default sets of the window layer's nine groups and the three add-on
// modules'. The key-value store ("plugin:store|...") is deliberately absent:
// its page-side API exists, but every call of it is refused.
// clang-format off
constexpr std::string_view kGrantedKeys[] = {
    // app
    "plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:app|bundle_type",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|framework_version",
    // event
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
    // image
    "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|new", "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert",
    "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|items", "plugin:menu|get",
    "plugin:menu|popup", "plugin:menu|create_default", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu", "plugin:menu|text", "plugin:menu|set_text",
    "plugin:menu|is_enabled", "plugin:menu|set_enabled", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|is_checked", "plugin:menu|set_checked", "plugin:menu|set_icon",
    // path
    "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize",
    "plugin:path|join", "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename",
    "plugin:path|is_absolute",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|new", "plugin:tray|get_by_id", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_menu", "plugin:tray|set_tooltip", "plugin:tray|set_title",
    "plugin:tray|set_visible", "plugin:tray|set_temp_dir_path", "plugin:tray|set_icon_as_template",
    "plugin:tray|set_show_menu_on_left_click",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|webview_position",
    "plugin:webview|webview_size", "plugin:webview|internal_toggle_devtools",
    // window
    "plugin:window|get_all_windows", "plugin:window|scale_factor", "plugin:window|inner_position",
    "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|outer_size",
    "plugin:window|is_fullscreen", "plugin:window|is_minimized", "plugin:window|is_maximized",
    "plugin:window|is_focused", "plugin:window|is_decorated", "plugin:window|is_resizable",
    "plugin:window|is_maximizable", "plugin:window|is_minimizable", "plugin:window|is_closable",
    "plugin:window|is_visible", "plugin:window|is_enabled", "plugin:window|title",
    "plugin:window|current_monitor", "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point", "plugin:window|available_monitors",
    "plugin:window|cursor_position", "plugin:window|theme", "plugin:window|is_always_on_top",
    "plugin:window|internal_toggle_maximize",
    // link opener
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // process control
    "plugin:process|exit", "plugin:process|restart",
    // updater
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
    "plugin:updater|download_and_install",
};
// clang-format on

std::vector<GrantEntry> build_grant_table() {
  std::vector<GrantEntry> table;
  for (std::string_view key : kGrantedKeys) table.push_back({key, kGrantedWindows, true});
  // The list above is grouped by topic, with "plugin:app|version" ahead of "plugin:app|name", so
  // without this sort the binary search could miss granted keys.
  std::sort(table.begin(), table.end(),
            [](const GrantEntry& a, const GrantEntry& b) { return a.command_key < b.command_key; });
  return table;
}

constexpr std::string_view kOpenUrlAllowList[] = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

// The local static is initialised once, even if several threads make the first call together, and
// the returned span stays valid until program exit.
std::span<const GrantEntry> grant_table() {
  static const std::vector<GrantEntry> table = build_grant_table();
  return table;
}

// Nothing is checked or escaped, so group must not contain a bar: "a|b" with "c" gives
// "plugin:a|b|c", whose group reads back as "a".
std::string command_key(std::string_view group, std::string_view command) {
  std::string key(kCommandKeyPrefix);
  key += group;
  key += '|';
  key += command;
  return key;
}

// The result is a view into key and must not outlive its characters. For "plugin:app|version" the
// rest is "app|version", the bar is at 3 and the result is "app".
std::string_view command_group(std::string_view key) {
  if (!key.starts_with(kCommandKeyPrefix)) return {};
  const auto rest = key.substr(kCommandKeyPrefix.size());
  const auto bar = rest.find('|');
  return bar == std::string_view::npos ? std::string_view{} : rest.substr(0, bar);
}

std::string not_allowed_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

Refusal check_page_call(std::string_view window_label, std::string_view page_origin,
                        std::string_view local_origin, std::string_view key) {
  const auto table = grant_table();
  // This finds the first key not less than the wanted one, which may be another key or the end, so
  // both are tested before the entry is used.
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const GrantEntry& e, std::string_view k) { return e.command_key < k; });
  if (it != table.end() && it->command_key == key) {
    // An empty local_origin matches no page; without that test an empty page_origin would compare
    // equal to it and pass.
    const bool page_matches = !it->local_pages_only || (!local_origin.empty() && page_origin == local_origin);
    const auto& labels = it->window_labels;
    const bool window_matches = std::find(labels.begin(), labels.end(), window_label) != labels.end();
    if (page_matches && window_matches) return std::nullopt;
  }
  // An ungranted key, a foreign page and a wrong window all end in the same text, so the caller
  // cannot tell which test failed.
  return not_allowed_text(key);
}

std::span<const std::string_view> open_url_allow_list() { return kOpenUrlAllowList; }

// A final star turns the pattern into a case-sensitive prefix: "tel:*" becomes "tel:" and matches
// "tel:112" but not "TEL:112". A star elsewhere is an ordinary character.
bool url_matches_pattern(std::string_view pattern, std::string_view url) {
  if (pattern.ends_with('*')) return url.starts_with(pattern.substr(0, pattern.size() - 1));
  return url == pattern;
}

Refusal check_open_url(std::string_view url) {
  for (std::string_view pattern : kOpenUrlAllowList) {
    if (url_matches_pattern(pattern, url)) return std::nullopt;
  }
  return "Not allowed to open url " + std::string(url);
}

}  // namespace vp::config
