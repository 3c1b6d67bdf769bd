#pragma once
// A private X server for tests and benchmarks: Xvfb on a display number it
// picks itself (-displayfd), stopped with the object.
#include <string>
#include <sys/types.h>

namespace vp::testing {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }    // ":N"
  const std::string& error() const { return error_; }  // why it is not running
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
};

// Runs a command line with DISPLAY set to `display`; its exit status.
int run_with_display(const std::string& display, const std::string& command);

// Whether an executable of that name is on PATH.
bool on_path(const std::string& program);

}  // namespace vp::testing
