/*
 * Table-driven checks of two X11 translations: a single keysym to a key, and a keycode, seen
 * through its groups and levels, to a key. Results are compared as identity names, so a mismatch
 * prints readable text. The keycode test needs no X connection, because an in-memory table answers
 * the lookups that choose the symbol. Rows share no state, so they can be added or moved freely.
 */
#include "platform/x11/x11_key_mapping.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vp::platform {
namespace {

// Zero is X's own NoSymbol, the entry for a group and level with nothing assigned.
constexpr KeysymValue kNoSymbol = 0;

// An empty result becomes a text of its own, so one string comparison covers both a key and no
// key.
std::string name_of(std::optional<keys::Key> key) {
  return key ? std::string(keys::key_identity_name(*key)) : "nothing";
}

// Several keysyms share one key: XK_Return and XK_KP_Enter both give Enter, and
// XK_ISO_Level3_Shift counts as the right Alt. Keypad navigation symbols give the plain navigation
// key, while keypad digits and operators keep Numpad names. Function keys end at F20, so XK_F21
// gives nothing.
TEST(KeyFromKeysym, ReportsWhatTheHostReportsOnWindows) {
  // clang-format off
  const std::vector<std::pair<KeysymValue, std::string>> cases = {
      {XK_a, "A"}, {XK_Z, "Z"}, {XK_0, "0"}, {XK_9, "9"}, {XK_F1, "F1"}, {XK_F20, "F20"},
      {XK_Escape, "Escape"}, {XK_space, "Space"}, {XK_Tab, "Tab"}, {XK_BackSpace, "Backspace"},
      {XK_Caps_Lock, "CapsLock"},
      {XK_Control_L, "LControl"}, {XK_Control_R, "RControl"}, {XK_Shift_L, "LShift"},
      {XK_Shift_R, "RShift"}, {XK_Alt_L, "LAlt"}, {XK_Alt_R, "RAlt"},
      {XK_ISO_Level3_Shift, "RAlt"}, {XK_Super_L, "LMeta"}, {XK_Super_R, "RMeta"},
      {XK_Return, "Enter"}, {XK_KP_Enter, "Enter"},
      {XK_Up, "Up"}, {XK_KP_Up, "Up"}, {XK_Next, "PageDown"}, {XK_KP_Prior, "PageUp"},
      {XK_KP_End, "End"}, {XK_KP_Insert, "Insert"}, {XK_KP_Delete, "Delete"},
      {XK_KP_0, "Numpad0"}, {XK_KP_9, "Numpad9"}, {XK_KP_Add, "NumpadAdd"},
      {XK_KP_Subtract, "NumpadSubtract"}, {XK_KP_Multiply, "NumpadMultiply"},
      {XK_KP_Divide, "NumpadDivide"}, {XK_KP_Equal, "NumpadEquals"},
      {XK_KP_Decimal, "NumpadDecimal"}, {XK_KP_Separator, "NumpadDecimal"},
      {XK_grave, "Grave"}, {XK_minus, "Minus"}, {XK_equal, "Equal"},
      {XK_bracketleft, "LeftBracket"}, {XK_bracketright, "RightBracket"},
      {XK_backslash, "BackSlash"}, {XK_semicolon, "Semicolon"}, {XK_apostrophe, "Apostrophe"},
      {XK_comma, "Comma"}, {XK_period, "Dot"}, {XK_slash, "Slash"},
      // never reported
      {kNoSymbol, "nothing"}, {XK_Num_Lock, "nothing"}, {XK_Scroll_Lock, "nothing"},
      {XK_Pause, "nothing"}, {XK_Print, "nothing"}, {XK_Menu, "nothing"},
      {XK_KP_Begin, "nothing"}, {XK_Meta_L, "nothing"}, {XK_Hyper_L, "nothing"},
      {XK_F21, "nothing"}, {XK_asciitilde, "nothing"}, {XK_plus, "nothing"},
      {XK_ssharp, "nothing"}, {XK_eacute, "nothing"}, {XK_Cyrillic_ef, "nothing"},
      {XK_dead_grave, "nothing"}, {XK_KP_Tab, "nothing"},
  };
  // clang-format on
  for (const auto& [keysym, expected] : cases) {
    EXPECT_EQ(name_of(key_from_keysym(keysym)), expected) << "keysym 0x" << std::hex << keysym;
  }
}

// A keycode's symbols by group, each group listing its levels.
using Symbols = std::vector<std::vector<KeysymValue>>;

// The lambda copies the table, so the lookup outlives its argument. Positions past the end give
// kNoSymbol, so a row lists just the symbols it needs: with {{XK_t, XK_T}}, group 0 level 1 gives
// XK_T and group 1 level 0 gives kNoSymbol.
KeysymLookup lookup_of(const Symbols& symbols) {
  return [symbols](int group, int level) -> KeysymValue {
    if (group >= static_cast<int>(symbols.size())) return kNoSymbol;
    const auto& levels = symbols[group];
    return level < static_cast<int>(levels.size()) ? levels[level] : kNoSymbol;
  };
}

TEST(KeyFromKeycode, LevelGroupAndNumLockChoice) {
  struct Case {
    std::string what;
    Symbols symbols;
    // The active layout group, counted from 0 as an index into symbols.
    int group;
    bool num_lock;
    std::string expected;
  };
  // A level that names no key is passed over: XK_ampersand yields to XK_1. Keypad keys are
  // stricter, since Num Lock picks the level: XK_KP_Begin with Num Lock off gives nothing,
  // although XK_KP_5 sits beside it. The first group is consulted when the active one has no
  // usable symbol.
  const std::vector<Case> cases = {
      {"letter", {{XK_t, XK_T}}, 0, false, "T"},
      {"keypad 1, Num Lock off", {{XK_KP_End, XK_KP_1}}, 0, false, "End"},
      {"keypad 1, Num Lock on", {{XK_KP_End, XK_KP_1}}, 0, true, "Numpad1"},
      {"keypad 5, Num Lock off", {{XK_KP_Begin, XK_KP_5}}, 0, false, "nothing"},
      {"keypad 5, Num Lock on", {{XK_KP_Begin, XK_KP_5}}, 0, true, "Numpad5"},
      {"keypad decimal, Num Lock off", {{XK_KP_Delete, XK_KP_Decimal}}, 0, false, "Delete"},
      {"keypad comma (de), Num Lock on", {{XK_KP_Delete, XK_KP_Separator}}, 0, true, "NumpadDecimal"},
      {"Num Lock does not touch other keys", {{XK_a, XK_A}}, 0, true, "A"},
      {"AZERTY digit row", {{XK_ampersand, XK_1}}, 0, false, "1"},
      {"QWERTZ z position", {{XK_z, XK_Z}}, 0, false, "Z"},
      {"no usable level", {{XK_ssharp, XK_question}}, 0, false, "nothing"},
      {"Cyrillic group falls back to the first",
       {{XK_a, XK_A}, {XK_Cyrillic_ef, XK_Cyrillic_EF}},
       1,
       false,
       "A"},
      {"active group wins", {{XK_y, XK_Y}, {XK_z, XK_Z}}, 1, false, "Z"},
      {"no symbols", {}, 0, false, "nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_of(key_from_keycode(lookup_of(c.symbols), c.group, c.num_lock)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vp::platform
