#include "ptt/ptt_monitor.h"

#include "ptt/ptt_state.h"

#include <cstdlib>

namespace vp::ptt {
namespace {

// Set once when the callbacks are installed; never cleared.
std::atomic_flag device_handler_installed;

PttMonitoring* kept_monitoring = nullptr;

// The poller lives as long as the process, but its threads must stop before
// the values they read are destroyed at exit.
void stop_monitoring_at_exit() {
  delete kept_monitoring;
  kept_monitoring = nullptr;
}

}  // namespace

Result<PttMonitoring> install_ptt_monitoring(const PollerStarter& start_poller, std::atomic_flag& installed,
                                             const PttCallbackContext& context) {
  auto fail = [&](std::string error) {
    context.print("Failed to initialize device handler: " + error);
    return Failure(std::move(error));
  };

  PttMonitoring monitoring;
  monitoring.poller = start_poller(kPollInterval);
  if (!monitoring.poller) return fail("Could not initialize device event handler");
  context.print("Successfully initialized global device event handler");

  platform::InputPoller& poller = *monitoring.poller;
  auto& regs = monitoring.registrations;
  regs.push_back(poller.on_key_down([context](keys::Key k) { on_ptt_key_down(context, k); }));
  regs.push_back(poller.on_key_up([context](keys::Key k) { on_ptt_key_up(context, k); }));
  regs.push_back(poller.on_mouse_down([context](std::uint64_t b) { on_ptt_mouse_down(context, b); }));
  regs.push_back(poller.on_mouse_up([context](std::uint64_t b) { on_ptt_mouse_up(context, b); }));

  if (installed.test_and_set()) {
    regs.clear();  // removes the callbacks
    return fail("Failed to set global device handler");
  }
  context.print("Global PTT monitoring initialized");
  return monitoring;
}

Result<void> start_global_ptt_monitoring(std::shared_ptr<EventSink> sink) {
  ensure_ptt_values_exist();
  const PollerStarter start_poller = [](std::chrono::milliseconds interval) {
    // The reason is not part of the start-up line, which names the handler only.
    auto started = platform::start_input_poller(interval);
    return started ? std::move(started).value() : nullptr;
  };
  auto result = install_ptt_monitoring(start_poller, device_handler_installed,
                                       {process_ptt_values(), std::move(sink), print_line_to_stdout});
  if (!result) return Failure(result.error());
  kept_monitoring = new PttMonitoring(std::move(result).value());
  std::atexit(stop_monitoring_at_exit);
  return {};
}

}  // namespace vp::ptt
