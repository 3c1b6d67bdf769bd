/*
 * Turns a request URL into an asset name in two steps. request_path cuts the URL down and decodes
 * it once, passing the bytes through to_valid_utf8 so that the result is always valid UTF-8;
 * asset_key then normalizes the separators of such a path into the form of a table key.
 */
#include "web_origin/request_path.h"

#include <algorithm>

namespace vp::web_origin {
namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of a UTF-8 sequence led by this byte and the allowed range of its
// second byte; 0 when the byte cannot start a sequence.
struct Utf8Lead {
  int length;
  unsigned char second_min;
  unsigned char second_max;
};

// The narrowed second-byte ranges shut out overlong forms: after E0 a byte below A0 would encode a
// value that fits in two bytes. C0 and C1 could only start overlong pairs, so they yield length 0.
Utf8Lead utf8_lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no UTF-16 surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Utf8Lead info = utf8_lead(lead);
    std::size_t valid = info.length == 0 ? 0 : 1;  // bytes of the longest valid prefix
    if (info.length > 0) {
      for (int k = 1; k < info.length && i + k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        const bool ok = k == 1 ? (b >= info.second_min && b <= info.second_max) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        ++valid;
      }
    }
    if (info.length > 0 && valid == static_cast<std::size_t>(info.length)) {
      out.append(bytes.substr(i, valid));
      i += valid;
    } else {
      out += kReplacementChar;  // one replacement per maximal invalid subpart
      // Skips only the bytes that formed a valid prefix, so the offending byte is examined again.
      // E2 82 41 becomes one U+FFFD followed by "A"; a stray 80 has valid 0 and still advances by
      // one, which keeps the loop moving.
      i += std::max<std::size_t>(valid, 1);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape stays as literal text: "%4" and "%zz" come out unchanged.
    // The result is not decoded again, so "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return to_valid_utf8(bytes);
}

std::string request_path(std::string_view request_url, std::string_view local_origin) {
  // Cut before decoding, so an escaped "%3F" stays part of the path. When neither mark occurs, min
  // turns npos into the full length.
  auto url = request_url.substr(0, std::min(request_url.find_first_of("?#"), request_url.size()));
  std::string_view path;
  // A URL outside the local origin leaves path empty and so ends as "index.html".
  if (url.starts_with(local_origin)) path = url.substr(local_origin.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The bound includes path.size() so that the last segment is handled; end + 1 then steps past it
  // and ends the loop. "a//./b\c" becomes "/a/b/c".
  while (start <= path.size()) {
    const auto end = std::min(path.find_first_of("/\\", start), path.size());
    const auto segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;  // ".." stays a plain name: the table has no parent folders
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace vp::web_origin
