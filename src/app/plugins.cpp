#include "app/plugins.h"

#include "app/data_folder.h"
#include "commands/command_table.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vp::app {
namespace {

std::optional<nlohmann::json> arg(const std::string& args_json, const char* key) {
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains(key)) return std::nullopt;
  return args[key];
}

}  // namespace

bool link_opener_allows(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.rfind(scheme, 0) == 0) return true;
  }
  return false;
}

void LinkOpenerPlugin::attach(Application& app) {
  app.add_plugin_command(
      "plugin:opener|open_url",
      [](const std::string& args_json, commands::CommandReply& reply, Application& a) {
        const auto url = arg(args_json, "url");
        if (!url || !url->is_string()) {
          return reply.reject(commands::missing_arg_text("url", "plugin:opener|open_url"));
        }
        const std::string text = url->get<std::string>();
        if (!link_opener_allows(text)) return reply.reject("Not allowed to open url " + text);
        // QDesktopServices belongs to the main thread.
        QMetaObject::invokeMethod(
            &a, [text] { QDesktopServices::openUrl(QUrl(QString::fromStdString(text))); },
            Qt::QueuedConnection);
        reply.resolve(nullptr);
      });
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
        QMetaObject::invokeMethod(
            &a,
            [] {
              QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
              QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
      });
}

}  // namespace vp::app
