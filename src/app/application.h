#pragma once
// The application object: built from plugins, shared state and a setup step,
// it owns the local origin, the web profile, the windows and the registry of
// page commands for the life of the event loop. Main thread unless said.
#include "app/generated_context.h"
#include "app/page_commands/page_call_context.h"
#include "app/window_registry.h"
#include "app/worker_pool.h"
#include "commands/app_handle.h"
#include "commands/path_queries.h"
#include "common/cancellation.h"
#include "common/result.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

class QSystemTrayIcon;
class QWebEngineProfile;

namespace vp::platform {
class WindowSystem;
}
namespace vp::web_origin {
class AssetServer;
}

namespace vp::app {

class AppHandleImpl;
class Application;
class ApplicationBuilder;
class Plugin;
class WebWindow;

using SetupStep = std::function<Result<void>(Application&)>;
using StateMap = std::map<std::type_index, std::shared_ptr<void>>;

class Application : public QObject {
  Q_OBJECT
 public:
  Application(ApplicationBuilder&& builder, GeneratedContext context);
  ~Application() override;

  // Shared state registered with manage(); null when none of that type. Any thread.
  template <typename T>
  std::shared_ptr<T> state() const {
    const auto found = state_.find(std::type_index(typeid(T)));
    return found == state_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }
  template <typename T>
  void manage(std::shared_ptr<T> state) {
    state_[std::type_index(typeid(T))] = std::move(state);
  }

  // A handle that any thread may copy and keep.
  std::shared_ptr<AppHandle> handle() const;
  std::shared_ptr<AppHandleImpl> handle_impl() const { return handle_; }
  // Runs a task on the worker threads under `name` (its command's). Any thread.
  void spawn(std::string name, std::function<void()> task);

  const GeneratedContext& context() const { return context_; }
  std::string local_origin() const;
  QUrl page_url(const std::string& page) const;

  const PageCommandRegistry& page_commands() const { return page_commands_; }
  const commands::HostServices& host_services() const { return host_services_; }
  // The folders the path commands name, found once at start. Any thread.
  const commands::BaseDirectories& base_directories() const { return base_directories_; }

  platform::WindowSystem& window_system() const { return *window_system_; }
  WebWindow* window(const std::string& label) const { return windows_.find(label); }
  Result<void> create_window(const WindowSpec& spec);
  // To every page of the application's own origin that listens to the event.
  void broadcast(const std::string& event, const std::string& payload_json);

  // A termination signal: closes the windows as the user closing the main
  // window would, so the program ends the same orderly way.
  void close_on_signal(int signal_number);

  // Ends the event loop; the program starts again once it has ended.
  void restart();
  bool restart_requested() const { return restart_requested_; }

  // The steps of the event loop's life, in order; ApplicationBuilder::run calls them.
  Result<void> start();  // before the event loop
  void on_event_loop_started();
  // After it. False when commands still run once its wait is over: they may
  // still use this object, so it must stay until the process ends.
  bool shutdown();

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateMap state_;
  SetupStep setup_;
  GeneratedContext context_;
  PageCommandRegistry page_commands_;
  std::unique_ptr<platform::WindowSystem> window_system_;
  std::shared_ptr<AppHandleImpl> handle_;
  commands::HostServices host_services_;
  commands::BaseDirectories base_directories_;
  std::uint16_t port_ = 0;
  bool restart_requested_ = false;
  bool closing_on_signal_ = false;
  std::shared_ptr<Cancellation> program_end_ = std::make_shared<Cancellation>();
  WorkerPool workers_;
  web_origin::AssetServer* server_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  WindowRegistry windows_;
};

}  // namespace vp::app
