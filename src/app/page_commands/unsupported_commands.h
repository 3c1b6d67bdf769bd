#pragma once
// Granted groups of the window layer that the host does not carry out at all:
// native images, menus, resources and the tray for pages. Every granted key
// of these groups is answered as a command the host does not know, as it
// always was.
#include "app/page_commands/page_call_context.h"

#include <string_view>

namespace vp::app {

void add_unsupported_commands(PageCommandRegistry& registry);

// Adds every granted key of `group` as not supported, for `because`, with
// the given answer.
void add_unsupported_group(PageCommandRegistry& registry, std::string_view group, commands::RunsOn runs_on,
                           std::string_view because, const PageCommandRegistry::Handler& answer);

}  // namespace vp::app
