#include "commands/command_args.h"

namespace vp::commands {

CommandArgs read_command_args(std::string_view args_json) {
  CommandArgs args;
  auto parsed = json_events::parse(args_json.empty() ? std::string_view("{}") : args_json);
  if (!parsed.error.empty()) {
    args.error = parsed.error;
    return args;
  }
  args.events = std::move(parsed.events);
  if (args.events.empty() || args.events[0].kind != json_events::Kind::StartObject) {
    args.error = "the arguments are not a JSON object";
    return args;
  }
  std::size_t i = 1;
  while (i < args.events.size() && args.events[i].kind == json_events::Kind::Key) {
    args.value_at[args.events[i].text] = i + 1;
    i = json_events::skip_value(args.events, i + 1);
  }
  return args;
}

}  // namespace vp::commands

#include "commands/command_table.h"

#include <nlohmann/json.hpp>

namespace vp::commands {

std::optional<std::string> read_string_arg(const CommandArgs& args, std::string_view key,
                                           std::string_view command, std::string& out) {
  if (!args.error.empty()) return invalid_args_text(key, command, args.error);
  const auto found = args.value_at.find(key);
  if (found == args.value_at.end()) return missing_arg_text(key, command);
  const json_events::Event& value = args.events[found->second];
  if (value.kind != json_events::Kind::String) {
    return invalid_args_text(key, command,
                             "invalid type: " +
                                 json_events::describe_value(args.events, found->second) +
                                 ", expected a string");
  }
  out = value.text;
  return std::nullopt;
}

}  // namespace vp::commands
