// Speed of the matcher and of a whole selection over a full database of 316 records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue/fields.h"
#include "select/select.h"
#include "storage/storage.h"
#include "term/console.h"

namespace {

// ---- the matcher ---------------------------------------------------------------------------
struct pair {
    const char* pattern;
    const char* text;
};
const pair PAIRS[] = {
    {"ABCDEFGHI", "ABCDEFGHI"},                      // a full-width match, every byte compared
    {"QQQQQQQQQQQQQQQQQQQ", "QQQQQQQQQQQQQQQQQQQ"},  // the widest pattern a supplier takes
    {"X*", "XYZXYZXYZXYZXYZXYZX"},                   // decided at the asterisk
    {"?????????", "ABCDEFGH"},                       // the text runs out first
    {"Z", "ABCDEFGHIJKLMNOPQRS"},                    // decided at the first byte
};

void BM_por(benchmark::State& state) {
    const pair& p = PAIRS[state.range(0)];
    for (auto _ : state) {
        m = p.pattern;
        m2 = p.text;
        benchmark::DoNotOptimize(por());
    }
}
BENCHMARK(BM_por)->DenseRange(0, std::size(PAIRS) - 1);

// ---- a whole selection ---------------------------------------------------------------------
// A database of MAXREC records in a scratch directory, and the console reading a scripted
// dialogue from a file and writing to /dev/null, as the program would on a pipe.
class bench_db {
   public:
    bench_db() {
        char tmpl[] = "/tmp/equipdb-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        dir_ = tmpl;
        if (::chdir(dir_.c_str()) != 0) std::abort();
        std::strcpy(filename, "bench.db");
        std::FILE* f = std::fopen(filename, "wb");
        std::int16_t q = MAXREC;
        std::fwrite(&q, sizeof q, 1, f);
        for (int i = 0; i < MAXREC; ++i) {
            sp r{};
            r.n = static_cast<std::int16_t>(i + 1);
            std::snprintf(r.typ, sizeof r.typ, "%s%d", i % 2 ? "AB" : "CD", i);
            std::snprintf(r.post, sizeof r.post, "P%d", i);
            r.d = static_cast<float>(i % 50);
            for (int k = 0; k < NSPEEDS; ++k) r.v[k] = static_cast<float>(i % 7 + k);
            r.mas = static_cast<float>(i % 10);
            std::fwrite(&r, sizeof r, 1, f);
        }
        std::fclose(f);
        null_ = ::open("/dev/null", O_WRONLY);
    }
    ~bench_db() {
        ::close(null_);
        ::unlink((dir_ + "/bench.db").c_str());
        ::rmdir(dir_.c_str());
    }

    // The script in a file of its own: the criteria, then a key for every wait there can be.
    int script(const std::string& criteria) const {
        std::string path = dir_ + "/script";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        std::string s = criteria + std::string(MAXREC + 1, 'k');
        if (::write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
        ::unlink(path.c_str());
        return fd;
    }
    int null() const { return null_; }

   private:
    std::string dir_;
    int null_ = -1;
};

const bench_db& db() {
    static bench_db b;
    return b;
}

std::string zeros(int from, int to) {
    std::string s;
    for (int k = from; k < to; ++k) s += "0\n";
    return s;
}

void run_search(benchmark::State& state, const std::string& criteria) {
    int in = db().script(criteria);
    for (auto _ : state) {
        ::lseek(in, 0, SEEK_SET);
        con::attach(in, db().null());
        search();
    }
    con::attach(0, 1);
    ::close(in);
    state.SetItemsProcessed(state.iterations() * MAXREC);
}

// Every criterion off: every record is shown, so this is mostly the cost of showing.
void BM_search_all_shown(benchmark::State& state) { run_search(state, zeros(0, NFIELDS)); }
BENCHMARK(BM_search_all_shown)->Unit(benchmark::kMicrosecond);

// Two patterns, a diameter range and a mass range: every criterion of every record is tested
// and 7 records are shown, so this is mostly the cost of the scan.
void BM_search_few_shown(benchmark::State& state) {
    std::string c = "AB*\n10 12\n" + zeros(2, NFIELDS - 2) + "0.5 1.5\nP?*\n";
    run_search(state, c);
}
BENCHMARK(BM_search_few_shown)->Unit(benchmark::kMicrosecond);

// Nothing passes: the scan alone.
void BM_search_none_shown(benchmark::State& state) {
    run_search(state, "0\n20 10\n" + zeros(2, NFIELDS));
}
BENCHMARK(BM_search_none_shown)->Unit(benchmark::kMicrosecond);

}  // namespace
