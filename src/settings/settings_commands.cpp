/*
 * Keeps three holders of the settings in step: the key-value store, the shared record and the
 * process-wide push-to-talk values. apply_stored_settings copies the store into the other two, and
 * get_settings refreshes only the record from it. update_settings goes the other way: record
 * first, then store, then those push-to-talk values that changed. Each of its steps returns early
 * on failure, so the later ones do not run.
 */
#include "settings/settings_commands.h"

#include "ptt/ptt_state.h"
#include "common/host_log.h"

namespace vp::settings {
namespace {

constexpr const char* kRecordUnavailable = "the settings record is unavailable";

// The two overloads let push_ptt_value log a text or a number with the same code.
std::string log_text(const std::string& value) { return value; }
std::string log_text(std::uint64_t value) { return std::to_string(value); }

// Moves one process-wide push-to-talk value to the saved one: its "changed"
// line, then the value and its "Updated" line under its own lock (left alone
// when the lock is poisoned), then push-to-talk let go whatever happened.
template <typename T>
void push_ptt_value(Guarded<T>& current, const T& saved, const std::string& changed_line,
                    std::string_view updated_prefix) {
  log_line(changed_line);
  current.with([&](T& value) {
    value = saved;
    log_line(std::string(updated_prefix) + log_text(value));
  });
  // If the input changes while the old key is held, that key's release no longer matches and would
  // leave the flag set. The first press of the new key would then pass for a repeat and be
  // dropped.
  ptt::ptt_active().store(false);
}

std::string describe_values(const AppSettings& s) {
  return "endpoint=" + s.endpoint + ", ptt_key=" + s.ptt_key + ", ptt_type=" + s.ptt_type +
         ", ptt_mouse_button=" + std::to_string(s.ptt_mouse_button) +
         ", has_configured_endpoint=" + log_bool(s.has_configured_endpoint);
}

}  // namespace

std::optional<AppSettings> load_stored_settings(KeyValueStore& store) {
  const auto endpoint = store.get("endpoint");
  const auto ptt_key = store.get("ptt_key");
  // Without both of these as strings the store counts as holding no settings. The remaining fields
  // are optional, and a missing value or one of the wrong type gets its default.
  if (!endpoint || !ptt_key || !endpoint->is_string() || !ptt_key->is_string()) return std::nullopt;

  AppSettings out;
  out.endpoint = endpoint->get<std::string>();
  out.ptt_key = ptt_key->get<std::string>();
  const auto configured = store.get("has_configured_endpoint");
  // The type is tested before get, which throws when the stored value is of another type.
  out.has_configured_endpoint = configured && configured->is_boolean() && configured->get<bool>();
  const auto type = store.get("ptt_type");
  out.ptt_type = type && type->is_string() ? type->get<std::string>() : default_ptt_type();
  const auto button = store.get("ptt_mouse_button");
  // A stored value may carry a non-negative whole number in either integer form.
  const bool whole = button && (button->is_number_unsigned() ||
                                (button->is_number_integer() && button->get<std::int64_t>() >= 0));
  // 5 is kept in either integer form, while -1, 2.5 and a missing value all become 0, meaning no
  // button.
  out.ptt_mouse_button = whole ? button->get<std::uint64_t>() : 0;
  return out;
}

void apply_stored_settings(StoreOpener& stores, SharedSettings& record) {
  const auto opened = stores.open(kSettingsStoreName);
  // A store that cannot be opened, or holds no usable settings, is no error at this point: the
  // record and the push-to-talk values stay as they are.
  if (opened) {
    if (const auto loaded = load_stored_settings(**opened)) {
      log_line("Loading settings from store: " + describe_values(*loaded));
      record.set(*loaded);
      ptt::current_ptt_key().set(loaded->ptt_key);
      ptt::current_ptt_type().set(loaded->ptt_type);
      ptt::current_ptt_mouse_button().set(loaded->ptt_mouse_button);
    }
  }
  // Runs whether or not anything was loaded; values already set above are left unchanged.
  ptt::ensure_ptt_values_exist();
}

Result<AppSettings> get_settings(StoreOpener& stores, SharedSettings& record) {
  const auto opened = stores.open(kSettingsStoreName);
  // Here a store that cannot be opened is reported to the caller, even though the record might
  // have had an answer.
  if (!opened) return Failure(opened.error());
  // Stored settings win over the record and replace it; the record answers only when the store has
  // no usable settings.
  if (auto loaded = load_stored_settings(**opened)) {
    record.set(*loaded);
    return *std::move(loaded);
  }
  auto copy = record.copy();
  if (!copy) return Failure(kRecordUnavailable);
  return *std::move(copy);
}

Result<void> update_settings(const AppSettings& new_settings, StoreOpener& stores, SharedSettings& record) {
  AppSettings request = new_settings;
  // Done before the comparison below, so an empty type sent while "keyboard" is in use does not
  // count as a change.
  if (request.ptt_type.empty()) request.ptt_type = default_ptt_type();

  struct Changes {
    bool key, type, button;
    std::string old_key, old_type;
  };
  // Comparing and replacing happen under one lock, so the differences are measured against exactly
  // the record this call replaces. The old key and type are copied out before the assignment
  // overwrites them; the log lines need them later.
  const auto changes = record.with([&](AppSettings& current) {
    Changes c{current.ptt_key != request.ptt_key, current.ptt_type != request.ptt_type,
              current.ptt_mouse_button != request.ptt_mouse_button, current.ptt_key, current.ptt_type};
    current = request;
    return c;
  });
  if (!changes) return Failure(kRecordUnavailable);

  // Read back separately: with overlapping updates the last writer's values win everywhere.
  const auto saved = record.copy();
  if (!saved) return Failure(kRecordUnavailable);

  const auto opened = stores.open(kSettingsStoreName);
  if (!opened) return Failure(opened.error());
  KeyValueStore& store = **opened;
  store.set("endpoint", saved->endpoint);
  store.set("ptt_key", saved->ptt_key);
  store.set("has_configured_endpoint", saved->has_configured_endpoint);
  store.set("ptt_type", saved->ptt_type);
  store.set("ptt_mouse_button", saved->ptt_mouse_button);
  // The push-to-talk values are touched only after this succeeds, so a failed save leaves the old
  // input in effect.
  if (auto saved_to_file = store.save(); !saved_to_file) return saved_to_file;

  log_line("Settings saved to store: " + describe_values(*saved));

  // Each value is pushed only if it changed, because a push also lets go of push-to-talk: saving a
  // new endpoint alone does not interrupt a held key.
  if (changes->key) {
    push_ptt_value(ptt::current_ptt_key(), saved->ptt_key,
                   "PTT key changed from " + changes->old_key + " to: " + saved->ptt_key,
                   "Updated current PTT key to: ");
  }
  if (changes->type) {
    push_ptt_value(ptt::current_ptt_type(), saved->ptt_type,
                   "PTT type changed from " + changes->old_type + " to: " + saved->ptt_type,
                   "Updated current PTT type to: ");
  }
  if (changes->button) {
    push_ptt_value(ptt::current_ptt_mouse_button(), saved->ptt_mouse_button,
                   "PTT mouse button changed to: " + log_text(saved->ptt_mouse_button),
                   "Updated current PTT mouse button to: ");
  }
  return {};
}

}  // namespace vp::settings
