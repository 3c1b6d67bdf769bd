#pragma once
// One command call of a page as the command handler receives it.
#include "commands/app_handle.h"
#include "common/cancellation.h"
#include "common/result.h"
#include "settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vp::commands {

// The means to answer the page; exactly one of the two is called, from any thread.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  // Ordered, so a result's keys reach the page in the order they were set.
  virtual void resolve(nlohmann::ordered_json result) = 0;
  virtual void reject(std::string error_text) = 0;
};

// Answers with an outcome: its value (null for Result<void>), or its failure's text.
inline void answer(CommandReply& reply, const Result<void>& done) {
  if (!done) return reply.reject(done.error());
  reply.resolve(nullptr);
}
inline void answer(CommandReply& reply, const Result<nlohmann::json>& outcome) {
  if (!outcome) return reply.reject(outcome.error());
  reply.resolve(nlohmann::ordered_json(outcome.value()));
}

struct CommandCall {
  std::string name;
  std::string args_json;  // the page's argument object as JSON text
  std::shared_ptr<CommandReply> reply;
};

// What the framework supplies to the commands that declare it.
struct HostServices {
  std::shared_ptr<settings::SharedSettings> settings;
  std::shared_ptr<settings::StoreOpener> stores;
  std::shared_ptr<AppHandle> app;
  // Runs a task on the worker threads, under its command's name.
  std::function<void(std::string name, std::function<void()> task)> spawn;
  // Cancelled when the program ends: updates stop and start nothing.
  std::shared_ptr<Cancellation> program_end;
};

}  // namespace vp::commands
