// The program's registry of page commands held against the grant table.
#include "app/page_commands/page_command_registry.h"

#include "app/plugins.h"
#include "commands/command_dispatch.h"
#include "grants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vp::app {
namespace {

constexpr std::string_view kLocal = "http://127.0.0.1:17345";

// Built on the first call and shared by the tests. The plugins are static too and declared first,
// so they outlive the registry that is built from them.
const PageCommandRegistry& program_registry() {
  static const auto plugins = default_plugins();
  static const PageCommandRegistry registry = build_page_commands(plugins);
  return registry;
}

// Keeps the answers in a vector and not in a single value, so that a command answering twice, or
// not at all, fails a comparison with one expected answer.
class RecordingReply : public commands::CommandReply {
 public:
  // The prefix tells a result from an error text, which is stored as it is.
  void resolve(nlohmann::ordered_json result) override { answers.push_back("resolved " + result.dump()); }
  void reject(std::string error_text) override { answers.push_back(error_text); }
  std::vector<std::string> answers;
};

// A call as a page makes it, with no application behind it: a command that
// runs instead of being refused has nothing to work on. Worker tasks run at once.
std::vector<std::string> call_from(const commands::PageCaller& caller, const std::string& name) {
  PageCallContext context;
  // Running the task inside spawn means that a worker command has finished when answer_page_call
  // returns. With a real thread, reading the answers below would race with it.
  context.services.spawn = [](const std::string&, std::function<void()> task) { task(); };
  // The call gets its own share of the reply, and this one is kept to read the answers afterwards.
  auto reply = std::make_shared<RecordingReply>();
  commands::answer_page_call(program_registry(), caller, commands::CommandCall{name, "{}", reply}, context);
  return reply->answers;
}

TEST(PageCommands, EveryGrantedKeyHasAHandlerOrADocumentedNotSupportedAnswer) {
  for (const config::GrantEntry& grant : config::grant_table()) {
    const auto* entry = program_registry().find(grant.command_key);
    ASSERT_NE(entry, nullptr) << grant.command_key << " is granted, but no command answers it";
    // Applies to unsupported commands as well: they too need something callable.
    EXPECT_TRUE(entry->handler) << grant.command_key;
  }
}

// The reverse of the previous test: a key in the registry but not in the grant table fails. The
// host's own commands are left out here because their names are not looked up among the grants.
TEST(PageCommands, NoHandlerIsReachableWithoutAGrant) {
  std::set<std::string_view> granted;
  for (const config::GrantEntry& grant : config::grant_table()) granted.insert(grant.command_key);
  for (const auto& entry : program_registry().entries()) {
    if (commands::is_host_command_name(entry.key)) continue;
    EXPECT_TRUE(granted.contains(entry.key)) << entry.key << " has a handler but no grant";
  }
  // Refused before any handler runs: from another site, and (for the keys) from another window.
  const commands::PageCaller foreign{"main", "https://auth.example.com", std::string(kLocal)};
  // The origin is right and only the window label is wrong, so a refusal must come from the window
  // check. The host's own commands are not tried with this caller.
  const commands::PageCaller other_window{"settings", std::string(kLocal), std::string(kLocal)};
  for (const auto& entry : program_registry().entries()) {
    const std::string refusal = "Command " + entry.key + " not allowed by ACL";
    // Comparing with a vector of one element also shows that no further answer followed the
    // refusal.
    EXPECT_EQ(call_from(foreign, entry.key), std::vector<std::string>{refusal});
    if (!commands::is_host_command_name(entry.key)) {
      EXPECT_EQ(call_from(other_window, entry.key), std::vector<std::string>{refusal});
    }
  }
}

TEST(PageCommands, TheHostsOwnCommandsAreExactlyTheSevenOnTheWorkers) {
  std::vector<std::string> host;
  for (const auto& entry : program_registry().entries()) {
    if (!commands::is_host_command_name(entry.key)) continue;
    host.push_back(entry.key);
    EXPECT_EQ(entry.runs_on, commands::RunsOn::Workers) << entry.key;
  }
  // Vectors are compared in order, so the sequence in which the registry holds these commands is
  // fixed as well.
  EXPECT_EQ(host, (std::vector<std::string>{"get_settings", "update_settings", "check_for_update",
                                            "show_txlog_popout", "hide_txlog_popout", "get_available_keys",
                                            "get_available_mouse_buttons"}));
}

// The groups pages reach on the main thread, where windows and subscriptions live.
TEST(PageCommands, WindowAndEventCommandsRunOnTheMainThreadTheRestOnTheWorkers) {
  const std::set<std::string_view> main_thread_groups{"event", "window",    "webview", "image",
                                                      "menu",  "resources", "tray"};
  for (const auto& entry : program_registry().entries()) {
    if (commands::is_host_command_name(entry.key)) continue;
    // "plugin:window|title" has the group "window" and belongs on the main thread;
    // "plugin:opener|open_url" has "opener", which is not in the set, and belongs on the workers.
    const bool on_main = main_thread_groups.contains(config::command_group(entry.key));
    EXPECT_EQ(entry.runs_on, on_main ? commands::RunsOn::MainThread : commands::RunsOn::Workers) << entry.key;
  }
}

// Granted commands the host does not carry out keep the answers pages have always had.
TEST(PageCommands, NotSupportedCommandsAnswerAsTheyAlwaysDid) {
  // A caller with the main window and the local origin passes the access check for granted keys,
  // so the text that comes back is the command's own answer and not a refusal.
  const commands::PageCaller own_main{"main", std::string(kLocal), std::string(kLocal)};
  for (const auto& entry : program_registry().entries()) {
    if (entry.supported()) continue;
    const std::string_view group = config::command_group(entry.key);
    if (group == "webview") continue;  // the developer tools answer about the calling window
    // This wording holds unless the group is updater or app. "plugin:tray|set_menu", for example,
    // answers "command plugin:tray|set_menu not found".
    std::string expected = "command " + entry.key + " not found";
    if (group == "updater")
      expected = entry.key + " is not supported: updates go through the host's update commands";
    if (group == "app") expected = entry.key + " is not supported on this platform";
    EXPECT_EQ(call_from(own_main, entry.key), std::vector<std::string>{expected});
  }
  // The loop above skips supported entries and would pass without comparing anything if all of
  // them claimed support. These keys make sure that unsupported ones exist, webview among them.
  for (const char* key : {"plugin:image|new", "plugin:menu|popup", "plugin:resources|close",
                          "plugin:tray|set_menu", "plugin:updater|install", "plugin:app|register_listener",
                          "plugin:webview|internal_toggle_devtools"}) {
    const auto* entry = program_registry().find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_FALSE(entry->supported()) << key;
  }
}

}  // namespace
}  // namespace vp::app
