// Speed of fixed6 against snprintf("%f") on typical field values and on extreme ones.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <limits>
#include <vector>

#include "dialogue/fixed.h"

namespace {

constexpr int TYPICAL_COUNT = 1024;
constexpr int TYPICAL_TOP = 1000;  // fields hold diameters, speeds, masses: up to about 1000
// The fractions people type: none, halves, quarters, tenths, hundredths.
constexpr float FRACTIONS[] = {0.0f, 0.5f, 0.25f, 0.75f, 0.1f, 0.2f, 0.05f, 0.01f};
constexpr int PRIME_STEP = 337;  // spreads the integer parts over 0 .. TYPICAL_TOP - 1

std::vector<float> typical() {
    std::vector<float> v;
    for (int i = 0; i < TYPICAL_COUNT; ++i) {
        float whole = static_cast<float>(i * PRIME_STEP % TYPICAL_TOP);
        v.push_back(whole + FRACTIONS[i % std::size(FRACTIONS)]);
    }
    return v;
}

// clang-format off
const std::vector<float> EXTREME = {
    FLT_MAX, -FLT_MAX, 1e38f, 1e30f,  // 128-bit integers of 31 to 39 digits
    1e20f, 18446744073709551616.0f,   // just past a 64-bit word
    1e10f, 16777216.0f,               // integers of 64 bits
    FLT_MIN, 1.4e-45f, 1e-30f,        // far below a millionth: zero
    -1e-7f, 0.99999994f, 0.0078125f,  // a signed zero, a carry, a tie
    123456.789f,
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
};
// clang-format on

void run_fixed6(benchmark::State& state, const std::vector<float>& v) {
    char b[FIXED_MAX];
    for (auto _ : state)
        for (float f : v) benchmark::DoNotOptimize(fixed6(f, b));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

void run_snprintf(benchmark::State& state, const std::vector<float>& v) {
    char b[FIXED_MAX];
    for (auto _ : state)
        for (float f : v)
            benchmark::DoNotOptimize(std::snprintf(b, sizeof b, "%f", static_cast<double>(f)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

void BM_fixed6_typical(benchmark::State& state) { run_fixed6(state, typical()); }
void BM_snprintf_typical(benchmark::State& state) { run_snprintf(state, typical()); }
void BM_fixed6_extreme(benchmark::State& state) { run_fixed6(state, EXTREME); }
void BM_snprintf_extreme(benchmark::State& state) { run_snprintf(state, EXTREME); }

BENCHMARK(BM_fixed6_typical);
BENCHMARK(BM_snprintf_typical);
BENCHMARK(BM_fixed6_extreme);
BENCHMARK(BM_snprintf_extreme);

}  // namespace
