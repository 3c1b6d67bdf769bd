#pragma once
// Starts a verified update package: writes it into a new private folder,
// starts it directly in its passive mode and ends the host process.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vp::updater {

inline constexpr const char* kPassiveModeArgument = "--passive";
inline constexpr const char* kInstallerFileName = "vellicor-panel-installer";

class PackageInstaller {
 public:
  using ProcessExit = std::function<void()>;

  // `temp_root` receives one new folder per install; `exit_process` ends the
  // host once the installer runs (tests pass a recorder).
  PackageInstaller(std::filesystem::path temp_root, ProcessExit exit_process);

  // The system temporary folder and an exit that asks the application to quit.
  static PackageInstaller for_this_process();

  // Nothing once the installer started and `exit_process` returned; the text
  // of the failure when the package could not be written or started, in
  // which case nothing of it is left behind.
  std::optional<std::string> install(std::span<const std::uint8_t> package);

 private:
  std::filesystem::path temp_root_;
  ProcessExit exit_process_;
};

// Queues the application's exit on its own thread (any thread may call it);
// without an application object the process exits at once.
void quit_application();

}  // namespace vp::updater
