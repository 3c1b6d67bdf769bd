/*
 * Gives pages commands that open links, reveal files and end or restart the process, and ties the
 * key-value stores to the application's life. The commands are registered for workers: they check
 * their arguments there, post the part that needs the main thread, and answer the page without
 * waiting for it. A resolved call therefore means that the work was handed over, not that it
 * succeeded. The stores are made in attach, shared as application state and saved in on_exit.
 */
#include "app/plugins.h"

#include "app/app_handle_impl.h"
#include "app/application.h"
#include "app/data_folder.h"
#include "app/page_commands/unsupported_commands.h"
#include "commands/command_texts.h"
#include "grants.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vp::app {
namespace {

using commands::CommandCall;
using commands::RunsOn;

// Main-thread work of a command; dropped once the program has begun to end.
void on_main_thread(const PageCallContext& context, std::function<void(Application&)> work) {
  // Without an application the work is dropped silently, so a reply must not depend on it.
  if (context.app) context.app->handle_impl()->post(std::move(work));
}

// Parses without exceptions: malformed text yields a discarded value, which is no object, so bad
// JSON, a non-object and an absent key all give nullopt. A key that holds null does come back, as
// JSON null, so callers still check the type.
std::optional<nlohmann::json> arg(const std::string& args_json, const char* key) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  return args[key];
}

void open_url(const PageCallContext& context, const CommandCall& call) {
  const auto url = arg(call.args_json, "url");
  if (!url || !url->is_string()) return call.reply->reject(commands::missing_arg_text("url", call.name));
  const std::string text = url->get<std::string>();
  if (auto refusal = config::check_open_url(text)) return call.reply->reject(*refusal);
  // Strict mode makes QUrl report malformed text; the default mode would try to repair it.
  const QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
  if (!parsed.isValid()) {
    return call.reply->reject("invalid url " + text + ": " + parsed.errorString().toStdString());
  }
  // QDesktopServices belongs to the main thread; it starts the handler without a shell.
  on_main_thread(context, [parsed](Application&) { QDesktopServices::openUrl(parsed); });
  call.reply->resolve(nullptr);
}

void reveal_item_in_dir(const PageCallContext& context, const CommandCall& call) {
  const auto path = arg(call.args_json, "path");
  if (!path || !path->is_string()) return call.reply->reject(commands::missing_arg_text("path", call.name));
  const QFileInfo item(QString::fromStdString(path->get<std::string>()));
  // A relative path is refused even if it exists, since it would depend on the process's working
  // directory.
  if (!item.isAbsolute() || !item.exists()) {
    return call.reply->reject("path does not exist: " + path->get<std::string>());
  }
  // The file manager opens the folder that holds the item.
  const QUrl folder = QUrl::fromLocalFile(item.absolutePath());
  // For /data/logs/a.txt this opens /data/logs; for the directory /data/logs, given without a
  // trailing slash, it opens /data.
  on_main_thread(context, [folder](Application&) { QDesktopServices::openUrl(folder); });
  call.reply->resolve(nullptr);
}

void exit_process(const PageCallContext& context, const CommandCall& call) {
  const auto code = arg(call.args_json, "code");
  // A code that is absent or no integer, such as "3" or 2.5, gives status 0.
  const int status = code && code->is_number_integer() ? code->get<int>() : 0;
  // Answer first: once the exit is posted, the main thread may leave its event loop before a later
  // reply gets out.
  call.reply->resolve(nullptr);
  on_main_thread(context, [status](Application&) { QCoreApplication::exit(status); });
}

void restart_process(const PageCallContext& context, const CommandCall& call) {
  call.reply->resolve(nullptr);
  on_main_thread(context, [](Application& app) { app.restart(); });
}

}  // namespace

void LinkOpenerPlugin::add_commands(PageCommandRegistry& registry) const {
  registry.add(config::command_key("opener", "open_url"), RunsOn::Workers, open_url);
  registry.add(config::command_key("opener", "reveal_item_in_dir"), RunsOn::Workers, reveal_item_in_dir);
}

void UpdaterPlugin::add_commands(PageCommandRegistry& registry) const {
  // Granted, but the console checks and installs updates through the host's
  // own commands; a second updater behind these would disagree with it.
  add_unsupported_group(
      registry, "updater", RunsOn::Workers, "updates go through the host's own update commands",
      [](const PageCallContext&, const CommandCall& call) {
        call.reply->reject(call.name + " is not supported: updates go through the host's update commands");
      });
}

void KeyValueStorePlugin::attach(Application& app) {
  const auto folder = app_data_folder(app.context().app_identifier);
  // The folder may be absent; it is passed on as it is, together with the text for that case.
  stores_ = std::make_shared<JsonFileStores>(
      folder, "could not find the application data folder (set HOME or XDG_DATA_HOME)");
  // The plugin keeps its own reference as well, so that on_exit saves the same stores the commands
  // used.
  app.manage<settings::StoreOpener>(stores_);
}

void KeyValueStorePlugin::on_exit(Application&) {
  // Null when attach never ran.
  if (stores_) stores_->save_all_on_exit();
}

void ProcessControlPlugin::add_commands(PageCommandRegistry& registry) const {
  registry.add(config::command_key("process", "exit"), RunsOn::Workers, exit_process);
  registry.add(config::command_key("process", "restart"), RunsOn::Workers, restart_process);
}

std::vector<std::unique_ptr<Plugin>> default_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<LinkOpenerPlugin>());
  plugins.push_back(std::make_unique<KeyValueStorePlugin>());
  plugins.push_back(std::make_unique<UpdaterPlugin>());
  plugins.push_back(std::make_unique<ProcessControlPlugin>());
  return plugins;
}

}  // namespace vp::app
