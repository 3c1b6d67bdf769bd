/*
 * Holds the table that pairs each host command's name with its handler, which add_host_commands
 * walks to fill a registry.
 */
#include "commands/host_commands.h"

#include "commands/host_command_handlers.h"

namespace vp::commands {
namespace {

constexpr HostCommand kHostCommands[] = {
    {"get_settings", run_get_settings},
    {"update_settings", run_update_settings},
    {"check_for_update", run_check_for_update},
    {"show_txlog_popout", run_show_txlog_popout},
    {"hide_txlog_popout", run_hide_txlog_popout},
    {"get_available_keys", run_get_available_keys},
    {"get_available_mouse_buttons", run_get_available_mouse_buttons},
};

}  // namespace

// The table has static storage, so the span stays valid throughout.
std::span<const HostCommand> host_commands() { return kHostCommands; }

}  // namespace vp::commands
