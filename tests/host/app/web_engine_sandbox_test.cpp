/*
 * Checks when the web engine's sandbox counts as off: the variable is enough by itself, and
 * without it the flags must hold --no-sandbox as a whole word, not as the start of a longer
 * switch.
 */
#include "app/web_engine_sandbox.h"

#include <gtest/gtest.h>

namespace vp::app {
namespace {

struct SandboxCase {
  bool variable_set;
  const char* flags;
  bool off;
};

TEST(WebEngineSandbox, IsOffWithTheVariableOrTheSwitch) {
  const SandboxCase cases[] = {
      {false, "--use-fake-ui-for-media-stream --force-dark-mode", false},
      {true, "--force-dark-mode", true},
      {false, "--force-dark-mode --no-sandbox", true},
      {false, "--no-sandbox-for-gpu --sandbox", false},
      {false, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_engine_sandbox_off(c.variable_set, c.flags), c.off) << c.variable_set << " " << c.flags;
  }
}

}  // namespace
}  // namespace vp::app
