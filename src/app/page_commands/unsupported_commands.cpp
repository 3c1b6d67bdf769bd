/*
 * Answers granted commands that the host does not carry out. The grant table is walked once per
 * group and each key of that group is registered with a rejection, so a key newly granted in a
 * listed group is covered without a change here.
 */
#include "app/page_commands/unsupported_commands.h"

#include "commands/command_texts.h"
#include "grants.h"

#include <string>

namespace vp::app {
namespace {

struct UnsupportedGroup {
  std::string_view group;
  std::string_view because;
};

constexpr UnsupportedGroup kGroups[] = {
    {"image", "pages get no native images: the console draws its own"},
    {"menu", "the windows carry no native menus"},
    {"resources", "pages hold no native resources that could be closed"},
    {"tray", "the tray icon is the host's own, fixed by its configuration"},
};

}  // namespace

void add_unsupported_group(PageCommandRegistry& registry, std::string_view group, commands::RunsOn runs_on,
                           std::string_view because, const PageCommandRegistry::Handler& answer) {
  for (const config::GrantEntry& grant : config::grant_table()) {
    // A group without granted keys adds nothing and raises no error.
    if (config::command_group(grant.command_key) != group) continue;
    // Key and reason are copied into strings, so the caller's views need not outlive this call.
    registry.add_not_supported(std::string(grant.command_key), runs_on, std::string(because), answer);
  }
}

void add_unsupported_commands(PageCommandRegistry& registry) {
  for (const UnsupportedGroup& group : kGroups) {
    add_unsupported_group(registry, group.group, commands::RunsOn::MainThread, group.because,
                          [](const PageCallContext&, const commands::CommandCall& call) {
                            call.reply->reject(commands::command_not_found_text(call.name));
                          });
  }
}

}  // namespace vp::app
