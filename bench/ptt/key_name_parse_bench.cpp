// parse_ptt_key_name per call, for the kinds of stored names it meets.
#include "keys/key_names.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void parse(benchmark::State& state, std::string name) {
  for (auto _ : state) benchmark::DoNotOptimize(vp::keys::parse_ptt_key_name(name));
}

BENCHMARK_CAPTURE(parse, one_letter, std::string("t"));
BENCHMARK_CAPTURE(parse, two_words, std::string("left control"));
BENCHMARK_CAPTURE(parse, longest, std::string("NumpadMultiply"));
BENCHMARK_CAPTURE(parse, unknown, std::string("ArrowUp"));
BENCHMARK_CAPTURE(parse, non_ascii, std::string("\u017Fpace"));

}  // namespace

BENCHMARK_MAIN();
