// Per-request cost of serving the embedded console: every answer decompresses
// its asset again (nothing is cached), so this is what each page load pays.
#include "app_config.h"
#include "asset_table.h"
#include "web_origin/asset_lookup.h"
#include "web_origin/asset_resolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using vp::config::embedded_asset_table;
using vp::config::EmbeddedAsset;

// Used as the local origin, as the requesting origin and as the prefix of the request URLs.
constexpr std::string_view kOrigin = "http://127.0.0.1:17345";

// The console module is the largest script of the table.
const EmbeddedAsset& console_module() {
  // Files other than .js count as size 0, so a larger image or page cannot win. The table must not
  // be empty, because the iterator is dereferenced directly.
  const auto& assets = embedded_asset_table().assets;
  return *std::max_element(assets.begin(), assets.end(), [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
    return (a.key.ends_with(".js") ? a.plain_size : 0) < (b.key.ends_with(".js") ? b.plain_size : 0);
  });
}

void serve(benchmark::State& state, const std::string& url, std::size_t plain_size) {
  // Read before the loop so that only the request itself is timed.
  const auto policy = vp::config::app_config().security.content_security_policy;
  for (auto _ : state) {
    auto response =
        vp::web_origin::resolve_asset_request(embedded_asset_table(), url, kOrigin, kOrigin, policy);
    // Keeps the compiler from dropping an answer that nothing reads.
    benchmark::DoNotOptimize(response.body.data());
  }
  // Counts decompressed bytes, so the reported rate is output throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain_size));
}

void BM_ServeConsoleModule(benchmark::State& state) {
  const auto& module = console_module();
  state.SetLabel(std::string(module.key) + " " + std::to_string(module.compressed.size()) + " -> " +
                 std::to_string(module.plain_size) + " bytes");
  serve(state, std::string(kOrigin) + std::string(module.key), module.plain_size);
}
BENCHMARK(BM_ServeConsoleModule)->Unit(benchmark::kMicrosecond);

// Size 0 leaves the byte count at 0; the time per request is the figure to read here.
void BM_ServeEntryPageWithSecurityHeader(benchmark::State& state) {
  serve(state, std::string(kOrigin) + "/index.html?popout=txlog", 0);
}
BENCHMARK(BM_ServeEntryPageWithSecurityHeader)->Unit(benchmark::kMicrosecond);

// Decompresses the same module without building an answer; the gap to BM_ServeConsoleModule is
// what the rest of a request costs.
void BM_DecompressConsoleModuleOnly(benchmark::State& state) {
  const auto& module = console_module();
  for (auto _ : state) {
    auto plain = vp::web_origin::brotli_decompress(module.compressed);
    benchmark::DoNotOptimize(plain->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * module.plain_size));
}
BENCHMARK(BM_DecompressConsoleModuleOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
