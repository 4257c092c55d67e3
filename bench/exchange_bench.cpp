// Speed of the float form export writes, against to_chars's shortest scientific form alone,
// on the values people type and on random bit patterns.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <vector>

#include "exchange/exchange.h"

namespace {

constexpr int COUNT = 1024;
// The fractions people type: none, halves, quarters, tenths, hundredths.
constexpr float FRACTIONS[] = {0.0f, 0.5f, 0.25f, 0.75f, 0.1f, 0.2f, 0.05f, 0.01f};

std::vector<float> typed() {
    std::vector<float> v;
    for (int i = 0; i < COUNT; ++i)
        v.push_back(static_cast<float>(i * 337 % 1000) + FRACTIONS[i % std::size(FRACTIONS)]);
    return v;
}

std::vector<float> random_bits() {
    std::mt19937 rng(1);
    std::vector<float> v;
    while (v.size() < COUNT) {
        std::uint32_t b = rng();
        float f;
        std::memcpy(&f, &b, 4);
        if (f == f && f - f == 0) v.push_back(f);
    }
    return v;
}

void float_text(benchmark::State& state, const std::vector<float>& v) {
    char b[exch::FLOAT_CAP];
    for (auto _ : state)
        for (float f : v) benchmark::DoNotOptimize(exch::float_text(f, b, false));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}

void to_chars(benchmark::State& state, const std::vector<float>& v) {
    char b[exch::FLOAT_CAP];
    for (auto _ : state)
        for (float f : v)
            benchmark::DoNotOptimize(
                std::to_chars(b, b + sizeof b, f, std::chars_format::scientific));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}

BENCHMARK_CAPTURE(float_text, typed, typed());
BENCHMARK_CAPTURE(to_chars, typed, typed());
BENCHMARK_CAPTURE(float_text, random_bits, random_bits());
BENCHMARK_CAPTURE(to_chars, random_bits, random_bits());

}  // namespace
