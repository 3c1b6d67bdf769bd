#include "updater/package_installer.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace vp::updater {
namespace {

constexpr int kSpawnAttempts = 10;

std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string errno_text(int error) { return std::system_category().message(error); }

std::filesystem::path system_temp_root() {
  if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

// Started directly, no shell: the path and the mode are separate arguments.
Result<void> start_installer(const std::filesystem::path& path) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // outlives the host's session
  std::string program = path.string();
  std::string passive = kPassiveModeArgument;
  std::vector<char*> argv = {program.data(), passive.data(), nullptr};
  pid_t pid = 0;
  int error = 0;
  // A process forked elsewhere in the host may still hold a copy of the
  // write descriptor until it execs; the kernel then answers "Text file busy".
  for (int attempt = 0; attempt < kSpawnAttempts; ++attempt) {
    error = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    if (error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
  }
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return Failure("could not start the update installer " + program + ": " + errno_text(error));
  return {};
}

}  // namespace

PackageInstaller::PackageInstaller(std::filesystem::path temp_root, ProcessExit exit_process,
                                   std::shared_ptr<Cancellation> program_end)
    : temp_root_(std::move(temp_root)),
      exit_process_(std::move(exit_process)),
      program_end_(std::move(program_end)) {}

PackageInstaller PackageInstaller::for_this_process(std::shared_ptr<Cancellation> program_end) {
  return PackageInstaller(system_temp_root(), quit_application, std::move(program_end));
}

Result<std::unique_ptr<StagedPackage>> PackageInstaller::stage() const {
  return StagedPackage::create(temp_root_);
}

Result<void> PackageInstaller::install(StagedPackage& staged) {
  if (auto finished = staged.finish(); !finished) return finished;
  {
    // Two installs at once would each fork while the other's file is open.
    std::lock_guard start(install_mutex());
    Result<void> started;
    const auto start_package = [&] { started = start_installer(staged.file()); };
    // A program that is ending (its user closed it) starts nothing any more.
    if (!program_end_) {
      start_package();
    } else if (!program_end_->run_unless_cancelled(start_package)) {
      return Failure(kInstallCancelledText);
    }
    if (!started) return started;
  }
  staged.keep();
  if (exit_process_) exit_process_();
  return {};
}

Result<void> PackageInstaller::install(std::span<const std::uint8_t> package) {
  auto staged = stage();
  if (!staged) return Failure(staged.error());
  if (auto appended = staged.value()->append(package); !appended) return appended;
  return install(*staged.value());
}

}  // namespace vp::updater
