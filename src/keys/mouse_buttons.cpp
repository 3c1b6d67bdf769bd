/*
 * Turns host button numbers into display text; the single lookup and the full list read the same
 * table, so their labels agree.
 */
#include "keys/mouse_buttons.h"

#include <array>
#include <string_view>

namespace vp::keys {
namespace {

constexpr std::array<std::string_view, kMouseButtonCount> kLabels = {
    "Mouse1 (Left)", "Mouse2 (Right)", "Mouse3 (Middle)", "Mouse4 (Side)", "Mouse5 (Side)"};

}  // namespace

std::string mouse_button_label(std::uint64_t number) {
  // Button 1 reads index 0; 0 and 6 fail this check and become "Mouse0" and "Mouse6".
  if (number >= 1 && number <= kMouseButtonCount) return std::string(kLabels[number - 1]);
  return "Mouse" + std::to_string(number);
}

nlohmann::json get_available_mouse_buttons() {
  nlohmann::json list = nlohmann::json::array();
  for (std::string_view label : kLabels) list.push_back(label);
  return list;
}

}  // namespace vp::keys
