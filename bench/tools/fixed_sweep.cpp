// Checks fixed6 against snprintf("%f") on all 2^32 float bit patterns, on all cores.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dialogue/fixed.h"

namespace {

// Held in 64 bits because 2^32 itself does not fit in 32, and the shared counter climbs past it.
constexpr std::uint64_t PATTERNS = std::uint64_t{1} << 32;
// Must divide PATTERNS evenly (here into 4096 blocks): a last block running past the end would
// wrap in the cast to 32 bits and count low patterns twice.
constexpr std::uint64_t BLOCK = std::uint64_t{1} << 20;  // patterns a thread takes at a time
constexpr std::uint64_t SHOWN = 10;                      // mismatches printed

// Shared by all workers: mu guards both other fields until the threads are joined.
struct tally {
    std::mutex mu;
    std::uint64_t mismatches = 0;
    std::vector<std::uint32_t> first;
};

// True when fixed6 writes what snprintf writes for the float with these bits.
bool agrees(std::uint32_t bits) {
    float f = std::bit_cast<float>(bits);
    // The extra byte holds snprintf's terminator; fixed6 reports a length instead.
    char ours[FIXED_MAX], theirs[FIXED_MAX + 1];
    std::size_t n = fixed6(f, ours);
    int k = std::snprintf(theirs, sizeof theirs, "%f", static_cast<double>(f));
    return k >= 0 && n == static_cast<std::size_t>(k) && std::memcmp(ours, theirs, n) == 0;
}

void work(std::atomic<std::uint64_t>& next, tally& t) {
    // fetch_add returns the old value, so no two threads get the same block; each thread stops at
    // its first start at or beyond PATTERNS.
    for (std::uint64_t at; (at = next.fetch_add(BLOCK)) < PATTERNS;) {
        for (std::uint64_t i = at; i < at + BLOCK; ++i) {
            auto bits = static_cast<std::uint32_t>(i);
            if (agrees(bits)) continue;
            std::lock_guard lock(t.mu);
            if (t.mismatches++ < SHOWN) t.first.push_back(bits);
        }
    }
}

void show(std::uint32_t bits) {
    float f = std::bit_cast<float>(bits);
    char ours[FIXED_MAX + 1];
    ours[fixed6(f, ours)] = '\0';
    std::printf("  %08x: fixed6 \"%s\", snprintf \"%f\"\n", bits, ours, static_cast<double>(f));
}

}  // namespace

int main() {
    auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> next{0};
    tally t;
    // hardware_concurrency may return 0 when the count is unknown.
    std::vector<std::thread> pool(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& th : pool) th = std::thread(work, std::ref(next), std::ref(t));
    for (auto& th : pool) th.join();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("checked %llu patterns on %zu threads in %.1f s: %llu mismatches\n",
                static_cast<unsigned long long>(PATTERNS), pool.size(), took.count(),
                static_cast<unsigned long long>(t.mismatches));
    // Threads record mismatches in whatever order they hit them.
    std::sort(t.first.begin(), t.first.end());
    for (std::uint32_t b : t.first) show(b);
    return t.mismatches == 0 ? 0 : 1;
}
