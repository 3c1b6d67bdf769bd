#pragma once
// A minisign key pair made in memory, and signature files in minisign's
// format, for the updater benchmarks.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vp::bench {

std::string to_base64(std::span<const unsigned char> bytes);

class BenchSigner {
 public:
  BenchSigner();
  // The configuration's form: base64 of the two-line public-key file.
  const std::string& pubkey_base64() const { return pubkey_base64_; }
  // The manifest's form: base64 of a signature file. The prehashed algorithm
  // signs the BLAKE2b-512 digest, the legacy one the package itself.
  std::string sign_digest(std::span<const unsigned char, 64> digest) const;
  std::string sign_package(std::span<const unsigned char> package) const;

 private:
  std::string signature_file(bool prehashed, std::span<const unsigned char> message) const;

  std::array<unsigned char, 64> secret_key_{};
  std::array<unsigned char, 8> key_id_ = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string pubkey_base64_;
};

}  // namespace vp::bench
