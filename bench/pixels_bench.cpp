// Speed of encoding the whole menu frame at scale 2 as sixel and as kitty graphics.
#include <benchmark/benchmark.h>

#include "gfx/graphics.h"
#include "present/pixels.h"

namespace {

constexpr int SCALE = 2;  // a 640x480 frame on a screen of about 1280x960 pixels

// Counts the bytes and drops them, as a presenter's write would take them away.
struct counter final : pix::sink {
    std::size_t n = 0;
    void put(const char* p, std::size_t k) override {
        benchmark::DoNotOptimize(p);
        n += k;
    }
};

// The main menu, first item highlighted.
void draw_menu() {
    constexpr const char* labels[] = {"new", "edit", "search", "delete", "dir", "exit"};
    gfx::reset();
    int d = 0, m = 0;
    gfx::initgraph(&d, &m, "");
    gfx::settextstyle(gfx::SMALL_FONT, gfx::HORIZ_DIR, 30);
    for (int j = 1; j <= 6; ++j) {
        gfx::setcolor(j == 1 ? gfx::GREEN : gfx::WHITE);
        gfx::outtextxy(50, 50 * j, labels[j - 1]);
    }
}

template <typename Encode>
void run(benchmark::State& state, Encode encode) {
    draw_menu();
    counter c;
    for (auto _ : state) encode(c);
    state.SetBytesProcessed(static_cast<std::int64_t>(c.n));
    state.counters["bytes"] = static_cast<double>(c.n) / static_cast<double>(state.iterations());
}

void BM_sixel_menu(benchmark::State& state) {
    run(state, [](counter& c) {
        pix::sixel(c, gfx::pixels(), {0, 0, gfx::W, gfx::H}, SCALE, gfx::palette);
    });
}
BENCHMARK(BM_sixel_menu)->Unit(benchmark::kMicrosecond);

void BM_kitty_menu(benchmark::State& state) {
    constexpr pix::kitty_place where = {1, 0, 0, 0};
    run(state, [&](counter& c) {
        pix::kitty(c, gfx::pixels(), {0, 0, gfx::W, gfx::H}, SCALE, gfx::palette, where);
    });
}
BENCHMARK(BM_kitty_menu)->Unit(benchmark::kMicrosecond);

}  // namespace
