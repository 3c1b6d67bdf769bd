/*
 * Tests the commands that load, answer and update the settings, running them on a fake store, a
 * shared record and the process-wide push-to-talk values. Start-up copies stored settings into the
 * record and the push-to-talk values; a get refreshes only the record; an update writes record,
 * store and push-to-talk values. Captured standard output is compared as well, because the printed
 * lines and their order are part of the tested behaviour. Failure tests then check which of these
 * places have already changed when the store cannot open or save.
 */
#include "settings/settings_commands.h"

#include "fake_store.h"
#include "ptt/ptt_state.h"
#include "result_testing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace vp::settings {
namespace {

using testing::FakeStores;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using vp::testing::failure_text;

// getline drops the newline and adds no empty line after the last one, so "a\nb\n" gives two
// entries and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

AppSettings record(std::string endpoint, std::string key, bool configured, std::string type,
                   std::uint64_t button) {
  return {std::move(endpoint), std::move(key), configured, std::move(type), button};
}

// gtest builds a new fixture for each test, so the stores and the record start fresh. The
// push-to-talk values outlive the fixture, which is why SetUp has to put them back to T, keyboard
// and 0.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ptt::current_ptt_key().set("T");
    ptt::current_ptt_type().set("keyboard");
    ptt::current_ptt_mouse_button().set(0);
    ptt::ptt_active().store(true);  // shows whether a command cleared it
  }

  // Puts each top-level key straight into the working map without set() or save(). The `saved` map
  // stays empty, so whatever a test finds there came from the command under test.
  void store(const nlohmann::json& object) {
    for (const auto& [key, value] : object.items()) stores.store->values[key] = value;
  }

  FakeStores stores;
  SharedSettings shared{default_app_settings()};
};

// ---- load_stored_settings

struct StoredCase {
  const char* name;
  const char* stored;  // the store's keys, as one JSON object
  // Empty means that the stored keys do not amount to settings at all, which differs from a record
  // full of defaults.
  std::optional<AppSettings> expected;
};

// Endpoint and ptt_key must both be strings, or nothing is loaded. The other three fall back one
// by one when missing or of the wrong kind: to false, "keyboard" and 0. So a button of -1, 2.5,
// "3" or null reads as 0 while 7 stays 7, and the string "true" does not count as true. An empty
// string is still text, so an empty endpoint or type is kept.
const StoredCase kStoredCases[] = {
    {"nothing_stored", "{}", std::nullopt},
    {"endpoint_only", R"({"endpoint":"e"})", std::nullopt},
    {"endpoint_not_text", R"({"endpoint":5,"ptt_key":"T"})", std::nullopt},
    {"key_null", R"({"endpoint":"e","ptt_key":null})", std::nullopt},
    {"two_texts_suffice", R"({"endpoint":"e","ptt_key":"T"})", record("e", "T", false, "keyboard", 0)},
    {"empty_endpoint_is_text", R"({"endpoint":"","ptt_key":"F5","ptt_type":"mouse","ptt_mouse_button":4})",
     record("", "F5", false, "mouse", 4)},
    {"configured_as_string", R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":"true"})",
     record("e", "T", false, "keyboard", 0)},
    {"configured_true", R"({"endpoint":"e","ptt_key":"T","has_configured_endpoint":true})",
     record("e", "T", true, "keyboard", 0)},
    {"empty_type_kept", R"({"endpoint":"e","ptt_key":"T","ptt_type":""})", record("e", "T", false, "", 0)},
    {"type_not_text", R"({"endpoint":"e","ptt_key":"T","ptt_type":1})",
     record("e", "T", false, "keyboard", 0)},
    {"button_negative", R"({"endpoint":"e","ptt_key":"T","ptt_mouse_button":-1})",
     record("e", "T", false, "keyboard", 0)},
    {"button_fraction", R"({"endpoint":"e","ptt_key":"T","ptt_mouse_button":2.5})",
     record("e", "T", false, "keyboard", 0)},
    {"button_string", R"({"endpoint":"e","ptt_key":"T","ptt_mouse_button":"3"})",
     record("e", "T", false, "keyboard", 0)},
    {"button_null", R"({"endpoint":"e","ptt_key":"T","ptt_mouse_button":null})",
     record("e", "T", false, "keyboard", 0)},
    {"button_seven", R"({"endpoint":"e","ptt_key":"T","ptt_mouse_button":7})",
     record("e", "T", false, "keyboard", 7)},
};

class LoadStored : public SettingsTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(LoadStored, FollowsTheReadingRule) {
  store(nlohmann::json::parse(GetParam().stored));
  EXPECT_EQ(load_stored_settings(*stores.store), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadStored, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- start-up

TEST_F(SettingsTest, StartUpWithoutStoredSettingsIsSilent) {
  // Covers an empty store first and a failing open second, expecting the same silence from both.
  // The second pass can reuse the fixture because the first has checked that the record and the
  // key did not move.
  for (const bool open_fails : {false, true}) {
    if (open_fails) stores.open_error = "store unavailable";
    CaptureStdout();
    apply_stored_settings(stores, shared);
    EXPECT_EQ(GetCapturedStdout(), "") << "open fails: " << open_fails;
    EXPECT_EQ(shared.copy(), default_app_settings());
    EXPECT_EQ(ptt::current_ptt_key().copy(), "T");
  }
}

TEST_F(SettingsTest, StartUpLoadsStoredSettingsWithOneLine) {
  // has_configured_endpoint is left out on purpose of the stored keys' check: the printed line and
  // the record must both show its fallback, false.
  store({{"endpoint", ""}, {"ptt_key", "F5"}, {"ptt_type", "mouse"}, {"ptt_mouse_button", 4}});
  CaptureStdout();
  apply_stored_settings(stores, shared);
  EXPECT_EQ(GetCapturedStdout(),
            "Loading settings from store: endpoint=, ptt_key=F5, ptt_type=mouse, "
            "ptt_mouse_button=4, has_configured_endpoint=false\n");
  EXPECT_EQ(stores.last_name, "settings.json");
  EXPECT_EQ(shared.copy(), record("", "F5", false, "mouse", 4));
  EXPECT_EQ(ptt::current_ptt_key().copy(), "F5");
  EXPECT_EQ(ptt::current_ptt_type().copy(), "mouse");
  EXPECT_EQ(ptt::current_ptt_mouse_button().copy(), 4u);
  EXPECT_TRUE(ptt::ptt_active().load()) << "start-up leaves the active flag alone";
}

// With the shared record poisoned, the loading line must still appear and the key must still move
// from T to F5. Neither step may therefore depend on the record being usable.
TEST_F(SettingsTest, StartUpWithPoisonedRecordStillSetsPushToTalk) {
  store({{"endpoint", "e"}, {"ptt_key", "F5"}});
  shared.poison_for_test();
  CaptureStdout();
  apply_stored_settings(stores, shared);
  EXPECT_NE(GetCapturedStdout().find("Loading settings from store"), std::string::npos);
  EXPECT_EQ(ptt::current_ptt_key().copy(), "F5");
}

// ---- get_settings

TEST_F(SettingsTest, GetSettingsAnswersDefaultsAtFirstStart) {
  CaptureStdout();
  const auto answer = get_settings(stores, shared);
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), default_app_settings());
}

// The stored key G differs from the T set in SetUp, so the test can tell the two places apart: the
// answer and the record take G, while the live key stays T. The type and button are not stored and
// come back as keyboard and 0.
TEST_F(SettingsTest, GetSettingsPrefersTheStoreAndReplacesTheRecord) {
  store({{"endpoint", "http://s:30120"}, {"ptt_key", "G"}, {"has_configured_endpoint", true}});
  const auto answer = get_settings(stores, shared);
  const AppSettings expected = record("http://s:30120", "G", true, "keyboard", 0);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), expected);
  EXPECT_EQ(shared.copy(), expected);
  EXPECT_EQ(ptt::current_ptt_key().copy(), "T") << "push-to-talk values only move at start-up";
}

// Unlike start-up, which stays silent when the store cannot open, a get passes the store's error
// on. It does not answer from the record instead, and it leaves the record unchanged.
TEST_F(SettingsTest, GetSettingsFailsWithTheStoreError) {
  stores.open_error = "cannot open settings.json";
  const auto answer = get_settings(stores, shared);
  EXPECT_EQ(failure_text(answer), "cannot open settings.json");
  EXPECT_EQ(shared.copy(), default_app_settings());
}

// ---- update_settings: lines and effects

struct UpdateCase {
  const char* name;
  AppSettings request;
  std::vector<std::string> lines;
  bool active_cleared;
};

// Namespace-scope objects of one source file are initialised from top to bottom, so this string
// must stay above kSavedDefaults and kUpdateCases, which are built from it.
const std::string kDefaultEndpoint = default_app_settings().endpoint;
const std::string kSavedDefaults = "Settings saved to store: endpoint=" + kDefaultEndpoint +
                                   ", ptt_key=T, ptt_type=keyboard, ptt_mouse_button=0, "
                                   "has_configured_endpoint=false";

// Changes are measured against the T, keyboard and 0 from SetUp. The saved line comes first, then
// a changed and an updated line for each differing value, in the order key, type, button. Only
// such a difference clears the active flag; a new endpoint does not. The key comparison is
// case-sensitive, so "t" replaces "T". An empty type is turned into "keyboard" and so counts as no
// change, while a single blank is kept and leaves two spaces after "to:".
const UpdateCase kUpdateCases[] = {
    {"same_values_only_save", default_app_settings(), {kSavedDefaults}, false},
    {"endpoint_change_has_no_line_of_its_own",
     record("http://x", "T", true, "keyboard", 0),
     {"Settings saved to store: endpoint=http://x, ptt_key=T, ptt_type=keyboard, "
      "ptt_mouse_button=0, has_configured_endpoint=true"},
     false},
    {"key_case_is_a_change",
     record(kDefaultEndpoint, "t", false, "keyboard", 0),
     {"Settings saved to store: endpoint=" + kDefaultEndpoint +
          ", ptt_key=t, ptt_type=keyboard, ptt_mouse_button=0, has_configured_endpoint=false",
      "PTT key changed from T to: t", "Updated current PTT key to: t"},
     true},
    {"empty_type_stores_keyboard", record(kDefaultEndpoint, "T", false, "", 0), {kSavedDefaults}, false},
    {"blank_type_is_kept",
     record(kDefaultEndpoint, "T", false, " ", 0),
     {"Settings saved to store: endpoint=" + kDefaultEndpoint +
          ", ptt_key=T, ptt_type= , ptt_mouse_button=0, has_configured_endpoint=false",
      "PTT type changed from keyboard to:  ", "Updated current PTT type to:  "},
     true},
    {"all_three_in_order",
     record("e", "Mouse4", false, "mouse", 4),
     {"Settings saved to store: endpoint=e, ptt_key=Mouse4, ptt_type=mouse, "
      "ptt_mouse_button=4, has_configured_endpoint=false",
      "PTT key changed from T to: Mouse4", "Updated current PTT key to: Mouse4",
      "PTT type changed from keyboard to: mouse", "Updated current PTT type to: mouse",
      "PTT mouse button changed to: 4", "Updated current PTT mouse button to: 4"},
     true},
};

class UpdateSettings : public SettingsTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateSettings, PrintsItsLinesAndSavesAllFiveKeys) {
  const UpdateCase& c = GetParam();
  CaptureStdout();
  // The outcome and the printed text are both collected before the first ASSERT, since leaving the
  // function earlier would keep the capture running into the next test.
  const auto error = failure_text(update_settings(c.request, stores, shared));
  const auto lines = lines_of(GetCapturedStdout());
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(lines, c.lines);

  AppSettings expected = c.request;
  // Mirrors the one value the command alters: an empty type is stored as "keyboard". Everything
  // else must arrive exactly as requested.
  if (expected.ptt_type.empty()) expected.ptt_type = "keyboard";
  EXPECT_EQ(shared.copy(), expected);
  // Reading `saved` instead of `values` proves that the save took place after all the keys were
  // set. The store began empty, so five entries means the five settings and nothing else.
  const auto& saved = stores.store->saved;
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved.at("endpoint"), expected.endpoint);
  EXPECT_EQ(saved.at("ptt_key"), expected.ptt_key);
  EXPECT_EQ(saved.at("has_configured_endpoint"), expected.has_configured_endpoint);
  EXPECT_EQ(saved.at("ptt_type"), expected.ptt_type);
  EXPECT_EQ(saved.at("ptt_mouse_button"), expected.ptt_mouse_button);
  // JSON numbers compare equal across signed and unsigned storage, so the equality check above
  // would not notice a button kept as a signed number.
  EXPECT_TRUE(saved.at("ptt_mouse_button").is_number_unsigned());
  EXPECT_EQ(ptt::current_ptt_key().copy(), expected.ptt_key);
  EXPECT_EQ(ptt::current_ptt_type().copy(), expected.ptt_type);
  EXPECT_EQ(ptt::current_ptt_mouse_button().copy(), expected.ptt_mouse_button);
  // SetUp raised the flag, so it is still true unless the command cleared it.
  EXPECT_EQ(ptt::ptt_active().load(), !c.active_cleared);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateSettings, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An update has to set its own keys in the existing store and not replace the store's contents:
// the unrelated "window" object must still be there in what was saved.
TEST_F(SettingsTest, UpdateKeepsKeysItDoesNotOwn) {
  store({{"window", {{"x", 1}}}});
  ASSERT_TRUE(update_settings(default_app_settings(), stores, shared).ok());
  EXPECT_EQ(stores.store->saved.at("window"), (nlohmann::json{{"x", 1}}));
}

// A failed open leaves the places out of step: the record already carries the request, but nothing
// is printed and neither the live key nor the active flag moves.
TEST_F(SettingsTest, UpdateWhenTheStoreCannotOpen) {
  stores.open_error = "cannot open settings.json";
  const AppSettings request = record("e", "F5", true, "mouse", 3);
  CaptureStdout();
  const auto error = failure_text(update_settings(request, stores, shared));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(error, "cannot open settings.json");
  EXPECT_EQ(shared.copy(), request) << "the record holds the request";
  EXPECT_EQ(ptt::current_ptt_key().copy(), "T");
  EXPECT_TRUE(ptt::ptt_active().load());
}

// The failure comes one step later than a failed open, so the open store also holds the new keys
// while `saved` stays empty. The live values keep T and 0. The following get opens the same fake
// store, finds the unsaved keys there and therefore answers the request.
TEST_F(SettingsTest, UpdateWhenTheSaveFailsThenGetAnswersTheNewValues) {
  stores.store->save_error = "disk full";
  const AppSettings request = record("e", "F5", true, "mouse", 3);
  CaptureStdout();
  const auto error = failure_text(update_settings(request, stores, shared));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(error, "disk full");
  EXPECT_TRUE(stores.store->saved.empty()) << "nothing reached the file";
  EXPECT_EQ(stores.store->values.at("ptt_key"), "F5") << "the open store holds the new keys";
  EXPECT_EQ(ptt::current_ptt_key().copy(), "T");
  EXPECT_EQ(ptt::current_ptt_mouse_button().copy(), 0u);
  const auto answer = get_settings(stores, shared);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), request);
}

// The push-to-talk values are process-wide; poisoning one happens in a child process.
TEST(UpdateSettingsPoisoned, ChangedLineWithoutUpdatedLineAndFlagStillCleared) {
  // The statement runs in a child process, where a failed expectation would not be counted by the
  // parent. All conditions are therefore folded into the exit code, with 0 for success. The
  // poisoned key must cost only the "Updated" line: the update still succeeds and the flag is
  // still cleared.
  EXPECT_EXIT(
      {
        FakeStores stores;
        SharedSettings shared{default_app_settings()};
        ptt::current_ptt_key().poison_for_test();
        ptt::ptt_active().store(true);
        ::testing::internal::CaptureStdout();
        const auto error =
            failure_text(update_settings(record("e", "F5", false, "keyboard", 0), stores, shared));
        const auto lines = lines_of(::testing::internal::GetCapturedStdout());
        const bool ok = !error && lines.size() == 2 && lines[1] == "PTT key changed from T to: F5" &&
                        !ptt::ptt_active().load();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Eight updates run at once on one store, one record and the same live values, and each has to
// succeed. The test does not say which update wins, because that depends on timing.
TEST_F(SettingsTest, OverlappingUpdatesAllAnswer) {
  std::vector<std::thread> threads;
  CaptureStdout();
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value, since the loop changes it while earlier threads may still be
    // running.
    threads.emplace_back([this, i] {
      EXPECT_TRUE(update_settings(record("e" + std::to_string(i), "K" + std::to_string(i), false, "keyboard",
                                         static_cast<std::uint64_t>(i)),
                                  stores, shared)
                      .ok());
    });
  }
  // Joining first ensures that all output is written before the capture is read, and that no
  // thread outlives the stores it uses.
  for (auto& t : threads) t.join();
  int saved_lines = 0;
  for (const auto& line : lines_of(GetCapturedStdout())) {
    // Only lines that begin with this prefix count, so two saved lines run together would lower
    // the total. The change lines are ignored because their number may vary with the order of the
    // threads.
    if (line.rfind("Settings saved to store: ", 0) == 0) ++saved_lines;
  }
  EXPECT_EQ(saved_lines, 8);
}

}  // namespace
}  // namespace vp::settings
