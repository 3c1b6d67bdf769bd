/*
 * Builds the command registry by passing one local object through each group's add function, then
 * through the plugins in the order given, and returns it by value. The plugins are only borrowed
 * for these calls; their owner keeps them.
 */
#include "app/page_commands/page_command_registry.h"

#include "app/page_commands/core_commands.h"
#include "app/page_commands/event_commands.h"
#include "app/page_commands/unsupported_commands.h"
#include "app/page_commands/window_commands.h"
#include "app/plugin.h"
#include "commands/host_commands.h"

namespace vp::app {

PageCommandRegistry build_page_commands(std::span<const std::unique_ptr<Plugin>> plugins) {
  PageCommandRegistry registry;
  commands::add_host_commands(registry);
  add_app_commands(registry);
  add_event_commands(registry);
  add_path_commands(registry);
  add_webview_commands(registry);
  add_window_commands(registry);
  add_unsupported_commands(registry);
  for (const auto& plugin : plugins) plugin->add_commands(registry);
  return registry;
}

}  // namespace vp::app
