// Fuzzes por, the wildcard matcher, against a matcher written straight from its rule.
//
// The data is the pattern, a NUL, then the text (up to a second NUL or the end). Each lies in a
// buffer of exactly its length and its NUL, so a cursor that runs past a NUL reads outside.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common.h"
#include "select/select.h"

namespace {

constexpr char ANY_ONE = '?';
constexpr char THE_REST = '*';

// The rule, said as what a match is rather than how to walk: before the first '*' the pattern
// and the text agree position by position ('?' stands for any one character); without a '*'
// both have the same length; with one, the text has at least one character at the '*' and
// whatever follows the '*' in either does not count.
bool rule(std::string_view pat, std::string_view txt) {
    std::size_t star = pat.find(THE_REST);
    std::size_t head = star == std::string_view::npos ? pat.size() : star;
    if (txt.size() < head) return false;
    for (std::size_t i = 0; i < head; ++i)
        if (pat[i] != ANY_ONE && pat[i] != txt[i]) return false;
    return star == std::string_view::npos ? txt.size() == head : txt.size() > head;
}

std::unique_ptr<char[]> nul_ended(std::string_view s) {
    auto b = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(b.get(), s.data(), s.size());
    b[s.size()] = '\0';
    return b;
}

// The bytes up to the next NUL from `at`, which then moves past it.
std::string_view cut(std::string_view data, std::size_t& at) {
    std::size_t end = data.find('\0', at);
    if (end == std::string_view::npos) end = data.size();
    std::string_view s = data.substr(at, end - at);
    at = end < data.size() ? end + 1 : end;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    std::string_view pat = cut(all, at), txt = cut(all, at);
    auto p = nul_ended(pat), t = nul_ended(txt);
    m = p.get();
    m2 = t.get();
    int got = por();
    expect(got == 0 || got == 1, "por answers 0 or 1");
    expect(got == rule(pat, txt), "por agrees with the rule");
    std::size_t pm = static_cast<std::size_t>(m - p.get()),
                tm = static_cast<std::size_t>(m2 - t.get());
    expect(m >= p.get() && pm <= pat.size(), "the pattern cursor stops within the pattern");
    expect(m2 >= t.get() && tm <= txt.size(), "the text cursor stops within the text");
    expect(pm == tm, "both cursors walk together");
    return 0;
}
