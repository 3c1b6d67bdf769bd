/*
 * Answers page queries about the desktop, windows and web views from live Qt objects, and toggles
 * the maximized state. Tables pair command names with small functions, and the two add functions
 * turn the entries into main-thread handlers, as Qt widgets may be used only there. Desktop
 * queries need just a calling window, while window queries also pick a target by label and reject
 * the call if there is none. Qt's logical coordinates are scaled to physical pixels on the way
 * out.
 */
#include "app/page_commands/window_commands.h"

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
#include "commands/command_texts.h"
#include "grants.h"

namespace vp::app {
namespace {

using commands::CommandCall;
using commands::RunsOn;
using nlohmann::json;

// Positions and sizes are answered in physical pixels, as the window layer does.
json physical_position(QPoint point, double scale) {
  // Rounds to the nearest whole pixel, halves away from zero: x = 101 at scale 1.5 is 151.5 and
  // becomes 152.
  return {{"x", std::lround(point.x() * scale)}, {"y", std::lround(point.y() * scale)}};
}
json physical_size(QSize size, double scale) {
  return {{"width", std::lround(size.width() * scale)}, {"height", std::lround(size.height() * scale)}};
}

json monitor_json(const QScreen* screen) {
  // No screen is answered as JSON null, which lets callers pass on Qt's screen lookups without
  // testing them first.
  if (!screen) return nullptr;
  const double scale = screen->devicePixelRatio();
  return {{"name", screen->name().toStdString()},
          {"position", physical_position(screen->geometry().topLeft(), scale)},
          {"size", physical_size(screen->geometry().size(), scale)},
          {"scaleFactor", scale}};
}

// Every open window of the application, the TX-log window included.
std::vector<std::string> open_window_labels() {
  std::vector<std::string> labels;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The cast gives null for dialogs, menus and other top-level widgets that are not a WebWindow,
    // which leaves them out.
    if (auto* web = qobject_cast<WebWindow*>(widget)) labels.push_back(web->label().toStdString());
  }
  // Qt promises no order for its top-level widgets; sorting gives the same list for the same set
  // of windows.
  std::sort(labels.begin(), labels.end());
  return labels;
}

// The window the call is about: the one its "label" names, else the caller.
WebWindow* target_window(const json& args, WebWindow& caller, Application& app) {
  if (args.is_object()) {
    const auto label = args.find("label");
    // A label that matches no window must not fall back to the caller, or a command meant for
    // another window would act on this one. The fallback below is for a label that is absent or
    // not a text, and for arguments that are not an object.
    if (label != args.end() && label->is_string()) return app.window(label->get<std::string>());
  }
  return &caller;
}

// Qt has no separate flag for a fixed size: such a window has equal minimum and maximum sizes.
// Equal widths alone are not enough, so a window that can still change its height counts as
// resizable.
bool resizable(const WebWindow& window) { return window.minimumSize() != window.maximumSize(); }

// A query of the whole desktop, which still needs a calling window.
using DesktopQuery = Result<json> (*)(const CommandCall& call, const json& args);
// A query of one window; `window` is the one the call is about.
using WindowQuery = Result<json> (*)(WebWindow& window);

// Calls from a page whose window is gone are answered as if no command had the name.
void answer_desktop_query(DesktopQuery query, const PageCallContext& context, const CommandCall& call) {
  if (!context.caller_window()) return call.reply->reject(commands::command_not_found_text(call.name));
  // Malformed arguments reach the query as a discarded value. Queries that ignore their arguments
  // still answer; one that reads them has to check.
  commands::answer(*call.reply, query(call, json::parse(call.args_json, nullptr, false)));
}

// Two failures are kept apart: a caller without a window gets the command-not-found text, while a
// missing target gets `not_found`, which names a window or a web view depending on the table.
void answer_window_query(WindowQuery query, std::string_view not_found, const PageCallContext& context,
                         const CommandCall& call) {
  WebWindow* caller = context.caller_window();
  if (!caller) return call.reply->reject(commands::command_not_found_text(call.name));
  // Arguments that fail to parse are not an object, so the call is then about the caller's own
  // window.
  WebWindow* window = target_window(json::parse(call.args_json, nullptr, false), *caller, *context.app);
  if (!window) return call.reply->reject(std::string(not_found));
  // Past the checks above, the query gets a reference to an existing window and needs no null test
  // of its own.
  commands::answer(*call.reply, query(*window));
}

// The lambdas capture nothing, so they convert to the plain function pointer in `query`.
const struct {
  std::string_view name;
  DesktopQuery query;
} kDesktopQueries[] = {
    {"get_all_windows",
     [](const CommandCall&, const json&) -> Result<json> { return json(open_window_labels()); }},
    {"cursor_position",
     [](const CommandCall&, const json&) -> Result<json> {
       const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
       // A cursor at (300, 200) on a screen with ratio 2 is answered as (600, 400). Between
       // screens there is no ratio to use, so the position is left unscaled.
       return physical_position(QCursor::pos(), screen ? screen->devicePixelRatio() : 1.0);
     }},
    {"primary_monitor",
     [](const CommandCall&, const json&) -> Result<json> {
       return monitor_json(QGuiApplication::primaryScreen());
     }},
    {"available_monitors",
     [](const CommandCall&, const json&) -> Result<json> {
       json monitors = json::array();
       for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(monitor_json(screen));
       return monitors;
     }},
    {"monitor_from_point",
     [](const CommandCall& call, const json& args) -> Result<json> {
       const auto x = commands::read_int_arg(args, "x", call.name);
       // The coordinates are read in turn, so a call that lacks both is told about x only.
       if (!x) return Failure(x.error());
       const auto y = commands::read_int_arg(args, "y", call.name);
       if (!y) return Failure(y.error());
       // A point on no screen gives a null screen, and so a null answer rather than an error.
       return monitor_json(QGuiApplication::screenAt(QPoint(x.value(), y.value())));
     }},
};

// Flag tests are wrapped in bool so that pages get true or false instead of Qt's flag type.
// Entries that leave their window parameter unnamed give a fixed answer, the same for every
// window.
const struct {
  std::string_view name;
  WindowQuery query;
} kWindowQueries[] = {
    {"scale_factor", [](WebWindow& w) -> Result<json> { return w.devicePixelRatioF(); }},
    {"inner_position",
     [](WebWindow& w) -> Result<json> {
       // geometry() leaves out the frame the window system draws, whereas frameGeometry(), used
       // for the outer values, includes it. The two agree for a window without a frame.
       return physical_position(w.geometry().topLeft(), w.devicePixelRatioF());
     }},
    {"outer_position",
     [](WebWindow& w) -> Result<json> {
       return physical_position(w.frameGeometry().topLeft(), w.devicePixelRatioF());
     }},
    {"inner_size",
     [](WebWindow& w) -> Result<json> { return physical_size(w.size(), w.devicePixelRatioF()); }},
    {"outer_size",
     [](WebWindow& w) -> Result<json> {
       return physical_size(w.frameGeometry().size(), w.devicePixelRatioF());
     }},
    {"is_fullscreen",
     [](WebWindow& w) -> Result<json> { return bool(w.windowState() & Qt::WindowFullScreen); }},
    {"is_minimized",
     [](WebWindow& w) -> Result<json> { return bool(w.windowState() & Qt::WindowMinimized); }},
    {"is_maximized",
     [](WebWindow& w) -> Result<json> { return bool(w.windowState() & Qt::WindowMaximized); }},
    {"is_focused", [](WebWindow& w) -> Result<json> { return w.isActiveWindow(); }},
    {"is_decorated",
     [](WebWindow& w) -> Result<json> { return !(w.windowFlags() & Qt::FramelessWindowHint); }},
    {"is_resizable", [](WebWindow& w) -> Result<json> { return resizable(w); }},
    {"is_maximizable", [](WebWindow& w) -> Result<json> { return resizable(w); }},
    {"is_minimizable", [](WebWindow&) -> Result<json> { return true; }},
    {"is_closable", [](WebWindow&) -> Result<json> { return true; }},
    {"is_visible", [](WebWindow& w) -> Result<json> { return w.isVisible(); }},
    {"is_enabled", [](WebWindow& w) -> Result<json> { return w.isEnabled(); }},
    {"title", [](WebWindow& w) -> Result<json> { return w.windowTitle().toStdString(); }},
    {"current_monitor", [](WebWindow& w) -> Result<json> { return monitor_json(w.screen()); }},
    {"theme", [](WebWindow&) -> Result<json> { return "dark"; }},
    {"is_always_on_top",
     [](WebWindow& w) -> Result<json> { return bool(w.windowFlags() & Qt::WindowStaysOnTopHint); }},
    {"internal_toggle_maximize",
     [](WebWindow& w) -> Result<json> {
       // The exclusive or flips only the maximized bit and keeps the others, so a minimized window
       // stays minimized. A window of fixed size is left alone, and the page gets the same null
       // answer.
       if (resizable(w)) w.setWindowState(w.windowState() ^ Qt::WindowMaximized);
       return json(nullptr);
     }},
};

// pos() counts from the view's parent widget, not from the desktop, so it cannot be compared
// directly with inner_position.
const struct {
  std::string_view name;
  WindowQuery query;
} kWebviewQueries[] = {
    {"webview_position",
     [](WebWindow& w) -> Result<json> { return physical_position(w.view()->pos(), w.devicePixelRatioF()); }},
    {"webview_size",
     [](WebWindow& w) -> Result<json> { return physical_size(w.view()->size(), w.devicePixelRatioF()); }},
};

}  // namespace

void add_window_commands(PageCommandRegistry& registry) {
  // Each handler copies the function pointer; the loop's own variables are gone by the time a page
  // calls.
  for (const auto& [name, query] : kDesktopQueries) {
    registry.add(config::command_key("window", name), RunsOn::MainThread,
                 [query](const PageCallContext& context, const CommandCall& call) {
                   answer_desktop_query(query, context, call);
                 });
  }
  for (const auto& [name, query] : kWindowQueries) {
    registry.add(config::command_key("window", name), RunsOn::MainThread,
                 [query](const PageCallContext& context, const CommandCall& call) {
                   // The text is a literal, so the view passed here stays valid for as long as the
                   // handler does.
                   answer_window_query(query, "window not found", context, call);
                 });
  }
}

// Web view commands share the window helpers and their target rule: "label" is looked up among the
// windows, and without it the caller's own view is meant.
void add_webview_commands(PageCommandRegistry& registry) {
  // One web view per window, labelled like its window.
  registry.add(config::command_key("webview", "get_all_webviews"), RunsOn::MainThread,
               [](const PageCallContext& context, const CommandCall& call) {
                 answer_desktop_query(
                     [](const CommandCall&, const json&) -> Result<json> {
                       json views = json::array();
                       for (const std::string& label : open_window_labels()) {
                         // Both fields carry the same label; with windows "a" and "b" the list has
                         // two entries, each naming its window twice.
                         views.push_back({{"label", label}, {"windowLabel", label}});
                       }
                       return views;
                     },
                     context, call);
               });
  for (const auto& [name, query] : kWebviewQueries) {
    registry.add(config::command_key("webview", name), RunsOn::MainThread,
                 [query](const PageCallContext& context, const CommandCall& call) {
                   answer_window_query(query, "webview not found", context, call);
                 });
  }
  registry.add_not_supported(config::command_key("webview", "internal_toggle_devtools"), RunsOn::MainThread,
                             "this build has no developer tools to open",
                             [](const PageCallContext& context, const CommandCall& call) {
                               // Going through the window helper keeps the usual order of
                               // rejections: first a caller without a window, then an unknown
                               // label, and only then the missing tools.
                               answer_window_query(
                                   [](WebWindow&) -> Result<json> {
                                     return Failure("the developer tools are not available in this build");
                                   },
                                   "webview not found", context, call);
                             });
}

}  // namespace vp::app
