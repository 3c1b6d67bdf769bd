#pragma once
// The page's argument object, read so that each argument keeps the parser's
// events (the record reader must see a field given twice).
#include "common/result.h"
#include "settings/json_events.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vp::commands {

struct CommandArgs {
  json_events::Events events;
  std::map<std::string, std::size_t, std::less<>> value_at;  // key -> index of its value
  std::string error;                                         // set when the text is not a JSON object
};

// A key given twice at the top level keeps its last value.
CommandArgs read_command_args(std::string_view args_json);

// A text argument; fails with the framework's rejection text when it is
// missing or not a string.
Result<std::string> read_string_arg(const CommandArgs& args, std::string_view key, std::string_view command);

// A number the host uses as an int (a screen coordinate; a fraction is cut
// off); fails with the framework's rejection text when it is missing, not a
// number, or out of the int range.
Result<int> read_int_arg(const nlohmann::json& args, std::string_view key, std::string_view command);

}  // namespace vp::commands
