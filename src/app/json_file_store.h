#pragma once
// The key-value store plugin's stores: one JSON object file per store name in
// the application data folder. A store is read from its file on its first
// open only; keys the host does not use are kept as they are.
#include "settings/settings_store.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace vp::app {

class JsonFileStore : public settings::KeyValueStore {
 public:
  explicit JsonFileStore(std::filesystem::path file);

  std::optional<nlohmann::json> get(const std::string& key) override;
  void set(const std::string& key, nlohmann::json value) override;
  Result<void> save() override;
  // The write at exit: only when something was set since the last successful
  // save, so a file the program could not read is never replaced by defaults.
  Result<void> save_if_changed();

  const std::filesystem::path& file() const { return file_; }

 private:
  void load();  // once, at construction
  Result<void> write_locked();

  std::filesystem::path file_;
  std::mutex mutex_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  bool changed_ = false;
  bool file_unreadable_ = false;  // kept aside before it is first replaced
};

class JsonFileStores : public settings::StoreOpener {
 public:
  // `folder` empty: every open fails, with the reason given.
  JsonFileStores(std::optional<std::filesystem::path> folder, std::string no_folder_reason);

  Result<std::shared_ptr<settings::KeyValueStore>> open(const std::string& name) override;
  // Writes every open store that changed; prints one line per failure.
  void save_all_on_exit();

 private:
  std::optional<std::filesystem::path> folder_;
  std::string no_folder_reason_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<JsonFileStore>> open_;
};

}  // namespace vp::app
