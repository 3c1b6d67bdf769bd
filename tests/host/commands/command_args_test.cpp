/*
 * Checks how read_int_arg turns a JSON argument into an int: a fraction is cut off toward zero,
 * while a number out of range, a value of another type or a missing key is refused with an exact
 * text. The arguments are parsed from JSON text, so the parser decides whether a number is an
 * integer or a floating point, and the expected message depends on that.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>

namespace vp::commands {
namespace {

// Numbers the host uses as int.
TEST(ReadIntArg, RefusesWhatDoesNotFitWithTheInvalidArgumentText) {
  constexpr std::string_view kCommand = "plugin:window|monitor_from_point";
  const std::string prefix = "invalid args `x` for command `plugin:window|monitor_from_point`: ";
  const struct {
    const char* args;
    // The fraction goes before the range is judged: -2147483648.5 lies below the smallest int and
    // still gives -2147483648, while -2147483649.0 is refused.
    std::optional<int> value;  // nothing: refused with `error`
    std::string error;
  } cases[] = {
      {R"({"x": 10})", 10, ""},
      {R"({"x": -2147483648})", -2147483648, ""},
      {R"({"x": 2147483647})", 2147483647, ""},
      {R"({"x": 10.9})", 10, ""},
      {R"({"x": -2147483648.5})", -2147483648, ""},
      {R"({"x": 2147483648})", std::nullopt,
       prefix + "invalid value: integer `2147483648`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": -2147483649})", std::nullopt,
       prefix + "invalid value: integer `-2147483649`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": 1e300})", std::nullopt,
       prefix + "invalid value: floating point `1e+300`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": -2147483649.0})", std::nullopt,
       prefix +
           "invalid value: floating point `-2147483649.0`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": 18446744073709551615})", std::nullopt,
       prefix +
           "invalid value: integer `18446744073709551615`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": "5"})", std::nullopt, prefix + "invalid type: string, expected a number"},
      {R"({"y": 5})", std::nullopt,
       prefix + "command plugin:window|monitor_from_point missing required key x"},
      {R"([5])", std::nullopt, prefix + "command plugin:window|monitor_from_point missing required key x"},
  };
  for (const auto& c : cases) {
    // The array [5] has no keys at all and must give the same missing-key text as an object
    // without x.
    const auto read = read_int_arg(nlohmann::json::parse(c.args), "x", kCommand);
    if (c.value) {
      ASSERT_TRUE(read.ok()) << c.args << ": " << read.error();
      EXPECT_EQ(read.value(), *c.value) << c.args;
    } else {
      // The streamed value is evaluated only if the assertion fails, which is just when there is a
      // value to read.
      ASSERT_FALSE(read.ok()) << c.args << " accepted as " << read.value();
      EXPECT_EQ(read.error(), c.error) << c.args;
    }
  }
}

}  // namespace
}  // namespace vp::commands
