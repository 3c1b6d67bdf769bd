// The update check, the TX-log window and the key lists, each answered by its
// own module.
#include "commands/module_commands.h"

#include "app_config.h"
#include "commands/update_public_key.h"
#include "keys/key_names.h"
#include "keys/mouse_buttons.h"
#include "txlog/txlog_popout.h"
#include "updater/update_check.h"

namespace vp::commands {
namespace {

void answer(const Result<void>& done, CommandReply& reply) {
  if (!done) return reply.reject(done.error());
  reply.resolve(nullptr);
}

// The framework always supplies the handle; without one no window work is possible.
bool has_app(const HostServices& services, CommandReply& reply) {
  if (services.app) return true;
  reply.reject("the application is not running");
  return false;
}

}  // namespace

// Runs on a worker: the check waits for its own network replies there.
void run_check_for_update(const CommandArgs& args, const HostServices& services,
                          CommandReply& reply) {
  if (!has_app(services, reply)) return;
  const auto endpoint = read_string_arg(args, "endpoint", "check_for_update");
  if (!endpoint) return reply.reject(endpoint.error());
  const auto& cfg = config::app_config();
  updater::UpdaterSettings settings;
  settings.pubkey_base64 = std::string(update_public_key());
  settings.allow_insecure_http = cfg.updater.dangerous_insecure_transport_protocol;
  settings.running_version = std::string(cfg.product.version);
  settings.max_package_bytes = cfg.updater.max_package_bytes;
  auto sink = services.app->event_sink();
  auto installer = updater::PackageInstaller::for_this_process();
  auto outcome =
      updater::check_for_update(endpoint.value(), settings, updater::progress_to_pages(*sink), installer);
  if (!outcome.ok()) return reply.reject(outcome.error());
  reply.resolve(outcome.value());
}

void run_show_txlog_popout(const HostServices& services, CommandReply& reply) {
  if (!has_app(services, reply)) return;
  answer(txlog::show_txlog_popout(*services.app), reply);
}

void run_hide_txlog_popout(const HostServices& services, CommandReply& reply) {
  if (!has_app(services, reply)) return;
  answer(txlog::hide_txlog_popout(*services.app), reply);
}

void run_get_available_keys(CommandReply& reply) { reply.resolve(keys::get_available_keys()); }

void run_get_available_mouse_buttons(CommandReply& reply) {
  reply.resolve(keys::get_available_mouse_buttons());
}

}  // namespace vp::commands
