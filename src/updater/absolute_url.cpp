#include "updater/absolute_url.h"

#include <algorithm>
#include <cctype>

namespace vp::updater {
namespace {

bool is_scheme_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Characters that can never be part of a host name.
bool is_forbidden_host_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7f) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

Result<AbsoluteUrl> fail(std::string_view text) { return Failure(std::string(text)); }

}  // namespace

Result<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  // Scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_scheme_start(text[0]) ||
      !std::all_of(text.begin(), text.begin() + colon, is_scheme_char)) {
    return fail(kRelativeUrlError);
  }
  AbsoluteUrl url;
  url.text = std::string(text);
  url.scheme = std::string(text.substr(0, colon));
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  // Only URLs with an authority are fetchable; "localhost:30120/x" reads as a
  // scheme named "localhost" and nothing to connect to.
  // "http://" loses its slashes to the trimming and arrives as "http:/radio/...":
  // a path right after the scheme is an authority left empty.
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with('/')) return fail(kRelativeUrlError);
  if (!rest.starts_with("//")) return fail(kEmptyHostError);
  rest.remove_prefix(2);

  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  url.path_and_query =
      authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));

  // Credentials are not the host; everything after the last '@' is.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail(kInvalidIpv6Error);
    host = authority.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        })) {
      return fail(kInvalidIpv6Error);
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return fail(kInvalidIpv6Error);
      port = after.substr(1);
    }
  } else if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }

  if (host.empty()) return fail(kEmptyHostError);
  if (!host.starts_with('[') && std::any_of(host.begin(), host.end(), is_forbidden_host_char)) {
    return fail(kInvalidDomainError);
  }
  url.host = std::string(host);

  // An empty port after ':' means the scheme's default.
  if (!port.empty()) {
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return fail(kInvalidPortError);
    }
    const unsigned long value = std::stoul(std::string(port));
    if (value > 65535) return fail(kInvalidPortError);
    url.port = static_cast<std::uint16_t>(value);
  }
  return url;
}

}  // namespace vp::updater
