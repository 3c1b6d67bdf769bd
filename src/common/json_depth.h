#pragma once
// How deeply a JSON text nests, found without recursion. The JSON library
// copies and writes values recursively, so a value from outside (a settings
// file, a page's payload) is bounded before it is parsed: a value nested tens
// of thousands of levels deep would otherwise overflow a worker's stack.
#include <cstddef>
#include <string_view>

namespace vp {

// Deeper than any settings or payload the program makes; shallow enough that a
// recursive copy uses a few hundred kilobytes of stack at most.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether arrays and objects in `text` nest more than `limit` levels deep.
// Brackets inside strings do not count; the text need not be valid JSON.
inline bool json_nesting_exceeds(std::string_view text, std::size_t limit = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace vp
