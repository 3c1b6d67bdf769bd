#pragma once
// The closed set of keys the global input poller reports and the push-to-talk
// key name resolves to. Compared only for equality; the order means nothing.
#include <cstdint>
#include <string_view>

namespace vp::keys {

// clang-format off
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  Escape, Space,
  LControl, RControl, LShift, RShift, LAlt, RAlt,
  LCommand, RCommand, LOption, ROption,  // never reported by the poller
  LMeta, RMeta,
  Enter, Up, Down, Left, Right,
  Backspace, CapsLock, Tab, Home, End, PageUp, PageDown, Insert, Delete,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadSubtract, NumpadAdd, NumpadDivide, NumpadMultiply, NumpadEquals,
  NumpadEnter,  // never reported: the keypad Enter arrives as Enter
  NumpadDecimal,
  Grave, Minus, Equal, LeftBracket, RightBracket, BackSlash, Semicolon, Apostrophe, Comma, Dot,
  Slash,
};
// clang-format on

inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Slash) + 1;
static_assert(kKeyCount == 112);

constexpr std::size_t index_of(Key key) { return static_cast<std::size_t>(key); }

// A fixed name for every key, for log lines and test output: the key-list
// name where one exists ("LControl", "Numpad1"), else e.g. "LCommand".
std::string_view key_identity_name(Key key);

}  // namespace vp::keys
