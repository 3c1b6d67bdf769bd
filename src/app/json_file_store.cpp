#include "app/json_file_store.h"

#include "common/json_depth.h"
#include "common/host_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vp::app {
namespace fs = std::filesystem;

JsonFileStore::JsonFileStore(fs::path file) : file_(std::move(file)) { load(); }

namespace {

// The whole file, or why it cannot be read. Opened without blocking and
// checked to be a regular file: a FIFO or a device named like the store
// would otherwise hang start-up in open() or read().
Result<std::string> read_regular_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failure(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failure("not a regular file");
  }
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      return Failure(why);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Moves `file` to the first free name of "<file>.unreadable", "<file>.unreadable.1", ...
// so a later unreadable file never replaces a copy kept earlier. Nothing when
// the file is gone meanwhile: there is nothing left to keep.
Result<std::optional<fs::path>> keep_aside(const fs::path& file) {
  constexpr int kMaxCopies = 1000;
  for (int n = 0; n < kMaxCopies; ++n) {
    fs::path kept = file.string() + ".unreadable";
    if (n > 0) kept += "." + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
    if (errno == ENOENT) return std::nullopt;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return Failure(std::strerror(errno));
    // A file system without no-replace renames: check, then rename.
    std::error_code ec;
    if (fs::symlink_status(kept, ec).type() != fs::file_type::not_found) continue;
    fs::rename(file, kept, ec);
    if (!ec) return kept;
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    return Failure(ec.message());
  }
  return Failure("too many unreadable copies are kept already");
}

}  // namespace

void JsonFileStore::load() {
  std::error_code ec;
  if (fs::symlink_status(file_, ec).type() == fs::file_type::not_found) return;
  const auto text = read_regular_file(file_);
  std::string reason;
  if (!text) {
    reason = text.error();
  } else if (json_nesting_exceeds(*text)) {
    // The JSON library copies values recursively: a deeper store is refused
    // here rather than crashing a later save.
    reason = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  } else if (auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false); parsed.is_discarded()) {
    reason = "not valid JSON";
  } else if (!parsed.is_object()) {
    reason = "not a JSON object";
  } else {
    values_ = std::move(parsed);
    return;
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

Result<void> JsonFileStore::save() {
  std::lock_guard lock(mutex_);
  return write_locked();
}

Result<void> JsonFileStore::save_if_changed() {
  std::lock_guard lock(mutex_);
  if (!changed_) return {};
  return write_locked();
}

Result<void> JsonFileStore::write_locked() {
  const auto fail = [&](const std::string& what) {
    return Failure("failed to write " + file_.string() + ": " + what);
  };
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return fail(ec.message());

  if (file_unreadable_) {
    const auto kept = keep_aside(file_);
    if (!kept) return fail("could not keep the unreadable file aside: " + kept.error());
    if (kept.value()) log_line("Kept the unreadable settings store as " + kept.value()->string());
    file_unreadable_ = false;
  }

  // Write beside the file and rename over it, so a crash leaves the old file or
  // the new one. The temporary name is unique and made exclusively, so nothing
  // planted under it (a link, another program's file) is followed or reused.
  const std::string text =
      values_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::string temp = file_.string() + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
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
  return {};
}

JsonFileStores::JsonFileStores(std::optional<fs::path> folder, std::string no_folder_reason)
    : folder_(std::move(folder)), no_folder_reason_(std::move(no_folder_reason)) {}

Result<std::shared_ptr<settings::KeyValueStore>> JsonFileStores::open(const std::string& name) {
  if (!folder_) return Failure(no_folder_reason_);
  // Store names are the program's own; refuse anything that would leave the folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return Failure("invalid store name: " + name);
  }
  std::lock_guard lock(mutex_);
  auto& slot = open_[name];
  if (!slot) slot = std::make_shared<JsonFileStore>(*folder_ / name);
  return std::shared_ptr<settings::KeyValueStore>(slot);
}

void JsonFileStores::save_all_on_exit() {
  std::lock_guard lock(mutex_);
  for (auto& [name, store] : open_) {
    if (auto saved = store->save_if_changed(); !saved)
      log_line("Failed to save store " + name + ": " + saved.error());
  }
}

}  // namespace vp::app
