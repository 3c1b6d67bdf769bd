#include "app/json_file_store.h"

#include "settings/host_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vp::app {
namespace fs = std::filesystem;

JsonFileStore::JsonFileStore(fs::path file) : file_(std::move(file)) { load(); }

void JsonFileStore::load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::string reason;
  if (!in) {
    reason = std::strerror(errno);
  } else {
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) {
      reason = "not valid JSON";
    } else if (!parsed.is_object()) {
      reason = "not a JSON object";
    } else {
      values_ = std::move(parsed);
      return;
    }
  }
  file_unreadable_ = true;
  log_line("Settings store " + file_.string() + " could not be read (" + reason +
           "); starting without it and leaving the file as it is");
}

std::optional<nlohmann::json> JsonFileStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return nlohmann::json(*found);
}

void JsonFileStore::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  values_[key] = nlohmann::ordered_json(std::move(value));
  changed_ = true;
}

std::optional<std::string> JsonFileStore::save() {
  std::lock_guard lock(mutex_);
  return write_locked();
}

std::optional<std::string> JsonFileStore::save_if_changed() {
  std::lock_guard lock(mutex_);
  if (!changed_) return std::nullopt;
  return write_locked();
}

std::optional<std::string> JsonFileStore::write_locked() {
  const auto fail = [&](const std::string& what) -> std::optional<std::string> {
    return "failed to write " + file_.string() + ": " + what;
  };
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return fail(ec.message());

  if (file_unreadable_) {
    const fs::path kept = file_.string() + ".unreadable";
    fs::rename(file_, kept, ec);
    if (ec) return fail("could not keep the unreadable file aside: " + ec.message());
    log_line("Kept the unreadable settings store as " + kept.string());
    file_unreadable_ = false;
  }

  // Write beside the file and rename over it, so a crash leaves the old file or the new one.
  const std::string text =
      values_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  const fs::path temp = file_.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(why);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail(why);
  }
  if (std::rename(temp.c_str(), file_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail(why);
  }
  changed_ = false;
  return std::nullopt;
}

JsonFileStores::JsonFileStores(std::optional<fs::path> folder, std::string no_folder_reason)
    : folder_(std::move(folder)), no_folder_reason_(std::move(no_folder_reason)) {}

settings::OpenedStore JsonFileStores::open(const std::string& name) {
  if (!folder_) return {nullptr, no_folder_reason_};
  // Store names are the program's own; refuse anything that would leave the folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return {nullptr, "invalid store name: " + name};
  }
  std::lock_guard lock(mutex_);
  auto& slot = open_[name];
  if (!slot) slot = std::make_shared<JsonFileStore>(*folder_ / name);
  return {slot, {}};
}

void JsonFileStores::save_all_on_exit() {
  std::lock_guard lock(mutex_);
  for (auto& [name, store] : open_) {
    if (auto error = store->save_if_changed()) log_line("Failed to save store " + name + ": " + *error);
  }
}

}  // namespace vp::app
