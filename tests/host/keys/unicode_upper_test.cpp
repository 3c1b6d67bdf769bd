#include "keys/unicode_upper.h"

#include <gtest/gtest.h>

namespace vp::keys {
namespace {

TEST(ToUpperFull, MapsWholeTextIncludingSpecialCasings) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"left control", "LEFT CONTROL"},
      {"num+ 1~", "NUM+ 1~"},
      {"stra\u00DFe", "STRASSE"},  // sharp s grows to two letters
      {"\uFB03", "FFI"},           // one ligature, three letters
      {"\u01F0", "J\u030C"},       // j with caron has no precomposed capital
      {"\u1FB3", "\u0391\u0399"},  // alpha with ypogegrammeni
      {"\u0149", "\u02BCN"},       // n preceded by apostrophe
      {"\u0131\u017F", "IS"},
      {"\u00E9t\u00E9", "\u00C9T\u00C9"},
      {"\u0456", "\u0406"},          // Cyrillic i
      {"\U0001E922", "\U0001E900"},  // outside the basic plane (Adlam)
      {"\uFF54", "\uFF34"},          // fullwidth t
      {"ABC\u00C9", "ABC\u00C9"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_upper_full(input), expected) << "input \"" << input << "\"";
  }
}

TEST(ToUpperFull, BrokenSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(to_upper_full("a\xffz"), "A\uFFFDZ");
  EXPECT_EQ(to_upper_full("\xc3"), "\uFFFD");
}

}  // namespace
}  // namespace vp::keys
