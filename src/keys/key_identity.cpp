/*
 * Gives each key its fixed name by using the enumerator's value as an index into a table. The two
 * orders must therefore change together: the array size rejects surplus names, but a swapped pair
 * compiles, and a missing name leaves an empty text at the end.
 */
#include "keys/key_identity.h"

#include <array>

namespace vp::keys {
namespace {

// In the order of the enumeration.
// clang-format off
constexpr std::array<std::string_view, kKeyCount> kIdentityNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
    "F15", "F16", "F17", "F18", "F19", "F20",
    "Escape", "Space",
    "LControl", "RControl", "LShift", "RShift", "LAlt", "RAlt",
    "LCommand", "RCommand", "LOption", "ROption",
    "LMeta", "RMeta",
    "Enter", "Up", "Down", "Left", "Right",
    "Backspace", "CapsLock", "Tab", "Home", "End", "PageUp", "PageDown", "Insert", "Delete",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7",
    "Numpad8", "Numpad9",
    "NumpadSubtract", "NumpadAdd", "NumpadDivide", "NumpadMultiply", "NumpadEquals",
    "NumpadEnter", "NumpadDecimal",
    "Grave", "Minus", "Equal", "LeftBracket", "RightBracket", "BackSlash", "Semicolon",
    "Apostrophe", "Comma", "Dot", "Slash",
};
// clang-format on

}  // namespace

// Key::Digit0 has value 26, after the letters, and finds "0". The index is unchecked, so key must
// be a real enumerator.
std::string_view key_identity_name(Key key) { return kIdentityNames[index_of(key)]; }

}  // namespace vp::keys
