#pragma once
// The X11 tests need Xvfb and xdotool, which the project's own set-up
// installs: without them they fail, so a run that lacks them never passes
// quietly. Only VP_SKIP_X11_TESTS=1, set on purpose, makes them skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vp::testing {

inline bool x11_tests_may_skip() {
  const char* flag = std::getenv("VP_SKIP_X11_TESTS");
  return flag != nullptr && std::string_view(flag) == "1";
}

// Ends the calling SetUp's test: a skip when allowed, else a failure.
inline void x11_unavailable(const std::string& why) {
  if (x11_tests_may_skip()) GTEST_SKIP() << why;
  FAIL() << why << " (install Xvfb and xdotool, or set VP_SKIP_X11_TESTS=1 to skip these tests)";
}

}  // namespace vp::testing
