#pragma once
// The host's settings record and its two JSON forms.
#include "common/result.h"
#include "settings/json_events.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vp::settings {

struct AppSettings {
  std::string endpoint;
  std::string ptt_key;
  bool has_configured_endpoint = false;
  std::string ptt_type;
  std::uint64_t ptt_mouse_button = 0;

  bool operator==(const AppSettings&) const = default;
};

// The push-to-talk kind of a record that names none.
std::string default_ptt_type();

// The record a fresh process starts with.
AppSettings default_app_settings();

// One compact JSON object with the five keys in declaration order.
std::string serialize_app_settings(const AppSettings& settings);

// The record, or the reader's message (e.g. "missing field `endpoint`").
Result<AppSettings> deserialize_app_settings(const json_events::Events& events, std::size_t at = 0);
Result<AppSettings> deserialize_app_settings(std::string_view json_text);

}  // namespace vp::settings
