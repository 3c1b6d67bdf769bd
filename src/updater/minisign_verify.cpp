/*
 * Checks that an update package was signed with the configured minisign key. Key and signature
 * arrive as base64 of a whole minisign text file whose lines hold base64 again, so decoding peels
 * two layers and checks layout, length and algorithm marker before anything is verified. The
 * signed message is the package's bytes for the legacy algorithm and its BLAKE2b digest for the
 * prehashed one. Both end in the same check: key ids, then the package signature, then the global
 * signature over the trusted comment.
 */
#include "updater/minisign_verify.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vp::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init() returns 0 the first time, 1 when already done and -1 on failure, so both
// non-negative results count as ready. The static keeps the first answer.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Room for each full group of four characters plus a partial one: 56 characters get 45 bytes, of
  // which a key line uses 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the library stops at the first foreign character and still reports
  // success; comparing that pointer with the text's end refuses such leftovers. Spaces and line
  // breaks are skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into the text, so its buffer must outlive them. Empty lines at the end are
// dropped, while inner ones stay and count.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // A little-endian number, printed in hex without leading zeros.
  std::uint64_t value = 0;
  // The last byte is the most significant: hex bytes 34 12 followed by six zeros give "1234".
  for (auto it = id.rbegin(); it != id.rend(); ++it) value = (value << 8) | *it;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Runs at least once, so an id of zero prints as "0" rather than nothing.
  do {
    out.insert(out.begin(), kHex[value & 0xf]);
    value >>= 4;
  } while (value != 0);
  return out;
}

Result<MinisignPublicKey> decode_public_key(std::string_view pubkey_base64) {
  const auto file = decode_base64(pubkey_base64);
  if (!file) return Failure("the update public key is not valid base64");
  const auto lines = split_lines(as_text(*file));
  if (lines.empty()) return Failure("the update public key is empty");
  // The key line follows the comment line; a bare key line is accepted too.
  const std::string_view key_line =
      lines[0].starts_with(kUntrustedPrefix) && lines.size() > 1 ? lines[1] : lines[0];
  const auto raw = decode_base64(key_line);
  if (!raw) return Failure("the update public key line is not valid base64");
  // Marker, key id and Ed25519 key: 42 bytes. The fixed copies below rely on this length.
  if (raw->size() != 2 + 8 + 32) return Failure("the update public key has the wrong length");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return Failure("the update public key is not an Ed25519 key");
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

// Of the four lines, the second holds 74 bytes (marker, key id, signature) and the fourth a bare
// 64-byte signature. The first is only checked for its prefix; no signature covers it.
Result<MinisignSignature> decode_signature(std::string_view signature_base64) {
  const auto file = decode_base64(signature_base64);
  if (!file) return Failure("the update signature is not valid base64");
  const auto lines = split_lines(as_text(*file));
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return Failure(
        "the update signature is not a minisign signature file (comment, signature, trusted comment, global "
        "signature)");
  }

  const auto raw = decode_base64(lines[1]);
  if (!raw) return Failure("the update signature line is not valid base64");
  if (raw->size() != 2 + 8 + 64) return Failure("the update signature has the wrong length");
  MinisignSignature sig;
  const std::string_view algorithm(reinterpret_cast<const char*>(raw->data()), 2);
  // "ED" means the signature was made over the package's digest, "Ed" over its bytes; the flag
  // later decides which message is verified.
  if (algorithm == "ED") {
    sig.prehashed = true;
  } else if (algorithm != "Ed") {
    return Failure("the update signature uses an unknown algorithm");
  }
  std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, sig.signature.begin());

  // Kept without its prefix, because the global signature covers only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global) return Failure("the global signature of the update is not valid base64");
  if (global->size() != 64) return Failure("the global signature of the update has the wrong length");
  std::copy_n(global->begin(), 64, sig.global_signature.begin());
  return sig;
}

PackageHasher::PackageHasher() {
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  ensure_sodium();
  // Unkeyed, with the longest output of 64 bytes, as minisign's prehashed signatures expect;
  // another length would give a different digest, not a shortened one.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void PackageHasher::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), bytes.data(),
                            bytes.size());
}

// Works on a copy, so it may be called midway and update() can go on afterwards.
PackageDigest PackageHasher::digest() const {
  auto copy = state_;  // final() consumes the state
  PackageDigest out{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(copy.data()), out.data(), out.size());
  return out;
}

namespace {

// The signed message: the package itself, or for the prehashed algorithm its digest.
Result<void> verify_signed_message(std::span<const std::uint8_t> message, const MinisignPublicKey& key,
                                   const MinisignSignature& signature) {
  if (!ensure_sodium()) return Failure("the signature library could not be initialised");
  // Compared first, so that a signature made with another key is reported by its id instead of as
  // a mismatching package.
  if (signature.key_id != key.key_id) {
    return Failure("the update was signed with the key " + key_id_text(signature.key_id) +
                   ", not with the configured key " + key_id_text(key.key_id));
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return Failure("the update signature does not match the downloaded package");
  }

  // The global signature covers the 64 signature bytes followed by the trusted comment, which ties
  // the comment to this package signature; a 20-byte comment makes an 84-byte message.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return Failure("the trusted comment of the update signature does not verify");
  }
  return {};
}

// Both texts decoded, or the failure of the first that is not.
Result<std::pair<MinisignPublicKey, MinisignSignature>> decode_key_and_signature(
    std::string_view pubkey_base64, std::string_view signature_base64) {
  auto key = decode_public_key(pubkey_base64);
  if (!key.ok()) return Failure(key.error());
  auto signature = decode_signature(signature_base64);
  if (!signature.ok()) return Failure(signature.error());
  return std::pair{key.value(), std::move(signature).value()};
}

}  // namespace

Result<void> verify_package(std::span<const std::uint8_t> package, const MinisignPublicKey& key,
                            const MinisignSignature& signature) {
  if (!signature.prehashed) return verify_signed_message(package, key, signature);
  PackageHasher hasher;
  hasher.update(package);
  const PackageDigest digest = hasher.digest();
  return verify_signed_message(digest, key, signature);
}

Result<void> verify_minisign_file(const std::filesystem::path& file, const PackageDigest& digest,
                                  std::string_view pubkey_base64, std::string_view signature_base64) {
  const auto decoded = decode_key_and_signature(pubkey_base64, signature_base64);
  if (!decoded) return Failure(decoded.error());
  const auto& [key, signature] = decoded.value();
  // The file is not opened in this case, so the verdict is about the digest: it must come from a
  // PackageHasher fed with this file's bytes. The legacy path below ignores it.
  if (signature.prehashed) return verify_signed_message(digest, key, signature);

  // The legacy algorithm signs the bytes: map them rather than read them into memory.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return Failure("could not read the update package " + file.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return Failure("could not read the update package " + file.string() + ": " + why);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap() refuses a length of 0, so an empty package is verified as an empty message.
  if (size == 0) {
    ::close(fd);
    return verify_signed_message({}, key, signature);
  }
  // The mapping outlives the descriptor and must stay in place until the verdict is there.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    return Failure("could not read the update package " + file.string() + ": " + std::strerror(errno));
  }
  auto verdict = verify_signed_message({static_cast<const std::uint8_t*>(mapped), size}, key, signature);
  ::munmap(mapped, size);
  return verdict;
}

// For a package held in memory; verify_package() computes the digest itself when the signature
// needs one.
Result<void> verify_minisign(std::span<const std::uint8_t> package, std::string_view pubkey_base64,
                             std::string_view signature_base64) {
  const auto decoded = decode_key_and_signature(pubkey_base64, signature_base64);
  if (!decoded) return Failure(decoded.error());
  return verify_package(package, decoded.value().first, decoded.value().second);
}

}  // namespace vp::updater
