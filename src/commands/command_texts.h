#pragma once
// The texts a page call is rejected with before any command runs, worded
// once for every command.
#include <string>
#include <string_view>

namespace vp::commands {

// "command <name> not found"
std::string command_not_found_text(std::string_view name);

// "invalid args `<key>` for command `<command>`: <reader message>"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reader_message);

// The invalid-argument text of an argument that is not there.
std::string missing_arg_text(std::string_view key, std::string_view command);

}  // namespace vp::commands
