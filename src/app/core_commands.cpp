/*
 * Registers plugin commands on the Application from three key tables, each handler capturing its
 * own key so that one lambda body serves a whole table. Application and path queries go to the
 * config functions and come back through answer(), which settles the reply with one resolve or
 * reject, while the listener keys are refused outright. The folder table is built once, during
 * registration, and shared by the path handlers, so a later change of working directory or
 * environment does not show in it.
 */
#include "app/core_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/application.h"
#include "app/data_folder.h"
#include "app_config.h"
#include "commands/command_table.h"

namespace vp::app {
namespace {

constexpr const char* kAppQueries[] = {"plugin:app|version", "plugin:app|name",
                                       "plugin:app|identifier", "plugin:app|bundle_type",
                                       "plugin:app|framework_version"};
// Application-level listeners belong to platforms with native app events; there are none here.
constexpr const char* kAppListeners[] = {"plugin:app|register_listener",
                                         "plugin:app|remove_listener"};
constexpr const char* kPathQueries[] = {"plugin:path|resolve_directory", "plugin:path|resolve",
                                        "plugin:path|normalize",         "plugin:path|join",
                                        "plugin:path|dirname",           "plugin:path|extname",
                                        "plugin:path|basename",          "plugin:path|is_absolute"};

void answer(const std::optional<config::QueryOutcome>& outcome, const std::string& key,
            commands::CommandReply& reply) {
  // An empty outcome is reported as an unknown command. This test has to come first, because both
  // lines after it dereference the outcome.
  if (!outcome) return reply.reject(commands::command_not_found_text(key));
  if (outcome->value) return reply.resolve(nlohmann::ordered_json(*outcome->value));
  reply.reject(outcome->error);
}

std::string standard_folder(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location).toStdString();
}

// An empty base stays empty, so a missing data folder gives an empty AppLog and not a path built
// from "logs" alone.
std::string below(const std::string& base, const std::string& name) {
  return base.empty() ? std::string() : config::join_paths({base, name});
}

}  // namespace

// Needs the QCoreApplication, since applicationDirPath() depends on it. A folder that Qt cannot
// determine is stored as an empty string. Several entries are copied or derived from earlier ones,
// so Data, Config, Cache, Resource and AppData must be filled before the lines that read them.
config::BaseDirectories base_directories(const std::string& app_identifier) {
  config::BaseDirectories dirs;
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
  dirs.current_dir = QDir::currentPath().toStdString();
  return dirs;
}

void add_core_commands(Application& app) {
  for (const char* key : kAppQueries) {
    // Capturing the bare pointer is enough: it points to a string literal, which lives as long as
    // the program.
    app.add_plugin_command(
        key, [key](const std::string&, commands::CommandReply& reply, Application&) {
          answer(config::run_app_query(key, config::app_config(), qVersion()), key, reply);
        });
  }
  for (const char* key : kAppListeners) {
    app.add_plugin_command(key,
                           [key](const std::string&, commands::CommandReply& reply, Application&) {
                             reply.reject(std::string(key) + " is not supported on this platform");
                           });
  }
  // Each path handler copies this shared pointer, so the folders outlive this function and last as
  // long as a handler that uses them.
  const auto dirs = std::make_shared<const config::BaseDirectories>(
      base_directories(app.context().app_identifier));
  for (const char* key : kPathQueries) {
    app.add_plugin_command(key, [key, dirs](const std::string& args_json,
                                            commands::CommandReply& reply, Application&) {
      // With exceptions turned off, malformed JSON gives a discarded value instead of throwing out
      // of the handler, and that value is handed on to run_path_query().
      const auto args = nlohmann::json::parse(args_json, nullptr, false);
      answer(config::run_path_query(key, args, *dirs), key, reply);
    });
  }
}

}  // namespace vp::app
