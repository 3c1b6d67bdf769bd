#pragma once
// Commands whose work lives in other parts of the host. Each entry reads its
// own page arguments and answers through the reply.
#include "commands/command_args.h"
#include "commands/command_call.h"

namespace vp::commands {

void run_check_for_update(const CommandArgs& args, const HostServices& services,
                          CommandReply& reply);
void run_show_txlog_popout(const HostServices& services, CommandReply& reply);
void run_hide_txlog_popout(const HostServices& services, CommandReply& reply);
void run_get_available_keys(CommandReply& reply);
void run_get_available_mouse_buttons(CommandReply& reply);

}  // namespace vp::commands
