#include <benchmark/benchmark.h>

#include "vesko/api/vesko"

// The cost of the call frame every C API function pays: reset, read.
static void BM_ErrorFrame(benchmark::State& state) {
  for (auto _ : state) {
    vesko_reset_error_message();
    benchmark::DoNotOptimize(vesko_get_last_error_message());
  }
}
BENCHMARK(BM_ErrorFrame);
