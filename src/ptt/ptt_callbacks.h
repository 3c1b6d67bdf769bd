#pragma once
// The four input callbacks of global push-to-talk. Each turns a matching
// press or release of the configured key or mouse button into "ptt-event"
// for every page; ptt_active makes a held key (auto-repeat) emit only once.
#include "common/event_sink.h"
#include "common/guarded.h"
#include "keys/key_identity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vp::ptt {

// Writes one log line (the newline is added).
using PrintLine = std::function<void(const std::string&)>;
void print_line_to_stdout(const std::string& line);

// The values the callbacks read; process_ptt_values() gives the process-wide ones.
struct PttValues {
  Guarded<std::string>& key;
  Guarded<std::string>& type;
  Guarded<std::uint64_t>& mouse_button;
  std::atomic<bool>& active;
};
PttValues process_ptt_values();

// What a registered callback holds: its own copy of the sink.
struct PttCallbackContext {
  PttValues values;
  std::shared_ptr<EventSink> sink;
  PrintLine print;
};

void on_ptt_key_down(const PttCallbackContext& context, keys::Key key);
void on_ptt_key_up(const PttCallbackContext& context, keys::Key key);
void on_ptt_mouse_down(const PttCallbackContext& context, std::uint64_t button);
void on_ptt_mouse_up(const PttCallbackContext& context, std::uint64_t button);

}  // namespace vp::ptt
