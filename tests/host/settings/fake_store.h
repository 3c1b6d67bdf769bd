/*
 * Gives tests a settings store held in memory, together with an opener that hands it out. Writes
 * land in a working map at once and are copied to a second map only by a successful save, so a
 * test can tell what was set from what was saved. Filling an optional error text makes the open or
 * the save fail.
 */
#pragma once
// An in-memory key-value store whose open and save can be made to fail.
#include "settings/settings_store.h"

#include <atomic>
#include <map>
#include <mutex>

namespace vp::settings::testing {

class FakeStore : public KeyValueStore {
 public:
  std::optional<nlohmann::json> get(const std::string& key) override {
    std::lock_guard lock(mutex);
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void set(const std::string& key, nlohmann::json value) override {
    std::lock_guard lock(mutex);
    values[key] = std::move(value);
  }
  Result<void> save() override {
    std::lock_guard lock(mutex);
    ++save_calls;
    // The call is already counted here, and a failure skips the copy: `saved` keeps the last good
    // state while `values` keeps the new keys.
    if (save_error) return Failure(*save_error);
    saved = values;
    return {};
  }

  std::map<std::string, nlohmann::json> values;
  std::map<std::string, nlohmann::json> saved;  // what reached the "file"
  std::optional<std::string> save_error;
  int save_calls = 0;
  std::mutex mutex;
};

class FakeStores : public StoreOpener {
 public:
  Result<std::shared_ptr<KeyValueStore>> open(const std::string& name) override {
    ++open_calls;
    std::lock_guard lock(mutex);
    last_name = name;
    if (open_error) return Failure(*open_error);
    // Each successful open shares the same store, so a later open sees what an earlier one set.
    return std::shared_ptr<KeyValueStore>(store);
  }

  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::optional<std::string> open_error;
  std::string last_name;
  std::mutex mutex;
  std::atomic<int> open_calls = 0;
};

}  // namespace vp::settings::testing
