/*
 * Finds the calling page's window by its label; without an application or bridge, gives null.
 */
#include "app/page_commands/page_call_context.h"

#include "app/application.h"
#include "app/host_bridge.h"

namespace vp::app {

WebWindow* PageCallContext::caller_window() const {
  if (!app || !bridge) return nullptr;
  return app->window(bridge->window_label().toStdString());
}

}  // namespace vp::app
