#pragma once
// The global input poller on X11: one thread samples the keyboard
// (XQueryKeymap, keycodes turned into keys through the current layout's
// keysyms), one the mouse buttons (XInput 2), each on its own connection.
#include "platform/input_poller.h"

#include <chrono>
#include <memory>

namespace vp::platform {

// Polls the display named by DISPLAY every `interval`; the first sample is
// taken before this returns and only later changes are reported. Fails when
// there is no display or it lacks XKB or XInput 2.0. Destroying the poller
// stops and joins both threads. It is this platform's start_input_poller().
Result<std::unique_ptr<InputPoller>> start_x11_input_poller(std::chrono::milliseconds interval);

}  // namespace vp::platform
