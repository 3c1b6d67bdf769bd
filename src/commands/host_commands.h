#pragma once
// The host's own seven commands, each run as a task of its own on the worker
// threads with the services the framework supplies.
#include "commands/command_call.h"
#include "commands/command_registry.h"

#include <span>
#include <string>
#include <string_view>

namespace vp::commands {

struct HostCommand {
  std::string_view name;
  void (*run)(const CommandCall& call, const HostServices& services);
};

// get_settings, update_settings, check_for_update, show_txlog_popout,
// hide_txlog_popout, get_available_keys, get_available_mouse_buttons.
std::span<const HostCommand> host_commands();

// Adds the seven to a registry whose Context carries `services`.
template <typename Context>
void add_host_commands(CommandRegistry<Context>& registry) {
  for (const HostCommand& command : host_commands()) {
    registry.add(std::string(command.name), RunsOn::Workers,
                 [run = command.run](const Context& context, const CommandCall& call) {
                   run(call, context.services);
                 });
  }
}

}  // namespace vp::commands
