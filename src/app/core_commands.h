#pragma once
// The window layer's granted commands that need no window: the application
// group's queries and the path group, answered from the configuration.
#include "granted_queries.h"

namespace vp::app {

class Application;

void add_core_commands(Application& app);

// The folders the path group names, for this user and this application.
config::BaseDirectories base_directories(const std::string& app_identifier);

}  // namespace vp::app
