#pragma once
// Reading the stored settings and the two settings commands.
#include "common/guarded.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <memory>
#include <optional>
#include <string>

namespace vp::settings {

using SharedSettings = Guarded<AppSettings>;

// The stored record, or nothing unless "endpoint" and "ptt_key" are both stored as texts.
std::optional<AppSettings> load_stored_settings(KeyValueStore& store);

// Start-up: replaces the shared record and the push-to-talk values with the
// stored settings when there are any. Silent when the store cannot be opened.
void apply_stored_settings(StoreOpener& stores, SharedSettings& record);

// The stored record (which replaces the shared one) or the shared one; fails with the store's error text.
Result<AppSettings> get_settings(StoreOpener& stores, SharedSettings& record);

// Fails with the store's error text.
Result<void> update_settings(const AppSettings& new_settings, StoreOpener& stores, SharedSettings& record);

}  // namespace vp::settings
