#include "app/generated_context.h"

namespace vp::app {

// The one place these values live until the application configuration supplies them.
GeneratedContext create_generated_context(config::EmbeddedAssetTable assets) {
  GeneratedContext context;
  context.product_name = "Vellicor Panel";
  context.version = "5.8.0";
  context.app_identifier = "app.vellicor.panel";
  context.window_class = "VellicorPanel";
  context.browser_args =
      "--use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required "
      "--force-dark-mode";
  context.background_rgb = 0x1a1a1a;
  context.preferred_port = 17345;
  WindowSpec main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Vellicor Panel";
  main.width = 1200;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 600;
  main.center = true;
  context.windows.push_back(main);
  context.assets = assets;
  return context;
}

}  // namespace vp::app
