#include "app/application_builder.h"

#include "app/data_folder.h"
#include "app/drawing_setup.h"
#include "app/instance_lock.h"
#include "app/termination_signals.h"
#include "app/web_engine_sandbox.h"
#include "common/host_log.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vp::app {
namespace {

constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

std::optional<std::string> environment_value(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name).toStdString();
}

}  // namespace

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

std::string ApplicationBuilder::run(GeneratedContext context) {
  // The web engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS (it
  // ignores the program's own arguments), once for the one engine of all
  // windows, when the first web profile is made; they are set with the drawing
  // path's below. Switches already there, such as a test's fake media device, stay.
  const std::string inherited = qgetenv(kChromiumFlagsVariable).toStdString();
  const std::string flags = chromium_flags(context.browser_args, inherited);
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

  catch_termination_signals();
  if (web_engine_sandbox_off(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), flags)) {
    log_line(kSandboxOffLine);
  }

  // The windows' class (WM_CLASS on X11) is the application name.
  QCoreApplication::setApplicationName(QString::fromStdString(context.window_class));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int status = 0;
  bool restart = false;
  bool commands_ended = true;
  QString program_file;
  {
    QApplication qt_app(argc, argv);
    // Before the first window and the web profile exist.
    const DrawingChoice drawing =
        choose_drawing_path(environment_value(kDrawingVariable), probe_opengl_renderer);
    log_line(drawing.line);
    use_scene_graph_for(drawing.path);
    qputenv(kChromiumFlagsVariable, QByteArray::fromStdString(with_drawing_switches(drawing.path, flags)));
    program_file = QCoreApplication::applicationFilePath();
    QIcon icon;
    for (const auto& png : context.window_icons) {
      QPixmap image;
      if (image.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG")) icon.addPixmap(image);
    }
    QApplication::setWindowIcon(icon);
    auto app = std::make_unique<Application>(std::move(*this), std::move(context));
    if (auto started = app->start(); !started) return started.error();
    new TerminationWatch([a = app.get()](int signal_number) { a->close_on_signal(signal_number); },
                         app.get());
    QTimer::singleShot(0, app.get(), [a = app.get()] { a->on_event_loop_started(); });
    status = QApplication::exec();
    commands_ended = app->shutdown();
    restart = app->restart_requested();
    if (commands_ended) {
      app.reset();
    } else {
      // A command still running refers to the application until the process ends.
      (void)app.release();
    }
  }
  if (restart) {
    // The successor needs the data folder, so it starts once the web engine and
    // the stores of this program are closed and the folder is let go.
    if (lock) lock->release();
    std::fflush(stdout);
    QProcess::startDetached(program_file, {});
  }
  std::fflush(stdout);
  // Static objects stay for a command still running: it may yet use them.
  if (!commands_ended) std::_Exit(status);
  std::exit(status);
}

}  // namespace vp::app
