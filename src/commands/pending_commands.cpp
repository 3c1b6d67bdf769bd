// Stand-ins until the update check, the TX-log window and the key lists are
// wired in: the commands are recognised but refuse to run.
#include "commands/pending_commands.h"

namespace vp::commands {
namespace {

void not_available(CommandReply& reply, const char* name) {
  reply.reject(std::string(name) + " is not available in this build");
}

}  // namespace

void run_check_for_update(const CommandArgs& args, const HostServices&, CommandReply& reply) {
  std::string endpoint;
  if (auto rejection = read_string_arg(args, "endpoint", "check_for_update", endpoint)) {
    reply.reject(*rejection);
    return;
  }
  not_available(reply, "check_for_update");
}

void run_show_txlog_popout(const HostServices&, CommandReply& reply) {
  not_available(reply, "show_txlog_popout");
}

void run_hide_txlog_popout(const HostServices&, CommandReply& reply) {
  not_available(reply, "hide_txlog_popout");
}

void run_get_available_keys(CommandReply& reply) { not_available(reply, "get_available_keys"); }

void run_get_available_mouse_buttons(CommandReply& reply) {
  not_available(reply, "get_available_mouse_buttons");
}

}  // namespace vp::commands
