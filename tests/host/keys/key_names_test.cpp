/*
 * Checks how key names given as text become keys, and that the list of available names agrees with
 * the parser. Most tests are tables of input and expected result: each input is parsed, the key
 * found is turned back into its identity name, and the two texts are compared. The tables cover
 * spellings, single characters, browser key values, non-ASCII text and broken UTF-8. The list
 * tests then send the listed names through the same parser and pin their number and order.
 */
#include "keys/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vp::keys {
namespace {

// Goes through the parser and back through the identity name, so a row fails if either direction
// is wrong.
std::string parsed(std::string_view name) {
  const auto key = parse_ptt_key_name(name);
  return key ? std::string(key_identity_name(*key)) : "no key";
}

// The input is a std::string and not a C string, so that a row can hold a NUL character inside the
// name.
struct Case {
  std::string input;
  std::string expected;  // identity name or "no key"
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so one run shows all the failing rows of a table.
    EXPECT_EQ(parsed(c.input), c.expected) << "input \"" << c.input << "\"";
  }
}

// Blanks inside a name count too: "LEFT CONTROL" is a name, but with two blanks or none it is not.
// A modifier named without a side means the left key.
TEST(ParsePttKeyName, CaseMixesAreAcceptedButBlanksAreNotTrimmed) {
  // clang-format off
  expect_cases({
      {"t", "T"}, {"T", "T"}, {" t", "no key"}, {"T ", "no key"}, {"", "no key"}, {" ", "no key"},
      {"ctrl", "LControl"}, {"Control", "LControl"}, {"LEFT CONTROL", "LControl"},
      {"left control", "LControl"}, {"lEfT cOnTrOl", "LControl"},
      {"LEFT  CONTROL", "no key"}, {"LeftControl", "no key"}, {"RightControl", "no key"},
      {"RCONTROL", "RControl"}, {"RIGHT CONTROL", "RControl"}, {"rctrl", "RControl"},
      {"shift", "LShift"}, {"Right Shift", "RShift"}, {"alt", "LAlt"}, {"right alt", "RAlt"},
  });
  // clang-format on
}

// Many rows sit just outside a valid range or length: "F20" is a key while "F21", "F0" and "F01"
// are not, and "NUMPADMULTIPLYX" is one letter too long. The accepted spellings are not regular,
// as "UPARROW" and "ARROW UP" work but "ArrowUp" does not, so a new spelling needs its own row.
TEST(ParsePttKeyName, NamesWithSeveralSpellings) {
  // clang-format off
  expect_cases({
      {"ArrowUp", "no key"}, {"ARROW UP", "Up"}, {"UPARROW", "Up"}, {"up", "Up"},
      {"arrow down", "Down"}, {"LeftArrow", "Left"}, {"Right", "Right"},
      {"Space", "Space"}, {"SPACEBAR", "Space"},
      {"Meta", "LMeta"}, {"Win", "LMeta"}, {"Windows", "LMeta"}, {"left meta", "LMeta"},
      {"RMeta", "RMeta"}, {"Right Meta", "RMeta"},
      {"Cmd", "LCommand"}, {"command", "LCommand"}, {"RCmd", "RCommand"},
      {"LOption", "LOption"}, {"Left Option", "LOption"}, {"right option", "ROption"},
      {"Enter", "Enter"}, {"return", "Enter"}, {"NumpadEnter", "NumpadEnter"},
      {"numenter", "NumpadEnter"},
      {"esc", "Escape"}, {"caps", "CapsLock"}, {"Caps Lock", "CapsLock"},
      {"PgUp", "PageUp"}, {"page down", "PageDown"}, {"ins", "Insert"}, {"del", "Delete"},
      {"Key5", "5"}, {"KEY0", "0"}, {"KEY10", "no key"}, {"Key", "no key"},
      {"F1", "F1"}, {"f20", "F20"}, {"F21", "no key"}, {"F0", "no key"}, {"F01", "no key"},
      {"Num7", "Numpad7"}, {"numpad0", "Numpad0"}, {"NUMPAD10", "no key"},
      {"NUM+", "NumpadAdd"}, {"numpad+", "NumpadAdd"}, {"NumpadAdd", "NumpadAdd"},
      {"num-", "NumpadSubtract"}, {"Num/", "NumpadDivide"}, {"NUM*", "NumpadMultiply"},
      {"num=", "NumpadEquals"}, {"NumpadEquals", "NumpadEquals"}, {"num.", "NumpadDecimal"},
      {"NUMPADMULTIPLY", "NumpadMultiply"}, {"NumpadSubtract", "NumpadSubtract"},
      {"NUMPADMULTIPLYX", "no key"}, {"NUMPADSUBTRAC", "no key"},
      {"grave", "Grave"}, {"Tilde", "Grave"}, {"backtick", "Grave"},
      {"dash", "Minus"}, {"Equals", "Equal"}, {"quote", "Apostrophe"}, {"Period", "Dot"},
      {"Mouse4", "no key"}, {"Mouse1 (Left)", "no key"}, {"NumLock", "no key"},
  });
  // clang-format on
}

// Characters typed with Shift on a US keyboard give no key, with "~" as the exception among these
// rows: it shares Grave with "`".
TEST(ParsePttKeyName, SingleCharacters) {
  // clang-format off
  expect_cases({
      {"~", "Grave"}, {"`", "Grave"}, {"-", "Minus"}, {"=", "Equal"}, {"[", "LeftBracket"},
      {"]", "RightBracket"}, {"\\", "BackSlash"}, {";", "Semicolon"}, {"'", "Apostrophe"},
      {",", "Comma"}, {".", "Dot"}, {"/", "Slash"}, {"0", "0"}, {"9", "9"}, {"z", "Z"},
      // inside the looked-up range but not names
      {"+", "no key"}, {"*", "no key"}, {":", "no key"}, {"<", "no key"}, {"?", "no key"},
      {"_", "no key"}, {"{", "no key"}, {"@", "no key"}, {"(", "no key"},
      // outside it
      {"!", "no key"}, {"&", "no key"}, {"\t", "no key"}, {"\x7f", "no key"},
      {std::string(1, '\0'), "no key"},
  });
  // clang-format on
}

// What the settings dialog records: the browser's key value of the first key pressed.
TEST(ParsePttKeyName, BrowserKeyValues) {
  // clang-format off
  expect_cases({
      {"a", "A"}, {"Q", "Q"}, {"7", "7"}, {"F12", "F12"}, {"F19", "F19"},
      {"Escape", "Escape"}, {"Tab", "Tab"}, {"Enter", "Enter"}, {"Backspace", "Backspace"},
      {"CapsLock", "CapsLock"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"},
      {"End", "End"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"},
      {"Control", "LControl"}, {"Shift", "LShift"}, {"Alt", "LAlt"}, {"Meta", "LMeta"},
      {" ", "no key"}, {"ArrowUp", "no key"}, {"ArrowDown", "no key"}, {"ArrowLeft", "no key"},
      {"ArrowRight", "no key"}, {"!", "no key"}, {"NumLock", "no key"}, {"Pause", "no key"},
      {"AltGraph", "no key"}, {"ContextMenu", "no key"}, {"Dead", "no key"},
  });
  // clang-format on
}

// The name is upper-cased by Unicode rules before it is looked up. The long s followed by "pace"
// becomes "SPACE" and so finds Space, while sharp s turns into two letters that are no name.
// Upper-casing ASCII letters alone would break the first five rows.
TEST(ParsePttKeyName, NonAsciiInputIsUpperCasedFully) {
  expect_cases({
      {"\u017Fpace", "Space"},  // long s upper-cases to S
      {"\u0131", "I"},          // dotless i upper-cases to I
      {"\u0131nsert", "Insert"},
      {"\u017Fhift", "LShift"},
      {"\u00DF", "no key"},  // becomes "SS"
      {"\uFB06", "no key"},  // ligature st becomes "ST"
      {"\uFF34", "no key"},  // fullwidth T stays fullwidth
      {"\u00E9", "no key"},
      {"\u03C4", "no key"},   // Greek tau
      {"T\u0301", "no key"},  // T with a combining accent
  });
}

// A broken byte must spoil the whole name and not be dropped, or "T\xff" would parse as T. The
// last row passes the length 2 explicitly, because the string would otherwise end before its NUL.
TEST(ParsePttKeyName, BrokenUtf8GivesNoKey) {
  expect_cases({{"\xff", "no key"},
                {"T\xff", "no key"},
                {"\xc3", "no key"},
                {"\xc3T", "no key"},
                {"\xe2\x82", "no key"},
                {std::string("T\0", 2), "no key"}});
}

TEST(GetAvailableKeys, EveryListedNameParsesToItsOwnKey) {
  const nlohmann::json list = get_available_keys();
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 105u);
  std::set<std::string> seen;
  for (const auto& entry : list) {
    const std::string name = entry.get<std::string>();
    EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
    // The list holds identity names, so a name picked from it and stored as text leads back to the
    // same name when parsed.
    EXPECT_EQ(parsed(name), name);
  }
  // Keys with no list name.
  for (const char* unlisted :
       {"LCommand", "RCommand", "LOption", "ROption", "LMeta", "RMeta", "NumpadEquals"}) {
    EXPECT_EQ(seen.count(unlisted), 0u) << unlisted;
  }
  // The 105 listed names and the 7 unlisted ones make 112 keys. A key added without a list name,
  // or without an entry among the unlisted, breaks this sum.
  EXPECT_EQ(seen.size() + 7, kKeyCount);
}

// The anchors mostly mark the first and last name of a run, such as 0 to 25 for the letters and 26
// to 35 for the digits. An insertion or removal inside a run moves the anchors after it.
TEST(GetAvailableKeys, FixedOrder) {
  const nlohmann::json list = get_available_keys();
  // clang-format off
  const std::vector<std::pair<std::size_t, std::string>> anchors = {
      {0, "A"},        {25, "Z"},           {26, "0"},          {35, "9"},
      {36, "F1"},      {55, "F20"},         {56, "LAlt"},       {61, "RShift"},
      {62, "Escape"},  {69, "Insert"},      {70, "Up"},         {77, "PageDown"},
      {78, "Numpad0"}, {88, "NumpadAdd"},   {92, "NumpadEnter"}, {93, "NumpadDecimal"},
      {94, "Grave"},   {99, "BackSlash"},   {104, "Slash"}};
  // clang-format on
  for (const auto& [at, name] : anchors) EXPECT_EQ(list.at(at), name) << "position " << at;
  EXPECT_EQ(get_available_keys(), list);  // stateless
}

}  // namespace
}  // namespace vp::keys
