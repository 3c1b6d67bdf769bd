#pragma once
#include <string>
#include <string_view>

namespace vp::updater {

inline constexpr std::string_view kManifestPath = "/radio/dispatch/update.json";

// The dispatch endpoint with every trailing "/" removed, then the manifest path.
// Nothing else is trimmed: slashes inside the endpoint stay.
std::string manifest_url(std::string_view endpoint);

}  // namespace vp::updater
