#pragma once
// A handle that keeps a callback installed while it is held; releasing it
// (or destroying it) removes the callback.
#include <functional>
#include <utility>

namespace vp::platform {

class Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> release) : release_(std::move(release)) {}
  Registration(Registration&& other) noexcept : release_(std::exchange(other.release_, {})) {}
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      release();
      release_ = std::exchange(other.release_, {});
    }
    return *this;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { release(); }

  void release() {
    if (auto fn = std::exchange(release_, {})) fn();
  }

 private:
  std::function<void()> release_;
};

}  // namespace vp::platform
