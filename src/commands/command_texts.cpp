/*
 * Builds the two rejection texts every command shares; the missing-key text is wrapped in the
 * invalid-argument one.
 */
#include "commands/command_texts.h"

namespace vp::commands {

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reader_message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reader_message);
}

// For key "path" and command "join": "invalid args `path` for command `join`: command join missing
// required key path".
std::string missing_arg_text(std::string_view key, std::string_view command) {
  return invalid_args_text(key, command,
                           "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace vp::commands
