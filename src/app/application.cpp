#include "app/application.h"

#include "app/app_handle_impl.h"
#include "app/application_builder.h"
#include "app/bridge_script.h"
#include "app/injected_script.h"
#include "app/local_origin.h"
#include "app/page_commands/core_commands.h"
#include "app/page_commands/page_command_registry.h"
#include "app/page_events.h"
#include "app/termination_signals.h"
#include "app/tray_icon.h"
#include "app/web_profile.h"
#include "app/web_window.h"
#include "common/host_log.h"
#include "platform/window_system.h"
#include "web_origin/asset_responder.h"
#include "web_origin/asset_server.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWebEngineProfile>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vp::app {
namespace {

// Commands block on the network and on the main thread, so the worker pool is
// sized for waiting, not for the cores: slow update checks must never hold up
// get_settings (a 2-core machine would otherwise have only two workers).
constexpr int kMinCommandWorkers = 32;

// How long the end of the program waits for running commands. A cancelled
// update ends at once; whatever still runs after this is left behind.
constexpr std::chrono::milliseconds kCommandsAtExitBudget{2000};

[[noreturn]] void fail_start_up(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

Application::Application(ApplicationBuilder&& builder, GeneratedContext context)
    : plugins_(std::move(builder.plugins_)),
      state_(std::move(builder.state_)),
      setup_(std::move(builder.setup_)),
      context_(std::move(context)),
      page_commands_(build_page_commands(plugins_)),
      window_system_(platform::window_system_of_this_desktop()),
      handle_(std::make_shared<AppHandleImpl>(this)),
      workers_(kMinCommandWorkers),
      windows_(*this, *window_system_) {
  // Qt's shared pool, which parts of the web engine use, is made here on the
  // main thread: made later by one of their threads, the program's end
  // crashed with a corrupted heap while releasing the GL context.
  QThreadPool::globalInstance();
}

Application::~Application() { handle_->detach(); }

std::shared_ptr<AppHandle> Application::handle() const { return handle_; }

void Application::spawn(std::string name, std::function<void()> task) {
  workers_.start(std::move(name), std::move(task));
}

std::string Application::local_origin() const { return local_origin_of(port_); }

QUrl Application::page_url(const std::string& page) const {
  return QUrl(QString::fromStdString(local_origin() + "/" + page));
}

Result<void> Application::start() {
  for (auto& plugin : plugins_) plugin->attach(*this);

  server_ = new web_origin::AssetServer(this);
  const auto port = listen_for_pages(*server_, context_.origin_ports);
  if (!port) return Failure(port.error());
  port_ = port.value();
  server_->set_responder(
      [assets = context_.assets, origin = local_origin(),
       policy = context_.content_security_policy](const web_origin::AssetRequest& request) {
        return web_origin::answer_asset_request(assets, origin, policy, request);
      });

  host_services_ = commands::HostServices{
      state<settings::SharedSettings>(), state<settings::StoreOpener>(), handle_,
      [this](std::string name, std::function<void()> task) { spawn(std::move(name), std::move(task)); },
      program_end_};
  base_directories_ = app::base_directories(context_.app_identifier);
  tray_ = show_tray_icon(context_, this);
  profile_ = make_web_profile(context_, this);

  if (!context_.inject_global_api) return {};
  std::vector<std::string> page_scripts = context_.page_scripts;
  for (const auto& plugin : plugins_) page_scripts.push_back(plugin->page_script());
  inject_into_every_page(*profile_, assemble_injected_script(bridge_page_script(), page_scripts));
  return {};
}

void Application::on_event_loop_started() {
  for (const WindowSpec& spec : context_.windows) {
    if (auto created = create_window(spec); !created) fail_start_up(created.error());
  }
  if (setup_) {
    if (auto set_up = setup_(*this); !set_up) fail_start_up(set_up.error());
  }
}

bool Application::shutdown() {
  // The user closed the program: a running update stops, removes its
  // download and starts nothing, so the wait below ends at once.
  program_end_->cancel();
  handle_->detach();
  // Let running commands finish; their answers and window work are dropped.
  // The events keep flowing so a command waiting for the main thread is told.
  const bool commands_ended =
      workers_.close(kCommandsAtExitBudget, [] { QCoreApplication::processEvents(); });
  for (auto& plugin : plugins_) plugin->on_exit(*this);
  windows_.close_all();
  delete server_;
  server_ = nullptr;
  delete tray_;
  tray_ = nullptr;
  return commands_ended;
}

Result<void> Application::create_window(const WindowSpec& spec) {
  return windows_.create(spec, profile_, QColor(QRgb(0xff000000u | context_.background_rgb)));
}

void Application::close_on_signal(int signal_number) {
  if (closing_on_signal_) return;  // a repeat while the windows close changes nothing
  closing_on_signal_ = true;
  log_line(std::string("Received ") + termination_signal_name(signal_number) +
           "; closing the program as its main window would");
  const auto open = windows_.open_windows();
  if (open.empty()) {
    // Windows that are closing already end the program when they are gone.
    if (!windows_.any_closing()) QCoreApplication::exit(0);
    return;
  }
  // Owned windows go with their owner, as they do when the user closes it.
  for (WebWindow* window : open) {
    if (!window->parentWidget()) window->close();
  }
}

void Application::restart() {
  restart_requested_ = true;
  QCoreApplication::exit(0);
}

void Application::broadcast(const std::string& event, const std::string& payload_json) {
  const std::string own = local_origin();
  for (WebWindow* window : windows_.open_windows()) deliver_event(*window, own, event, payload_json);
}

}  // namespace vp::app
