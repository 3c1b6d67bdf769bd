#pragma once
// Who may call which command: the one place that decides. The host's own
// commands answer only the pages of the application's own origin; every
// other name is a key of the grant table, which also names the windows.
#include "common/result.h"

#include <string>
#include <string_view>

namespace vp::commands {

// The page that makes a call.
struct PageCaller {
  std::string window_label;
  std::string page_origin;   // "scheme://host:port" as the web serialises it, "null" when opaque
  std::string local_origin;  // the application's own origin, "http://127.0.0.1:PORT"
};

// The host's own command names never hold a ":"; the window layer's and the
// add-on modules' keys ("plugin:<group>|<command>") always do.
bool is_host_command_name(std::string_view name);

// Succeeds when the caller may make the call, whether or not a command of
// that name exists; otherwise fails with "Command <name> not allowed by ACL".
Result<void> check_permission(const PageCaller& caller, std::string_view name);

}  // namespace vp::commands
