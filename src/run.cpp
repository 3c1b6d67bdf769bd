#include "run.h"

#include "app/application.h"
#include "app/context_thread.h"
#include "app/plugins.h"
#include "commands/command_table.h"
#include "grants.h"
#include "ptt/ptt_monitor.h"
#include "settings/settings_commands.h"

#include <cstdio>
#include <cstdlib>

namespace vp {
namespace {

commands::HostServices host_services(app::Application& app) {
  return commands::HostServices{
      app.state<settings::SharedSettings>(), app.state<settings::StoreOpener>(), app.handle(),
      [&app](std::function<void()> task) { app.spawn(std::move(task)); }};
}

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
  if (record && stores) settings::apply_stored_settings(*stores, *record);
  return ptt::start_global_ptt_monitoring(handle->event_sink());
}

void run() {
  auto record = std::make_shared<settings::SharedSettings>(settings::default_app_settings());

  app::ApplicationBuilder builder;
  builder.plugin(std::make_unique<app::LinkOpenerPlugin>())
      .plugin(std::make_unique<app::KeyValueStorePlugin>())
      .plugin(std::make_unique<app::UpdaterPlugin>())
      .plugin(std::make_unique<app::ProcessControlPlugin>());
  builder.manage<settings::SharedSettings>(record);
  builder.invoke_handler([](commands::CommandCall call, app::Application& app) {
    return commands::dispatch_command(std::move(call), host_services(app));
  });
  builder.setup(setup_app);
  builder.permission_check([](const app::PageCall& call) {
    return config::check_page_call(call.window_label, call.page_origin, call.local_origin,
                                   call.command);
  });

  auto created = app::create_context_on_own_thread(
      [] { return app::create_generated_context(config::embedded_asset_table()); });
  if (!created) fatal("unable to create thread with 8MiB stack: " + created.error());
  if (!created.value()) fatal("the generated application context panicked during its creation", 101);

  const std::string error = builder.run(*std::move(created).value());
  fatal("error while running the application: " + error);
}

int host_main() { run(); }

}  // namespace vp
