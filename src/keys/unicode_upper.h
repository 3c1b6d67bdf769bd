#pragma once
// Full Unicode upper-casing (special casings included, so "ß" becomes "SS"
// and the length may change), independent of the locale.
#include <string>
#include <string_view>

namespace vp::keys {

// Input that is not valid UTF-8 keeps its valid parts; each broken sequence
// becomes U+FFFD, which matches no key name.
std::string to_upper_full(std::string_view utf8);

}  // namespace vp::keys
