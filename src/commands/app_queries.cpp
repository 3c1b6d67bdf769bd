/*
 * Pairs each query name with a function that answers it as JSON, from the configuration or the
 * framework version passed in, and hands the table out as a view.
 */
#include "commands/app_queries.h"

#include <string>

namespace vp::commands {
namespace {

// The lambdas must capture nothing, because an entry stores a plain function pointer; whatever an
// answer needs has to come through its two parameters.
constexpr AppQueryCommand kAppQueries[] = {
    {"version",
     [](const config::AppConfig& c, std::string_view) -> nlohmann::json {
       return std::string(c.product.version);
     }},
    {"name",
     [](const config::AppConfig& c, std::string_view) -> nlohmann::json {
       return std::string(c.package.name);
     }},
    {"identifier",
     [](const config::AppConfig& c, std::string_view) -> nlohmann::json {
       return std::string(c.product.identifier);
     }},
    // Run from the build output, not from an installer package.
    {"bundle_type", [](const config::AppConfig&, std::string_view) -> nlohmann::json { return nullptr; }},
    {"framework_version",
     [](const config::AppConfig&, std::string_view framework_version) -> nlohmann::json {
       return std::string(framework_version);
     }},
};

}  // namespace

// The view points at static storage, so callers may keep it.
std::span<const AppQueryCommand> app_queries() { return kAppQueries; }

}  // namespace vp::commands
