#pragma once
// The one list of every command a page can call: each entry names the
// command, the thread it runs on and its handler. Names are found by their
// length first and then compared with the names of that length only; the
// host's own names and the granted keys ("plugin:<group>|<command>") are
// kept apart, so a host name is compared with at most two others.
//
// Context is what a handler receives besides the call: the window layer's
// context, or a test's. dispatch_command() (command_dispatch.h) runs entries.
#include "commands/call_permission.h"
#include "commands/command_call.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::commands {

enum class RunsOn {
  MainThread,  // at once, on the thread that received the call
  Workers,     // as a task of its own on the worker threads
};

template <typename Context>
struct CommandEntry {
  using Handler = std::function<void(const Context& context, const CommandCall& call)>;

  std::string key;
  RunsOn runs_on = RunsOn::Workers;
  Handler handler;
  // Set for a granted command that the host does not carry out: why, in a
  // line. Its handler gives the answer pages have always had for it.
  std::string not_supported_because;

  bool supported() const { return not_supported_because.empty(); }
};

template <typename Context>
class CommandRegistry {
 public:
  using Entry = CommandEntry<Context>;
  using Handler = typename Entry::Handler;

  // A key given twice is a mistake in the table, found at start-up.
  void add(std::string key, RunsOn runs_on, Handler handler) {
    insert(Entry{std::move(key), runs_on, std::move(handler), {}});
  }
  void add_not_supported(std::string key, RunsOn runs_on, std::string because, Handler answer) {
    insert(Entry{std::move(key), runs_on, std::move(answer), std::move(because)});
  }

  // The entry of exactly this name (same bytes, same case), or null.
  const Entry* find(std::string_view name) const {
    const auto& by_length = is_host_command_name(name) ? host_names_ : granted_keys_;
    const auto same_length = by_length.find(name.size());
    if (same_length == by_length.end()) return nullptr;
    for (const Entry* entry : same_length->second) {
      if (entry->key == name) return entry;
    }
    return nullptr;
  }

  // In the order they were added.
  const std::deque<Entry>& entries() const { return entries_; }

 private:
  void insert(Entry entry) {
    if (find(entry.key)) throw std::logic_error("the command " + entry.key + " is registered twice");
    const Entry& kept = entries_.emplace_back(std::move(entry));  // a deque keeps its addresses
    auto& by_length = is_host_command_name(kept.key) ? host_names_ : granted_keys_;
    by_length[kept.key.size()].push_back(&kept);
  }

  std::deque<Entry> entries_;
  std::map<std::size_t, std::vector<const Entry*>> host_names_;
  std::map<std::size_t, std::vector<const Entry*>> granted_keys_;
};

}  // namespace vp::commands
