/*
 * Lets window commands run without a window system. Create, focus and close requests are logged as
 * text such as "create main" and then answered from a label set or a preset error. Existence
 * queries and the event sink leave no trace in the log, so it shows only what a command asked to
 * have done.
 */
#pragma once
// An AppHandle whose windows are a set of labels; it records every request.
#include "commands/app_handle.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vp::testing {

class FakeAppHandle : public AppHandle {
 public:
  std::shared_ptr<EventSink> event_sink() override { return sink; }

  bool window_exists(const std::string& label) override {
    std::lock_guard lock(mutex);
    return open.count(label) > 0;
  }

  Result<void> create_window(const WindowSpec& spec) override {
    std::lock_guard lock(mutex);
    // Logged before either failure check, so a refused creation still appears in `requests` and
    // `created`; only a successful one adds the label.
    requests.push_back("create " + spec.label);
    created.push_back(spec);
    if (create_error) return Failure(*create_error);
    if (open.count(spec.label)) return Failure("a window with label `" + spec.label + "` already exists");
    open.insert(spec.label);
    return {};
  }

  Result<void> focus_window(const std::string& label) override {
    std::lock_guard lock(mutex);
    requests.push_back("focus " + label);
    // The label is not looked up, so focusing a window that is not open succeeds unless an error
    // is preset.
    if (focus_error) return Failure(*focus_error);
    return {};
  }

  Result<void> request_window_close(const std::string& label) override {
    std::lock_guard lock(mutex);
    requests.push_back("close " + label);
    if (close_error) {
      // Lets a close fail although the window is gone afterwards, as when it was closed between
      // the caller's check and its request.
      if (close_also_removes) open.erase(label);
      return Failure(*close_error);
    }
    open.erase(label);
    return {};
  }

  class NoPages : public EventSink {
   public:
    Result<void> emit_to_all(const std::string&, const nlohmann::json&) override { return {}; }
  };

  std::shared_ptr<EventSink> sink = std::make_shared<NoPages>();
  std::mutex mutex;
  std::set<std::string> open;
  std::vector<std::string> requests;
  std::vector<WindowSpec> created;
  std::optional<std::string> create_error;
  std::optional<std::string> focus_error;
  std::optional<std::string> close_error;
  bool close_also_removes = false;  // the window went away while the request failed
};

}  // namespace vp::testing
