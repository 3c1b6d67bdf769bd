#pragma once
// Push-to-talk key names: the parser for stored names and the key list
// offered by the `get_available_keys` command.
#include "keys/key_identity.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vp::keys {

// Upper-cases the whole name (full Unicode mapping), then compares it exactly
// with the accepted names: no trimming, one blank between words. Nothing when
// the name is unknown.
std::optional<Key> parse_ptt_key_name(std::string_view name);

// The 105 names of the key list, in their fixed order; each parses to its key.
nlohmann::json get_available_keys();

}  // namespace vp::keys
