/*
 * Checks how script hashes are merged into a content security policy. The table compares
 * build_security_header with exact strings, so spacing and source order count there. The last test
 * runs the configured policy through the same function and compares sorted directives instead, so
 * the order of directives may change but none may be lost, added or altered.
 */
#include "app_config.h"
#include "web_origin/asset_resolver.h"
#include "web_origin/security_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vp::web_origin {
namespace {

// The single quotes belong to the value, as CSP writes hash sources quoted. Two different values
// make the order of the appended hashes visible.
constexpr std::string_view kHashA = "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='";
constexpr std::string_view kHashB = "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='";

// Splits on exactly "; " and sorts the parts, keeping duplicates. For "a; b" the first part ends
// at 1, the next starts at 3, the failed search is capped to the size 4, and start becomes 6,
// which ends the loop. An empty header gives one empty part.
std::vector<std::string> directives_of(const std::string& header) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= header.size()) {
    const auto end = std::min(header.find("; ", start), header.size());
    out.push_back(header.substr(start, end - start));
    start = end + 2;
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct HeaderCase {
  std::string_view name;
  std::string_view policy;
  std::vector<std::string_view> hashes;
  // Owns its text because most rows build it by concatenation; the views above point to literals
  // and constants.
  std::string header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class SecurityHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SecurityHeaderTest, AddsTheHashesToScriptSrc) {
  const auto& c = GetParam();
  EXPECT_EQ(build_security_header(c.policy, c.hashes), c.header) << c.name;
}

// Without hashes the policy comes back unchanged. Otherwise they follow the configured sources,
// empty directives vanish, runs of blanks become one space, and a directive name keeps its
// spelling, as Script-Src shows.
INSTANTIATE_TEST_SUITE_P(
    Policies, SecurityHeaderTest,
    ::testing::Values(HeaderCase{"no hashes leaves the policy",
                                 "default-src 'self'; img-src data:",
                                 {},
                                 "default-src 'self'; img-src data:"},
                      HeaderCase{"hashes after the configured sources",
                                 "default-src 'self'; script-src 'self' 'unsafe-eval'",
                                 {kHashA, kHashB},
                                 "default-src 'self'; script-src 'self' 'unsafe-eval' " +
                                     std::string(kHashA) + " " + std::string(kHashB)},
                      HeaderCase{"'self' added when missing",
                                 "script-src 'unsafe-eval'",
                                 {kHashA},
                                 "script-src 'unsafe-eval' 'self' " + std::string(kHashA)},
                      HeaderCase{"script-src created when absent",
                                 "default-src 'self'",
                                 {kHashA},
                                 "default-src 'self'; script-src 'self' " + std::string(kHashA)},
                      HeaderCase{"blanks and empty directives normalised",
                                 " ;;default-src\t'self'  ;  script-src  'self' ;",
                                 {kHashA},
                                 "default-src 'self'; script-src 'self' " + std::string(kHashA)},
                      HeaderCase{"directive names are case-insensitive",
                                 "Script-Src 'self'",
                                 {kHashA},
                                 "Script-Src 'self' " + std::string(kHashA)},
                      HeaderCase{"empty policy", "", {kHashA}, "script-src 'self' " + std::string(kHashA)}),
    [](const auto& info) {
      std::string name(info.param.name);
      // GoogleTest allows only letters, digits and underscores here, so "empty policy" becomes
      // empty_policy. Names must still differ after the replacement. The cast is needed because
      // isalnum is undefined for negative char values.
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return name;
    });

TEST(SecurityHeader, ConfiguredPolicyKeepsEveryOtherDirective) {
  const std::string policy(config::app_config().security.content_security_policy);
  const std::vector<std::string_view> hashes{kHashA, kHashB};
  const auto header = build_security_header(policy, hashes);

  auto expected = directives_of(policy);
  // The trailing space keeps longer names such as script-src-elem from matching.
  const auto script_src = std::find_if(expected.begin(), expected.end(),
                                       [](const std::string& d) { return d.starts_with("script-src "); });
  // Must come before the write through the iterator. The replacement text fixes the configured
  // script sources and their order, so changing them in the configuration means changing it here.
  ASSERT_NE(script_src, expected.end());
  *script_src =
      "script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval' " + std::string(kHashA) + " " + std::string(kHashB);
  // The new text may belong at another position, and the other side of the comparison is sorted.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(directives_of(header), expected);
}

}  // namespace
}  // namespace vp::web_origin
