/*
 * Pins the text for mouse buttons: numbers one to five have fixed labels, the other numbers tried
 * become "Mouse" and the number, and the list offers the five fixed labels in order.
 */
#include "keys/mouse_buttons.h"

#include <gtest/gtest.h>

namespace vp::keys {
namespace {

TEST(MouseButtonLabel, FixedLabelsForOneToFiveElseTheNumber) {
  // The last number is the largest 64-bit unsigned value, so a signed or narrower conversion on
  // the way would change its label.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "Mouse0"},          {1, "Mouse1 (Left)"}, {2, "Mouse2 (Right)"},
      {3, "Mouse3 (Middle)"}, {4, "Mouse4 (Side)"}, {5, "Mouse5 (Side)"},
      {6, "Mouse6"},          {7, "Mouse7"},        {18446744073709551615ull, "Mouse18446744073709551615"},
  };
  for (const auto& [number, label] : cases) EXPECT_EQ(mouse_button_label(number), label);
}

TEST(GetAvailableMouseButtons, TheFiveLabelsInOrder) {
  EXPECT_EQ(get_available_mouse_buttons(),
            nlohmann::json(
                {"Mouse1 (Left)", "Mouse2 (Right)", "Mouse3 (Middle)", "Mouse4 (Side)", "Mouse5 (Side)"}));
}

}  // namespace
}  // namespace vp::keys
