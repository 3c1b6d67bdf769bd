/*
 * Registers the application and path commands, and builds the table of named folders that the path
 * commands work with. Each handler carries its own copy of the query function it runs. Application
 * queries answer from the configuration and the Qt version alone, while path commands parse their
 * JSON arguments and take the folders from the application in the call context.
 */
#include "app/page_commands/core_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/application.h"
#include "app/data_folder.h"
#include "app_config.h"
#include "commands/app_queries.h"
#include "grants.h"

namespace vp::app {
namespace {

std::string standard_folder(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location).toStdString();
}

// An empty base stays empty, so a folder that could not be found does not turn into a bare "logs".
std::string below(const std::string& base, const std::string& name) {
  return base.empty() ? std::string() : commands::join_paths({base, name});
}

}  // namespace

commands::BaseDirectories base_directories(const std::string& app_identifier) {
  commands::BaseDirectories dirs;
  // Order matters below: LocalData, AppLog, AppConfig and AppCache are built from entries set
  // before them, and moved earlier they would read an empty text. Without an application data
  // folder, AppData, AppLocalData and AppLog are all empty.
  auto& by = dirs.by_name;
  by["Home"] = QDir::homePath().toStdString();
  by["Data"] = standard_folder(QStandardPaths::GenericDataLocation);
  by["LocalData"] = by["Data"];
  by["Config"] = standard_folder(QStandardPaths::GenericConfigLocation);
  by["Cache"] = standard_folder(QStandardPaths::GenericCacheLocation);
  by["Temp"] = QDir::tempPath().toStdString();
  by["Runtime"] = standard_folder(QStandardPaths::RuntimeLocation);
  by["Desktop"] = standard_folder(QStandardPaths::DesktopLocation);
  by["Document"] = standard_folder(QStandardPaths::DocumentsLocation);
  by["Download"] = standard_folder(QStandardPaths::DownloadLocation);
  by["Audio"] = standard_folder(QStandardPaths::MusicLocation);
  by["Picture"] = standard_folder(QStandardPaths::PicturesLocation);
  by["Video"] = standard_folder(QStandardPaths::MoviesLocation);
  by["Font"] = standard_folder(QStandardPaths::FontsLocation);
  by["Resource"] = QCoreApplication::applicationDirPath().toStdString();
  by["Executable"] = by["Resource"];
  // The same folder the settings store and the web storage use.
  const auto data = app_data_folder(app_identifier);
  by["AppData"] = data ? data->string() : std::string();
  by["AppLocalData"] = by["AppData"];
  by["AppLog"] = below(by["AppData"], "logs");
  by["AppConfig"] = below(by["Config"], app_identifier);
  by["AppCache"] = below(by["Cache"], app_identifier);
  // Taken when this function runs; a later change of the working directory does not reach this
  // copy.
  dirs.current_dir = QDir::currentPath().toStdString();
  return dirs;
}

void add_app_commands(PageCommandRegistry& registry) {
  for (const commands::AppQueryCommand& query : commands::app_queries()) {
    // Runs on a worker, so the handler must not touch the bridge or a window.
    registry.add(config::command_key("app", query.name), commands::RunsOn::Workers,
                 [query = query.answer](const PageCallContext&, const commands::CommandCall& call) {
                   call.reply->resolve(nlohmann::ordered_json(query(config::app_config(), qVersion())));
                 });
  }
  // Application-level listeners belong to platforms with native app events; there are none here.
  for (const char* listener : {"register_listener", "remove_listener"}) {
    registry.add_not_supported(config::command_key("app", listener), commands::RunsOn::Workers,
                               "this platform has no application-level events to listen to",
                               [](const PageCallContext&, const commands::CommandCall& call) {
                                 // The name comes from the call, so one handler serves both
                                 // listeners.
                                 call.reply->reject(call.name + " is not supported on this platform");
                               });
  }
}

void add_path_commands(PageCommandRegistry& registry) {
  for (const commands::PathCommand& command : commands::path_commands()) {
    registry.add(config::command_key("path", command.name), commands::RunsOn::Workers,
                 [run = command.run](const PageCallContext& context, const commands::CommandCall& call) {
                   // With exceptions off, malformed text gives a discarded value that is still
                   // passed on, so the command has to cope with arguments that are not an object.
                   const auto args = nlohmann::json::parse(call.args_json, nullptr, false);
                   commands::answer(*call.reply, run(call.name, args, context.app->base_directories()));
                 });
  }
}

}  // namespace vp::app
