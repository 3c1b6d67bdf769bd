/*
 * Converts the settings record to JSON and back. Reading walks the flat event list from
 * json_events and accepts either an object with named fields or an array in field order.
 * read_object and read_array find out which field a value belongs to, and read_field checks its
 * type and stores it. In both forms the first three fields are required, while the last two keep
 * their defaults when left out.
 */
#include "settings/app_settings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace vp::settings {
namespace {

using json_events::Event;
using json_events::Events;
using json_events::Kind;

// Must stay an "https" URL of 34 characters, scheme and host only.
constexpr std::string_view kDefaultEndpoint = "https://dispatch.vellicorpanel.app";
static_assert(kDefaultEndpoint.size() == 34);

// The order is part of the format: a name's position is its case number in read_field and its
// place in the array form, and positions 0 to 2 are the required fields.
constexpr std::array<std::string_view, 5> kFields = {"endpoint", "ptt_key", "has_configured_endpoint",
                                                     "ptt_type", "ptt_mouse_button"};

Failure invalid_type(const Events& events, std::size_t at, std::string_view expected) {
  return Failure("invalid type: " + json_events::describe_value(events, at) + ", expected " +
                 std::string(expected));
}

// Reads the value of field `index` into `out`; fails with the reader's message.
Result<void> read_field(std::size_t index, const Events& events, std::size_t at, AppSettings& out) {
  const Event& e = events[at];
  switch (index) {
    case 0:
    case 1:
    case 3: {
      if (e.kind != Kind::String) return invalid_type(events, at, "a string");
      // Indexes 0, 1 and 3 are the text fields and share one type check; only the destination
      // differs.
      std::string& target = index == 0 ? out.endpoint : index == 1 ? out.ptt_key : out.ptt_type;
      target = e.text;
      return {};
    }
    case 2:
      if (e.kind != Kind::Boolean) return invalid_type(events, at, "a boolean");
      out.has_configured_endpoint = e.boolean;
      return {};
    default:
      // The parser reports whole numbers from 0 up as Unsigned and negative ones as Integer. So 5
      // is stored, -1 fails as an invalid value, and 5.0, a Float, fails as an invalid type.
      if (e.kind == Kind::Unsigned) {
        out.ptt_mouse_button = e.unsigned_integer;
        return {};
      }
      if (e.kind == Kind::Integer) {
        return Failure("invalid value: integer `" + std::to_string(e.integer) + "`, expected u64");
      }
      return invalid_type(events, at, "u64");
  }
}

// `at` must be the index of the StartObject event. Keys and values alternate after it, so the loop
// ends at the first event in key position that is not a key, the closing EndObject.
Result<AppSettings> read_object(const Events& events, std::size_t at) {
  AppSettings out;
  out.ptt_type = default_ptt_type();
  std::array<bool, 5> seen{};
  std::size_t i = at + 1;
  while (i < events.size() && events[i].kind == Kind::Key) {
    const std::string& key = events[i].text;
    const std::size_t value_at = i + 1;
    std::optional<std::size_t> field;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      if (key == kFields[f]) field = f;
    }
    if (field) {
      // A repeated field is an error even when both values are equal. Unknown keys are not tracked
      // and may repeat.
      if (seen[*field]) return Failure("duplicate field `" + key + "`");
      seen[*field] = true;
      if (auto read = read_field(*field, events, value_at, out); !read) return Failure(read.error());
    }
    // Also steps over the values of unknown keys as a whole, so in {"x":{"endpoint":1}} the inner
    // key is not taken for a field.
    i = json_events::skip_value(events, value_at);
  }
  for (std::size_t f = 0; f < 3; ++f) {
    if (!seen[f]) return Failure("missing field `" + std::string(kFields[f]) + "`");
  }
  return out;
}

Result<AppSettings> read_array(const Events& events, std::size_t at) {
  AppSettings out;
  out.ptt_type = default_ptt_type();
  std::size_t count = 0;
  std::size_t i = at + 1;
  Result<void> elements_read;
  while (i < events.size() && events[i].kind != Kind::EndArray) {
    // After the first bad element no more are read, but counting goes on to the end. Elements past
    // the fifth are counted only, so seven good ones give "invalid length 7".
    if (count < kFields.size() && elements_read) elements_read = read_field(count, events, i, out);
    ++count;
    i = json_events::skip_value(events, i);
  }
  // Reported ahead of the length: [1] fails because 1 is not a string, not because there is only
  // one element.
  if (!elements_read) return Failure(elements_read.error());
  // Three or four elements are enough; the type then stays "keyboard" and the button 0.
  if (count < 3 || count > kFields.size()) {
    return Failure("invalid length " + std::to_string(count) +
                   ", expected struct AppSettings with 5 elements");
  }
  return out;
}

}  // namespace

std::string default_ptt_type() { return "keyboard"; }

AppSettings default_app_settings() {
  return AppSettings{std::string(kDefaultEndpoint), "T", false, default_ptt_type(), 0};
}

std::string serialize_app_settings(const AppSettings& s) {
  // ordered_json writes keys in the order they are added; the plain json type would sort them by
  // name.
  nlohmann::ordered_json out;
  out["endpoint"] = s.endpoint;
  out["ptt_key"] = s.ptt_key;
  out["has_configured_endpoint"] = s.has_configured_endpoint;
  out["ptt_type"] = s.ptt_type;
  out["ptt_mouse_button"] = s.ptt_mouse_button;
  // Texts from outside may hold invalid UTF-8; replace rather than throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<AppSettings> deserialize_app_settings(const Events& events, std::size_t at) {
  // Past the end of the list there is no kind to switch on; the message then says "nothing" was
  // found.
  if (at >= events.size()) return invalid_type(events, at, "struct AppSettings");
  switch (events[at].kind) {
    case Kind::StartObject: return read_object(events, at);
    case Kind::StartArray: return read_array(events, at);
    default: return invalid_type(events, at, "struct AppSettings");
  }
}

Result<AppSettings> deserialize_app_settings(std::string_view json_text) {
  const auto parsed = json_events::parse(json_text);
  if (!parsed) return Failure(parsed.error());
  return deserialize_app_settings(parsed.value(), 0);
}

}  // namespace vp::settings
