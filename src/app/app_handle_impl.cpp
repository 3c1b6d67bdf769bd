#include "app/app_handle_impl.h"

#include "app/application.h"
#include "app/web_window.h"
#include "platform/window_system.h"

#include <QMetaObject>
#include <QThread>

namespace vp::app {

void AppHandleImpl::detach() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

bool AppHandleImpl::post(std::function<void(Application&)> fn) {
  std::lock_guard lock(mutex_);
  if (!app_) return false;
  Application* app = app_;
  // Work queued before the program ended does not run once it has: it could
  // open a window after the last one closed. Detaching is main-thread work too.
  QMetaObject::invokeMethod(
      app,
      [self = shared_from_this(), app, fn = std::move(fn)] {
        if (self->attached()) fn(*app);
      },
      Qt::QueuedConnection);
  return true;
}

bool AppHandleImpl::attached() {
  std::lock_guard lock(mutex_);
  return app_ != nullptr;
}

// False once the application is gone; `app` is set when the caller is its main thread.
bool AppHandleImpl::on_main_thread_of_app(Application*& app) {
  std::lock_guard lock(mutex_);
  if (!app_) return false;
  if (QThread::currentThread() == app_->thread()) app = app_;
  return true;
}

Result<void> AppHandleImpl::emit_to_all(const std::string& event, const nlohmann::json& payload) {
  std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!post([event, text = std::move(text)](Application& app) { app.broadcast(event, text); })) {
    return Failure(kExitedText);
  }
  return {};
}

bool AppHandleImpl::window_exists(const std::string& label) {
  const auto exists = call_on_main<bool>([label](Application& app) { return app.window(label) != nullptr; });
  return exists && exists.value();
}

Result<void> AppHandleImpl::create_window(const WindowSpec& spec) {
  return window_op([spec](Application& app) { return app.create_window(spec); });
}

Result<void> AppHandleImpl::focus_window(const std::string& label) {
  return window_op([label](Application& app) -> Result<void> {
    WebWindow* window = app.window(label);
    if (!window) return Failure("window not found: " + label);
    window->show();
    window->raise();
    window->activateWindow();
    app.window_system().focus(window->winId());
    return {};
  });
}

Result<void> AppHandleImpl::request_window_close(const std::string& label) {
  return window_op([label](Application& app) -> Result<void> {
    WebWindow* window = app.window(label);
    if (!window) return Failure("window not found: " + label);
    // Like a click on the close button. The close begins here, so a show
    // answered after this one finds the window gone, but the caller does
    // not wait for the page to let go.
    window->close();
    return {};
  });
}

Result<void> AppHandleImpl::window_op(std::function<Result<void>(Application&)> fn) {
  auto done = call_on_main<Result<void>>(std::move(fn));
  if (!done) return Failure(done.error());
  return done.value();
}

}  // namespace vp::app
