/*
 * Filters raw key and mouse transitions down to those of the configured push-to-talk input, and
 * reports each change of state as a log line and an event. Each entry point pairs its input with a
 * constant Transition; key_transition or mouse_transition then does the checks, and announce does
 * the output. The configured values are shared with the settings code and can change between two
 * events, so each check takes a fresh copy.
 */
#include "ptt/ptt_callbacks.h"

#include "keys/key_names.h"
#include "keys/mouse_buttons.h"
#include "ptt/ptt_state.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace vp::ptt {
namespace {

// Holds everything in which a press differs from a release and a key from a button, so the
// functions below need no branch of their own for it.
struct Transition {
  bool down;
  std::string_view required_type;
  std::string_view log_prefix;  // "(...)" follows
  std::string_view emit_failure;
};

constexpr Transition kKeyDown{true, "keyboard", "PTT key pressed (", "Failed to emit PTT keydown event: "};
constexpr Transition kKeyUp{false, "keyboard", "PTT key released (", "Failed to emit PTT keyup event: "};
constexpr Transition kMouseDown{true, "mouse", "PTT mouse button pressed (",
                                "Failed to emit PTT mouse down event: "};
constexpr Transition kMouseUp{false, "mouse", "PTT mouse button released (",
                              "Failed to emit PTT mouse up event: "};

// Checks run in this order on every transition of the desktop: type, then
// the configured input, then the flag.
bool type_is(const PttCallbackContext& context, std::string_view required) {
  // An empty copy means the value could not be read; it counts as no match and the event is
  // dropped.
  const std::optional<std::string> type = context.values.type.copy();
  return type && *type == required;
}

// The flag changes only here; false when it already had the new value.
bool flip_active(const PttCallbackContext& context, bool down) {
  // exchange swaps the flag and returns the old value in one atomic step, so two threads reporting
  // the same change cannot both get true. Starting from false: a press returns true, its
  // auto-repeat returns false, and the release returns true.
  return context.values.active.exchange(down) != down;
}

// `shown` goes into the log line and `key_text` into the event. They are the same for a key, but
// for a mouse button the log has the number and the event has the label.
void announce(const PttCallbackContext& context, const Transition& t, const std::string& shown,
              const std::string& key_text) {
  context.print(std::string(t.log_prefix) + shown + ")");
  const nlohmann::json payload = {{"action", t.down ? "keydown" : "keyup"}, {"key", key_text}};
  // A failed emit is only logged. The flag stays flipped, so the opposite transition is still
  // reported later.
  if (auto emitted = context.sink->emit_to_all("ptt-event", payload); !emitted) {
    context.print(std::string(t.emit_failure) + emitted.error());
  }
}

void key_transition(const PttCallbackContext& context, keys::Key key, const Transition& t) {
  if (!type_is(context, t.required_type)) return;
  const std::optional<std::string> name = context.values.key.copy();
  if (!name || name->empty()) return;
  // Parsed on every event (no cache): the stored name may change at any time.
  if (keys::parse_ptt_key_name(*name) != key) return;
  // Must stay the last check: flipping the flag for some other key would make the configured key's
  // own press look like a repeat.
  if (!flip_active(context, t.down)) return;
  announce(context, t, *name, *name);
}

void mouse_transition(const PttCallbackContext& context, std::uint64_t button, const Transition& t) {
  if (!type_is(context, t.required_type)) return;
  const std::optional<std::uint64_t> configured = context.values.mouse_button.copy();
  // Zero means no button is configured, so it matches nothing, not even a reported button 0.
  if (!configured || *configured == 0 || *configured != button) return;
  if (!flip_active(context, t.down)) return;
  announce(context, t, std::to_string(*configured), keys::mouse_button_label(*configured));
}

}  // namespace

void print_line_to_stdout(const std::string& line) {
  // One write per line keeps lines whole when both poller threads print.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

PttValues process_ptt_values() {
  return {current_ptt_key(), current_ptt_type(), current_ptt_mouse_button(), ptt_active()};
}

void on_ptt_key_down(const PttCallbackContext& context, keys::Key key) {
  key_transition(context, key, kKeyDown);
}
void on_ptt_key_up(const PttCallbackContext& context, keys::Key key) { key_transition(context, key, kKeyUp); }
void on_ptt_mouse_down(const PttCallbackContext& context, std::uint64_t button) {
  mouse_transition(context, button, kMouseDown);
}
void on_ptt_mouse_up(const PttCallbackContext& context, std::uint64_t button) {
  mouse_transition(context, button, kMouseUp);
}

}  // namespace vp::ptt
