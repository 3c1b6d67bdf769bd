#pragma once
// Host events reach a window's page only while it is a page of the
// application's own origin that listens to the event.
#include <string>

namespace vp::app {

class WebWindow;

void deliver_event(WebWindow& window, const std::string& own_origin, const std::string& event,
                   const std::string& payload_json);

}  // namespace vp::app
