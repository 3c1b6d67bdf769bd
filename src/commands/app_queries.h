#pragma once
// The application group's queries, answered from the compiled-in configuration.
#include "app_config.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string_view>

namespace vp::commands {

using AppQuery = nlohmann::json (*)(const config::AppConfig& config, std::string_view framework_version);

struct AppQueryCommand {
  std::string_view name;  // "version", "name", ...
  AppQuery answer;
};

// version, name, identifier, bundle_type, framework_version.
std::span<const AppQueryCommand> app_queries();

}  // namespace vp::commands
