#pragma once

#include <benchmark/benchmark.h>

// Reports the iterations of a frame benchmark as frames per second.
inline void reportFrameRate(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
