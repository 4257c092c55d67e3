// Fuzzes the key decoder and the key reads of the input machine over any keyboard bytes.
//
// The first byte holds the switches (bit 0: no more bytes are coming, bit 1: UTF-8) and, with
// the second, the seed of the piece sizes the bytes arrive in; the rest is what was typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "term/input.h"
#include "term/keys.h"

namespace {

constexpr unsigned FINAL_BIT = 1, UTF8_BIT = 2;
constexpr std::size_t HEADER = 2;  // the switches byte and the seed byte
constexpr int CODE_MAX = 255;      // a plain key is its CP866 byte
// A sequence the decoder knows by no name is 0 and 0; every other scan code is documented.
constexpr int SCAN_CODES[] = {0,  59, 60, 61, 62, 63, 64, 65, 66, 67,  68, 71,
                              72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
// A decision taken on a prefix is checked against these prefix lengths near its end...
constexpr std::size_t NEAR = 2;
// ...and these from the start, where short sequences decide.
constexpr std::size_t SHORT = 8;

bool same(const keys::decoded& a, const keys::decoded& b) {
    if (a.used != b.used || a.n != b.n) return false;
    for (int k = 0; k < a.n; ++k)
        if (a.code[k] != b.code[k]) return false;
    return true;
}

bool scan_code(int c) {
    return std::find(std::begin(SCAN_CODES), std::end(SCAN_CODES), c) != std::end(SCAN_CODES);
}

keys::decoded decode(const unsigned char* b, std::size_t len, bool final, bool utf8) {
    keys::decoded d = keys::decode(b, len, final, utf8);
    expect(d.used <= len, "a key takes no more bytes than there are");
    expect(!final || len == 0 || d.used > 0, "with no more bytes coming, a key is taken");
    expect(d.n >= 0 && d.n <= 2, "a key gives at most two codes");
    expect(d.used > 0 || d.n == 0, "bytes waiting for more give no code");
    if (d.n == 1) expect(d.code[0] >= 0 && d.code[0] <= CODE_MAX, "a plain key is a byte");
    if (d.n == 2) expect(d.code[0] == 0 && scan_code(d.code[1]), "a special key is 0, scan code");
    return d;
}

// What was decided on `len` bytes with more to come stands for every shorter prefix that decided.
void prefixes_agree(const unsigned char* b, std::size_t len, bool utf8, const keys::decoded& d) {
    auto check = [&](std::size_t k) {
        if (k == 0 || k >= len) return;
        keys::decoded p = decode(b, k, false, utf8);
        expect(p.used == 0 || same(p, d), "a decision on fewer bytes stands when more come");
    };
    for (std::size_t k = 1; k <= SHORT; ++k) check(k);
    for (std::size_t k = d.used > NEAR ? d.used - NEAR : 1; k <= d.used + NEAR; ++k) check(k);
}

// What a walk over the bytes or the machine reads: the codes, and the answers taken whole.
struct read_out {
    std::vector<int> codes;
    std::vector<std::string> answers;
    bool operator==(const read_out&) const = default;
};

// The codes of a walk over all the bytes, the way the machine takes them.
read_out walk(const unsigned char* b, std::size_t len, bool final, bool utf8) {
    read_out r;
    for (std::size_t at = 0; at < len;) {
        keys::decoded d = decode(b + at, len - at, final, utf8);
        if (!final) prefixes_agree(b + at, len - at, utf8, d);
        if (d.used == 0) break;
        r.codes.insert(r.codes.end(), d.code, d.code + d.n);
        if (d.n == 0) r.answers.emplace_back(reinterpret_cast<const char*>(b + at), d.used);
        at += d.used;
    }
    return r;
}

void take_answers(con::input& in, std::vector<std::string>& answers) {
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    while (in.next_answer(p, n)) answers.emplace_back(reinterpret_cast<const char*>(p), n);
}

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The input machine's keys of the bytes fed in pieces (sizes from the seed, 0 for all at once);
// `paused` says a pause follows each piece. Checks that it ends and takes only what it got.
read_out machine(const unsigned char* b, std::size_t len, bool utf8, std::uint32_t seed,
                 bool paused) {
    static con::input in;
    in.reset();
    in.set_utf8(utf8);
    read_out r;
    std::vector<int>& codes = r.codes;
    std::size_t fed = 0, reads = 0;
    for (bool last = false; !last;) {
        std::size_t piece = seed ? 1 + next(seed) % 16 : len;
        piece = std::min({piece, len - fed, in.room()});
        in.feed(b + fed, piece);
        fed += piece;
        if (fed == len) in.end(), last = true;
        take_answers(in, r.answers);
        int c = 0;
        for (con::input::status s; (s = in.key(c, paused)) == con::input::READY;) {
            take_answers(in, r.answers);
            codes.push_back(c);
            expect(++reads <= 2 * fed, "every key read takes a byte or gives a second code");
        }
        take_answers(in, r.answers);
        expect(in.queued() <= fed, "the machine holds no more than it was given");
    }
    expect(in.queued() == 0, "at the end of input every byte is taken");
    expect(in.answers_dropped() == 0, "an answer is kept while it waits to be taken");
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER) return 0;
    bool final = data[0] & FINAL_BIT, utf8 = data[0] & UTF8_BIT;
    std::uint32_t seed = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) + 1;
    const unsigned char* b = data + HEADER;
    std::size_t len = size - HEADER;
    walk(b, len, final, utf8);
    read_out whole = walk(b, len, true, utf8);
    expect(machine(b, len, utf8, 0, false) == whole, "the machine reads the keys of its bytes");
    expect(machine(b, len, utf8, seed, false) == whole, "the pieces bytes come in do not matter");
    machine(b, len, utf8, seed, true);
    return 0;
}
