/*
 * Takes the lock in the constructor and keeps it by leaving the descriptor open until release() or
 * destruction. The file itself stays on disk, since its existence says nothing about whether the
 * folder is in use.
 */
#include "app/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vp::app {

InstanceLock::InstanceLock(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error_ = "could not create " + folder.string() + ": " + ec.message();
    return;
  }
  const std::filesystem::path file = folder / kInstanceLockFileName;
  // Close-on-exec: an installer or a restarted program must not inherit the lock.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = "could not open " + file.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::Held;
    return;
  }
  // Saved at once, because close() may overwrite errno.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK) {
    state_ = State::HeldByAnother;
  } else {
    error_ = "could not lock " + file.string() + ": " + std::strerror(error);
  }
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  // Makes a second call harmless, so the destructor can follow an explicit release() without
  // closing a descriptor number that has since been reused.
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Unavailable;
}

}  // namespace vp::app
