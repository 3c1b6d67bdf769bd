#pragma once
// Mouse buttons in the host's numbering: 1 left, 2 right, 3 middle, 4 and 5
// the side buttons, 0 none.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vp::keys {

inline constexpr std::uint64_t kMouseButtonCount = 5;

// "Mouse1 (Left)" .. "Mouse5 (Side)"; any other number "Mouse<n>".
std::string mouse_button_label(std::uint64_t number);

// The labels of buttons 1 to 5, in that order.
nlohmann::json get_available_mouse_buttons();

}  // namespace vp::keys
