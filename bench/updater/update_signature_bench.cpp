// What verifying a downloaded package costs, by size and by algorithm: the
// legacy one signs the whole file, the prehashed one its BLAKE2b-512 hash.
// The key pair and the signature files are made in memory in minisign's format.
#include "bench_signer.h"
#include "updater/minisign_verify.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct SignedPackage {
  std::vector<std::uint8_t> package;
  std::string pubkey_base64;
  std::string signature_base64;
};

SignedPackage make_signed_package(std::size_t size, bool prehashed) {
  SignedPackage out;
  out.package.resize(size);
  randombytes_buf(out.package.data(), size);
  const vp::bench::BenchSigner signer;
  out.pubkey_base64 = signer.pubkey_base64();
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), out.package.data(), size, nullptr, 0);
    out.signature_base64 = signer.sign_digest(digest);
  } else {
    out.signature_base64 = signer.sign_package(out.package);
  }
  return out;
}

void verify(benchmark::State& state, bool prehashed) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const SignedPackage p = make_signed_package(size, prehashed);
  for (auto _ : state) {
    auto verified = vp::updater::verify_minisign(p.package, p.pubkey_base64, p.signature_base64);
    if (!verified) state.SkipWithError(verified.error().c_str());
    benchmark::DoNotOptimize(verified);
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
