/*
 * Owns a private folder and the one file in it while a package is written. create makes both,
 * append hashes and writes each piece, and finish closes the descriptor, which has to happen
 * before the file is executed. The destructor removes the folder unless keep was called.
 */
#include "updater/staged_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vp::updater {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

}  // namespace

Result<std::unique_ptr<StagedPackage>> StagedPackage::create(const std::filesystem::path& temp_root) {
  // mkdtemp replaces the X's in place, so this string holds the real folder name afterwards.
  std::string folder_template = (temp_root / "vellicor-panel-update-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) {
    return Failure("could not create a private folder for the update in " + temp_root.string() + ": " +
                   errno_text(errno));
  }
  const std::filesystem::path folder = folder_template;
  const std::filesystem::path file = folder / kInstallerFileName;
  // O_CLOEXEC keeps the write descriptor out of programs the host executes; one left open there
  // would make starting the file fail as busy.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  // errno is saved at once, since the cleanup calls below may overwrite it.
  int error = fd < 0 ? errno : 0;
  if (error == 0 && ::fchmod(fd, 0700) != 0) error = errno;  // the umask may have narrowed it
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return Failure("could not write the update installer " + file.string() + ": " + errno_text(error));
  }
  return std::unique_ptr<StagedPackage>(new StagedPackage(folder, file, fd));
}

StagedPackage::StagedPackage(std::filesystem::path folder, std::filesystem::path file, int fd)
    : folder_(std::move(folder)), file_(std::move(file)), fd_(fd) {}

StagedPackage::~StagedPackage() {
  if (fd_ >= 0) ::close(fd_);
  if (kept_) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string StagedPackage::io_error_text(const std::string& what, int error) const {
  return "could not " + what + " the update installer " + file_.string() + ": " + errno_text(error);
}

// The hash and size advance before the write, so after a failure they may cover bytes the file
// lacks and the package must be dropped.
Result<void> StagedPackage::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return Failure(io_error_text("write", EBADF));
  hasher_.update(bytes);
  size_ += bytes.size();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(io_error_text("write", errno));
    }
    // write may take only part of the piece; the rest goes round again.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> StagedPackage::finish() {
  if (fd_ < 0) return {};
  const int result = ::close(fd_);
  // Cleared even if close failed, so the destructor cannot close a reused descriptor number. A
  // second call then returns success.
  fd_ = -1;
  if (result != 0) return Failure(io_error_text("write", errno));
  return {};
}

}  // namespace vp::updater
