/*
 * Turns X11 keysyms into host keys in two layers. key_from_keycode chooses which keysyms of a
 * keycode to try, by layout group, shift level and Num Lock; key_from_keysym translates each one,
 * first through contiguous ranges, then through a switch. Neither keeps state: the keysyms come
 * from the caller's lookup, and an empty result means no key matched.
 */
#include "platform/x11/x11_key_mapping.h"

#include <X11/keysym.h>

namespace vp::platform {
namespace {

using keys::Key;

// Needs Key to list each run (letters, digits, F keys, numpad digits) consecutively and ascending,
// as the keysyms do: XK_c is XK_a + 2, so it gives the key two places after Key::A.
Key offset(Key first, KeysymValue by) { return static_cast<Key>(keys::index_of(first) + by); }

bool is_keypad_value(KeysymValue keysym) {
  return (keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Decimal || keysym == XK_KP_Separator;
}

}  // namespace

std::optional<Key> key_from_keysym(KeysymValue keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return offset(Key::A, keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return offset(Key::A, keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return offset(Key::Digit0, keysym - XK_0);
  // F21 and above match no range and no case, so they give nothing.
  if (keysym >= XK_F1 && keysym <= XK_F20) return offset(Key::F1, keysym - XK_F1);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return offset(Key::Numpad0, keysym - XK_KP_0);
  switch (keysym) {
    case XK_Escape: return Key::Escape;
    case XK_space: return Key::Space;
    case XK_Control_L: return Key::LControl;
    case XK_Control_R: return Key::RControl;
    case XK_Shift_L: return Key::LShift;
    case XK_Shift_R: return Key::RShift;
    case XK_Alt_L: return Key::LAlt;
    case XK_Alt_R: return Key::RAlt;
    case XK_ISO_Level3_Shift: return Key::RAlt;  // AltGr: the right Alt key of many layouts
    case XK_Super_L: return Key::LMeta;
    case XK_Super_R: return Key::RMeta;
    case XK_Return:
    case XK_KP_Enter: return Key::Enter;
    case XK_Up:
    case XK_KP_Up: return Key::Up;
    case XK_Down:
    case XK_KP_Down: return Key::Down;
    case XK_Left:
    case XK_KP_Left: return Key::Left;
    case XK_Right:
    case XK_KP_Right: return Key::Right;
    case XK_BackSpace: return Key::Backspace;
    case XK_Caps_Lock: return Key::CapsLock;
    case XK_Tab: return Key::Tab;
    case XK_Home:
    case XK_KP_Home: return Key::Home;
    case XK_End:
    case XK_KP_End: return Key::End;
    case XK_Prior:
    case XK_KP_Prior: return Key::PageUp;
    case XK_Next:
    case XK_KP_Next: return Key::PageDown;
    case XK_Insert:
    case XK_KP_Insert: return Key::Insert;
    case XK_Delete:
    case XK_KP_Delete: return Key::Delete;
    case XK_KP_Subtract: return Key::NumpadSubtract;
    case XK_KP_Add: return Key::NumpadAdd;
    case XK_KP_Divide: return Key::NumpadDivide;
    case XK_KP_Multiply: return Key::NumpadMultiply;
    case XK_KP_Equal: return Key::NumpadEquals;
    case XK_KP_Decimal:
    case XK_KP_Separator: return Key::NumpadDecimal;  // the keypad's decimal key in any layout
    case XK_grave: return Key::Grave;
    case XK_minus: return Key::Minus;
    case XK_equal: return Key::Equal;
    case XK_bracketleft: return Key::LeftBracket;
    case XK_bracketright: return Key::RightBracket;
    case XK_backslash: return Key::BackSlash;
    case XK_semicolon: return Key::Semicolon;
    case XK_apostrophe: return Key::Apostrophe;
    case XK_comma: return Key::Comma;
    case XK_period: return Key::Dot;
    case XK_slash: return Key::Slash;
    default: return std::nullopt;
  }
}

std::optional<Key> key_from_keycode(const KeysymLookup& lookup, int active_group, bool num_lock) {
  // Group 0 is the fallback; when it is already active the loop runs once instead of trying it
  // twice.
  const int groups[] = {active_group, 0};
  for (int g = 0; g < (active_group == 0 ? 1 : 2); ++g) {
    const int group = groups[g];
    if (num_lock) {
      // This must come before the level loop, which would stop at the navigation keysym on level
      // 0. With XK_KP_Home and XK_KP_7 on one key, Num Lock on gives the digit, off gives Home.
      const KeysymValue shifted = lookup(group, 1);
      if (is_keypad_value(shifted)) return key_from_keysym(shifted);
    }
    // The skip below covers level 1 only, so a keypad value found at level 0 still counts with Num
    // Lock off.
    for (int level = 0; level < 2; ++level) {
      const KeysymValue keysym = lookup(group, level);
      // Without Num Lock a keypad key is its navigation key or nothing (keypad 5).
      if (level == 1 && is_keypad_value(keysym)) continue;
      if (auto key = key_from_keysym(keysym)) return key;
    }
  }
  // KeyboardSampler then holds no key for this keycode, so its press and release go unreported.
  return std::nullopt;
}

}  // namespace vp::platform
