#include "common/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace vp {
namespace {

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  const struct {
    std::string text;
    std::size_t limit;
    bool exceeds;
  } cases[] = {
      {"[]", 1, false},
      {"[[]]", 1, true},
      {R"({"a":{"b":[1]}})", 3, false},
      {R"({"a":{"b":[1]}})", 2, true},
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["a\"[[[["])", 1, false},
      {R"(["a\\", [[]]])", 2, true},  // the escaped backslash ends the string
      {"]]]][[", 2, false},           // stray closers do not go below zero
      {std::string(50000, '['), kMaxJsonDepth, true},
      {"", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_nesting_exceeds(c.text, c.limit), c.exceeds)
        << c.text.substr(0, 40) << " limit " << c.limit;
  }
}

}  // namespace
}  // namespace vp
