/*
 * Splits a version text into three numbers and two identifier lists, refusing anything malformed
 * with a text that says which part is wrong. The build and pre-release tails are cut off first, so
 * the number loop sees only the dotted core. Two parsed versions are then compared for equality,
 * not for order.
 */
#include "updater/semantic_version.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace vp::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte can be.
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Result<std::uint64_t> parse_number(std::string_view part, const char* name) {
  if (part.empty()) return Failure(std::string("empty ") + name + " number");
  if (!all_digits(part)) {
    return Failure(std::string("unexpected character in the ") + name + " number \"" + std::string(part) +
                   "\"");
  }
  // A lone "0" passes, "05" does not.
  if (part.size() > 1 && part[0] == '0') {
    return Failure(std::string("the ") + name + " number must not start with 0");
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 the digit 5 still fits and gives the 64-bit maximum; the digit 6 lowers
    // the limit to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return Failure(std::string("the ") + name + " number is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view part, const char* name,
                                                   bool numeric_without_leading_zero) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  // "rc.1" gives "rc", then "1". After a trailing dot, as in "rc.", start equals the length, so
  // substr returns an empty view and the identifier is refused.
  while (true) {
    const auto dot = part.find('.', start);
    const std::string_view id = part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    if (id.empty()) {
      return Failure(std::string("empty identifier in the ") + name);
    }
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return Failure(std::string("unexpected character in the ") + name + " identifier \"" + std::string(id) +
                     "\"");
    }
    // Applies to purely numeric identifiers: "01" is refused, "0" and "01a" pass. Build metadata
    // is parsed with the flag off and may hold "01".
    if (numeric_without_leading_zero && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return Failure(std::string("the numeric ") + name + " identifier \"" + std::string(id) +
                     "\" must not start with 0");
    }
    ids.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ids;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return Failure("empty version text");

  std::string_view core = text;
  std::string_view pre;
  std::string_view build;
  bool has_pre = false;
  bool has_build = false;
  // The plus must be cut before the dash is searched, because build metadata may contain dashes:
  // "1.2.3+a-b" has the build "a-b" and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  SemanticVersion version;
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.', start);
    const bool last = i == 2;
    if (!last && dot == std::string_view::npos) {
      return Failure(std::string("expected three numbers major.minor.patch, the ") + names[i + 1] +
                     " number is missing");
    }
    if (last && dot != std::string_view::npos) {
      return Failure("expected three numbers major.minor.patch, found more");
    }
    const std::string_view part = core.substr(start, last ? core.npos : dot - start);
    auto number = parse_number(part, names[i]);
    if (!number.ok()) return Failure(number.error());
    *fields[i] = number.value();
    // After the last number dot is npos and this wraps to 0, which is harmless because the loop
    // ends.
    start = dot + 1;
  }

  // The flag, not the text, tells "1.2.3" from "1.2.3-": the latter has an empty pre-release and
  // must fail.
  if (has_pre) {
    auto ids = parse_identifiers(pre, "pre-release", true);
    if (!ids.ok()) return Failure(ids.error());
    version.pre_release = std::move(ids).value();
  }
  if (has_build) {
    auto ids = parse_identifiers(build, "build metadata", false);
    if (!ids.ok()) return Failure(ids.error());
    version.build = std::move(ids).value();
  }
  return version;
}

bool version_differs(const SemanticVersion& running, const SemanticVersion& published) {
  return !(running == published);
}

}  // namespace vp::updater
