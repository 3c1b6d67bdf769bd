/*
 * Carries out each host command by reading what it needs from the call, passing the work to the
 * settings, updater, txlog or keys module, and turning the outcome into the call's reply. A step
 * that fails rejects the reply and returns at once, so later steps may rely on the earlier ones.
 * Handlers that dereference the application handle go through has_app first.
 */
#include "commands/host_command_handlers.h"

#include "app_config.h"
#include "commands/command_args.h"
#include "commands/command_texts.h"
#include "commands/update_public_key.h"
#include "keys/key_names.h"
#include "keys/mouse_buttons.h"
#include "settings/app_settings.h"
#include "settings/settings_commands.h"
#include "txlog/txlog_popout.h"
#include "updater/update_check.h"

namespace vp::commands {
namespace {

// The framework always supplies the handle; without one no window work is possible.
bool has_app(const HostServices& services, CommandReply& reply) {
  // On false the reply has already been rejected, so the caller must just return and not answer
  // again.
  if (services.app) return true;
  reply.reject("the application is not running");
  return false;
}

}  // namespace

void run_get_settings(const CommandCall& call, const HostServices& services) {
  const auto current = settings::get_settings(*services.stores, *services.settings);
  if (!current) return call.reply->reject(current.error());
  // The serialized text is parsed into ordered_json because that type keeps the keys in the order
  // of the text; plain nlohmann::json would sort them by name.
  call.reply->resolve(nlohmann::ordered_json::parse(settings::serialize_app_settings(current.value())));
}

void run_update_settings(const CommandCall& call, const HostServices& services) {
  constexpr std::string_view kArg = "newSettings";
  constexpr std::string_view kCommand = "update_settings";
  CommandReply& reply = *call.reply;
  const CommandArgs args = read_command_args(call.args_json);
  // Arguments that cannot be read at all are also reported under newSettings, the one key this
  // command takes.
  if (!args.error.empty()) return reply.reject(invalid_args_text(kArg, kCommand, args.error));
  const auto found = args.value_at.find(kArg);
  if (found == args.value_at.end()) return reply.reject(missing_arg_text(kArg, kCommand));
  const auto read = settings::deserialize_app_settings(args.events, found->second);
  if (!read) return reply.reject(invalid_args_text(kArg, kCommand, read.error()));
  answer(reply, settings::update_settings(read.value(), *services.stores, *services.settings));
}

// The check waits for its own network replies on the worker it runs on.
void run_check_for_update(const CommandCall& call, const HostServices& services) {
  CommandReply& reply = *call.reply;
  // Tested before the endpoint is read, so without an application this is the rejection given even
  // when the endpoint is missing too.
  if (!has_app(services, reply)) return;
  const auto endpoint = read_string_arg(read_command_args(call.args_json), "endpoint", "check_for_update");
  if (!endpoint) return reply.reject(endpoint.error());
  const auto& cfg = config::app_config();
  updater::UpdaterSettings settings;
  // The page chooses only the endpoint. The key, the insecure-transport switch, the running
  // version and the size limit come from the host's own configuration.
  settings.pubkey_base64 = std::string(update_public_key());
  settings.allow_insecure_http = cfg.updater.dangerous_insecure_transport_protocol;
  settings.running_version = std::string(cfg.product.version);
  settings.max_package_bytes = cfg.updater.max_package_bytes;
  auto sink = services.app->event_sink();
  auto installer = updater::PackageInstaller::for_this_process(services.program_end);
  answer(reply,
         updater::check_for_update(endpoint.value(), settings, updater::progress_to_pages(*sink), installer));
}

void run_show_txlog_popout(const CommandCall& call, const HostServices& services) {
  if (!has_app(services, *call.reply)) return;
  answer(*call.reply, txlog::show_txlog_popout(*services.app));
}

void run_hide_txlog_popout(const CommandCall& call, const HostServices& services) {
  if (!has_app(services, *call.reply)) return;
  answer(*call.reply, txlog::hide_txlog_popout(*services.app));
}

void run_get_available_keys(const CommandCall& call, const HostServices&) {
  call.reply->resolve(keys::get_available_keys());
}

void run_get_available_mouse_buttons(const CommandCall& call, const HostServices&) {
  call.reply->resolve(keys::get_available_mouse_buttons());
}

}  // namespace vp::commands
