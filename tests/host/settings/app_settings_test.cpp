/*
 * Exercises the JSON reader, the JSON writer and the default record of the app settings. A table
 * of JSON texts drives the reader: a row carries either the record it must yield or a fragment
 * that must appear in the error. The writer is pinned to one exact compact text, then its output
 * is fed back into the reader, so both are held to the same key names. The last test fixes the
 * values a default record starts with.
 */
#include "settings/app_settings.h"

#include <gtest/gtest.h>

#include <variant>

namespace vp::settings {
namespace {

// One row of the reader table. The name becomes the suffix of the gtest case, so it has to be
// unique within the table and made of letters, digits and underscores.
struct ReadCase {
  const char* name;
  const char* json;
  // Either the record read, or a piece of the reader's message.
  std::optional<AppSettings> expected;
  // Looked at only when no record is expected. It is matched as a substring, so a row may give
  // just a part of a longer message.
  const char* message_part = "";
};

// The braces fill AppSettings by position, so the values must stay in the order the struct
// expects; endpoint and key are both strings, and swapping them would still compile.
AppSettings record(std::string endpoint, std::string key, bool configured, std::string type,
                   std::uint64_t button) {
  return {std::move(endpoint), std::move(key), configured, std::move(type), button};
}

// Objects need the first three keys, while a missing type becomes "keyboard" and a missing button
// 0. Arrays are read by position under the same rule: three elements take both defaults, four take
// only the button's, and two or six are refused. The button must fit 64 unsigned bits, so
// 18446744073709551615 is read and one more is rejected. A repeated key is an error even when both
// values agree, as the row with the button 1 given twice shows.
const ReadCase kReadCases[] = {
    {"full_object",
     R"({"endpoint":"http://a:1","ptt_key":"F5","has_configured_endpoint":true,"ptt_type":"mouse","ptt_mouse_button":4})",
     record("http://a:1", "F5", true, "mouse", 4)},
    {"keys_in_any_order",
     R"({"ptt_mouse_button":2,"ptt_type":"mouse","has_configured_endpoint":false,"ptt_key":"T","endpoint":""})",
     record("", "T", false, "mouse", 2)},
    {"three_keys_take_defaults", R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false})",
     record("e", "T", false, "keyboard", 0)},
    {"unknown_key_ignored",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"theme":{"x":[1,null]}})",
     record("e", "T", false, "keyboard", 0)},
    {"largest_button",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":18446744073709551615})",
     record("e", "T", false, "keyboard", 18446744073709551615ull)},
    {"empty_type_kept_by_reader",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_type":""})",
     record("e", "T", false, "", 0)},
    {"array_of_three", R"(["e","T",true])", record("e", "T", true, "keyboard", 0)},
    {"array_of_four", R"(["e","T",true,"mouse"])", record("e", "T", true, "mouse", 0)},
    {"array_of_five", R"(["e","T",true,"mouse",5])", record("e", "T", true, "mouse", 5)},
    {"key_case_matters", R"({"Endpoint":"e","ptt_key":"T","has_configured_endpoint":false})", std::nullopt,
     "missing field `endpoint`"},
    {"missing_endpoint", R"({"ptt_key":"T","has_configured_endpoint":false})", std::nullopt,
     "missing field `endpoint`"},
    {"missing_configured", R"({"endpoint":"e","ptt_key":"T"})", std::nullopt,
     "missing field `has_configured_endpoint`"},
    {"null_endpoint", R"({"endpoint":null,"ptt_key":"T","has_configured_endpoint":false})", std::nullopt,
     "invalid type: null, expected a string"},
    {"duplicate_field", R"({"endpoint":"a","ptt_key":"T","endpoint":"b","has_configured_endpoint":false})",
     std::nullopt, "duplicate field `endpoint`"},
    {"duplicate_optional_field",
     R"({"endpoint":"a","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":1,"ptt_mouse_button":1})",
     std::nullopt, "duplicate field `ptt_mouse_button`"},
    {"string_boolean", R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":"true"})", std::nullopt,
     "expected a boolean"},
    {"negative_button",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":-1})", std::nullopt,
     "invalid value: integer `-1`, expected u64"},
    {"fraction_button",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":2.5})", std::nullopt,
     "floating point `2.5`, expected u64"},
    {"button_beyond_64_bits",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":18446744073709551616})",
     std::nullopt, "expected u64"},
    {"string_button",
     R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":false,"ptt_mouse_button":"3"})", std::nullopt,
     "expected u64"},
    {"array_of_two", R"(["e","T"])", std::nullopt,
     "invalid length 2, expected struct AppSettings with 5 elements"},
    {"empty_array", R"([])", std::nullopt, "invalid length 0, expected struct AppSettings with 5 elements"},
    {"array_of_six", R"(["e","T",true,"mouse",5,6])", std::nullopt, "invalid length 6"},
    {"array_wrong_element", R"(["e",7,true])", std::nullopt, "invalid type: integer `7`, expected a string"},
    {"string_value", R"("settings")", std::nullopt,
     R"(invalid type: string "settings", expected struct AppSettings)"},
    {"null_value", "null", std::nullopt, "invalid type: null, expected struct AppSettings"},
    {"number_value", "12", std::nullopt, "expected struct AppSettings"},
    {"truncated_text", R"({"endpoint":"e")", std::nullopt, "parse error"},
};

class ReadSettings : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettings, ReadsOrRejects) {
  const ReadCase& c = GetParam();
  const auto result = deserialize_app_settings(c.json);
  // The presence of a record picks the branch. Both branches open with an ASSERT, which leaves the
  // test before value() or error() is asked of a result of the wrong kind.
  if (c.expected) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), *c.expected);
  } else {
    ASSERT_FALSE(result.ok()) << "accepted " << c.json;
    // find gives npos when the fragment is absent, so "not npos" means that the error contains it.
    EXPECT_NE(result.error().find(c.message_part), std::string::npos) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettings, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two raw literals join without a space or newline, so the key order and the compact form are
// both part of the expectation. The button is the largest 64-bit value, which a detour through a
// signed type would print as -1.
TEST(WriteSettings, FiveKeysInOrderCompact) {
  const AppSettings s = record("https://x.example", "F5", true, "mouse", 18446744073709551615ull);
  EXPECT_EQ(serialize_app_settings(s),
            R"({"endpoint":"https://x.example","ptt_key":"F5","has_configured_endpoint":true,)"
            R"("ptt_type":"mouse","ptt_mouse_button":18446744073709551615})");
}

// The endpoint holds a quote, a backslash, a newline and a non-ASCII letter, so escaping has to
// work in both directions. The empty type must come back empty: neither side may turn it into
// "keyboard".
TEST(WriteSettings, ReadsBackWhatItWrites) {
  const AppSettings s = record("e\"\\\n\u00e9", "~", false, "", 7);
  const auto back = deserialize_app_settings(serialize_app_settings(s));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), s);
}

TEST(DefaultSettings, MatchTheFirstStart) {
  const AppSettings d = default_app_settings();
  EXPECT_EQ(d.endpoint.size(), 34u);
  // rfind with start 0 can match only at the very beginning, which makes it a starts-with test.
  EXPECT_EQ(d.endpoint.rfind("https://", 0), 0u);
  EXPECT_EQ(d.endpoint.find('/', 8), std::string::npos);
  EXPECT_EQ(d.ptt_key, "T");
  EXPECT_FALSE(d.has_configured_endpoint);
  EXPECT_EQ(d.ptt_type, "keyboard");
  EXPECT_EQ(d.ptt_mouse_button, 0u);
  EXPECT_EQ(default_ptt_type(), "keyboard");
}

}  // namespace
}  // namespace vp::settings
