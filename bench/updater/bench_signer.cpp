/*
 * Makes an Ed25519 key pair and wraps its public key and signatures as minisign text. The
 * constructor fills the secret key and the encoded public key once; both signing methods then go
 * through signature_file, which differs between them only in the algorithm tag. Base64 is applied
 * twice: to the binary lines inside a file, and to the finished file as a whole.
 */
#include "bench_signer.h"

#include <sodium.h>

namespace vp::bench {
namespace {

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

std::string to_base64(std::span<const unsigned char> bytes) {
  // The length macro counts a terminating zero: 3 bytes need 5 characters here, and 4 remain after
  // the pop.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

BenchSigner::BenchSigner() {
  // A repeated call returns 1, so only a negative result is a failure; the public key then stays
  // empty.
  if (sodium_init() < 0) return;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  crypto_sign_keypair(public_key.data(), secret_key_.data());
  // The line holds 2 bytes of tag, 8 of key id and 32 of key, 42 in all.
  std::string key_bytes = "Ed";
  key_bytes.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  key_bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
  pubkey_base64_ =
      to_base64(bytes_of("untrusted comment: bench key\n" + to_base64(bytes_of(key_bytes)) + "\n"));
}

std::string BenchSigner::sign_digest(std::span<const unsigned char, 64> digest) const {
  return signature_file(true, digest);
}

std::string BenchSigner::sign_package(std::span<const unsigned char> package) const {
  return signature_file(false, package);
}

std::string BenchSigner::signature_file(bool prehashed, std::span<const unsigned char> message) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());
  // The trusted comment is covered by the global signature, over the signature and the comment.
  const std::string comment = "timestamp:0\tfile:bench";
  std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
  global_message += comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), secret_key_.data());

  // The tag tells the verifier whether to hash the package first. Nothing is hashed here, so the
  // caller must pass the digest when it is "ED".
  std::string signature_bytes = prehashed ? "ED" : "Ed";
  signature_bytes.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  signature_bytes.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  return to_base64(bytes_of("untrusted comment: bench\n" + to_base64(bytes_of(signature_bytes)) +
                            "\ntrusted comment: " + comment + "\n" + to_base64(global) + "\n"));
}

}  // namespace vp::bench
