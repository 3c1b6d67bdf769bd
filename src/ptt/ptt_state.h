#pragma once
// The process-wide push-to-talk values: written at start-up and by
// update_settings, read by the global input callbacks. Each value is created
// with its default by whichever code touches it first.
#include "common/guarded.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vp::ptt {

Guarded<std::string>& current_ptt_key();             // default "T"
Guarded<std::string>& current_ptt_type();            // default "keyboard"
Guarded<std::uint64_t>& current_ptt_mouse_button();  // default 0 (none)
std::atomic<bool>& ptt_active();                     // default false

// Creates the three values that nothing has touched yet.
void ensure_ptt_values_exist();

}  // namespace vp::ptt
