#pragma once
// A JSON text as the flat list of events the parser saw. Readers that must
// notice what a parsed tree hides (a key given twice, the exact token type of
// a number) walk this list instead of a parsed value.
#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vp::json_events {

enum class Kind {
  Null,
  Boolean,
  Integer,   // negative whole number
  Unsigned,  // whole number 0 .. 2^64-1
  Float,     // fraction, exponent, or a whole number too large for 64 bits
  String,
  StartObject,
  Key,
  EndObject,
  StartArray,
  EndArray,
};

struct Event {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string text;  // string value, key, or the raw token of a float
};

using Events = std::vector<Event>;

// The events of the whole text, or the parser's message.
Result<Events> parse(std::string_view text);

// Index one past the value that starts at `at`.
std::size_t skip_value(const Events& events, std::size_t at);

// How a reader's message names the value starting at `at`: "null", "integer `5`",
// "string \"x\"", "map", "sequence", ...
std::string describe_value(const Events& events, std::size_t at);

}  // namespace vp::json_events
