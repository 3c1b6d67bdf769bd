/*
 * Answers page queries about windows, web views and monitors. run_window_query cuts the group
 * prefix off the key and hands the rest to window_query or webview_query. Each of them first
 * serves the commands that need no particular window, then finds the target window and answers
 * from its current state. An outcome holds a value or an error text, while nullopt means that no
 * command matched. The code reads and changes widgets directly, so it must run on the main thread.
 */
#include "app/window_queries.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/web_window.h"
#include "commands/command_args.h"

namespace vp::app {
namespace {

using config::QueryOutcome;
using nlohmann::json;

// The bar belongs to the prefix: plugin:window|title leaves title, while plugin:windows|title
// matches neither group.
constexpr std::string_view kWindowGroup = "plugin:window|";
constexpr std::string_view kWebviewGroup = "plugin:webview|";

// Positions and sizes are answered in physical pixels, as the window layer does.
json physical_position(QPoint point, double scale) {
  // Rounds to the nearest pixel, halves away from zero: (101, -3) at scale 1.5 becomes (152, -5).
  return {{"x", std::lround(point.x() * scale)}, {"y", std::lround(point.y() * scale)}};
}
json physical_size(QSize size, double scale) {
  return {{"width", std::lround(size.width() * scale)},
          {"height", std::lround(size.height() * scale)}};
}

json monitor_json(const QScreen* screen) {
  // No screen is a successful answer of JSON null, not an error.
  if (!screen) return nullptr;
  // Qt gives sizes in device-independent pixels: 1280 by 720 at scale 2 is answered as 2560 by
  // 1440.
  const double scale = screen->devicePixelRatio();
  return {{"name", screen->name().toStdString()},
          {"position", physical_position(screen->geometry().topLeft(), scale)},
          {"size", physical_size(screen->geometry().size(), scale)},
          {"scaleFactor", scale}};
}

// Every open window of the application, the TX-log window included.
std::vector<std::string> open_window_labels() {
  std::vector<std::string> labels;
  // The list also holds menus, tooltips and other widgets, which the cast leaves out; a hidden
  // WebWindow still counts.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* web = qobject_cast<WebWindow*>(widget)) labels.push_back(web->label().toStdString());
  }
  // Qt promises no order for its list, so sorting keeps the answer stable between calls.
  std::sort(labels.begin(), labels.end());
  return labels;
}

// The window the call is about: the one its "label" names, else the caller.
WebWindow* target_window(const json& args, WebWindow& caller, Application& app) {
  if (args.is_object()) {
    const auto label = args.find("label");
    // A string label decides alone: if the lookup finds nothing, the caller's window does not step
    // in, so users of this function must handle null. A label of another type counts as absent.
    if (label != args.end() && label->is_string()) return app.window(label->get<std::string>());
  }
  return &caller;
}

std::optional<QueryOutcome> window_query(std::string_view command, const json& args,
                                         WebWindow& caller, Application& app) {
  if (command == "get_all_windows") {
    // Starting from an array keeps an empty result an array; a default json would be null.
    json labels = json::array();
    for (const std::string& label : open_window_labels()) labels.push_back(label);
    return QueryOutcome::ok(labels);
  }
  if (command == "cursor_position") {
    // The cursor can lie on no screen, and its position then goes out unscaled.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return QueryOutcome::ok(
        physical_position(QCursor::pos(), screen ? screen->devicePixelRatio() : 1.0));
  }
  if (command == "primary_monitor")
    return QueryOutcome::ok(monitor_json(QGuiApplication::primaryScreen()));
  if (command == "available_monitors") {
    json monitors = json::array();
    for (const QScreen* screen : QGuiApplication::screens())
      monitors.push_back(monitor_json(screen));
    return QueryOutcome::ok(monitors);
  }
  if (command == "monitor_from_point") {
    // The command has lost its group prefix by now, so the argument reader gets the full key
    // spelled out.
    constexpr std::string_view kKey = "plugin:window|monitor_from_point";
    const auto x = commands::read_int_arg(args, "x", kKey);
    if (!x) return QueryOutcome::fail(x.error());
    const auto y = commands::read_int_arg(args, "y", kKey);
    if (!y) return QueryOutcome::fail(y.error());
    return QueryOutcome::ok(monitor_json(QGuiApplication::screenAt(QPoint(x.value(), y.value()))));
  }

  // From here on every command needs a window. An unknown command with a label that finds none
  // therefore fails here and does not reach the nullopt at the end.
  WebWindow* window = target_window(args, caller, app);
  if (!window) return QueryOutcome::fail("window not found");
  const double scale = window->devicePixelRatioF();
  const Qt::WindowStates states = window->windowState();
  // A fixed size shows as equal minimum and maximum. Both dimensions must match: a minimum of 400
  // by 300 with a maximum of 400 by 900 is still resizable.
  const bool resizable = window->minimumSize() != window->maximumSize();

  if (command == "scale_factor") return QueryOutcome::ok(scale);
  // The inner answers leave out the title bar and borders, which frameGeometry() adds for the
  // outer ones.
  if (command == "inner_position")
    return QueryOutcome::ok(physical_position(window->geometry().topLeft(), scale));
  if (command == "outer_position")
    return QueryOutcome::ok(physical_position(window->frameGeometry().topLeft(), scale));
  if (command == "inner_size") return QueryOutcome::ok(physical_size(window->size(), scale));
  if (command == "outer_size")
    return QueryOutcome::ok(physical_size(window->frameGeometry().size(), scale));
  // States are flags that can be set together, so a minimised window may also answer that it is
  // maximised.
  if (command == "is_fullscreen") return QueryOutcome::ok(bool(states & Qt::WindowFullScreen));
  if (command == "is_minimized") return QueryOutcome::ok(bool(states & Qt::WindowMinimized));
  if (command == "is_maximized") return QueryOutcome::ok(bool(states & Qt::WindowMaximized));
  if (command == "is_focused") return QueryOutcome::ok(window->isActiveWindow());
  if (command == "is_decorated")
    return QueryOutcome::ok(!(window->windowFlags() & Qt::FramelessWindowHint));
  if (command == "is_resizable") return QueryOutcome::ok(resizable);
  // Uses the same test as the toggle below, so a page is not told it can maximise a window that
  // the toggle leaves alone.
  if (command == "is_maximizable") return QueryOutcome::ok(resizable);
  if (command == "is_minimizable") return QueryOutcome::ok(true);
  if (command == "is_closable") return QueryOutcome::ok(true);
  if (command == "is_visible") return QueryOutcome::ok(window->isVisible());
  if (command == "is_enabled") return QueryOutcome::ok(window->isEnabled());
  if (command == "title") return QueryOutcome::ok(window->windowTitle().toStdString());
  if (command == "current_monitor") return QueryOutcome::ok(monitor_json(window->screen()));
  // Fixed, in line with the dark frame that WebWindow requests when shown.
  if (command == "theme") return QueryOutcome::ok("dark");
  if (command == "is_always_on_top")
    return QueryOutcome::ok(bool(window->windowFlags() & Qt::WindowStaysOnTopHint));
  if (command == "internal_toggle_maximize") {
    // The XOR flips the maximised bit alone and keeps the others, such as fullscreen. A window of
    // fixed size stays as it is, yet the call succeeds.
    if (resizable) window->setWindowState(states ^ Qt::WindowMaximized);
    return QueryOutcome::ok(nullptr);
  }
  return std::nullopt;
}

std::optional<QueryOutcome> webview_query(std::string_view command, const json& args,
                                          WebWindow& caller, Application& app) {
  if (command == "get_all_webviews") {
    json views = json::array();
    // One web view per window, labelled like its window.
    for (const std::string& label : open_window_labels()) {
      // Both names carry the same value, so a label from this list also works as the "label"
      // argument of a window query.
      views.push_back({{"label", label}, {"windowLabel", label}});
    }
    return QueryOutcome::ok(views);
  }
  WebWindow* window = target_window(args, caller, app);
  if (!window) return QueryOutcome::fail("webview not found");
  const double scale = window->devicePixelRatioF();
  const QWebEngineView* view = window->view();
  // The view's position is relative to its window, whose layout has no margins, so this is
  // normally 0, 0 once laid out.
  if (command == "webview_position") return QueryOutcome::ok(physical_position(view->pos(), scale));
  if (command == "webview_size") return QueryOutcome::ok(physical_size(view->size(), scale));
  if (command == "internal_toggle_devtools") {
    // An error, not nullopt, so that the command counts as known but refused.
    return QueryOutcome::fail("the developer tools are not available in this build");
  }
  return std::nullopt;
}

}  // namespace

std::optional<QueryOutcome> run_window_query(std::string_view command_key, const json& args,
                                             WebWindow& caller, Application& app) {
  if (command_key.starts_with(kWindowGroup)) {
    return window_query(command_key.substr(kWindowGroup.size()), args, caller, app);
  }
  if (command_key.starts_with(kWebviewGroup)) {
    return webview_query(command_key.substr(kWebviewGroup.size()), args, caller, app);
  }
  // A key of neither group is left for the caller to deal with.
  return std::nullopt;
}

}  // namespace vp::app
