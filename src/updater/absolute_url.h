#pragma once
// A strict reader for the absolute, authority-based URLs the updater fetches
// (scheme://host[:port]/path). QUrl accepts far more than this and answers
// with its own texts; the update command reports these texts instead.
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::updater {

inline constexpr std::string_view kRelativeUrlError = "relative URL without a base";
inline constexpr std::string_view kEmptyHostError = "empty host";
inline constexpr std::string_view kInvalidPortError = "invalid port number";
inline constexpr std::string_view kInvalidIpv6Error = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainError = "invalid domain character";

struct AbsoluteUrl {
  std::string text;    // the URL as given
  std::string scheme;  // lower case
  std::string host;    // as written; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port;
  std::string path_and_query;  // everything from the first '/', '?' or '#' after the host
};

Result<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace vp::updater
