/*
 * Recognises a command name by its length and bytes, turns it into an enum value and switches on
 * that to the handler, which answers through the call's reply. The settings handlers stop at the
 * first failure and reject with its text. The text builders at the end give argument errors one
 * common shape.
 */
#include "commands/command_table.h"

#include "commands/command_args.h"
#include "commands/module_commands.h"
#include "settings/app_settings.h"
#include "settings/settings_commands.h"

#include <cstring>

namespace vp::commands {
namespace {

// Compares no lengths: `name` must be at least as long as `command`, or memcmp reads past its end,
// and a longer name would match on its prefix. The switch on the size in match_command()
// guarantees equal lengths.
bool same(std::string_view name, std::string_view command) {
  return std::memcmp(name.data(), command.data(), command.size()) == 0;
}

void run_get_settings(const HostServices& services, CommandReply& reply) {
  const auto answer = settings::get_settings(*services.stores, *services.settings);
  if (!answer) return reply.reject(answer.error());
  // The serialised text is parsed back into ordered JSON, which keeps the serialiser's key order
  // in the answer.
  reply.resolve(nlohmann::ordered_json::parse(settings::serialize_app_settings(answer.value())));
}

// Checks run from the outside in: a readable argument object, then the key, then the record
// itself. The stored settings are touched only once the whole record has been read, so a rejected
// argument changes nothing.
void run_update_settings(const CommandArgs& args, const HostServices& services,
                         CommandReply& reply) {
  constexpr std::string_view kArg = "newSettings";
  constexpr std::string_view kCommand = "update_settings";
  if (!args.error.empty()) return reply.reject(invalid_args_text(kArg, kCommand, args.error));
  const auto found = args.value_at.find(kArg);
  if (found == args.value_at.end()) return reply.reject(missing_arg_text(kArg, kCommand));
  // Reads from the parser's events, starting at the value's index, because a parsed JSON object
  // would already have merged a field given twice.
  const auto read = settings::deserialize_app_settings(args.events, found->second);
  if (!read) return reply.reject(invalid_args_text(kArg, kCommand, read.error()));
  if (auto updated = settings::update_settings(read.value(), *services.stores, *services.settings);
      !updated) {
    return reply.reject(updated.error());
  }
  reply.resolve(nullptr);
}

// Every case returns, so one handler runs per call. Arguments are read inside the try block, so an
// exception from parsing also becomes a rejection; commands that take none ignore whatever the
// page sent.
void run_command(Command command, const CommandCall& call, const HostServices& services) {
  CommandReply& reply = *call.reply;
  try {
    switch (command) {
      case Command::GetSettings: return run_get_settings(services, reply);
      case Command::UpdateSettings:
        return run_update_settings(read_command_args(call.args_json), services, reply);
      case Command::CheckForUpdate:
        return run_check_for_update(read_command_args(call.args_json), services, reply);
      case Command::ShowTxlogPopout: return run_show_txlog_popout(services, reply);
      case Command::HideTxlogPopout: return run_hide_txlog_popout(services, reply);
      case Command::GetAvailableKeys: return run_get_available_keys(reply);
      case Command::GetAvailableMouseButtons: return run_get_available_mouse_buttons(reply);
    }
  } catch (const std::exception& e) {
    // A failing command must still answer, or the page's promise never settles.
    reply.reject(call.name + " failed: " + e.what());
  }
}

}  // namespace

// A new command must stand under the case of its exact length, or it is never found. Length 17 is
// shared by two names, so both are compared there. Case matters: "Get_settings" has the right
// length but gives nothing.
std::optional<Command> match_command(std::string_view name) {
  switch (name.size()) {
    case 12:
      if (same(name, "get_settings")) return Command::GetSettings;
      break;
    case 15:
      if (same(name, "update_settings")) return Command::UpdateSettings;
      break;
    case 16:
      if (same(name, "check_for_update")) return Command::CheckForUpdate;
      break;
    case 17:
      if (same(name, "show_txlog_popout")) return Command::ShowTxlogPopout;
      if (same(name, "hide_txlog_popout")) return Command::HideTxlogPopout;
      break;
    case 18:
      if (same(name, "get_available_keys")) return Command::GetAvailableKeys;
      break;
    case 27:
      if (same(name, "get_available_mouse_buttons")) return Command::GetAvailableMouseButtons;
      break;
    default: break;
  }
  return std::nullopt;
}

bool dispatch_command(CommandCall call, const HostServices& services) {
  const auto command = match_command(call.name);
  // Returns with the reply unused, leaving the rejection to the caller. As the call is taken by
  // value, a caller that moves it in must keep its own pointer to the reply.
  if (!command) return false;
  services.spawn([command = *command, call = std::move(call), services]() {
    run_command(command, call, services);
  });
  return true;
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reader_message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reader_message);
}

// Wraps its message in the general form, so key and command appear twice: "invalid args
// `newSettings` for command `update_settings`: command update_settings missing required key
// newSettings".
std::string missing_arg_text(std::string_view key, std::string_view command) {
  return invalid_args_text(key, command,
                           "command " + std::string(command) + " missing required key " +
                               std::string(key));
}

}  // namespace vp::commands
