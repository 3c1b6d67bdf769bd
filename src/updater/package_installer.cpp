#include "updater/package_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

// Writes every byte, retrying short writes; the errno of a failure or 0.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// The package as an executable only its owner can touch.
std::optional<std::string> write_installer(const std::filesystem::path& path, std::span<const std::uint8_t> package) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return "could not write the update installer " + path.string() + ": " + errno_text(errno);
  int error = write_all(fd, package);
  if (error == 0 && ::fchmod(fd, 0700) != 0) error = errno;  // the umask may have narrowed it
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return "could not write the update installer " + path.string() + ": " + errno_text(error);
  return std::nullopt;
}

// Started directly, no shell: the path and the mode are separate arguments.
std::optional<std::string> start_installer(const std::filesystem::path& path) {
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
  if (error != 0) return "could not start the update installer " + program + ": " + errno_text(error);
  return std::nullopt;
}

}  // namespace

PackageInstaller::PackageInstaller(std::filesystem::path temp_root, ProcessExit exit_process)
    : temp_root_(std::move(temp_root)), exit_process_(std::move(exit_process)) {}

PackageInstaller PackageInstaller::for_this_process() {
  return PackageInstaller(system_temp_root(), quit_application);
}

std::optional<std::string> PackageInstaller::install(std::span<const std::uint8_t> package) {
  // mkdtemp creates the folder with mode 0700: nobody else can swap the file.
  std::string folder_template = (temp_root_ / "vellicor-panel-update-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) {
    return "could not create a private folder for the update in " + temp_root_.string() + ": " +
           errno_text(errno);
  }
  const std::filesystem::path folder = folder_template;
  const std::filesystem::path installer = folder / kInstallerFileName;

  std::optional<std::string> failure;
  {
    // Two installs at once would each fork while the other's file is open.
    std::lock_guard write_and_start(install_mutex());
    failure = write_installer(installer, package);
    if (!failure) failure = start_installer(installer);
  }
  if (failure) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failure;
  }
  if (exit_process_) exit_process_();
  return std::nullopt;
}

}  // namespace vp::updater
