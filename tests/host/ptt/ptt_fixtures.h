#pragma once
// Fakes for the push-to-talk tests: a poller the test drives by hand, a sink
// that records what reaches the pages, and private copies of the values.
#include "platform/input_poller.h"
#include "ptt/ptt_callbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vp::ptt::testing {

class FakeInputPoller : public platform::InputPoller {
 public:
  struct Probe {
    bool destroyed = false;
    std::size_t callbacks_when_destroyed = 0;
  };
  explicit FakeInputPoller(std::shared_ptr<Probe> probe = std::make_shared<Probe>())
      : probe_(std::move(probe)) {}
  ~FakeInputPoller() override {
    probe_->destroyed = true;
    probe_->callbacks_when_destroyed = callback_count();
  }
  using InputPoller::report_key_down;
  using InputPoller::report_key_up;
  using InputPoller::report_mouse_down;
  using InputPoller::report_mouse_up;

 private:
  std::shared_ptr<Probe> probe_;
};

class RecordingSink : public EventSink {
 public:
  Result<void> emit_to_all(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back(event + " " + payload.dump());
    if (failure_) return Failure(*failure_);
    return {};
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(emitted_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> emitted_;
  std::optional<std::string> failure_;
};

// Private values (so poisoning one test's lock leaves the others alone), a
// recording sink and the printed lines.
struct PttHarness {
  Guarded<std::string> key{"T"};
  Guarded<std::string> type{"keyboard"};
  Guarded<std::uint64_t> mouse_button{0};
  std::atomic<bool> active{false};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::mutex lines_mutex;
  std::vector<std::string> lines;

  PttCallbackContext context() {
    return {{key, type, mouse_button, active}, sink, [this](const std::string& line) {
              std::lock_guard lock(lines_mutex);
              lines.push_back(line);
            }};
  }
  std::vector<std::string> take_lines() {
    std::lock_guard lock(lines_mutex);
    return std::exchange(lines, {});
  }
};

using Lines = std::vector<std::string>;

}  // namespace vp::ptt::testing
