#pragma once
// The key-value store as the settings code sees it. The application layer
// provides the file-backed store; tests provide an in-memory one.
#include "common/result.h"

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
  // Writes the keys to the store's file; fails with the error text.
  virtual Result<void> save() = 0;
};

class StoreOpener {
 public:
  virtual ~StoreOpener() = default;
  // Every open of one name gives the same store, loaded on the first open.
  virtual Result<std::shared_ptr<KeyValueStore>> open(const std::string& name) = 0;
};

inline constexpr const char* kSettingsStoreName = "settings.json";

}  // namespace vp::settings
