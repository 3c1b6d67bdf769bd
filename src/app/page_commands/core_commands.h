#pragma once
// The window layer's granted groups that need no window: the application
// group's queries and listeners, and the path group, all on the workers.
#include "app/page_commands/page_call_context.h"
#include "commands/path_queries.h"

#include <string>

namespace vp::app {

void add_app_commands(PageCommandRegistry& registry);
void add_path_commands(PageCommandRegistry& registry);

// The folders the path group names, for this user and this application.
commands::BaseDirectories base_directories(const std::string& app_identifier);

}  // namespace vp::app
