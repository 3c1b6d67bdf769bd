#pragma once
// The key-value store as the settings code sees it. The application layer
// provides the file-backed store; tests provide an in-memory one.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vp::settings {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<nlohmann::json> get(const std::string& key) = 0;
  virtual void set(const std::string& key, nlohmann::json value) = 0;
  // Writes the keys to the store's file; the error text on failure.
  virtual std::optional<std::string> save() = 0;
};

struct OpenedStore {
  std::shared_ptr<KeyValueStore> store;  // null when the open failed
  std::string error;
};

class StoreOpener {
 public:
  virtual ~StoreOpener() = default;
  // Every open of one name gives the same store, loaded on the first open.
  virtual OpenedStore open(const std::string& name) = 0;
};

inline constexpr const char* kSettingsStoreName = "settings.json";

}  // namespace vp::settings
