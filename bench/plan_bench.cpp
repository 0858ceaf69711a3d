// Time to build one year's plan text into a buffer that is reused from plan to
// plan, the way the program and the invariant tests call it. The goal is at most
// 10 microseconds per plan.

#include <benchmark/benchmark.h>

#include <string>

#include "plan/plan_text.h"

namespace {

void time_plans(benchmark::State& state, const versewright::plan_counts& counts) {
  std::string text;
  versewright::format_plan(counts, text);  // the first call sizes the buffer
  for (auto _ : state) {
    versewright::format_plan(counts, text);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["plan_bytes"] = static_cast<double>(text.size());
}

void single_count_plan(benchmark::State& state) {
  time_plans(state, versewright::single_count(static_cast<std::int16_t>(state.range(0))));
}
// 369 has no remainder, 1200 hands out extras, 32767 has the widest page numbers.
BENCHMARK(single_count_plan)->Arg(369)->Arg(1200)->Arg(32767)->Unit(benchmark::kMicrosecond);

void two_count_plan(benchmark::State& state) {
  time_plans(state, versewright::two_counts(static_cast<std::int16_t>(state.range(0)),
                                            static_cast<std::int16_t>(state.range(1))));
}
BENCHMARK(two_count_plan)->Args({900, 300})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
