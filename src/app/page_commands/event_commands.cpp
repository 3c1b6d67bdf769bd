/*
 * Lets pages subscribe to named events and send them to all pages or to one window. Each handler
 * first parses its arguments and requires an event name. The two that emit then turn the payload
 * into JSON text before anything is sent, so a call with bad arguments is rejected without a
 * delivery. Subscriptions go to the calling page's bridge, whereas emitted events go through the
 * application or the target window.
 */
#include "app/page_commands/event_commands.h"

#include "app/application.h"
#include "app/host_bridge.h"
#include "app/page_events.h"
#include "app/web_window.h"
#include "commands/command_texts.h"
#include "common/json_depth.h"
#include "grants.h"

#include <optional>

namespace vp::app {
namespace {

using commands::CommandCall;
using commands::missing_arg_text;
using nlohmann::json;

// Every command of the group names its event first.
std::optional<std::string> event_name(const json& args) {
  // Only an object is searched; an array, a plain text or the discarded value of a failed parse
  // ends up as no name.
  const auto event = args.is_object() ? args.find("event") : args.end();
  if (!args.is_object() || event == args.end() || !event->is_string()) return std::nullopt;
  return event->get<std::string>();
}

// The arguments, once they name the event; else the rejection.
Result<json> read_event_args(const CommandCall& call) {
  auto args = json::parse(call.args_json, nullptr, false);
  // Malformed JSON is therefore reported as a missing event too. Past this check event_name has a
  // value, which is why the callers dereference it without testing.
  if (!event_name(args)) return Failure(missing_arg_text("event", call.name));
  return args;
}

// The payload as the pages receive it. It is written out again recursively,
// so its depth is bounded first (one level more for the arguments around it).
Result<std::string> payload_text(const CommandCall& call, const json& args) {
  // If the limit were 100, a payload 100 levels deep would make the arguments 101 deep and still
  // pass. The whole argument text is measured, so deep nesting outside the payload is refused as
  // well.
  if (json_nesting_exceeds(call.args_json, kMaxJsonDepth + 1)) {
    return Failure(commands::invalid_args_text(
        "payload", call.name, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
  }
  const auto payload = args.find("payload");
  // A payload left out and an explicit null reach the pages as the same text.
  if (payload == args.end()) return "null";
  return payload->dump(-1, ' ', false, json::error_handler_t::replace);
}

void subscribe(const PageCallContext& context, const CommandCall& call) {
  const auto args = read_event_args(call);
  if (!args) return call.reply->reject(args.error());
  call.reply->resolve(context.bridge->add_listener(*event_name(*args)));
}

void unsubscribe(const PageCallContext& context, const CommandCall& call) {
  const auto args = read_event_args(call);
  if (!args) return call.reply->reject(args.error());
  const auto id = args->find("eventId");
  // An id of 7 passes; 7.0 and "7" do not, and are answered like a missing id.
  if (id == args->end() || !id->is_number_integer()) {
    return call.reply->reject(missing_arg_text("eventId", call.name));
  }
  context.bridge->remove_listener(id->get<int>());
  call.reply->resolve(nullptr);
}

void emit_to_every_page(const PageCallContext& context, const CommandCall& call) {
  const auto args = read_event_args(call);
  if (!args) return call.reply->reject(args.error());
  const auto text = payload_text(call, *args);
  if (!text) return call.reply->reject(text.error());
  context.app->broadcast(*event_name(*args), *text);
  call.reply->resolve(nullptr);
}

// The target names a window by its label, as a text or as { kind, label }.
std::string target_label(const json& args) {
  const auto target = args.find("target");
  if (target == args.end()) return {};
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
    return (*target)["label"].get<std::string>();
  }
  // A target of another type, or an object without a text label, also counts as missing for the
  // caller.
  return {};
}

void emit_to_window(const PageCallContext& context, const CommandCall& call) {
  const auto args = read_event_args(call);
  if (!args) return call.reply->reject(args.error());
  const auto text = payload_text(call, *args);
  if (!text) return call.reply->reject(text.error());
  const std::string label = target_label(*args);
  if (label.empty()) return call.reply->reject(missing_arg_text("target", call.name));
  // A label without a window is not an error: nothing is delivered and the call still resolves
  // with null.
  if (WebWindow* to = context.app->window(label)) {
    deliver_event(*to, context.app->local_origin(), *event_name(*args), *text);
  }
  call.reply->resolve(nullptr);
}

}  // namespace

void add_event_commands(PageCommandRegistry& registry) {
  using commands::RunsOn;
  registry.add(config::command_key("event", "listen"), RunsOn::MainThread, subscribe);
  registry.add(config::command_key("event", "unlisten"), RunsOn::MainThread, unsubscribe);
  registry.add(config::command_key("event", "emit"), RunsOn::MainThread, emit_to_every_page);
  registry.add(config::command_key("event", "emit_to"), RunsOn::MainThread, emit_to_window);
}

}  // namespace vp::app
