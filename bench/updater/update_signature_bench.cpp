// What verifying a downloaded package costs, by size and by algorithm: the
// legacy one signs the whole file, the prehashed one its BLAKE2b-512 hash.
// The key pair and the signature files are made here in minisign's format.
#include "updater/minisign_verify.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string base64(const std::string& text) {
  return base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

struct SignedPackage {
  std::vector<std::uint8_t> package;
  std::string pubkey_base64;
  std::string signature_base64;
};

SignedPackage make_signed_package(std::size_t size, bool prehashed) {
  SignedPackage out;
  out.package.resize(size);
  randombytes_buf(out.package.data(), size);

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  const std::array<unsigned char, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8};

  std::string key_bytes = "Ed";
  key_bytes.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  key_bytes.append(reinterpret_cast<const char*>(pk.data()), pk.size());
  out.pubkey_base64 = base64("untrusted comment: bench key\n" + base64(key_bytes) + "\n");

  std::array<unsigned char, crypto_sign_BYTES> sig{};
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), out.package.data(), size, nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, out.package.data(), size, sk.data());
  }
  const std::string comment = "timestamp:0\tfile:bench";
  std::string global_message(reinterpret_cast<const char*>(sig.data()), sig.size());
  global_message += comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), sk.data());

  std::string sig_bytes = prehashed ? "ED" : "Ed";
  sig_bytes.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  sig_bytes.append(reinterpret_cast<const char*>(sig.data()), sig.size());
  out.signature_base64 = base64("untrusted comment: bench\n" + base64(sig_bytes) + "\ntrusted comment: " + comment +
                                "\n" + base64(global.data(), global.size()) + "\n");
  return out;
}

void verify(benchmark::State& state, bool prehashed) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const SignedPackage p = make_signed_package(size, prehashed);
  for (auto _ : state) {
    auto refusal = vp::updater::verify_minisign(p.package, p.pubkey_base64, p.signature_base64);
    if (refusal) state.SkipWithError(refusal->c_str());
    benchmark::DoNotOptimize(refusal);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_VerifyPrehashed(benchmark::State& state) { verify(state, true); }
void BM_VerifyLegacy(benchmark::State& state) { verify(state, false); }

BENCHMARK(BM_VerifyPrehashed)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyLegacy)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
