#pragma once
// How X11 keysyms and buttons become the host's key identities and button
// numbers. The mapping follows what the host reports on Windows, so a stored
// key name behaves the same on both: no generic modifiers, the keypad Enter
// is Enter, keypad digits only with Num Lock on (else the navigation key),
// and Command, Option, Num Lock, Scroll Lock, Pause, Print and Menu never.
#include "keys/key_identity.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vp::platform {

using KeysymValue = unsigned long;  // X11 KeySym

std::optional<keys::Key> key_from_keysym(KeysymValue keysym);

// The keysym of a keycode at (group, level); 0 (NoSymbol) where none.
using KeysymLookup = std::function<KeysymValue(int group, int level)>;

// The key a keycode stands for: the first level (0, then the shifted level)
// of the active layout group whose keysym is a key, so e.g. the AZERTY digit
// row still gives the digits; with Num Lock on a keypad digit wins. A layout
// without such keysyms (e.g. Cyrillic) falls back to the first group.
std::optional<keys::Key> key_from_keycode(const KeysymLookup& lookup, int active_group, bool num_lock);

// X11 button 1 left, 2 middle, 3 right, 8 back, 9 forward; host 1 left,
// 2 right, 3 middle, 4 and 5 the side buttons.
inline constexpr int kXButtonOfHostButton[] = {0, 1, 3, 2, 8, 9};

}  // namespace vp::platform
