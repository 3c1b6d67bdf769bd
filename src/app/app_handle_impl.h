#pragma once
// The thread-safe face of the application: work for the main thread is
// posted there; once the application is gone every call fails with a text.
#include "commands/app_handle.h"
#include "common/event_sink.h"
#include "common/result.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace vp::app {

class Application;

inline constexpr const char* kExitedText = "the application has exited";

class AppHandleImpl : public AppHandle, public EventSink, public std::enable_shared_from_this<AppHandleImpl> {
 public:
  explicit AppHandleImpl(Application* app) : app_(app) {}

  // After this, nothing more reaches the application.
  void detach();

  // Queues fn for the main thread; false once the application is gone, and
  // fn is dropped when it is gone by the time fn's turn comes.
  bool post(std::function<void(Application&)> fn);

  // Runs fn on the main thread and waits for it; fails when it never ran.
  template <typename R>
  Result<R> call_on_main(std::function<R(Application&)> fn);

  std::shared_ptr<EventSink> event_sink() override { return shared_from_this(); }
  Result<void> emit_to_all(const std::string& event, const nlohmann::json& payload) override;
  bool window_exists(const std::string& label) override;
  Result<void> create_window(const WindowSpec& spec) override;
  Result<void> focus_window(const std::string& label) override;
  Result<void> request_window_close(const std::string& label) override;

 private:
  Result<void> window_op(std::function<Result<void>(Application&)> fn);
  bool on_main_thread_of_app(Application*& app);
  bool attached();

  std::mutex mutex_;
  Application* app_;
};

template <typename R>
Result<R> AppHandleImpl::call_on_main(std::function<R(Application&)> fn) {
  Application* here = nullptr;
  if (!on_main_thread_of_app(here)) return Failure(kExitedText);
  if (here) return fn(*here);
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  // If the event is dropped at shutdown the promise dies with it and get() throws.
  if (!post([promise, fn = std::move(fn)](Application& app) { promise->set_value(fn(app)); })) {
    return Failure(kExitedText);
  }
  promise.reset();
  try {
    return future.get();
  } catch (const std::future_error&) {
    return Failure(kExitedText);
  }
}

}  // namespace vp::app
