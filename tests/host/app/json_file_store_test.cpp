/*
 * Checks a JSON key-value store against real files in a throwaway folder, and then the lookup of
 * the data folder where such files live. A typical test puts a file on disk, opens it through
 * JsonFileStores, sets a key on the returned store, saves, and reads the file back with plain
 * streams and a separate parse, so the store's own reading does not judge its writing. What the
 * store prints is caught from standard output. The last part runs app_data_folder against
 * different values of two environment variables, which belong to the whole process and are put
 * back before the result is checked.
 */
#include "app/data_folder.h"
#include "app/json_file_store.h"
#include "result_testing.h"

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vp::app {
namespace {

namespace fs = std::filesystem;
using vp::testing::failure_text;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The opened store, or null when the open failed.
std::shared_ptr<settings::KeyValueStore> store_of(Result<std::shared_ptr<settings::KeyValueStore>> opened) {
  // The error text of a failed open is dropped here; a test that needs it passes the result to
  // failure_text instead.
  return opened ? std::move(opened).value() : nullptr;
}

void write(const fs::path& file, const std::string& text) {
  // An output stream creates no folders, so the parent has to exist first. An existing file is
  // truncated, which lets a test replace the content behind an open store.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Gives each test an empty folder of its own and the path of a settings file that does not exist
// yet; a test that needs content writes it before the open.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/vp-store-XXXXXX";
    folder = mkdtemp(pattern);
    file = folder / "settings.json";
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
  fs::path file;
};

TEST_F(StoreTest, MissingFileOpensEmptyAndExitWritesNothing) {
  JsonFileStores stores(folder, "");
  auto opened = store_of(stores.open("settings.json"));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->get("endpoint"));
  // Opening alone does not count as a change: with no key set, the save at exit has nothing to
  // write.
  stores.save_all_on_exit();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreTest, EveryOpenGivesTheSameStoreReadOnlyOnce) {
  write(file, R"({"endpoint":"a"})");
  JsonFileStores stores(folder, "");
  auto first = store_of(stores.open("settings.json"));
  // Changing the file between the two opens is what tells a shared store from a second read: the
  // value stays "a".
  write(file, R"({"endpoint":"edited outside"})");
  auto second = store_of(stores.open("settings.json"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->get("endpoint"), "a");
}

TEST_F(StoreTest, SaveKeepsKeysItDoesNotOwnAndLeavesNoTemporaryFile) {
  // The test never sets window or big. 18446744073709551615 is 2^64 - 1, which a double cannot
  // hold: rounding would give 2^64, and the comparison of the text below would fail.
  write(file, R"({"window":{"w":3},"endpoint":"old","big":18446744073709551615})");
  JsonFileStores stores(folder, "");
  auto store = store_of(stores.open("settings.json"));
  store->set("endpoint", "new");
  store->set("ptt_mouse_button", 4);
  ASSERT_TRUE(store->save().ok());
  // ordered_json keeps the key order of the file, so the dump also shows that a replaced key stays
  // in its place and a new one goes to the end. Plain json would sort the keys and hide that.
  const auto saved = nlohmann::ordered_json::parse(read(file));
  EXPECT_EQ(saved.dump(),
            R"({"window":{"w":3},"endpoint":"new","big":18446744073709551615,"ptt_mouse_button":4})");
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename(), "settings.json");
  }
}

TEST_F(StoreTest, SaveCreatesTheDataFolder) {
  // Neither deeper nor app exists yet, so the save has to create two levels.
  JsonFileStores stores(folder / "deeper" / "app", "");
  auto store = store_of(stores.open("settings.json"));
  store->set("ptt_key", "T");
  ASSERT_TRUE(store->save().ok());
  EXPECT_TRUE(fs::exists(folder / "deeper" / "app" / "settings.json"));
}

// The name ends up in the test's name, where gtest takes only letters, digits and underscores. The
// content is handled as a C string, so a case cannot hold a NUL byte.
struct UnreadableCase {
  const char* name;
  const char* content;
};

// The array is valid JSON and still unreadable, because a store needs an object at the top. A file
// of zero bytes is unreadable too, unlike a missing file, which just opens empty.
const UnreadableCase kUnreadable[] = {
    {"truncated", R"({"endpoint": "http://x", "ptt_k)"},
    {"array", R"(["http://x","F5"])"},
    {"empty_file", ""},
    {"binary", "\x01\x02\xff"},
};

class UnreadableStore : public StoreTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStore, OpensEmptySaysSoAndIsNotReplacedAtExit) {
  write(file, GetParam().content);
  JsonFileStores stores(folder, "");
  ::testing::internal::CaptureStdout();
  auto store = store_of(stores.open("settings.json"));
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(store);
  EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
  EXPECT_FALSE(store->get("endpoint"));
  // No key was set, so the exit must leave the unreadable bytes exactly as they were.
  stores.save_all_on_exit();
  EXPECT_EQ(read(file), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableStore, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, SavingOverAnUnreadableFileKeepsItAside) {
  // Each later unreadable file goes beside the copies kept before it, never over them.
  const char* contents[] = {"{broken", "{second broken", "{third broken"};
  for (const char* content : contents) {
    write(file, content);
    // A new JsonFileStores for each round, because one that had already opened the name would hand
    // back its store and never see the new content.
    JsonFileStores stores(folder, "");
    ::testing::internal::CaptureStdout();
    auto store = store_of(stores.open("settings.json"));
    store->set("ptt_key", "G");
    const auto error = failure_text(store->save());
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(nlohmann::json::parse(read(file)).at("ptt_key"), "G");
  }
  // The first copy gets the bare suffix; later ones add a number that starts at 1.
  EXPECT_EQ(read(folder / "settings.json.unreadable"), contents[0]);
  EXPECT_EQ(read(folder / "settings.json.unreadable.1"), contents[1]);
  EXPECT_EQ(read(folder / "settings.json.unreadable.2"), contents[2]);
}

TEST_F(StoreTest, AnUnreadableFileRemovedMeanwhileNeedsNoKeepingAside) {
  write(file, "{broken");
  JsonFileStores stores(folder, "");
  ::testing::internal::CaptureStdout();
  auto store = store_of(stores.open("settings.json"));
  ::testing::internal::GetCapturedStdout();
  // The file was unreadable at the open but is gone by the time of the save, which must not fail
  // for want of something to move.
  fs::remove(file);
  store->set("ptt_key", "G");
  const auto error = failure_text(store->save());
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(nlohmann::json::parse(read(file)).at("ptt_key"), "G");
  EXPECT_FALSE(fs::exists(folder / "settings.json.unreadable"));
}

// Writes past `bytes` fail with EFBIG while it lives, also for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Only with the
    // signal ignored does the write return an error that the store can report.
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    // Only the soft limit goes down. A process without privileges cannot raise a lowered hard
    // limit again, so the destructor could not restore it.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // The limit is restored before the signal handler, so the low limit is never in force while
    // the signal could end the process.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = nullptr;
};

TEST_F(StoreTest, FailedSaveLeavesTheOldFileAndRetriesAtExit) {
  write(file, R"({"ptt_key":"T"})");
  JsonFileStores stores(folder, "");
  auto store = store_of(stores.open("settings.json"));
  store->set("ptt_key", "G");
  std::optional<std::string> error;
  {
    // Eight bytes are too few for any object with this key: {"ptt_key":"G"} alone takes 15. The
    // block ends the limit before the save at exit, which has to succeed.
    const FileSizeLimit limit(8);
    error = failure_text(store->save());
  }
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("failed to write"), std::string::npos);
  // A write that stops partway must not touch the old content, so the new text cannot go straight
  // into the file itself.
  EXPECT_EQ(read(file), R"({"ptt_key":"T"})");
  // The failed save keeps the change pending, so the exit writes it without a further set.
  stores.save_all_on_exit();
  EXPECT_EQ(nlohmann::json::parse(read(file)).at("ptt_key"), "G");
}

TEST_F(StoreTest, PlantedLinksUnderTemporaryNamesAreNotFollowed) {
  // Another local user or program may plant links where a fixed temporary name would be.
  write(folder / "victim", "precious");
  for (const char* name : {"settings.json.tmp", "settings.json.tmp-000000", "settings.json.new"}) {
    fs::create_symlink(folder / "victim", folder / name);
  }
  JsonFileStores stores(folder, "");
  auto store = store_of(stores.open("settings.json"));
  store->set("ptt_key", "G");
  ASSERT_TRUE(store->save().ok());
  // A write that went through one of the links would have replaced this text.
  EXPECT_EQ(read(folder / "victim"), "precious");
  // symlink_status looks at the name itself; status would follow a link and report the regular
  // file behind it.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(nlohmann::json::parse(read(file)).at("ptt_key"), "G");
}

TEST_F(StoreTest, TwoStoresOnOneFileNeverShareATemporaryFile) {
  // Two programs on one data folder write at the same moment: each file is whole.
  JsonFileStores first_stores(folder, "");
  JsonFileStores second_stores(folder, "");
  auto first = store_of(first_stores.open("settings.json"));
  auto second = store_of(second_stores.open("settings.json"));
  // Each store writes one letter only, so a file mixed from both writes cannot equal either
  // expected value.
  first->set("ptt_key", std::string(200000, 'a'));
  second->set("ptt_key", std::string(200000, 'b'));
  for (int round = 0; round < 20; ++round) {
    auto a = std::async(std::launch::async, [&] { return first->save(); });
    auto b = std::async(std::launch::async, [&] { return second->save(); });
    EXPECT_TRUE(a.get().ok());
    EXPECT_TRUE(b.get().ok());
    // Either store may win the round. Parsing throws on a file that was cut short, and the
    // comparison below catches a mixture.
    const auto key = nlohmann::json::parse(read(file)).at("ptt_key").get<std::string>();
    EXPECT_TRUE(key == std::string(200000, 'a') || key == std::string(200000, 'b'));
  }
}

TEST_F(StoreTest, AStoreNestedPastTheBoundIsUnreadableAndASaveDoesNotCrash) {
  const struct {
    const char* name;
    std::size_t depth;
    bool readable;
  } cases[] = {
      {"at the bound", 255, true},  // inside the top-level object: 256 levels in all
      {"one past the bound", 256, false},
      {"fifty thousand levels", 50000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bracket opened is closed again, so the text is valid JSON at each depth and only the
    // nesting can make it unreadable.
    const std::string deep = std::string(c.depth, '[') + std::string(c.depth, ']');
    const std::string content = R"({"endpoint":"http://x","ptt_key":"F5","window":)" + deep + "}";
    write(file, content);
    // A copy kept by an earlier case would spoil the check at the end of the loop. Removing a file
    // that is not there is no error.
    fs::remove(folder / "settings.json.unreadable");
    JsonFileStores stores(folder, "");
    ::testing::internal::CaptureStdout();
    auto store = store_of(stores.open("settings.json"));
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(store);
    // ptt_key stands before the deep value and is well formed, so its absence shows that the whole
    // file is refused and not just window.
    EXPECT_EQ(store->get("ptt_key").has_value(), c.readable);
    EXPECT_EQ(said.find("nested deeper than 256 levels") != std::string::npos, !c.readable) << said;
    store->set("ptt_key", "G");
    ::testing::internal::CaptureStdout();
    // At the bound the save also has to write the 256 levels back out, since it keeps keys it does
    // not own.
    EXPECT_TRUE(store->save().ok());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fs::exists(folder / "settings.json.unreadable"), !c.readable);
  }
}

TEST_F(StoreTest, AnythingButARegularFileIsUnreadableAndOpensAtOnce) {
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directories(file); }},
      {"link to a device", [&] { fs::create_symlink("/dev/zero", file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a folder as well as a file, and takes away a link itself without touching
    // the device it points to.
    fs::remove_all(file);
    c.make();
    JsonFileStores stores(folder, "");
    // Opening a fifo for reading can block until a writer comes, and /dev/zero never reaches an
    // end, so the open runs on its own thread where the test can stop waiting for it.
    auto opening = std::async(std::launch::async, [&] {
      ::testing::internal::CaptureStdout();
      auto store = store_of(stores.open("settings.json"));
      return std::make_pair(store, ::testing::internal::GetCapturedStdout());
    });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Release the blocked open so the test can end, and fail.
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      // A non-blocking open for writing succeeds only while a reader has the fifo open, so there
      // may be no descriptor to close.
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "open() blocked";
    }
    const auto [store, said] = opening.get();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->get("endpoint"));
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
  }
}

TEST_F(StoreTest, WriteFailureIsReportedAndKeptForTheNextSave) {
  // A file where the data folder should be: nothing can be written under it.
  write(folder / "blocker", "x");
  // Creating a folder beneath a regular file fails for root too, which taking away write
  // permission would not ensure.
  JsonFileStores stores(folder / "blocker" / "app", "");
  auto store = store_of(stores.open("settings.json"));
  store->set("ptt_key", "G");
  const auto error = failure_text(store->save());
  ASSERT_TRUE(error);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the text and leaves the rest open.
  EXPECT_EQ(error->rfind("failed to write " + (folder / "blocker" / "app" / "settings.json").string(), 0), 0u)
      << *error;
  ::testing::internal::CaptureStdout();
  stores.save_all_on_exit();  // still changed: tried again, and the failure is said
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to save store settings.json"),
            std::string::npos);
}

TEST_F(StoreTest, NoFolderMeansEveryOpenFails) {
  JsonFileStores stores(std::nullopt, "no data folder");
  // The text given to the constructor comes back unchanged as the error of the open.
  EXPECT_EQ(failure_text(stores.open("settings.json")), "no data folder");
}

TEST_F(StoreTest, StoreNamesCannotLeaveTheFolder) {
  JsonFileStores stores(folder, "");
  // A slash is enough for a refusal: a/b.json would stay inside the folder and is refused all the
  // same.
  for (const char* name : {"../settings.json", "a/b.json", "..", ""}) {
    EXPECT_FALSE(store_of(stores.open(name))) << name;
  }
}

// ---- data folder

struct FolderCase {
  const char* name;
  const char* xdg;   // nullptr: unset
  const char* home;  // nullptr: unset
  // The whole path with the application's own folder at the end; nothing means that no folder may
  // be returned.
  std::optional<std::string> expected;
};

// HOME counts only when XDG_DATA_HOME holds no absolute path: an empty or relative value is
// treated as if it were unset.
const FolderCase kFolders[] = {
    {"xdg_wins", "/data", "/home/u", "/data/app.test"},
    {"home_default", nullptr, "/home/u", "/home/u/.local/share/app.test"},
    {"empty_xdg_ignored", "", "/home/u", "/home/u/.local/share/app.test"},
    {"relative_xdg_ignored", "rel/data", "/home/u", "/home/u/.local/share/app.test"},
    {"nothing_usable", nullptr, nullptr, std::nullopt},
};

class DataFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheXdgRules) {
  // A null value removes the variable, which is a different case from setting it to an empty
  // string.
  const auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // getenv points into the environment, which a later setenv may change, so the old values are
  // copied before the first change.
  const std::optional<std::string> keep_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  const std::optional<std::string> keep_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  set("XDG_DATA_HOME", GetParam().xdg);
  set("HOME", GetParam().home);
  // The result is kept and checked only after both variables are restored, because a failed ASSERT
  // returns at once and would skip the restoring.
  const auto folder = app_data_folder("app.test");
  set("XDG_DATA_HOME", keep_xdg ? keep_xdg->c_str() : nullptr);
  set("HOME", keep_home ? keep_home->c_str() : nullptr);
  if (GetParam().expected) {
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->string(), *GetParam().expected);
  } else {
    EXPECT_FALSE(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolder, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vp::app
