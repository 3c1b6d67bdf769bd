#pragma once
// The host's command handler: recognises the seven commands by name and
// starts each call as a task on the worker threads.
#include "commands/command_call.h"

#include <optional>
#include <string_view>

namespace vp::commands {

enum class Command {
  GetSettings,
  UpdateSettings,
  CheckForUpdate,
  ShowTxlogPopout,
  HideTxlogPopout,
  GetAvailableKeys,
  GetAvailableMouseButtons,
};

// Length first, then at most two byte-for-byte comparisons.
std::optional<Command> match_command(std::string_view name);

// False when the name is not one of the seven; the call is then left to the
// framework, which rejects it as not found.
bool dispatch_command(CommandCall call, const HostServices& services);

// The framework's rejection texts.
std::string command_not_found_text(std::string_view name);
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reader_message);
std::string missing_arg_text(std::string_view key, std::string_view command);

}  // namespace vp::commands
