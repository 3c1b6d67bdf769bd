#include "app/application.h"

#include "web_origin/asset_server.h"
#include "app/bridge_script.h"
#include "app/data_folder.h"
#include "app/core_commands.h"
#include "app/host_bridge.h"
#include "app/instance_lock.h"
#include "app/web_window.h"
#include "app/window_queries.h"
#include "commands/command_table.h"
#include "common/json_depth.h"
#include "platform/window_system.h"
#include "common/host_log.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QPointer>
#include <QProcess>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

namespace vp::app {

constexpr const char* kExitedText = "the application has exited";

// The thread-safe face of the application: work for the main thread is
// posted there; once the application is gone every call fails with a text.
class AppHandleImpl : public AppHandle,
                      public EventSink,
                      public std::enable_shared_from_this<AppHandleImpl> {
 public:
  explicit AppHandleImpl(Application* app) : app_(app) {}

  void detach() {
    std::lock_guard lock(mutex_);
    app_ = nullptr;
  }

  bool post(std::function<void(Application&)> fn) {
    std::lock_guard lock(mutex_);
    if (!app_) return false;
    Application* app = app_;
    QMetaObject::invokeMethod(app, [app, fn = std::move(fn)] { fn(*app); }, Qt::QueuedConnection);
    return true;
  }

  // Runs fn on the main thread and waits for it; fails when it never ran.
  template <typename R>
  Result<R> call_on_main(std::function<R(Application&)> fn) {
    Application* on_this_thread = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!app_) return Failure(kExitedText);
      if (QThread::currentThread() == app_->thread()) on_this_thread = app_;
    }
    if (on_this_thread) return fn(*on_this_thread);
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

  std::shared_ptr<EventSink> event_sink() override { return shared_from_this(); }

  Result<void> emit_to_all(const std::string& event, const nlohmann::json& payload) override {
    std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!post([event, text = std::move(text)](Application& app) { app.broadcast(event, text); })) {
      return Failure(kExitedText);
    }
    return {};
  }

  bool window_exists(const std::string& label) override {
    const auto exists =
        call_on_main<bool>([label](Application& app) { return app.window(label) != nullptr; });
    return exists && exists.value();
  }

  Result<void> create_window(const WindowSpec& spec) override {
    return window_op([spec](Application& app) { return app.create_window(spec); });
  }

  Result<void> focus_window(const std::string& label) override {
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

  Result<void> request_window_close(const std::string& label) override {
    return window_op([label](Application& app) -> Result<void> {
      WebWindow* window = app.window(label);
      if (!window) return Failure("window not found: " + label);
      // Queued, like a click on the close button: the caller does not wait for it.
      QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
      return {};
    });
  }

 private:
  Result<void> window_op(std::function<Result<void>(Application&)> fn) {
    auto done = call_on_main<Result<void>>(std::move(fn));
    if (!done) return Failure(done.error());
    return done.value();
  }

  std::mutex mutex_;
  Application* app_;
};

namespace {

// Answers one page call exactly once, on the main thread, if the document
// that made it is still there.
class BridgeReply : public commands::CommandReply {
 public:
  BridgeReply(std::shared_ptr<AppHandleImpl> handle, QPointer<HostBridge> bridge, std::string document,
              int call_id)
      : handle_(std::move(handle)), bridge_(std::move(bridge)), document_(std::move(document)), call_id_(call_id) {}

  void resolve(nlohmann::ordered_json result) override {
    send(true, result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  void reject(std::string error_text) override {
    send(false, nlohmann::json(error_text).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace));
  }

 private:
  void send(bool ok, std::string text) {
    if (answered_.exchange(true)) return;
    handle_->post([bridge = bridge_, document = document_, id = call_id_, ok, text = std::move(text)](Application&) {
      if (bridge) bridge->answer(document, id, ok, text);
    });
  }

  std::shared_ptr<AppHandleImpl> handle_;
  QPointer<HostBridge> bridge_;
  std::string document_;
  int call_id_;
  std::atomic<bool> answered_{false};
};

constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

[[noreturn]] void fail_start_up(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

Result<void> default_permission_check(const PageCall& call) {
  const bool own_page = call.page_origin == call.local_origin;
  if (own_page && (call.command == "plugin:event|listen" || call.command == "plugin:event|unlisten")) {
    return {};
  }
  return Failure("Command " + call.command + " not allowed by ACL");
}

// ---- builder

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
ApplicationBuilder& ApplicationBuilder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::permission_check(PermissionCheck check) {
  permission_check_ = std::move(check);
  return *this;
}

std::string ApplicationBuilder::run(GeneratedContext context) {
  // The web engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS (it
  // ignores the program's own arguments), once for the one engine of all
  // windows. Switches already there, such as a test's fake media device, stay.
  const std::string inherited = qgetenv(kChromiumFlagsVariable).toStdString();
  qputenv(kChromiumFlagsVariable,
          QByteArray::fromStdString(chromium_flags(context.browser_args, inherited)));
  static char program_name[] = "vellicor-panel";
  static char* argv[] = {program_name, nullptr};
  static int argc = 1;

  // Before anything opens the data folder: a second program on it would share
  // its web profile and settings store with the first one.
  std::optional<InstanceLock> lock;
  if (const auto folder = app_data_folder(context.app_identifier)) {
    lock.emplace(*folder);
    if (lock->state() == InstanceLock::State::HeldByAnother) {
      log_line(context.product_name + " is already running with the data folder " + folder->string() +
               "; this start ends here and leaves it to that program");
      std::fflush(stdout);
      std::exit(0);
    }
    if (lock->state() == InstanceLock::State::Unavailable) {
      log_line("Running without the one-program-per-data-folder check: " + lock->error());
    }
  }

  // The X11 window class is the application name.
  QCoreApplication::setApplicationName(QString::fromStdString(context.window_class));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int status = 0;
  bool restart = false;
  QString program_file;
  {
    QApplication qt_app(argc, argv);
    program_file = QCoreApplication::applicationFilePath();
    QIcon icon;
    for (const auto& png : context.window_icons) {
      QPixmap image;
      if (image.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG")) icon.addPixmap(image);
    }
    QApplication::setWindowIcon(icon);
    auto app = std::make_unique<Application>(std::move(*this), std::move(context));
    if (auto started = app->start(); !started) return started.error();
    QTimer::singleShot(0, app.get(), [a = app.get()] { a->on_event_loop_started(); });
    status = QApplication::exec();
    app->shutdown();
    restart = app->restart_requested();
    app.reset();
  }
  if (restart) {
    // The successor needs the data folder, so it starts once the web engine and
    // the stores of this program are closed and the folder is let go.
    if (lock) lock->release();
    std::fflush(stdout);
    QProcess::startDetached(program_file, {});
  }
  std::fflush(stdout);
  std::exit(status);
}

// ---- application

// Commands block on the network and on the main thread, so the worker pool is
// sized for waiting, not for the cores: slow update checks must never hold up
// get_settings (a 2-core machine would otherwise have only two workers).
constexpr int kMinCommandWorkers = 32;

Application::Application(ApplicationBuilder&& builder, GeneratedContext context)
    : plugins_(std::move(builder.plugins_)),
      state_(std::move(builder.state_)),
      invoke_handler_(std::move(builder.invoke_handler_)),
      setup_(std::move(builder.setup_)),
      permission_check_(std::move(builder.permission_check_)),
      context_(std::move(context)),
      window_system_(platform::window_system_of_this_desktop()),
      handle_(std::make_shared<AppHandleImpl>(this)) {
  QThreadPool* workers = QThreadPool::globalInstance();
  workers->setMaxThreadCount(std::max(workers->maxThreadCount(), kMinCommandWorkers));
}

Application::~Application() { handle_->detach(); }

void Application::add_plugin_command(const std::string& key, PluginCommand command) {
  plugin_commands_[key] = std::move(command);
}

std::shared_ptr<AppHandle> Application::handle() const { return handle_; }

void Application::spawn(std::function<void()> task) const {
  QThreadPool::globalInstance()->start(std::move(task));
}

std::string Application::local_origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

QUrl Application::page_url(const std::string& page) const {
  return QUrl(QString::fromStdString(local_origin() + "/" + page));
}

Result<void> Application::start() {
  for (auto& plugin : plugins_) plugin->attach(*this);

  server_ = new web_origin::AssetServer(this);
  if (auto listening = listen_for_pages(); !listening) return listening;
  server_->set_responder(
      [assets = context_.assets, origin = local_origin(),
       policy = context_.content_security_policy](const web_origin::AssetRequest& request) {
        return web_origin::answer_asset_request(assets, origin, policy, request);
      });
  add_core_commands(*this);
  show_tray_icon();

  if (const auto folder = app_data_folder(context_.app_identifier)) {
    profile_ = new QWebEngineProfile(QString::fromStdString(context_.window_class), this);
    profile_->setPersistentStoragePath(QString::fromStdString((*folder / "webview").string()));
    profile_->setCachePath(QString::fromStdString((*folder / "webview-cache").string()));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  } else {
    log_line("No application data folder (set HOME or XDG_DATA_HOME); web storage is not kept");
    profile_ = new QWebEngineProfile(this);
  }

  if (!context_.inject_global_api) return {};
  // One script, so the order holds: the bridge first, then the add-on modules' APIs.
  // Each added script is fenced, so one that throws leaves the others running.
  std::string script_text = bridge_page_script();
  auto add_script = [&script_text](const std::string& extra) {
    if (!extra.empty()) script_text += "\n;try {\n" + extra + "\n} catch (e) { console.error(e); }\n";
  };
  for (const std::string& extra : context_.page_scripts) add_script(extra);
  for (const auto& plugin : plugins_) add_script(plugin->page_script());
  QWebEngineScript script;
  script.setName("vellicor-bridge");
  script.setSourceCode(QString::fromStdString(script_text));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  profile_->scripts()->insert(script);
  return {};
}

Result<void> Application::listen_for_pages() {
  const auto& ports = context_.origin_ports;
  port_ = server_->listen_on_first_free(ports);
  if (port_ != 0) {
    if (port_ == ports.front()) {
      log_line("Serving the console at " + local_origin());
    } else {
      log_line("Port " + std::to_string(ports.front()) + " is in use; serving the console at " + local_origin());
    }
    return {};
  }
  port_ = server_->listen_on_any_port();
  if (port_ == 0) return Failure("could not start the local asset server on 127.0.0.1");
  const std::string range = ports.empty() ? std::string("The usual ports")
                                          : "Ports " + std::to_string(ports.front()) + " to " +
                                                std::to_string(ports.back());
  log_line(range + " are all in use; serving the console at " + local_origin() +
           " for this run only, where the console's saved settings and session are not found");
  return {};
}

void Application::show_tray_icon() {
  if (context_.tray_tooltip.empty()) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    log_line("No system tray on this desktop; running without the tray icon");
    return;
  }
  QPixmap image;
  image.loadFromData(context_.tray_icon.data(), static_cast<uint>(context_.tray_icon.size()), "PNG");
  tray_ = new QSystemTrayIcon(QIcon(image), this);
  tray_->setToolTip(QString::fromStdString(context_.tray_tooltip));
  tray_->show();
}

void Application::on_event_loop_started() {
  for (const WindowSpec& spec : context_.windows) {
    if (auto created = create_window(spec); !created) fail_start_up(created.error());
  }
  if (setup_) {
    if (auto set_up = setup_(*this); !set_up) fail_start_up(set_up.error());
  }
}

void Application::shutdown() {
  handle_->detach();
  // Let running commands finish; their answers and window work are dropped.
  QElapsedTimer waited;
  waited.start();
  while (!QThreadPool::globalInstance()->waitForDone(20) && waited.elapsed() < 3000) {
    QCoreApplication::processEvents();
  }
  for (auto& plugin : plugins_) plugin->on_exit(*this);
  std::vector<QPointer<WebWindow>> open;
  for (auto& [label, window] : windows_) open.emplace_back(window);
  for (auto& window : open) {
    if (window) window->disconnect(this);
  }
  windows_.clear();
  // Owned windows go with their owner, so some of these are gone already.
  for (auto& window : open) delete window.data();
  delete server_;
  server_ = nullptr;
  delete tray_;
  tray_ = nullptr;
}

WebWindow* Application::window(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Result<void> Application::create_window(const WindowSpec& spec) {
  if (windows_.count(spec.label)) return Failure("a window with label `" + spec.label + "` already exists");
  QWidget* owner = nullptr;
  if (!spec.owner_label.empty()) {
    owner = window(spec.owner_label);
    if (!owner) return Failure("owner window `" + spec.owner_label + "` not found");
  }
  const QColor background(QRgb(0xff000000u | context_.background_rgb));
  auto* created = new WebWindow(spec, profile_, background, this, owner);
  windows_[spec.label] = created;
  connect(created, &QObject::destroyed, this, [this, label = spec.label] { windows_.erase(label); });
  created->show();
  if (owner) {
    // After show: the toolkit's map of a plain window may clear the hint.
    if (auto owned = window_system_->set_owner(created->winId(), owner->winId()); !owned) {
      delete created;
      return owned;
    }
  }
  return {};
}

void Application::restart() {
  restart_requested_ = true;
  QCoreApplication::exit(0);
}

void Application::broadcast(const std::string& event, const std::string& payload_json) {
  const std::string own = local_origin();
  for (const auto& [label, window] : windows_) {
    HostBridge* bridge = window->bridge();
    if (bridge && bridge->page_origin() == own && bridge->listens_to(event)) {
      bridge->deliver_event(event, payload_json);
    }
  }
}

void Application::handle_page_call(HostBridge& bridge, const std::string& document, int call_id,
                                   const std::string& command, const std::string& args_json) {
  auto reply = std::make_shared<BridgeReply>(handle_, QPointer<HostBridge>(&bridge), document, call_id);
  const PageCall call{bridge.window_label().toStdString(), bridge.page_origin(), local_origin(),
                      command};

  // The host's own command names never hold a ":"; framework and plugin keys always do.
  if (command.find(':') != std::string::npos) {
    if (auto allowed = permission_check_(call); !allowed) return reply->reject(allowed.error());
    if (command.rfind("plugin:event|", 0) == 0) {
      return handle_event_command(bridge, command, args_json, *reply);
    }
    // Window and web-view queries read the calling window, here on the main thread.
    if (WebWindow* caller = window(call.window_label)) {
      const auto args = nlohmann::json::parse(args_json, nullptr, false);
      if (auto outcome = run_window_query(command, args, *caller, *this)) {
        if (outcome->value) return reply->resolve(nlohmann::ordered_json(*outcome->value));
        return reply->reject(outcome->error);
      }
    }
    const auto found = plugin_commands_.find(command);
    if (found == plugin_commands_.end()) return reply->reject(commands::command_not_found_text(command));
    PluginCommand run = found->second;
    spawn([run, args_json, reply, this] { run(args_json, *reply, *this); });
    return;
  }

  // The host's own commands answer only the application's own pages.
  if (call.page_origin != call.local_origin) {
    return reply->reject("Command " + command + " not allowed by ACL");
  }
  if (!invoke_handler_ || !invoke_handler_(commands::CommandCall{command, args_json, reply}, *this)) {
    reply->reject(commands::command_not_found_text(command));
  }
}

void Application::handle_event_command(HostBridge& bridge, const std::string& command,
                                       const std::string& args_json,
                                       commands::CommandReply& reply) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  const auto event = args.is_object() ? args.find("event") : args.end();
  if (!args.is_object() || event == args.end() || !event->is_string()) {
    return reply.reject(commands::missing_arg_text("event", command));
  }
  if (command == "plugin:event|listen") {
    return reply.resolve(bridge.add_listener(event->get<std::string>()));
  }
  if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
    // The payload is written out again for the pages, recursively: its depth is
    // bounded first (one level more for the argument object around it).
    if (json_nesting_exceeds(args_json, kMaxJsonDepth + 1)) {
      return reply.reject(commands::invalid_args_text(
          "payload", command, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
    }
    const auto payload = args.find("payload");
    const std::string text =
        payload == args.end()
            ? "null"
            : payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (command == "plugin:event|emit") {
      broadcast(event->get<std::string>(), text);
      return reply.resolve(nullptr);
    }
    // The target names a window by its label, as a text or as { kind, label }.
    const auto target = args.find("target");
    std::string label;
    if (target != args.end() && target->is_string()) label = target->get<std::string>();
    if (target != args.end() && target->is_object() && target->contains("label") &&
        (*target)["label"].is_string()) {
      label = (*target)["label"].get<std::string>();
    }
    if (label.empty()) return reply.reject(commands::missing_arg_text("target", command));
    if (WebWindow* to = window(label)) {
      HostBridge* other = to->bridge();
      const std::string name = event->get<std::string>();
      if (other && other->page_origin() == local_origin() && other->listens_to(name)) {
        other->deliver_event(name, text);
      }
    }
    return reply.resolve(nullptr);
  }
  if (command != "plugin:event|unlisten") {
    return reply.reject(commands::command_not_found_text(command));
  }
  const auto id = args.find("eventId");
  if (id == args.end() || !id->is_number_integer()) {
    return reply.reject(commands::missing_arg_text("eventId", command));
  }
  bridge.remove_listener(id->get<int>());
  reply.resolve(nullptr);
}

}  // namespace vp::app
