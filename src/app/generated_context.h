#pragma once
// Everything the application is built from, compiled in and fixed for the
// life of the process. Built once, on the context-creation thread.
#include "asset_table.h"
#include "commands/app_handle.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vp::app {

struct GeneratedContext {
  std::string product_name;
  std::string version;
  std::string app_identifier;  // names the data folder
  std::string window_class;    // X11 WM_CLASS class of the windows
  std::string browser_args;    // the web engine's complete switch list
  std::uint32_t background_rgb = 0;
  // The local origin's port: the first of these that is free, so a lasting
  // clash still gives the same origin (and web storage) on every start.
  std::vector<std::uint16_t> origin_ports;
  std::vector<WindowSpec> windows;  // created before the setup step
  // The policy that HTML answers carry, with the script hashes added.
  std::string content_security_policy;
  // Injected after the bridge into every page, in this order; empty when the
  // pages get no host API at all.
  bool inject_global_api = true;
  std::vector<std::string> page_scripts;
  // The application image at each size (PNG): every window's icon.
  std::vector<std::span<const unsigned char>> window_icons;
  std::span<const unsigned char> tray_icon;
  std::string tray_tooltip;
  config::EmbeddedAssetTable assets;
};

// The web engine's switch list: the configured switches, then those already
// in the environment (kept for tests and diagnostics).
std::string chromium_flags(const std::string& browser_args, const std::string& inherited);

// Built from the compiled-in application configuration.
GeneratedContext create_generated_context(config::EmbeddedAssetTable assets);

}  // namespace vp::app
