/*
 * Records a JSON text as a flat vector of events through the SAX interface of nlohmann::json, and
 * offers helpers that work on positions in that vector. parse hands the text to a Recorder, which
 * appends one event for each callback. Nesting survives only as matching start and end events,
 * which skip_value counts to find where a value ends.
 */
#include "settings/json_events.h"

#include <nlohmann/json.hpp>

namespace vp::json_events {
namespace {

Event of(Kind kind) {
  Event e;
  e.kind = kind;
  return e;
}

// Appends to a vector owned by the caller, which must outlive it. A callback that returns true
// lets the parser go on; only parse_error returns false.
class Recorder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Recorder(Events& out) : out_(out) {}

  bool null() override { return push(of(Kind::Null)); }
  bool boolean(bool v) override {
    Event e = of(Kind::Boolean);
    e.boolean = v;
    return push(std::move(e));
  }
  bool number_integer(number_integer_t v) override {
    Event e = of(Kind::Integer);
    e.integer = v;
    return push(std::move(e));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Event e = of(Kind::Unsigned);
    e.unsigned_integer = v;
    return push(std::move(e));
  }
  // Keeps the token as written instead of the converted number, so a message about 1.50 shows
  // 1.50.
  bool number_float(number_float_t, const string_t& raw) override {
    Event e = of(Kind::Float);
    e.text = raw;
    return push(std::move(e));
  }
  bool string(string_t& v) override {
    Event e = of(Kind::String);
    // The library hands the string over by mutable reference so that it may be moved from, which
    // saves a copy.
    e.text = std::move(v);
    return push(std::move(e));
  }
  // Text input has no binary values; the override is here because the base class declares it pure
  // virtual.
  bool binary(binary_t&) override { return push(of(Kind::Null)); }
  bool start_object(std::size_t) override { return push(of(Kind::StartObject)); }
  bool key(string_t& v) override {
    Event e = of(Kind::Key);
    e.text = std::move(v);
    return push(std::move(e));
  }
  bool end_object() override { return push(of(Kind::EndObject)); }
  bool start_array(std::size_t) override { return push(of(Kind::StartArray)); }
  bool end_array() override { return push(of(Kind::EndArray)); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

  std::string error;

 private:
  bool push(Event e) {
    out_.push_back(std::move(e));
    return true;
  }
  Events& out_;
};

}  // namespace

Result<Events> parse(std::string_view text) {
  Events events;
  Recorder recorder(events);
  // sax_parse is strict by default, so text left over after the first value is an error too. On
  // failure the events recorded so far are dropped.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &recorder)) {
    return Failure(recorder.error.empty() ? "unreadable JSON text" : recorder.error);
  }
  return events;
}

std::size_t skip_value(const Events& events, std::size_t at) {
  if (at >= events.size()) return events.size();
  const Kind first = events[at].kind;
  // Anything but a start event takes up exactly one position.
  if (first != Kind::StartObject && first != Kind::StartArray) return at + 1;
  // For [1,[2]] the events are start, 1, start, 2, end, end. From index 0 the depth goes 1, 2, 1,
  // 0 and the result is 6; from index 2 it goes 1, 0 and the result is 5.
  std::size_t depth = 0;
  for (; at < events.size(); ++at) {
    const Kind k = events[at].kind;
    if (k == Kind::StartObject || k == Kind::StartArray) ++depth;
    if (k == Kind::EndObject || k == Kind::EndArray) {
      if (--depth == 0) return at + 1;
    }
  }
  // The list ended before the value was closed; returning its size makes the callers' loops stop.
  return events.size();
}

std::string describe_value(const Events& events, std::size_t at) {
  if (at >= events.size()) return "nothing";
  const Event& e = events[at];
  switch (e.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return std::string("boolean `") + (e.boolean ? "true" : "false") + "`";
    case Kind::Integer: return "integer `" + std::to_string(e.integer) + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(e.unsigned_integer) + "`";
    case Kind::Float: return "floating point `" + e.text + "`";
    // Written out as a JSON string, so quotes and control characters are escaped and invalid UTF-8
    // is replaced rather than throwing.
    case Kind::String:
      return "string " +
             nlohmann::json(e.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Kind::StartObject: return "map";
    case Kind::StartArray: return "sequence";
    default: return "unexpected token";
  }
}

}  // namespace vp::json_events
