/*
 * Copies the compiled-in configuration into one GeneratedContext. Its texts become strings of its
 * own, while the icons stay spans over image data held elsewhere, which must outlive the context.
 * Small helpers pack the background colour and join the web engine's switch lists.
 */
#include "app/generated_context.h"

#include "app_config.h"
#include "app_icons.h"
#include "page_scripts.h"

namespace vp::app {
namespace {

// The console's web storage and cookies belong to its origin, so the port is
// taken from a fixed list in order, never at random while one of them is free.
constexpr std::uint16_t kLocalOriginPorts[] = {17345, 17346, 17347, 17348, 17349, 17350, 17351, 17352};

// Packs the colour as 0xRRGGBB without alpha: red 18, green 52 and blue 86 give 0x123456. Widening
// to 32 bits comes before the shifts.
std::uint32_t rgb_of(const config::RgbaColor& color) {
  return (std::uint32_t{color.red} << 16) | (std::uint32_t{color.green} << 8) | color.blue;
}

}  // namespace

std::string chromium_flags(const std::string& browser_args, const std::string& inherited) {
  // Inherited text of only spaces and tabs counts as nothing, so the configured switches come back
  // unchanged, with no blank added at the end.
  if (inherited.find_first_not_of(" \t") == std::string::npos) return browser_args;
  return browser_args + " " + inherited;
}

GeneratedContext create_generated_context(config::EmbeddedAssetTable assets) {
  const config::AppConfig& app = config::app_config();
  const config::WindowConfig& window = app.main_window;

  GeneratedContext context;
  context.product_name = std::string(app.product.product_name);
  context.version = std::string(app.product.version);
  context.app_identifier = std::string(app.product.identifier);
  context.window_class = std::string(window.window_classname);
  context.browser_args = std::string(window.additional_browser_args);
  context.background_rgb = rgb_of(window.background_color);
  context.origin_ports.assign(std::begin(kLocalOriginPorts), std::end(kLocalOriginPorts));

  WindowSpec main;
  main.label = std::string(window.label);
  main.page = std::string(window.url);
  main.title = std::string(window.title);
  main.width = window.width;
  main.height = window.height;
  main.min_width = window.min_width;
  main.min_height = window.min_height;
  main.center = window.center;
  // The specification is filled in either way, but a window configured not to be created leaves
  // the list empty.
  if (window.create) context.windows.push_back(main);

  context.content_security_policy = std::string(app.security.content_security_policy);
  context.inject_global_api = app.inject_global_api;
  // The flag is recorded and also decides here whether scripts are copied, so page_scripts stays
  // empty when it is false.
  if (app.inject_global_api) {
    for (const config::PageScript& script : config::injected_page_scripts()) {
      context.page_scripts.emplace_back(script.source);
    }
  }
  for (const config::AppIcon& icon : config::app_icons()) context.window_icons.push_back(icon.png);
  context.tray_icon = config::window_icon_png();
  context.tray_tooltip = std::string(app.tray.tooltip);
  context.assets = assets;
  return context;
}

}  // namespace vp::app
