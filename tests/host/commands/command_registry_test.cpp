/*
 * Follows a page's call through answer_page_call: permission is checked first, then the name is
 * looked up in the registry, then the handler runs at once or as a task given to the spawn
 * service. The fixture's spawn notes the task's name and runs it on the spot, so the answers are
 * complete when the call returns. Handlers and spawn write into one shared Recorder, which shows
 * what ran and what was meant for a worker.
 */
#include "commands/command_registry.h"

#include "commands/command_dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vp::commands {
namespace {

class RecordingReply : public CommandReply {
 public:
  // dump puts quotes around a JSON string, so a handler that resolves with the text 1 is recorded
  // as resolved "1".
  void resolve(nlohmann::ordered_json result) override { answers.push_back("resolved " + result.dump()); }
  void reject(std::string error_text) override { answers.push_back("rejected " + error_text); }
  // A list rather than one value, so that a missing answer or a second one fails the comparison.
  std::vector<std::string> answers;
};

// Records which handlers ran and the names of the tasks started; tasks run at once.
struct Recorder {
  std::vector<std::string> ran;
  std::vector<std::string> tasks;
};

struct TestContext {
  // Handlers receive the context as const; through this pointer they can still add to the
  // recorder.
  Recorder* recorder;
  HostServices services;
};

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    context.services.spawn = [this](const std::string& name, std::function<void()> task) {
      recorder.tasks.push_back(name);
      task();
    };
  }

  CommandRegistry<TestContext>::Handler records(std::string answer) {
    // The answer is captured by copy because the handler stays in the registry after this call has
    // returned. It resolves as a JSON string and is not parsed, so {} comes back as a quoted text.
    return [answer](const TestContext& c, const CommandCall& call) {
      c.recorder->ran.push_back(call.name);
      call.reply->resolve(answer);
    };
  }

  std::vector<std::string> call(const std::string& name, const PageCaller& caller = kOwnMainPage) {
    auto reply = std::make_shared<RecordingReply>();
    // Reading the answers right afterwards works only because no task is put off; a spawn on a
    // real thread would need a wait here.
    answer_page_call(registry, caller, CommandCall{name, "{}", reply}, context);
    return reply->answers;
  }

  // Window label, page origin, local origin. The last two are equal, which makes this one of the
  // host's own pages.
  static inline const PageCaller kOwnMainPage{"main", "http://127.0.0.1:17345", "http://127.0.0.1:17345"};

  CommandRegistry<TestContext> registry;
  Recorder recorder;
  TestContext context{&recorder, {}};
};

TEST_F(RegistryTest, FindsExactNamesAndKeepsHostNamesApartFromKeys) {
  // Both of length 17: a host name is never compared with a granted key.
  registry.add("show_txlog_popout", RunsOn::Workers, records("popout"));
  registry.add("plugin:menu|items", RunsOn::MainThread, records("items"));
  registry.add("plugin:menu|popup", RunsOn::MainThread, records("popup"));
  const struct {
    std::string_view name;
    const char* found;
  } cases[] = {
      {"show_txlog_popout", "show_txlog_popout"},
      {"plugin:menu|items", "plugin:menu|items"},
      {"plugin:menu|popup", "plugin:menu|popup"},
      {"plugin:menu|item", nullptr},
      {"plugin:menu|itemsx", nullptr},
      {"Plugin:menu|items", nullptr},
      {"show_txlog_popoux", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto* entry = registry.find(c.name);
    // A missing entry is compared as "(none)". The near misses, one letter short, one too long or
    // in another case, show that only the exact name matches.
    EXPECT_EQ(entry ? entry->key : "(none)", c.found ? c.found : "(none)") << c.name;
  }
}

TEST_F(RegistryTest, AKeyGivenTwiceIsRefused) {
  registry.add("plugin:event|listen", RunsOn::MainThread, records("first"));
  EXPECT_THROW(registry.add("plugin:event|listen", RunsOn::Workers, records("second")), std::logic_error);
  // Both ways of adding share one set of keys, so an entry marked as not supported cannot replace
  // a working one either.
  EXPECT_THROW(registry.add_not_supported("plugin:event|listen", RunsOn::Workers, "why", records("third")),
               std::logic_error);
  // The refused additions must leave nothing behind: only the first entry remains.
  EXPECT_EQ(registry.entries().size(), 1u);
}

TEST_F(RegistryTest, EachEntryRunsOnItsThread) {
  registry.add("plugin:window|title", RunsOn::MainThread, records("\"Vellicor Panel\""));
  registry.add("get_settings", RunsOn::Workers, records("{}"));
  EXPECT_EQ(call("plugin:window|title"), std::vector<std::string>{R"(resolved "\"Vellicor Panel\"")"});
  EXPECT_TRUE(recorder.tasks.empty()) << "a main-thread command runs at once";
  EXPECT_EQ(call("get_settings"), std::vector<std::string>{R"(resolved "{}")"});
  // Named after its command, so an exit that gives up on it can say which.
  EXPECT_EQ(recorder.tasks, std::vector<std::string>{"get_settings"})
      << "a worker command runs as a task of its own";
}

TEST_F(RegistryTest, AFailingHandlerStillAnswers) {
  // The exception becomes a rejection that names the command; if it just left the task, the page
  // would get no answer.
  registry.add("get_settings", RunsOn::Workers,
               [](const TestContext&, const CommandCall&) { throw std::runtime_error("store exploded"); });
  EXPECT_EQ(call("get_settings"), std::vector<std::string>{"rejected get_settings failed: store exploded"});
}

TEST_F(RegistryTest, NotSupportedEntriesSayWhyAndAnswerThroughTheirHandler) {
  registry.add_not_supported("plugin:tray|new", RunsOn::MainThread, "the tray is the host's own",
                             [](const TestContext&, const CommandCall& call) {
                               call.reply->reject(command_not_found_text(call.name));
                             });
  const auto* entry = registry.find("plugin:tray|new");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->supported());
  EXPECT_EQ(entry->not_supported_because, "the tray is the host's own");
  // The handler's own text comes back and not the permission refusal, so this key passes the grant
  // check although the entry is not supported.
  EXPECT_EQ(call("plugin:tray|new"), std::vector<std::string>{"rejected command plugin:tray|new not found"});
}

TEST_F(RegistryTest, EveryCallIsRefusedOrRejectedOrHandedToItsCommandOnce) {
  registry.add("get_settings", RunsOn::Workers, records("1"));
  registry.add("plugin:event|listen", RunsOn::MainThread, records("2"));
  registry.add("plugin:store|load", RunsOn::MainThread, records("3"));  // has a handler, but no grant
  // Each of the two callers differs from the main page in one thing only, the page origin here and
  // the window label below, so a refusal has a single cause.
  const PageCaller foreign{"main", "https://auth.example.com", kOwnMainPage.local_origin};
  const PageCaller other_window{"settings", kOwnMainPage.page_origin, kOwnMainPage.local_origin};
  // A foreign page gets the same refusal for get_setting, which does not exist, as for
  // get_settings, which does: permission comes before the lookup, so the answer does not tell
  // which names are known.
  const struct {
    const char* name;
    PageCaller caller;
    const char* answer;
  } cases[] = {
      {"get_settings", kOwnMainPage, "resolved \"1\""},
      {"get_settings", other_window, "resolved \"1\""},
      {"get_settings", foreign, "rejected Command get_settings not allowed by ACL"},
      {"get_setting", kOwnMainPage, "rejected command get_setting not found"},
      {"get_setting", foreign, "rejected Command get_setting not allowed by ACL"},
      {"plugin:event|listen", kOwnMainPage, "resolved \"2\""},
      {"plugin:event|listen", other_window, "rejected Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", foreign, "rejected Command plugin:event|listen not allowed by ACL"},
      {"plugin:store|load", kOwnMainPage, "rejected Command plugin:store|load not allowed by ACL"},
      {"plugin:window|title", kOwnMainPage, "rejected command plugin:window|title not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.name, c.caller), std::vector<std::string>{c.answer})
        << c.name << " from " << c.caller.window_label << " " << c.caller.page_origin;
  }
  // Three of the ten calls resolve, and just their handlers ran, in call order. The registered
  // plugin:store|load is missing because a call without a grant never reaches its handler.
  EXPECT_EQ(recorder.ran, (std::vector<std::string>{"get_settings", "get_settings", "plugin:event|listen"}));
}

}  // namespace
}  // namespace vp::commands
