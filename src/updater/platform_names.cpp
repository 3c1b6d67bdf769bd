/*
 * Builds the manifest keys to look up from the operating system and processor fixed at compile
 * time.
 */
#include "updater/platform_names.h"

namespace vp::updater {

std::string current_os_arch() {
#if defined(__linux__)
  std::string os = "linux";
#elif defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return os + "-i686";
#else
  return os + "-unknown";
#endif
}

// The order matters, because select_platform_entry takes the first name that exists:
// "linux-x86_64" with "run" gives "linux-x86_64-run", then "linux-x86_64".
std::vector<std::string> platform_names(std::string_view os_arch, std::string_view installer_type) {
  std::vector<std::string> names;
  if (!installer_type.empty()) names.push_back(std::string(os_arch) + "-" + std::string(installer_type));
  names.emplace_back(os_arch);
  return names;
}

std::vector<std::string> current_platform_names() {
  return platform_names(current_os_arch(), kInstallerType);
}

}  // namespace vp::updater
