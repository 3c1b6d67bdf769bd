/*
 * Checks which page may call which command. The decision rests on the label of the calling window,
 * on the origin of its page compared with the local origin, and on the kind of name: one without a
 * colon is the host's own, one with a colon is a key for the grant table. A list of calls goes
 * through check_permission, and a last test pins the rule that tells the two kinds of name apart.
 */
#include "commands/call_permission.h"

#include "result_testing.h"

#include <gtest/gtest.h>

namespace vp::commands {
namespace {

using vp::testing::failure_text;

// The port is part of an origin, so the same address with port 17346 counts as a foreign page.
constexpr std::string_view kLocal = "http://127.0.0.1:17345";

struct PermissionCase {
  const char* window;
  std::string_view origin;
  const char* name;
  bool allowed;
};

// gtest finds this through the argument's namespace and uses it to describe a failing case, so it
// has to stay beside the struct.
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << c.window << " " << c.origin << " " << c.name;
}

class CheckPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(CheckPermission, OwnPagesForHostNamesTheGrantTableForKeys) {
  const auto& c = GetParam();
  const auto allowed = check_permission({c.window, std::string(c.origin), std::string(kLocal)}, c.name);
  if (c.allowed) {
    EXPECT_EQ(failure_text(allowed), std::nullopt);
  } else {
    EXPECT_EQ(failure_text(allowed), "Command " + std::string(c.name) + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CheckPermission,
    ::testing::Values(
        // the host's own names: any window of the own origin, whether or not the name exists
        PermissionCase{"main", kLocal, "get_settings", true},
        PermissionCase{"txlog-popout", kLocal, "update_settings", true},
        PermissionCase{"settings", kLocal, "get_settings", true},
        PermissionCase{"main", kLocal, "get_setting", true},
        PermissionCase{"main", "https://auth.example.com", "get_settings", false},
        PermissionCase{"main", "https://auth.example.com", "get_setting", false},
        PermissionCase{"main", "http://127.0.0.1:17346", "get_settings", false},
        PermissionCase{"main", "null", "get_settings", false},
        // keys: the grant table's windows and pages
        PermissionCase{"main", kLocal, "plugin:event|listen", true},
        PermissionCase{"txlog-popout", kLocal, "plugin:window|title", true},
        PermissionCase{"settings", kLocal, "plugin:event|listen", false},
        PermissionCase{"main", "https://auth.example.com", "plugin:event|listen", false},
        PermissionCase{"main", kLocal, "plugin:store|load", false},
        PermissionCase{"main", kLocal, "shell:execute", false}));

TEST(HostCommandName, IsAnyNameWithoutAColon) {
  EXPECT_TRUE(is_host_command_name("get_settings"));
  // An empty name has no colon either. This says only what kind of name it is, not that such a
  // command exists.
  EXPECT_TRUE(is_host_command_name(""));
  EXPECT_FALSE(is_host_command_name("plugin:event|listen"));
  EXPECT_FALSE(is_host_command_name("a:b"));
}

}  // namespace
}  // namespace vp::commands
