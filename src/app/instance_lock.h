#pragma once
// One running program per data folder: the web profile and the settings store
// in it belong to one process. The lock is an flock on a file in the folder,
// so it goes with the process however that ends, and programs on other data
// folders run side by side.
#include <filesystem>
#include <string>

namespace vp::app {

inline constexpr const char* kInstanceLockFileName = "instance.lock";

class InstanceLock {
 public:
  enum class State {
    Held,           // this process holds the folder
    HeldByAnother,  // another running program holds it
    Unavailable,    // no lock could be made (see error()); the program goes on without one
  };

  // Creates the folder when needed and tries the lock without waiting.
  explicit InstanceLock(const std::filesystem::path& folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; }
  // Lets the folder go before the process ends (a restart's successor needs it).
  void release();

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string error_;
};

}  // namespace vp::app
