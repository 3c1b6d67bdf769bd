/*
 * Checks the bridge, then the page's origin, then its listeners at each delivery; an event that
 * fails one check is dropped, not queued.
 */
#include "app/page_events.h"

#include "app/host_bridge.h"
#include "app/web_window.h"

namespace vp::app {

void deliver_event(WebWindow& window, const std::string& own_origin, const std::string& event,
                   const std::string& payload_json) {
  HostBridge* bridge = window.bridge();
  if (bridge && bridge->page_origin() == own_origin && bridge->listens_to(event)) {
    bridge->deliver_event(event, payload_json);
  }
}

}  // namespace vp::app
