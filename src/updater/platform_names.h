#pragma once
// The manifest's "platforms" keys this build answers to, most specific first.
// The host ships as a self-contained ".run" installer and marks itself so: it
// looks up "<os>-<arch>-run", then "<os>-<arch>"; a build whose installer type
// is unknown looks up only "<os>-<arch>".
#include <string>
#include <string_view>
#include <vector>

namespace vp::updater {

inline constexpr std::string_view kInstallerType = "run";

std::string current_os_arch();  // for example "linux-x86_64"

std::vector<std::string> platform_names(std::string_view os_arch, std::string_view installer_type);

// The names of the platform this build runs on, installer type included.
std::vector<std::string> current_platform_names();

}  // namespace vp::updater
