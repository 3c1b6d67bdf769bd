#pragma once
// A value behind its own mutex that remembers whether a holder failed while
// holding it ("poisoned"), so later holders can refuse to trust the value.
#include <mutex>
#include <optional>
#include <utility>

namespace vp {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs fn(T&) under the lock. Returns nothing when the lock is poisoned.
  // If fn throws, the lock becomes poisoned and the exception propagates.
  template <typename Fn>
  auto with(Fn&& fn) -> std::optional<decltype(fn(std::declval<T&>()))>
  requires(!std::is_void_v<decltype(fn(std::declval<T&>()))>) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Same for a function without a result; answers whether it ran.
  template <typename Fn>
  bool with(Fn&& fn) requires(std::is_void_v<decltype(fn(std::declval<T&>()))>) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      fn(value_);
      return true;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  std::optional<T> copy() {
    return with([](T& v) { return v; });
  }
  bool set(T value) {
    return with([&](T& v) { v = std::move(value); });
  }

  bool poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }
  // For tests of the poisoned-lock paths.
  void poison_for_test() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace vp
