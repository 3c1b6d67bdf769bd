#include "app/plugins.h"

#include "app/data_folder.h"
#include "commands/command_table.h"
#include "grants.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vp::app {
namespace {

std::optional<nlohmann::json> arg(const std::string& args_json, const char* key) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  return args[key];
}

}  // namespace

void LinkOpenerPlugin::attach(Application& app) {
  app.add_plugin_command(
      "plugin:opener|open_url",
      [](const std::string& args_json, commands::CommandReply& reply, Application& a) {
        const auto url = arg(args_json, "url");
        if (!url || !url->is_string()) {
          return reply.reject(commands::missing_arg_text("url", "plugin:opener|open_url"));
        }
        const std::string text = url->get<std::string>();
        if (auto allowed = config::check_open_url(text); !allowed) return reply.reject(allowed.error());
        const QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
        if (!parsed.isValid()) {
          return reply.reject("invalid url " + text + ": " + parsed.errorString().toStdString());
        }
        // QDesktopServices belongs to the main thread; it starts the handler without a shell.
        QMetaObject::invokeMethod(&a, [parsed] { QDesktopServices::openUrl(parsed); },
                                  Qt::QueuedConnection);
        reply.resolve(nullptr);
      });
  app.add_plugin_command(
      "plugin:opener|reveal_item_in_dir",
      [](const std::string& args_json, commands::CommandReply& reply, Application& a) {
        const auto path = arg(args_json, "path");
        if (!path || !path->is_string()) {
          return reply.reject(commands::missing_arg_text("path", "plugin:opener|reveal_item_in_dir"));
        }
        const QFileInfo item(QString::fromStdString(path->get<std::string>()));
        if (!item.isAbsolute() || !item.exists()) {
          return reply.reject("path does not exist: " + path->get<std::string>());
        }
        // The file manager opens the folder that holds the item.
        const QUrl folder = QUrl::fromLocalFile(item.absolutePath());
        QMetaObject::invokeMethod(&a, [folder] { QDesktopServices::openUrl(folder); },
                                  Qt::QueuedConnection);
        reply.resolve(nullptr);
      });
}

void UpdaterPlugin::attach(Application& app) {
  // Granted, but the console checks and installs updates through the host's
  // own commands; a second updater behind these would disagree with it.
  for (const char* command : {"check", "download", "install", "download_and_install"}) {
    const std::string key = std::string("plugin:updater|") + command;
    app.add_plugin_command(
        key, [key](const std::string&, commands::CommandReply& reply, Application&) {
          reply.reject(key + " is not supported: updates go through the host's update commands");
        });
  }
}

void KeyValueStorePlugin::attach(Application& app) {
  const auto folder = app_data_folder(app.context().app_identifier);
  stores_ = std::make_shared<JsonFileStores>(
      folder, "could not find the application data folder (set HOME or XDG_DATA_HOME)");
  app.manage<settings::StoreOpener>(stores_);
}

void KeyValueStorePlugin::on_exit(Application&) {
  if (stores_) stores_->save_all_on_exit();
}

void ProcessControlPlugin::attach(Application& app) {
  app.add_plugin_command(
      "plugin:process|exit",
      [](const std::string& args_json, commands::CommandReply& reply, Application& a) {
        const auto code = arg(args_json, "code");
        const int status = code && code->is_number_integer() ? code->get<int>() : 0;
        reply.resolve(nullptr);
        QMetaObject::invokeMethod(&a, [status] { QCoreApplication::exit(status); },
                                  Qt::QueuedConnection);
      });
  app.add_plugin_command(
      "plugin:process|restart",
      [](const std::string&, commands::CommandReply& reply, Application& a) {
        reply.resolve(nullptr);
        QMetaObject::invokeMethod(&a, [&a] { a.restart(); }, Qt::QueuedConnection);
      });
}

}  // namespace vp::app
