#pragma once
// Starts a verified update package from the private folder it was written
// to, directly in its passive mode, and ends the host process.
#include "common/cancellation.h"
#include "common/result.h"
#include "updater/staged_package.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace vp::updater {

inline constexpr const char* kPassiveModeArgument = "--passive";
inline constexpr const char* kInstallCancelledText =
    "the update was not started because the program is ending";

class PackageInstaller {
 public:
  using ProcessExit = std::function<void()>;

  // `temp_root` receives one new folder per package; `exit_process` ends the
  // host once the installer runs (tests pass a recorder). Once `program_end`
  // is cancelled no package starts, and the downloads of ending() stop.
  PackageInstaller(std::filesystem::path temp_root, ProcessExit exit_process,
                   std::shared_ptr<Cancellation> program_end = nullptr);

  // The system temporary folder and an exit that asks the application to quit.
  static PackageInstaller for_this_process(std::shared_ptr<Cancellation> program_end);

  // Stopped when the program ends.
  std::stop_token ending() const { return program_end_ ? program_end_->token() : std::stop_token(); }

  // A new private folder to write a package into as it arrives.
  Result<std::unique_ptr<StagedPackage>> stage() const;

  // Success once the installer started from `staged` and `exit_process`
  // returned; the text of the failure when it could not be started or the
  // program is ending, in which case the folder goes with `staged`.
  Result<void> install(StagedPackage& staged);

  // The same for a package held in memory.
  Result<void> install(std::span<const std::uint8_t> package);

 private:
  std::filesystem::path temp_root_;
  ProcessExit exit_process_;
  std::shared_ptr<Cancellation> program_end_;
};

// Queues the application's exit on its own thread (any thread may call it);
// without an application object the process exits at once.
void quit_application();

}  // namespace vp::updater
