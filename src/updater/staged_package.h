#pragma once
// An update package as it arrives: written straight into a new private
// folder and hashed on the way, so a download of any size holds only one
// piece in memory. Unless it is kept for the installer, the folder and all
// in it go when the package does.
#include "updater/minisign_verify.h"
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vp::updater {

inline constexpr const char* kInstallerFileName = "vellicor-panel-installer";

class StagedPackage {
 public:
  // A new folder (mode 0700, made by mkdtemp so nobody else can swap the
  // file) under `temp_root`, holding one new empty executable file.
  static Result<std::unique_ptr<StagedPackage>> create(const std::filesystem::path& temp_root);
  ~StagedPackage();
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;

  Result<void> append(std::span<const std::uint8_t> bytes);
  // Ends the writing; the file can then be verified and started.
  Result<void> finish();

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::uint64_t size() const { return size_; }
  PackageDigest digest() const { return hasher_.digest(); }
  // The installer runs from the folder: it stays.
  void keep() { kept_ = true; }

 private:
  StagedPackage(std::filesystem::path folder, std::filesystem::path file, int fd);
  std::string io_error_text(const std::string& what, int error) const;

  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  PackageHasher hasher_;
  bool kept_ = false;
};

}  // namespace vp::updater
