/*
 * Times three pieces of work a host command call needs: finding a name in a full registry, turning
 * the JSON arguments of a settings update into settings, and writing default settings out. The
 * registry and the default settings are made before the timed loops start. Parsing, by contrast,
 * runs again from the same text in every pass, so its cost and that of filling the settings are
 * timed together.
 */
#include "commands/command_args.h"
#include "commands/host_commands.h"
#include "grants.h"
#include "settings/app_settings.h"

#include <benchmark/benchmark.h>

namespace {

using vp::commands::CommandRegistry;

struct BenchContext {
  vp::commands::HostServices services;
};

// As full as the program's: the host's seven and every granted key.
const CommandRegistry<BenchContext>& registry() {
  static const CommandRegistry<BenchContext> full = [] {
    CommandRegistry<BenchContext> r;
    vp::commands::add_host_commands(r);
    for (const auto& grant : vp::config::grant_table()) {
      // The lookups never run what they find, so the granted keys get an empty handler.
      r.add(std::string(grant.command_key), vp::commands::RunsOn::MainThread, {});
    }
    return r;
  }();
  return full;
}

const char* const kNames[] = {"get_settings",      "update_settings",     "show_txlog_popout",
                              "hide_txlog_popout", "get_setting",         "plugin:event|listen",
                              "plugin:menu|items", "plugin:window|theme", "get_available_mouse_buttons"};

void FindCommandNames(benchmark::State& state) {
  const auto& commands = registry();
  for (auto _ : state) {
    for (const char* name : kNames) benchmark::DoNotOptimize(commands.find(name));
  }
  // One pass looks up the whole list, so the rate counts single lookups, not passes.
  state.SetItemsProcessed(state.iterations() * std::size(kNames));
}
BENCHMARK(FindCommandNames);

const std::string kUpdateArgs =
    R"({"newSettings":{"endpoint":"http://203.0.113.5:30120","ptt_key":"F5",)"
    R"("has_configured_endpoint":true,"ptt_type":"mouse","ptt_mouse_button":4,"theme":"dark"}})";

void ReadUpdateSettingsArgs(benchmark::State& state) {
  for (auto _ : state) {
    const auto args = vp::commands::read_command_args(kUpdateArgs);
    benchmark::DoNotOptimize(
        vp::settings::deserialize_app_settings(args.events, args.value_at.at("newSettings")));
  }
  state.SetBytesProcessed(state.iterations() * kUpdateArgs.size());
}
BENCHMARK(ReadUpdateSettingsArgs);

void SerializeSettings(benchmark::State& state) {
  const auto settings = vp::settings::default_app_settings();
  for (auto _ : state) benchmark::DoNotOptimize(vp::settings::serialize_app_settings(settings));
}
BENCHMARK(SerializeSettings);

}  // namespace

BENCHMARK_MAIN();
