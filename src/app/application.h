#pragma once
// The application layer: an application built from plugins, shared state, a
// command handler and a setup step, run on Qt with one web view per window.
#include "app/generated_context.h"
#include "commands/app_handle.h"
#include "commands/command_call.h"
#include "common/result.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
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

class Application;
class AppHandleImpl;
class HostBridge;
class WebWindow;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Once, while the application is built: register state and page commands.
  virtual void attach(Application&) {}
  // Injected into every page after the bridge, in plugin order.
  virtual std::string page_script() const { return {}; }
  // Once, after the event loop has ended.
  virtual void on_exit(Application&) {}
};

// A page's call of a framework or plugin command: any name with a ":", such as
// "plugin:<group>|<command>". The host's own commands do not pass through here.
struct PageCall {
  std::string window_label;
  std::string page_origin;
  std::string local_origin;
  std::string command;
};
// Succeeds when the call may go ahead, else fails with the refusal text.
using PermissionCheck = std::function<Result<void>(const PageCall&)>;

// Built-in until the grant table is wired in: own pages may listen to events, nothing else.
Result<void> default_permission_check(const PageCall& call);

using InvokeHandler = std::function<bool(commands::CommandCall, Application&)>;
using SetupStep = std::function<Result<void>(Application&)>;
// Runs on a worker thread.
using PluginCommand =
    std::function<void(const std::string& args_json, commands::CommandReply&, Application&)>;

using StateMap = std::map<std::type_index, std::shared_ptr<void>>;

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  template <typename T>
  ApplicationBuilder& manage(std::shared_ptr<T> state) {
    state_[std::type_index(typeid(T))] = std::move(state);
    return *this;
  }
  ApplicationBuilder& invoke_handler(InvokeHandler handler);
  ApplicationBuilder& setup(SetupStep step);
  ApplicationBuilder& permission_check(PermissionCheck check);

  // Runs the event loop on this thread and ends the process with the exit
  // status when the last window has closed. Returns only with an error found
  // before the event loop starts.
  std::string run(GeneratedContext context);

 private:
  friend class Application;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateMap state_;
  InvokeHandler invoke_handler_;
  SetupStep setup_;
  PermissionCheck permission_check_ = default_permission_check;
};

class Application : public QObject {
  Q_OBJECT
 public:
  Application(ApplicationBuilder&& builder, GeneratedContext context);
  ~Application() override;

  // Shared state registered with manage(); null when none of that type.
  template <typename T>
  std::shared_ptr<T> state() const {
    const auto found = state_.find(std::type_index(typeid(T)));
    return found == state_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }
  template <typename T>
  void manage(std::shared_ptr<T> state) {
    state_[std::type_index(typeid(T))] = std::move(state);
  }
  void add_plugin_command(const std::string& key, PluginCommand command);

  // A handle that any thread may copy and keep.
  std::shared_ptr<AppHandle> handle() const;
  void spawn(std::function<void()> task) const;
  const GeneratedContext& context() const { return context_; }
  std::string local_origin() const;
  QUrl page_url(const std::string& page) const;

  // Main thread only.
  platform::WindowSystem& window_system() const { return *window_system_; }
  WebWindow* window(const std::string& label) const;
  Result<void> create_window(const WindowSpec& spec);
  void broadcast(const std::string& event, const std::string& payload_json);
  // Ends the event loop; the program starts again once it has ended.
  void restart();
  bool restart_requested() const { return restart_requested_; }
  void handle_page_call(HostBridge& bridge, const std::string& document, int call_id,
                        const std::string& command, const std::string& args_json);

 private:
  friend class ApplicationBuilder;
  Result<void> start();  // before the event loop
  Result<void> listen_for_pages();
  void on_event_loop_started();
  void show_tray_icon();
  void shutdown();

  void handle_event_command(HostBridge& bridge, const std::string& command,
                            const std::string& args_json, commands::CommandReply& reply);

  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateMap state_;
  InvokeHandler invoke_handler_;
  SetupStep setup_;
  PermissionCheck permission_check_;
  std::map<std::string, PluginCommand> plugin_commands_;
  GeneratedContext context_;
  std::unique_ptr<platform::WindowSystem> window_system_;
  std::uint16_t port_ = 0;
  bool restart_requested_ = false;
  std::shared_ptr<AppHandleImpl> handle_;
  web_origin::AssetServer* server_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::string, WebWindow*> windows_;
};

}  // namespace vp::app
