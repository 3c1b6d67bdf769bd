#pragma once
// Every fixed property of the application, compiled into the program: product
// and package information, the main window, the web layer's security settings,
// the tray icon and the updater settings. Nothing here changes at run time.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string_view>

namespace vp::config {

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::string_view pre_release;     // empty: none
  std::string_view build_metadata;  // empty: none
};

struct ProductInfo {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;      // reverse-domain; names the per-user folders
  std::string_view front_end_dist;  // console build output, relative to the host sources
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct RgbaColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

enum class WindowTheme { Dark };

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // an application page, served from the local origin
  std::string_view title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  WindowTheme theme = WindowTheme::Dark;
  RgbaColor background_color;
  // false: files dropped on the window are not taken by the host; every drag
  // event stays with the page.
  bool drag_drop_enabled = true;
  std::string_view window_classname;
  // The complete switch list of the web engine; both windows pass it unchanged.
  std::string_view additional_browser_args;
  bool use_https_scheme = false;
  bool create = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorated = true;
  bool shadow = true;
  bool visible = true;
  bool focused = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

struct SecurityConfig {
  std::string_view content_security_policy;
  // The asset server adds the script hashes to script-src of HTML answers.
  bool add_script_hashes_to_policy = true;
  bool freeze_prototype = false;
};

struct TrayConfig {
  std::string_view icon_path;  // the 32 x 32 application image
  std::string_view tooltip;
  std::string_view id;
  bool has_menu = false;
  bool icon_as_template = false;
};

struct UpdaterConfig {
  bool dangerous_insecure_transport_protocol = false;
  std::span<const std::string_view> endpoints;  // placeholder; the update check replaces it
  std::string_view pubkey;                      // base64 of the two-line minisign public-key file
  std::string_view windows_install_mode;
  // A package larger than this is refused before it is written (an installer
  // is tens of megabytes; this leaves room for many times that).
  std::uint64_t max_package_bytes = 0;
};

struct AppConfig {
  ProductInfo product;
  PackageInfo package;
  WindowConfig main_window;
  SecurityConfig security;
  TrayConfig tray;
  UpdaterConfig updater;
  bool inject_global_api = true;  // every page receives the host bridge object
  std::span<const std::string_view> bundle_icons;
};

const AppConfig& app_config();

// The updater's settings as the JSON object the updater module reads.
nlohmann::json updater_settings_json(const UpdaterConfig& updater);

}  // namespace vp::config
