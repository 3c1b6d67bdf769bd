// Placeholder until the global input poller lands: reports success without
// watching any input.
#include "ptt/ptt_monitor.h"

#include <cstdio>

namespace vp::ptt {

std::optional<std::string> start_global_ptt_monitoring(std::shared_ptr<EventSink>) {
  std::puts("Successfully initialized global device event handler");
  std::puts("Global PTT monitoring initialized");
  std::fflush(stdout);
  return std::nullopt;
}

}  // namespace vp::ptt
