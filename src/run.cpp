/*
 * Starts the process: builds the application with its plugins and settings record, creates its
 * context on a separate thread, and runs it. Every way out of run goes through fatal, which is
 * what lets it be declared as not returning.
 */
#include "run.h"

#include "app/application_builder.h"
#include "app/context_thread.h"
#include "app/plugins.h"
#include "ptt/ptt_monitor.h"
#include "settings/settings_commands.h"

#include <cstdio>
#include <cstdlib>

namespace vp {
namespace {

// Flushes stdout first so that earlier log lines come out before the error. std::exit also runs
// the exit handlers, among them the one that stops push-to-talk monitoring.
[[noreturn]] void fatal(const std::string& text, int status = 1) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

Result<void> setup_app(app::Application& app) {
  const auto handle = app.handle();
  const auto record = app.state<settings::SharedSettings>();
  const auto stores = app.state<settings::StoreOpener>();
  // Comes before monitoring starts, so the first key event is already compared with the saved key
  // and not the default one.
  if (record && stores) settings::apply_stored_settings(*stores, *record);
  return ptt::start_global_ptt_monitoring(handle->event_sink());
}

void run() {
  auto record = std::make_shared<settings::SharedSettings>(settings::default_app_settings());

  // Every page call reaches the command registry the application builds from
  // the host's own commands (dispatch_command) and its plugins'.
  app::ApplicationBuilder builder;
  for (auto& plugin : app::default_plugins()) builder.plugin(std::move(plugin));
  builder.manage<settings::SharedSettings>(record);
  builder.setup(setup_app);

  auto created = app::create_context_on_own_thread(
      [] { return app::create_generated_context(config::embedded_asset_table()); });
  // The outer result fails when the thread could not be started; the inner value is empty when the
  // thread ran but produced no context.
  if (!created) fatal("unable to create thread with 8MiB stack: " + created.error());
  if (!created.value()) fatal("the generated application context panicked during its creation", 101);

  const std::string error = builder.run(*std::move(created).value());
  fatal("error while running the application: " + error);
}

int host_main() { run(); }

}  // namespace vp
