#pragma once
// The global input poller: samples the whole desktop's key and mouse-button
// state and reports each change to the registered callbacks. Key callbacks
// run on the poller's keyboard thread, mouse callbacks on its mouse thread.
#include "common/result.h"
#include "keys/key_identity.h"
#include "platform/callback_registry.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace vp::platform {

using KeyCallback = CallbackRegistry<keys::Key>::Callback;
using MouseCallback = CallbackRegistry<std::uint64_t>::Callback;  // host numbering 1..5

class InputPoller {
 public:
  virtual ~InputPoller() = default;

  Registration on_key_down(KeyCallback callback) { return key_down_.add(std::move(callback)); }
  Registration on_key_up(KeyCallback callback) { return key_up_.add(std::move(callback)); }
  Registration on_mouse_down(MouseCallback callback) { return mouse_down_.add(std::move(callback)); }
  Registration on_mouse_up(MouseCallback callback) { return mouse_up_.add(std::move(callback)); }

  // How many callbacks are installed, over all four kinds.
  std::size_t callback_count() const {
    return key_down_.size() + key_up_.size() + mouse_down_.size() + mouse_up_.size();
  }

 protected:
  void report_key_down(keys::Key key) const { key_down_.call(key); }
  void report_key_up(keys::Key key) const { key_up_.call(key); }
  void report_mouse_down(std::uint64_t button) const { mouse_down_.call(button); }
  void report_mouse_up(std::uint64_t button) const { mouse_up_.call(button); }

 private:
  CallbackRegistry<keys::Key> key_down_;
  CallbackRegistry<keys::Key> key_up_;
  CallbackRegistry<std::uint64_t> mouse_down_;
  CallbackRegistry<std::uint64_t> mouse_up_;
};

// The desktop's poller, sampling every `interval`: the first sample is taken
// before this returns and only later changes are reported. Fails with the
// reason when the desktop cannot be polled. Each platform folder defines it.
Result<std::unique_ptr<InputPoller>> start_input_poller(std::chrono::milliseconds interval);

}  // namespace vp::platform
