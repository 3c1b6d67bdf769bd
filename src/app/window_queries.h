#pragma once
// The granted commands of the window and web-view groups: read-only queries
// answered from the Qt window of the caller (or of the window named by the
// "label" argument), plus the maximise toggle. Main thread only.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "granted_queries.h"

namespace vp::app {

class Application;
class WebWindow;

// Nothing when the key is not one of these groups' granted commands.
std::optional<config::QueryOutcome> run_window_query(std::string_view command_key,
                                                     const nlohmann::json& args, WebWindow& caller,
                                                     Application& app);

}  // namespace vp::app
