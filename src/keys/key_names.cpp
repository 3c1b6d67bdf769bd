/*
 * Turns a push-to-talk key name into a Key and supplies the list of key names a page can offer.
 * Parsing upper-cases the text and looks it up in an index built once from kAcceptedNames, by
 * character for one-character names and by length for the rest. The offered list is a separate
 * table in mixed case, whose entries parse because case is ignored. Compile-time checks guard the
 * table sizes and the uniqueness of accepted names, but not the match between the two tables.
 */
#include "keys/key_names.h"

#include "keys/unicode_upper.h"

#include <array>
#include <vector>

namespace vp::keys {
namespace {

// Lookup compares with upper-cased input, so an entry holding a lower-case letter could never
// match.
struct AcceptedName {
  std::string_view name;  // upper case
  Key key;
};

// Every accepted name once; no name belongs to two keys.
// clang-format off
constexpr AcceptedName kAcceptedNames[] = {
    {"0", Key::Digit0}, {"1", Key::Digit1}, {"2", Key::Digit2}, {"3", Key::Digit3},
    {"4", Key::Digit4}, {"5", Key::Digit5}, {"6", Key::Digit6}, {"7", Key::Digit7},
    {"8", Key::Digit8}, {"9", Key::Digit9},
    {"KEY0", Key::Digit0}, {"KEY1", Key::Digit1}, {"KEY2", Key::Digit2}, {"KEY3", Key::Digit3},
    {"KEY4", Key::Digit4}, {"KEY5", Key::Digit5}, {"KEY6", Key::Digit6}, {"KEY7", Key::Digit7},
    {"KEY8", Key::Digit8}, {"KEY9", Key::Digit9},
    {"A", Key::A}, {"B", Key::B}, {"C", Key::C}, {"D", Key::D}, {"E", Key::E}, {"F", Key::F},
    {"G", Key::G}, {"H", Key::H}, {"I", Key::I}, {"J", Key::J}, {"K", Key::K}, {"L", Key::L},
    {"M", Key::M}, {"N", Key::N}, {"O", Key::O}, {"P", Key::P}, {"Q", Key::Q}, {"R", Key::R},
    {"S", Key::S}, {"T", Key::T}, {"U", Key::U}, {"V", Key::V}, {"W", Key::W}, {"X", Key::X},
    {"Y", Key::Y}, {"Z", Key::Z},
    {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5},
    {"F6", Key::F6}, {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10},
    {"F11", Key::F11}, {"F12", Key::F12}, {"F13", Key::F13}, {"F14", Key::F14},
    {"F15", Key::F15}, {"F16", Key::F16}, {"F17", Key::F17}, {"F18", Key::F18},
    {"F19", Key::F19}, {"F20", Key::F20},
    {"ESC", Key::Escape}, {"ESCAPE", Key::Escape},
    {"SPACE", Key::Space}, {"SPACEBAR", Key::Space},
    {"CTRL", Key::LControl}, {"LCTRL", Key::LControl}, {"CONTROL", Key::LControl},
    {"LCONTROL", Key::LControl}, {"LEFT CONTROL", Key::LControl},
    {"RCTRL", Key::RControl}, {"RCONTROL", Key::RControl}, {"RIGHT CONTROL", Key::RControl},
    {"SHIFT", Key::LShift}, {"LSHIFT", Key::LShift}, {"LEFT SHIFT", Key::LShift},
    {"RSHIFT", Key::RShift}, {"RIGHT SHIFT", Key::RShift},
    {"ALT", Key::LAlt}, {"LALT", Key::LAlt}, {"LEFT ALT", Key::LAlt},
    {"RALT", Key::RAlt}, {"RIGHT ALT", Key::RAlt},
    {"CMD", Key::LCommand}, {"COMMAND", Key::LCommand},
    {"RCMD", Key::RCommand}, {"RCOMMAND", Key::RCommand},
    {"LOPTION", Key::LOption}, {"LEFT OPTION", Key::LOption},
    {"ROPTION", Key::ROption}, {"RIGHT OPTION", Key::ROption},
    {"WIN", Key::LMeta}, {"META", Key::LMeta}, {"LMETA", Key::LMeta}, {"WINDOWS", Key::LMeta},
    {"LEFT META", Key::LMeta},
    {"RMETA", Key::RMeta}, {"RIGHT META", Key::RMeta},
    {"ENTER", Key::Enter}, {"RETURN", Key::Enter},
    {"UP", Key::Up}, {"UPARROW", Key::Up}, {"ARROW UP", Key::Up},
    {"DOWN", Key::Down}, {"DOWNARROW", Key::Down}, {"ARROW DOWN", Key::Down},
    {"LEFT", Key::Left}, {"LEFTARROW", Key::Left}, {"ARROW LEFT", Key::Left},
    {"RIGHT", Key::Right}, {"RIGHTARROW", Key::Right}, {"ARROW RIGHT", Key::Right},
    {"BACKSPACE", Key::Backspace},
    {"CAPS", Key::CapsLock}, {"CAPSLOCK", Key::CapsLock}, {"CAPS LOCK", Key::CapsLock},
    {"TAB", Key::Tab},
    {"HOME", Key::Home},
    {"END", Key::End},
    {"PGUP", Key::PageUp}, {"PAGEUP", Key::PageUp}, {"PAGE UP", Key::PageUp},
    {"PGDN", Key::PageDown}, {"PAGEDOWN", Key::PageDown}, {"PAGE DOWN", Key::PageDown},
    {"INS", Key::Insert}, {"INSERT", Key::Insert},
    {"DEL", Key::Delete}, {"DELETE", Key::Delete},
    {"NUM0", Key::Numpad0}, {"NUM1", Key::Numpad1}, {"NUM2", Key::Numpad2},
    {"NUM3", Key::Numpad3}, {"NUM4", Key::Numpad4}, {"NUM5", Key::Numpad5},
    {"NUM6", Key::Numpad6}, {"NUM7", Key::Numpad7}, {"NUM8", Key::Numpad8},
    {"NUM9", Key::Numpad9},
    {"NUMPAD0", Key::Numpad0}, {"NUMPAD1", Key::Numpad1}, {"NUMPAD2", Key::Numpad2},
    {"NUMPAD3", Key::Numpad3}, {"NUMPAD4", Key::Numpad4}, {"NUMPAD5", Key::Numpad5},
    {"NUMPAD6", Key::Numpad6}, {"NUMPAD7", Key::Numpad7}, {"NUMPAD8", Key::Numpad8},
    {"NUMPAD9", Key::Numpad9},
    {"NUM-", Key::NumpadSubtract}, {"NUMPAD-", Key::NumpadSubtract},
    {"NUMPADSUBTRACT", Key::NumpadSubtract},
    {"NUM+", Key::NumpadAdd}, {"NUMPAD+", Key::NumpadAdd}, {"NUMPADADD", Key::NumpadAdd},
    {"NUM/", Key::NumpadDivide}, {"NUMPAD/", Key::NumpadDivide},
    {"NUMPADDIVIDE", Key::NumpadDivide},
    {"NUM*", Key::NumpadMultiply}, {"NUMPAD*", Key::NumpadMultiply},
    {"NUMPADMULTIPLY", Key::NumpadMultiply},
    {"NUM=", Key::NumpadEquals}, {"NUMPAD=", Key::NumpadEquals},
    {"NUMPADEQUALS", Key::NumpadEquals},
    {"NUMENTER", Key::NumpadEnter}, {"NUMPADENTER", Key::NumpadEnter},
    {"NUM.", Key::NumpadDecimal}, {"NUMPAD.", Key::NumpadDecimal},
    {"NUMPADDECIMAL", Key::NumpadDecimal},
    {"`", Key::Grave}, {"~", Key::Grave}, {"GRAVE", Key::Grave}, {"TILDE", Key::Grave},
    {"BACKTICK", Key::Grave},
    {"-", Key::Minus}, {"DASH", Key::Minus}, {"MINUS", Key::Minus},
    {"=", Key::Equal}, {"EQUAL", Key::Equal}, {"EQUALS", Key::Equal},
    {"[", Key::LeftBracket}, {"LEFTBRACKET", Key::LeftBracket},
    {"]", Key::RightBracket}, {"RIGHTBRACKET", Key::RightBracket},
    {"\\", Key::BackSlash}, {"BACKSLASH", Key::BackSlash},
    {";", Key::Semicolon}, {"SEMICOLON", Key::Semicolon},
    {"'", Key::Apostrophe}, {"QUOTE", Key::Apostrophe}, {"APOSTROPHE", Key::Apostrophe},
    {",", Key::Comma}, {"COMMA", Key::Comma},
    {".", Key::Dot}, {"DOT", Key::Dot}, {"PERIOD", Key::Dot},
    {"/", Key::Slash}, {"SLASH", Key::Slash},
};
// clang-format on
static_assert(std::size(kAcceptedNames) == 203);

// Compares every pair, 20503 for 203 entries, at compile time. A name listed twice fails even when
// both entries give the same key.
constexpr bool names_are_distinct() {
  for (std::size_t i = 0; i < std::size(kAcceptedNames); ++i) {
    for (std::size_t j = i + 1; j < std::size(kAcceptedNames); ++j) {
      if (kAcceptedNames[i].name == kAcceptedNames[j].name) return false;
    }
  }
  return true;
}
// Without this, a repeated one-character name would overwrite the earlier key in the index, while
// a repeated longer name would be hidden behind the first.
static_assert(names_are_distinct(), "a name may stand for one key only");

// Sizes the length buckets and bounds the lookup. It is not derived from the table, so a longer
// accepted name needs this raised first, or the index constructor would write outside by_length.
constexpr std::size_t kLongestName = 14;  // "NUMPADSUBTRACT", "NUMPADMULTIPLY"

// One-character names, from the apostrophe to the tilde.
constexpr char kFirstSingle = '\'';
// Both ends are ASCII codes, 39 and 126, which gives 88 slots. A new one-character name outside
// that range, such as "#" at 35, needs the range widened, because its offset would be negative.
constexpr char kLastSingle = '~';

// Splits the accepted names so that a lookup touches few of them. Slots for characters that name
// no key, such as "(", stay empty, and so do length buckets 0 and 1.
struct NameIndex {
  std::array<std::optional<Key>, kLastSingle - kFirstSingle + 1> single{};
  std::array<std::vector<AcceptedName>, kLongestName + 1> by_length{};

  NameIndex() {
    for (const AcceptedName& entry : kAcceptedNames) {
      if (entry.name.size() == 1) {
        // "A" is code 65, so it goes to slot 65 - 39 = 26; parse_ptt_key_name must subtract the
        // same base.
        single[static_cast<std::size_t>(entry.name[0] - kFirstSingle)] = entry.key;
      } else {
        by_length[entry.name.size()].push_back(entry);
      }
    }
  }
};

// The local static is built on the first call, and the language guarantees that this happens once
// even with several threads calling. Afterwards it is only read, so no lock is needed.
const NameIndex& name_index() {
  static const NameIndex index;
  return index;
}

// The key list, in the order the settings dialog shows it.
// clang-format off
constexpr std::string_view kKeyList[] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
    "F15", "F16", "F17", "F18", "F19", "F20",
    "LAlt", "RAlt", "LControl", "RControl", "LShift", "RShift",
    "Escape", "Space", "Enter", "Tab", "Backspace", "CapsLock", "Delete", "Insert",
    "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7",
    "Numpad8", "Numpad9",
    "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadEnter",
    "NumpadDecimal",
    "Grave", "Minus", "Equal", "LeftBracket", "RightBracket", "BackSlash", "Semicolon",
    "Apostrophe", "Comma", "Dot", "Slash",
};
// clang-format on
static_assert(std::size(kKeyList) == 105);

}  // namespace

// Answers nothing for a name that is not accepted. "NumPad+" becomes "NUMPAD+", whose 7 characters
// select bucket 7, where it matches NumpadAdd.
std::optional<Key> parse_ptt_key_name(std::string_view name) {
  // Lengths below are taken from the converted text, since Unicode upper-casing can change the
  // number of bytes.
  const std::string upper = to_upper_full(name);
  const NameIndex& index = name_index();
  if (upper.size() == 1) {
    const char c = upper[0];
    // Must come before the subtraction, which would otherwise leave the array. A byte outside
    // ASCII is refused whether char is signed (negative, below the first) or unsigned (above the
    // last).
    if (c < kFirstSingle || c > kLastSingle) return std::nullopt;
    // The slot itself may be empty, which passes on as "no such key".
    return index.single[static_cast<std::size_t>(c - kFirstSingle)];
  }
  // Keeps the bucket index within 0 to 14.
  if (upper.empty() || upper.size() > kLongestName) return std::nullopt;
  // Only names of equal length are compared, and since names are distinct at most one can match.
  for (const AcceptedName& entry : index.by_length[upper.size()]) {
    if (entry.name == upper) return entry.key;
  }
  return std::nullopt;
}

// Offers less than parse_ptt_key_name accepts: "CMD", "WIN" and "NUMPADEQUALS" parse but are not
// listed. A name added to kKeyList also needs its upper-case form in kAcceptedNames, or a page
// could offer a key that does not parse.
nlohmann::json get_available_keys() {
  nlohmann::json list = nlohmann::json::array();
  for (std::string_view name : kKeyList) list.push_back(name);
  return list;
}

}  // namespace vp::keys
