#include "keys/unicode_upper.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace vp::keys {

std::string to_upper_full(std::string_view utf8) {
  // Plain ASCII is by far the common case (the parser runs on every key event).
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toUpper(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vp::keys
