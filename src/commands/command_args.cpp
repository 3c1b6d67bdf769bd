/*
 * Reads page arguments in two forms. JSON text becomes a flat list of parser events plus an index
 * from each top-level key to its value, which the string reader consults. A parse failure is
 * stored rather than returned, so that a reader can report it under its own key and command. The
 * int reader works on an already parsed JSON value instead.
 */
#include "commands/command_args.h"

#include "commands/command_texts.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vp::commands {

CommandArgs read_command_args(std::string_view args_json) {
  CommandArgs args;
  // Empty text counts as an empty object, so a reader then reports a missing key and not a parse
  // error.
  auto parsed = json_events::parse(args_json.empty() ? std::string_view("{}") : args_json);
  if (!parsed) {
    args.error = parsed.error();
    return args;
  }
  args.events = std::move(parsed).value();
  if (args.events.empty() || args.events[0].kind != json_events::Kind::StartObject) {
    args.error = "the arguments are not a JSON object";
    return args;
  }
  std::size_t i = 1;
  while (i < args.events.size() && args.events[i].kind == json_events::Kind::Key) {
    // For {"a":1,"b":[2]} the object start is event 0 and key "a" event 1, so "a" maps to 2 and
    // "b" to 4. Skipping the whole value keeps nested keys out of the index.
    args.value_at[args.events[i].text] = i + 1;
    i = json_events::skip_value(args.events, i + 1);
  }
  return args;
}

Result<std::string> read_string_arg(const CommandArgs& args, std::string_view key, std::string_view command) {
  // Tested before the lookup: after a failed parse the index is empty, and the key would wrongly
  // be reported as missing.
  if (!args.error.empty()) return Failure(invalid_args_text(key, command, args.error));
  const auto found = args.value_at.find(key);
  if (found == args.value_at.end()) return Failure(missing_arg_text(key, command));
  const json_events::Event& value = args.events[found->second];
  if (value.kind != json_events::Kind::String) {
    return Failure(invalid_args_text(
        key, command,
        "invalid type: " + json_events::describe_value(args.events, found->second) + ", expected a string"));
  }
  return value.text;
}

Result<int> read_int_arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
  const auto found = args.is_object() ? args.find(std::string(key)) : args.end();
  if (!args.is_object() || found == args.end()) return Failure(missing_arg_text(key, command));
  const nlohmann::json& value = *found;
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  const auto out_of_range = [&](const std::string& kind) {
    return Failure(invalid_args_text(key, command,
                                     "invalid value: " + kind + " `" + value.dump() +
                                         "`, expected a number from " + std::to_string(kMin) + " to " +
                                         std::to_string(kMax)));
  };
  // Must come before the signed test, which is also true for unsigned values: a huge one read as
  // int64 could turn negative and be reported or accepted wrongly.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kMax)) return out_of_range("integer");
    return static_cast<int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kMin || number > kMax) return out_of_range("integer");
    return static_cast<int>(number);
  }
  if (value.is_number_float()) {
    // Cut toward zero, as the cast does; only values whose cut fits are taken.
    const double number = value.get<double>();
    // The bounds lie one outside the int range and are exclusive: 2147483647.9 cuts to 2147483647
    // and passes, 2147483648.0 is refused. The negated form also refuses NaN, and the cast of a
    // value that does not fit would be undefined.
    if (!(number > static_cast<double>(kMin) - 1.0 && number < static_cast<double>(kMax) + 1.0)) {
      return out_of_range("floating point");
    }
    return static_cast<int>(number);
  }
  return Failure(invalid_args_text(
      key, command, "invalid type: " + std::string(value.type_name()) + ", expected a number"));
}

}  // namespace vp::commands
