/*
 * Builds a registry holding the host's commands and checks it in two ways: by looking entries up
 * by name and by dispatching calls through it. The registry is a template over a context type, and
 * the context here wraps the same kind of services that the fixture fills with fakes. A call
 * travels from dispatch_command through the services' spawn function to a detached thread, and its
 * answer returns through a RecordingReply. Tests that look at the fakes afterwards must first wait
 * for that reply, because it is their one sign that the work is done.
 */
#include "commands/host_commands.h"

#include "commands/command_dispatch.h"

#include "fake_app_handle.h"
#include "fake_store.h"
#include "ptt/ptt_state.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vp::commands {
namespace {

// What the host's commands are given: the services only.
struct HostContext {
  HostServices services;
};

const CommandRegistry<HostContext>& host_registry() {
  // Built on first use and then shared by the tests in this process, which get it as const. Entry
  // pointers returned by find therefore point into an object that outlives each test.
  static const CommandRegistry<HostContext> registry = [] {
    CommandRegistry<HostContext> r;
    add_host_commands(r);
    return r;
  }();
  return registry;
}

// ---- name matching

struct NameCase {
  const char* name;
  const char* expected;  // the entry found, or null
};

const NameCase kNameCases[] = {
    {"get_settings", "get_settings"},
    {"update_settings", "update_settings"},
    {"check_for_update", "check_for_update"},
    {"show_txlog_popout", "show_txlog_popout"},
    {"hide_txlog_popout", "hide_txlog_popout"},
    {"get_available_keys", "get_available_keys"},
    {"get_available_mouse_buttons", "get_available_mouse_buttons"},
    {"get_setting", nullptr},    // one character dropped
    {"get_settingss", nullptr},  // one character added
    {"update_setting", nullptr},
    {"get_available_mouse_button", nullptr},
    {"get_available_mouse_buttonsx", nullptr},
    {"Get_Settings", nullptr},  // same length, other capitals
    {"GET_SETTINGS", nullptr},
    {"show_txlog_popoux", nullptr},  // length 17, neither name
    {"", nullptr},
    {"plugin:event|listen", nullptr},
};

// GoogleTest finds this overload through the argument's namespace. Without it a case would be
// printed as raw bytes, here two pointers, which say nothing about the name that failed.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class MatchCommand : public ::testing::TestWithParam<NameCase> {};

TEST_P(MatchCommand, MatchesOnlyExactNames) {
  const auto* entry = host_registry().find(GetParam().name);
  // Both sides are turned into text, with "(none)" for no entry. Comparing the key, not just the
  // pointer against null, also catches a lookup that lands on the wrong entry, such as hide for
  // show.
  EXPECT_EQ(entry ? entry->key : "(none)", GetParam().expected ? GetParam().expected : "(none)");
}

INSTANTIATE_TEST_SUITE_P(Names, MatchCommand, ::testing::ValuesIn(kNameCases));

TEST(MatchCommand, EmbeddedNulIsNotAName) {
  EXPECT_EQ(host_registry().find(std::string_view("get_settings\0x", 14)), nullptr);
  EXPECT_EQ(host_registry().find(std::string_view("get_setting\0", 12)), nullptr);
}

TEST(HostCommands, AreTheSevenEachOnTheWorkers) {
  std::vector<std::string> names;
  for (const auto& entry : host_registry().entries()) {
    names.push_back(entry.key);
    EXPECT_EQ(entry.runs_on, RunsOn::Workers) << entry.key;
    EXPECT_TRUE(entry.supported()) << entry.key;
  }
  // The vector comparison fixes the order as well as the set, so adding, removing or moving a
  // command in the registry means changing this list too.
  EXPECT_EQ(names, (std::vector<std::string>{"get_settings", "update_settings", "check_for_update",
                                             "show_txlog_popout", "hide_txlog_popout", "get_available_keys",
                                             "get_available_mouse_buttons"}));
}

// ---- dispatch

class RecordingReply : public CommandReply {
 public:
  // Both outcomes meet in finish, so one counter covers them. The JSON is kept as its compact
  // dump; a null result is thus stored as the text null, which the tests compare with.
  void resolve(nlohmann::ordered_json result) override { finish(true, result.dump()); }
  void reject(std::string error_text) override { finish(false, error_text); }

  // Waits for the one answer; "(none)" if it never came.
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_ > 0; });
    return answers_ == 1 ? std::pair{ok_, text_} : std::pair{false, std::string("(none)")};
  }

 private:
  void finish(bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    // A count rather than a flag, so that a second answer can be told from the first. It changes
    // under the lock because the answer comes from another thread.
    ++answers_;
    ok_ = ok;
    text_ = std::move(text);
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int answers_ = 0;
  bool ok_ = false;
  std::string text_;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This value lives outside the fixture, so it is set again for each test instead of being
    // taken as an earlier one left it.
    ptt::current_ptt_key().set("T");
    context.services.settings = record;
    context.services.stores = stores;
    context.services.app = app;
    // The string argument is ignored here; the fake starts one thread for each task, whatever text
    // comes with it.
    context.services.spawn = [this](const std::string&, std::function<void()> task) {
      ++spawned;
      std::thread(std::move(task)).detach();
    };
  }

  std::pair<bool, std::string> call(const std::string& name, const std::string& args) {
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_TRUE(dispatch_command(host_registry(), {name, args, reply}, context)) << name;
    return reply->wait();
  }

  // The fixture keeps its own pointer beside the one in the context, so a test sees the same
  // record that the commands use. Each test gets a new fixture and with it a record reset to the
  // defaults.
  std::shared_ptr<settings::SharedSettings> record =
      std::make_shared<settings::SharedSettings>(settings::default_app_settings());
  std::shared_ptr<settings::testing::FakeStores> stores = std::make_shared<settings::testing::FakeStores>();
  std::shared_ptr<vp::testing::FakeAppHandle> app = std::make_shared<vp::testing::FakeAppHandle>();
  HostContext context;
  int spawned = 0;
};

TEST_F(DispatchTest, UnknownNameIsNotHandledAndStartsNothing) {
  auto reply = std::make_shared<RecordingReply>();
  // No wait follows, since nothing is expected to answer: the false return is how the caller
  // learns that the name is unknown, and the text for that comes from a separate function.
  EXPECT_FALSE(dispatch_command(host_registry(), {"get_setting", "{}", reply}, context));
  EXPECT_EQ(spawned, 0);
  EXPECT_EQ(command_not_found_text("get_setting"), "command get_setting not found");
}

TEST_F(DispatchTest, GetSettingsAnswersTheRecordAsJson) {
  const auto [ok, text] = call("get_settings", R"({"ignored":1})");
  ASSERT_TRUE(ok) << text;
  EXPECT_EQ(text, settings::serialize_app_settings(settings::default_app_settings()));
  EXPECT_EQ(spawned, 1) << "the work runs as a task";
}

TEST_F(DispatchTest, GetSettingsFailureIsTheStoreText) {
  stores->open_error = "store broken";
  EXPECT_EQ(call("get_settings", "{}"), std::pair(false, std::string("store broken")));
}

TEST_F(DispatchTest, UpdateSettingsAnswersNullAndSaves) {
  ::testing::internal::CaptureStdout();
  const auto answer =
      call("update_settings",
           R"({"newSettings":{"endpoint":"http://s:30120","ptt_key":"G","has_configured_endpoint":true}})");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, std::pair(true, std::string("null")));
  EXPECT_EQ(stores->store->saved.at("ptt_key"), "G");
  // The arguments hold no ptt_type, so keyboard is the value filled in for a missing one.
  EXPECT_EQ(stores->store->saved.at("ptt_type"), "keyboard");
}

struct BadArgsCase {
  // Becomes the last part of the test's name, so it must be unique and use just letters, digits
  // and underscores.
  const char* name;
  const char* args;
  const char* expected;
};

const BadArgsCase kBadArgs[] = {
    {"missing", "{}",
     "invalid args `newSettings` for command `update_settings`: command update_settings missing "
     "required key newSettings"},
    {"null_endpoint", R"({"newSettings":{"endpoint":null,"ptt_key":"T","has_configured_endpoint":false}})",
     "invalid args `newSettings` for command `update_settings`: invalid type: null, expected a string"},
    {"six_elements", R"({"newSettings":["e","T",true,"mouse",1,2]})",
     "invalid args `newSettings` for command `update_settings`: invalid length 6, expected struct "
     "AppSettings with 5 elements"},
    {"not_a_record", R"({"newSettings":"text"})",
     "invalid args `newSettings` for command `update_settings`: invalid type: string \"text\", "
     "expected struct AppSettings"},
    {"duplicate_inside",
     R"({"newSettings":{"endpoint":"a","endpoint":"b","ptt_key":"T","has_configured_endpoint":false}})",
     "invalid args `newSettings` for command `update_settings`: duplicate field `endpoint`"},
};

class UpdateSettingsBadArgs : public DispatchTest, public ::testing::WithParamInterface<BadArgsCase> {};

TEST_P(UpdateSettingsBadArgs, RejectedBeforeTheRecordIsTouched) {
  ::testing::internal::CaptureStdout();
  const auto answer = call("update_settings", GetParam().args);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(answer, std::pair(false, std::string(GetParam().expected)));
  EXPECT_EQ(record->copy(), settings::default_app_settings());
  EXPECT_EQ(stores->open_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateSettingsBadArgs, ::testing::ValuesIn(kBadArgs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, UnreadableArgumentTextIsRejectedWithTheReaderMessage) {
  const auto [ok, text] = call("update_settings", R"({"newSettings":)");
  EXPECT_FALSE(ok);
  EXPECT_EQ(text.rfind("invalid args `newSettings` for command `update_settings`: ", 0), 0u) << text;
  EXPECT_NE(text.find("parse error"), std::string::npos) << text;
}

TEST_F(DispatchTest, PopoutCommandsEachReachTheirOwnEntry) {
  EXPECT_EQ(call("show_txlog_popout", "{}"), std::pair(false, std::string("main window not found")));
  app->open = {"main"};
  EXPECT_EQ(call("show_txlog_popout", R"({"ignored":true})"), std::pair(true, std::string("null")));
  EXPECT_EQ(call("hide_txlog_popout", "{}"), std::pair(true, std::string("null")));
  // Two entries for three calls: the first show, refused for want of a main window, left no
  // request behind.
  EXPECT_EQ(app->requests, (std::vector<std::string>{"create txlog-popout", "close txlog-popout"}));
}

TEST_F(DispatchTest, KeyListsIgnoreTheirArguments) {
  const auto [keys_ok, keys] = call("get_available_keys", R"({"x":[1,2]})");
  ASSERT_TRUE(keys_ok) << keys;
  const auto list = nlohmann::json::parse(keys);
  // Ends the test on a wrong size, so front() is not reached on an empty list, where it would be
  // undefined.
  ASSERT_EQ(list.size(), 105u);
  EXPECT_EQ(list.front(), "A");
  // Text that is not JSON is accepted because this command ignores its arguments. The raw strings
  // need the x delimiter: the text has a closing parenthesis followed by a quote after Left, which
  // would end a plain raw string.
  EXPECT_EQ(call("get_available_mouse_buttons", "not json"),
            std::pair(true, std::string(R"x(["Mouse1 (Left)","Mouse2 (Right)","Mouse3 (Middle)",)x"
                                        R"x("Mouse4 (Side)","Mouse5 (Side)"])x")));
}

TEST_F(DispatchTest, CheckForUpdateRejectsAnEmptyEndpointBeforeAnyRequest) {
  // The rejection has no argument prefix, unlike those in the next test: the argument was read as
  // a string, and it is the URL in it that is refused.
  EXPECT_EQ(call("check_for_update", R"({"endpoint":""})"),
            std::pair(false, std::string("relative URL without a base")));
}

TEST_F(DispatchTest, CheckForUpdateReadsItsEndpointFirst) {
  EXPECT_EQ(call("check_for_update", "{}").second,
            "invalid args `endpoint` for command `check_for_update`: command check_for_update "
            "missing required key endpoint");
  EXPECT_EQ(call("check_for_update", R"({"endpoint":5})").second,
            "invalid args `endpoint` for command `check_for_update`: invalid type: integer `5`, expected a "
            "string");
}

// Starts six updates without waiting in between, so their threads can overlap, then collects the
// answers. Which update the record holds at the end depends on the threads, so it is not checked.
TEST_F(DispatchTest, OverlappingUpdatesAreEachAnswered) {
  ::testing::internal::CaptureStdout();
  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (int i = 0; i < 6; ++i) {
    auto reply = std::make_shared<RecordingReply>();
    replies.push_back(reply);
    // For i = 0 this gives {"newSettings":["e0","T",false]}: endpoint, key and flag by position,
    // with the last two of the five fields left out.
    const std::string args = R"({"newSettings":["e)" + std::to_string(i) + R"(","T",false]})";
    ASSERT_TRUE(dispatch_command(host_registry(), {"update_settings", args, reply}, context));
  }
  for (auto& reply : replies) EXPECT_EQ(reply->wait(), std::pair(true, std::string("null")));
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace vp::commands
