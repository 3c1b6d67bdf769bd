/*
 * Sorts names by whether they hold a colon: those that do go to the grant check, the others need
 * only a page from the application's own origin.
 */
#include "commands/call_permission.h"

#include "grants.h"

namespace vp::commands {

bool is_host_command_name(std::string_view name) { return name.find(':') == std::string_view::npos; }

Result<void> check_permission(const PageCaller& caller, std::string_view name) {
  if (!is_host_command_name(name)) {
    const auto refusal =
        config::check_page_call(caller.window_label, caller.page_origin, caller.local_origin, name);
    if (refusal) return Failure(*refusal);
    return {};
  }
  // Compared as whole strings, so another port or an opaque "null" origin is refused.
  if (caller.page_origin != caller.local_origin) return Failure(config::not_allowed_text(name));
  return {};
}

}  // namespace vp::commands
