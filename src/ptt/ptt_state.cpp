/*
 * Keeps each push-to-talk value in a function-local static, which is built once on the first call,
 * even if several threads arrive together, and is reached by reference from then on.
 */
#include "ptt/ptt_state.h"

namespace vp::ptt {

Guarded<std::string>& current_ptt_key() {
  static Guarded<std::string> value{"T"};
  return value;
}

Guarded<std::string>& current_ptt_type() {
  static Guarded<std::string> value{"keyboard"};
  return value;
}

Guarded<std::uint64_t>& current_ptt_mouse_button() {
  static Guarded<std::uint64_t> value{0};
  return value;
}

std::atomic<bool>& ptt_active() {
  static std::atomic<bool> value{false};
  return value;
}

// Called before the monitor registers its exit handler. Exit work runs in reverse order, so the
// poller threads stop before these values are destroyed.
void ensure_ptt_values_exist() {
  current_ptt_key();
  current_ptt_type();
  current_ptt_mouse_button();
}

}  // namespace vp::ptt
