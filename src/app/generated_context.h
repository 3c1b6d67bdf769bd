#pragma once
// Everything the application is built from, compiled in and fixed for the
// life of the process. Built once, on the context-creation thread.
#include "asset_table.h"
#include "commands/app_handle.h"

#include <cstdint>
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
  std::uint16_t preferred_port = 0;  // the local origin's port when it is free
  std::vector<WindowSpec> windows;   // created before the setup step
  config::EmbeddedAssetTable assets;
};

GeneratedContext create_generated_context(config::EmbeddedAssetTable assets);

}  // namespace vp::app
