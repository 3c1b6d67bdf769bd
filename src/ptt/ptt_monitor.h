#pragma once
// Global push-to-talk monitoring: starts the input poller and installs the
// four push-to-talk callbacks for the life of the process.
#include "common/event_sink.h"
#include "common/result.h"
#include "platform/input_poller.h"
#include "ptt/ptt_callbacks.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp::ptt {

inline constexpr std::chrono::milliseconds kPollInterval{50};

// Prints the start-up lines; on failure prints
// "Failed to initialize device handler: <text>" and fails with the text.
Result<void> start_global_ptt_monitoring(std::shared_ptr<EventSink> sink);

// The parts behind start_global_ptt_monitoring, replaceable for tests.
using PollerStarter =
    std::function<std::unique_ptr<platform::InputPoller>(std::chrono::milliseconds interval)>;

struct PttMonitoring {
  std::unique_ptr<platform::InputPoller> poller;
  std::vector<platform::Registration> registrations;  // key down, key up, mouse down, mouse up
};

// Starts the poller, registers the callbacks and sets `installed` (once per
// process); what must be kept running, or the error text.
Result<PttMonitoring> install_ptt_monitoring(const PollerStarter& start_poller, std::atomic_flag& installed,
                                             const PttCallbackContext& context);

}  // namespace vp::ptt
