#pragma once
// Starts a verified update package from the private folder it was written
// to, directly in its passive mode, and ends the host process.
#include "common/result.h"
#include "updater/staged_package.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vp::updater {

inline constexpr const char* kPassiveModeArgument = "--passive";

class PackageInstaller {
 public:
  using ProcessExit = std::function<void()>;

  // `temp_root` receives one new folder per package; `exit_process` ends the
  // host once the installer runs (tests pass a recorder).
  PackageInstaller(std::filesystem::path temp_root, ProcessExit exit_process);

  // The system temporary folder and an exit that asks the application to quit.
  static PackageInstaller for_this_process();

  // A new private folder to write a package into as it arrives.
  Result<std::unique_ptr<StagedPackage>> stage() const;

  // Success once the installer started from `staged` and `exit_process`
  // returned; the text of the failure when it could not be started, in which
  // case the folder goes with `staged`.
  Result<void> install(StagedPackage& staged);

  // The same for a package held in memory.
  Result<void> install(std::span<const std::uint8_t> package);

 private:
  std::filesystem::path temp_root_;
  ProcessExit exit_process_;
};

// Queues the application's exit on its own thread (any thread may call it);
// without an application object the process exits at once.
void quit_application();

}  // namespace vp::updater
