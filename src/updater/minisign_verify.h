#pragma once
// Checks a downloaded package against a minisign signature with the update
// public key. Both of minisign's algorithms are accepted: "Ed" signs the file
// itself, "ED" signs its BLAKE2b-512 hash. The trusted comment is covered by
// the global signature and is checked as well.
#include "common/result.h"

#include <array>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vp::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// From the base64 of a minisign public-key file (comment line and key line),
// as the configuration holds it.
Result<MinisignPublicKey> decode_public_key(std::string_view pubkey_base64);

// From the base64 of a minisign signature file, as the manifest carries it.
Result<MinisignSignature> decode_signature(std::string_view signature_base64);

// The BLAKE2b-512 hash that the prehashed algorithm signs.
using PackageDigest = std::array<std::uint8_t, 64>;

// Hashes a package piece by piece as it arrives.
class PackageHasher {
 public:
  PackageHasher();
  void update(std::span<const std::uint8_t> bytes);
  PackageDigest digest() const;  // of everything so far

 private:
  alignas(64) std::array<unsigned char, 384> state_{};  // crypto_generichash_state
};

// Success when the package verified; otherwise why it did not.
Result<void> verify_package(std::span<const std::uint8_t> package, const MinisignPublicKey& key,
                            const MinisignSignature& signature);

// Verifies the package kept in `file`, whose digest was taken while it was
// written: the prehashed algorithm needs only the digest; the legacy one
// signs the bytes themselves and reads them back from the file.
Result<void> verify_minisign_file(const std::filesystem::path& file, const PackageDigest& digest,
                                  std::string_view pubkey_base64, std::string_view signature_base64);

// Decodes both texts and verifies: the whole check in one call.
Result<void> verify_minisign(std::span<const std::uint8_t> package, std::string_view pubkey_base64,
                             std::string_view signature_base64);

// The key id as minisign prints it (upper-case hex, no leading zeros).
std::string key_id_text(const KeyId& id);

}  // namespace vp::updater
