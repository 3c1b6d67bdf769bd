/*
 * Sends command names and JSON argument texts through the name matcher and the dispatcher and
 * checks the answers a caller gets. A dispatched call hands its work to the fixture's spawn
 * function, which runs it on a detached thread; the result comes back through a RecordingReply on
 * which the test thread waits. The fixture shares its settings record, fake stores and fake app
 * with the services, so a test can plant a failure before a call and inspect the effects after the
 * answer. The last test reads integers straight from parsed JSON, with no dispatch.
 */
#include "commands/command_table.h"

#include "commands/command_args.h"

#include "fake_app_handle.h"
#include "fake_store.h"
#include "ptt/ptt_state.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vp::commands {
namespace {

// ---- name matching

struct NameCase {
  const char* name;
  std::optional<Command> expected;
};

// The near misses would slip past a shortcut: Get_Settings has the same length, 12, as
// get_settings, and show_txlog_popoux shares 17 with both popout names, so a match on length or on
// a prefix would let them through.
const NameCase kNameCases[] = {
    {"get_settings", Command::GetSettings},
    {"update_settings", Command::UpdateSettings},
    {"check_for_update", Command::CheckForUpdate},
    {"show_txlog_popout", Command::ShowTxlogPopout},
    {"hide_txlog_popout", Command::HideTxlogPopout},
    {"get_available_keys", Command::GetAvailableKeys},
    {"get_available_mouse_buttons", Command::GetAvailableMouseButtons},
    {"get_setting", std::nullopt},              // one character dropped
    {"get_settingss", std::nullopt},            // one character added
    {"update_setting", std::nullopt},
    {"get_available_mouse_button", std::nullopt},
    {"get_available_mouse_buttonsx", std::nullopt},
    {"Get_Settings", std::nullopt},             // same length, other capitals
    {"GET_SETTINGS", std::nullopt},
    {"show_txlog_popoux", std::nullopt},        // length 17, neither name
    {"", std::nullopt},
    {"plugin:event|listen", std::nullopt},
};

class MatchCommand : public ::testing::TestWithParam<NameCase> {};

TEST_P(MatchCommand, MatchesOnlyExactNames) {
  EXPECT_EQ(match_command(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, MatchCommand, ::testing::ValuesIn(kNameCases));

// The explicit lengths carry the NUL into the view; without them the first view would end before
// it and be a plain get_settings. The second is 11 characters plus the NUL, 12 in all, as long as
// get_settings, so its last byte has to be compared too.
TEST(MatchCommand, EmbeddedNulIsNotAName) {
  EXPECT_EQ(match_command(std::string_view("get_settings\0x", 14)), std::nullopt);
  EXPECT_EQ(match_command(std::string_view("get_setting\0", 12)), std::nullopt);
}

// ---- dispatch

class RecordingReply : public CommandReply {
 public:
  void resolve(nlohmann::ordered_json result) override { finish(true, result.dump()); }
  void reject(std::string error_text) override { finish(false, error_text); }

  // Waits for the one answer; "(none)" if it never came.
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so an answer that came before the wait is not
    // missed. The ten-second limit turns a lost answer into a failed check instead of a hang.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_ > 0; });
    // The count must be exactly 1, so two answers by this point also give "(none)". The pair
    // copies the text while the lock is still held.
    return answers_ == 1 ? std::pair{ok_, text_} : std::pair{false, std::string("(none)")};
  }

 private:
  void finish(bool ok, std::string text) {
    std::lock_guard lock(mutex_);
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
    ptt::current_ptt_key().set("T");
    services.settings = record;
    services.stores = stores;
    services.app = app;
    // The count goes up on the thread that calls spawn, before the new thread starts. Nothing
    // joins that thread, so a test learns that the work is done through the reply.
    services.spawn = [this](std::function<void()> task) {
      ++spawned;
      std::thread(std::move(task)).detach();
    };
  }

  // Sends one command and blocks until its answer is in. The check is an EXPECT because ASSERT
  // needs a function that returns void; if a name is not handled and nothing answers, the full
  // wait still follows and ends in "(none)".
  std::pair<bool, std::string> call(const std::string& name, const std::string& args) {
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_TRUE(dispatch_command({name, args, reply}, services)) << name;
    return reply->wait();
  }

  std::shared_ptr<settings::SharedSettings> record =
      std::make_shared<settings::SharedSettings>(settings::default_app_settings());
  std::shared_ptr<settings::testing::FakeStores> stores =
      std::make_shared<settings::testing::FakeStores>();
  std::shared_ptr<vp::testing::FakeAppHandle> app = std::make_shared<vp::testing::FakeAppHandle>();
  HostServices services;
  int spawned = 0;
};

TEST_F(DispatchTest, UnknownNameIsNotHandledAndStartsNothing) {
  auto reply = std::make_shared<RecordingReply>();
  EXPECT_FALSE(dispatch_command({"get_setting", "{}", reply}, services));
  EXPECT_EQ(spawned, 0);
  EXPECT_EQ(command_not_found_text("get_setting"), "command get_setting not found");
}

TEST_F(DispatchTest, GetSettingsAnswersTheRecordAsJson) {
  const auto [ok, text] = call("get_settings", R"({"ignored":1})");
  ASSERT_TRUE(ok) << text;
  // Compared as text, so the order of the fields counts as well as their values; the ordered JSON
  // type used by the reply keeps the order in which fields were added.
  EXPECT_EQ(text, settings::serialize_app_settings(settings::default_app_settings()));
  EXPECT_EQ(spawned, 1) << "the work runs as a task";
}

TEST_F(DispatchTest, GetSettingsFailureIsTheStoreText) {
  stores->open_error = "store broken";
  EXPECT_EQ(call("get_settings", "{}"), std::pair(false, std::string("store broken")));
}

TEST_F(DispatchTest, UpdateSettingsAnswersNullAndSaves) {
  ::testing::internal::CaptureStdout();
  const auto answer = call(
      "update_settings",
      R"({"newSettings":{"endpoint":"http://s:30120","ptt_key":"G","has_configured_endpoint":true}})");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, std::pair(true, std::string("null")));
  EXPECT_EQ(stores->store->saved.at("ptt_key"), "G");
  EXPECT_EQ(stores->store->saved.at("ptt_type"), "keyboard");
}

struct BadArgsCase {
  const char* name;
  const char* args;
  const char* expected;
};

// Each text names the argument and the command first, then the reason. An array is read by
// position with room for five fields: six elements give the length error, while the three-element
// arrays in the overlapping test are accepted.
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
    {"duplicate_inside", R"({"newSettings":{"endpoint":"a","endpoint":"b","ptt_key":"T","has_configured_endpoint":false}})",
     "invalid args `newSettings` for command `update_settings`: duplicate field `endpoint`"},
};

class UpdateSettingsBadArgs : public DispatchTest,
                              public ::testing::WithParamInterface<BadArgsCase> {};

// Bad arguments must leave no trace: nothing printed, the shared record still equal to the
// defaults, no store opened. Opening the store before the arguments are read would fail the last
// check.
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
  // With position 0, rfind can match at the start alone, which makes this a starts-with test. What
  // follows the prefix comes from the JSON reader, so the next line looks for just a fragment of
  // it.
  EXPECT_EQ(text.rfind("invalid args `newSettings` for command `update_settings`: ", 0), 0u) << text;
  EXPECT_NE(text.find("parse error"), std::string::npos) << text;
}

TEST_F(DispatchTest, PopoutCommandsEachReachTheirOwnEntry) {
  EXPECT_EQ(call("show_txlog_popout", "{}"), std::pair(false, std::string("main window not found")));
  app->open = {"main"};
  EXPECT_EQ(call("show_txlog_popout", R"({"ignored":true})"), std::pair(true, std::string("null")));
  EXPECT_EQ(call("hide_txlog_popout", "{}"), std::pair(true, std::string("null")));
  EXPECT_EQ(app->requests, (std::vector<std::string>{"create txlog-popout", "close txlog-popout"}));
}

TEST_F(DispatchTest, KeyListsIgnoreTheirArguments) {
  const auto [keys_ok, keys] = call("get_available_keys", R"({"x":[1,2]})");
  ASSERT_TRUE(keys_ok) << keys;
  const auto list = nlohmann::json::parse(keys);
  ASSERT_EQ(list.size(), 105u);
  EXPECT_EQ(list.front(), "A");
  EXPECT_EQ(call("get_available_mouse_buttons", "not json"),
            std::pair(true, std::string(R"x(["Mouse1 (Left)","Mouse2 (Right)","Mouse3 (Middle)",)x"
                                        R"x("Mouse4 (Side)","Mouse5 (Side)"])x")));
}

TEST_F(DispatchTest, CheckForUpdateRejectsAnEmptyEndpointBeforeAnyRequest) {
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

TEST_F(DispatchTest, OverlappingUpdatesAreEachAnswered) {
  ::testing::internal::CaptureStdout();
  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (int i = 0; i < 6; ++i) {
    auto reply = std::make_shared<RecordingReply>();
    replies.push_back(reply);
    const std::string args = R"({"newSettings":["e)" + std::to_string(i) + R"(","T",false]})";
    ASSERT_TRUE(dispatch_command({"update_settings", args, reply}, services));
  }
  for (auto& reply : replies) EXPECT_EQ(reply->wait(), std::pair(true, std::string("null")));
  ::testing::internal::GetCapturedStdout();
}

// ---- numbers the host uses as int

TEST(ReadIntArg, RefusesWhatDoesNotFitWithTheInvalidArgumentText) {
  constexpr std::string_view kCommand = "plugin:window|monitor_from_point";
  const std::string prefix = "invalid args `x` for command `plugin:window|monitor_from_point`: ";
  // The fraction is dropped before the range check: 10.9 gives 10 and -2147483648.5 gives
  // -2147483648, the lowest int, while -2147483649.0 is refused. The largest unsigned 64-bit
  // number has to be refused as well; taken as signed it would become -1 and pass. An array has no
  // keys, so [5] is reported as a missing key.
  const struct {
    const char* args;
    std::optional<int> value;  // nothing: refused with `error`
    std::string error;
  } cases[] = {
      {R"({"x": 10})", 10, ""},
      {R"({"x": -2147483648})", -2147483648, ""},
      {R"({"x": 2147483647})", 2147483647, ""},
      {R"({"x": 10.9})", 10, ""},
      {R"({"x": -2147483648.5})", -2147483648, ""},
      {R"({"x": 2147483648})", std::nullopt,
       prefix + "invalid value: integer `2147483648`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": -2147483649})", std::nullopt,
       prefix + "invalid value: integer `-2147483649`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": 1e300})", std::nullopt,
       prefix + "invalid value: floating point `1e+300`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": -2147483649.0})", std::nullopt,
       prefix + "invalid value: floating point `-2147483649.0`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": 18446744073709551615})", std::nullopt,
       prefix + "invalid value: integer `18446744073709551615`, expected a number from -2147483648 to 2147483647"},
      {R"({"x": "5"})", std::nullopt, prefix + "invalid type: string, expected a number"},
      {R"({"y": 5})", std::nullopt, prefix + "command plugin:window|monitor_from_point missing required key x"},
      {R"([5])", std::nullopt, prefix + "command plugin:window|monitor_from_point missing required key x"},
  };
  for (const auto& c : cases) {
    const auto read = read_int_arg(nlohmann::json::parse(c.args), "x", kCommand);
    // Asks whether a number is expected, not whether it is non-zero. Both branches assert the
    // outcome before they read the value or the error.
    if (c.value) {
      ASSERT_TRUE(read.ok()) << c.args << ": " << read.error();
      EXPECT_EQ(read.value(), *c.value) << c.args;
    } else {
      ASSERT_FALSE(read.ok()) << c.args << " accepted as " << read.value();
      EXPECT_EQ(read.error(), c.error) << c.args;
    }
  }
}

}  // namespace
}  // namespace vp::commands
