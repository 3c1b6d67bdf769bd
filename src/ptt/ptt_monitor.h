#pragma once
// Global push-to-talk monitoring: starts the input poller and installs the
// four push-to-talk callbacks for the life of the process.
#include "common/event_sink.h"

#include <memory>
#include <optional>
#include <string>

namespace vp::ptt {

// Prints the start-up lines; on failure prints
// "Failed to initialize device handler: <text>" and answers the text.
std::optional<std::string> start_global_ptt_monitoring(std::shared_ptr<EventSink> sink);

}  // namespace vp::ptt
