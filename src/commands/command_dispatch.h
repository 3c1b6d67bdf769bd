#pragma once
// How a page call reaches its command: the permission rule, then the
// registry's entry on the entry's thread, or the not-found rejection.
#include "commands/call_permission.h"
#include "commands/command_registry.h"
#include "commands/command_texts.h"

#include <exception>
#include <memory>
#include <utility>

namespace vp::commands {

// Context must carry `services` (HostServices), whose spawn runs worker tasks.
template <typename Context>
void run_command_entry(const CommandEntry<Context>& entry, const Context& context, const CommandCall& call) {
  try {
    entry.handler(context, call);
  } catch (const std::exception& e) {
    // A failing command must still answer, or the page's promise never settles.
    call.reply->reject(call.name + " failed: " + e.what());
  }
}

// The host's command handler. Finds the call's entry and runs it: at once on
// this thread, or as a task of its own on the workers, doing nothing here
// beyond finding the name. False when no entry has the name; the call is
// then left to the caller, which rejects it as not found.
template <typename Context>
bool dispatch_command(const CommandRegistry<Context>& registry, CommandCall call, const Context& context) {
  const CommandEntry<Context>* entry = registry.find(call.name);
  if (!entry) return false;
  if (entry->runs_on == RunsOn::MainThread) {
    run_command_entry(*entry, context, call);
  } else {
    // Entries live as long as the registry, which outlives every task.
    std::string name = call.name;
    context.services.spawn(std::move(name), [entry, context, call = std::move(call)] {
      run_command_entry(*entry, context, call);
    });
  }
  return true;
}

// Every page call, answered exactly once: refused by the permission rule,
// rejected as not found, or handed to its command.
template <typename Context>
void answer_page_call(const CommandRegistry<Context>& registry, const PageCaller& caller, CommandCall call,
                      const Context& context) {
  const std::shared_ptr<CommandReply> reply = call.reply;
  if (auto allowed = check_permission(caller, call.name); !allowed) return reply->reject(allowed.error());
  const std::string name = call.name;
  if (!dispatch_command(registry, std::move(call), context)) reply->reject(command_not_found_text(name));
}

}  // namespace vp::commands
