#pragma once
// Work that must stop when the program ends, such as an update download: the
// end is announced once, from any thread. Waiting work stops through the stop
// token; a step that must never begin afterwards (starting a package) runs
// through run_unless_cancelled.
#include <mutex>
#include <stop_token>

namespace vp {

class Cancellation {
 public:
  // Once this returns, no step of run_unless_cancelled begins any more, and
  // the token's stop callbacks have run.
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    source_.request_stop();
  }

  std::stop_token token() const { return source_.get_token(); }

  // Runs `step` unless cancel() came first (false then); a cancel() while it
  // runs waits for it.
  template <typename Step>
  bool run_unless_cancelled(Step&& step) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    step();
    return true;
  }

 private:
  std::mutex mutex_;
  bool cancelled_ = false;
  std::stop_source source_;
};

}  // namespace vp
