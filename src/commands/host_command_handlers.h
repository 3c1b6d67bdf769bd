#pragma once
// The work of the host's seven commands, each done by its own module. Every
// handler reads its own page arguments and answers through the call's reply.
#include "commands/command_call.h"

namespace vp::commands {

void run_get_settings(const CommandCall& call, const HostServices& services);
void run_update_settings(const CommandCall& call, const HostServices& services);
void run_check_for_update(const CommandCall& call, const HostServices& services);
void run_show_txlog_popout(const CommandCall& call, const HostServices& services);
void run_hide_txlog_popout(const CommandCall& call, const HostServices& services);
void run_get_available_keys(const CommandCall& call, const HostServices& services);
void run_get_available_mouse_buttons(const CommandCall& call, const HostServices& services);

}  // namespace vp::commands
