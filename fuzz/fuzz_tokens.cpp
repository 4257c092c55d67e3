// Fuzzes the typed-ahead input machine's lines, tokens and keys, and the value grammars and
// prompts that read the tokens.
//
// The first byte holds the switches (bit 0: UTF-8, bit 1: a run of bytes longer than a line the
// machine keeps is put in), the second seeds the reads and the piece sizes, the third says where
// the run goes and how long it is; the rest is what was typed.
//
// A run past LINE_CAP costs a hundred short inputs under the fuzzer's instrumentation, so only
// one input in LONG_SHARE that asks for it gets it, chosen by a hash of all its bytes: any
// mutation changes the hash, so most of an input's offspring are short again. The machine scans
// a line still coming again at each piece, so the run comes whole, with only its edges cut at
// random, and the prompts read the typed bytes without it: over the console's reads of 4 KiB
// it would take seconds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "dialogue/values.h"
#include "os/files.h"
#include "term/console.h"
#include "term/input.h"
#include "text/text.h"

namespace {

constexpr unsigned UTF8_BIT = 1, LONG_BIT = 2;
constexpr std::size_t HEADER = 3;  // switches, seed, the long line's place and length
constexpr std::uint32_t LONG_SHARE = 32;
constexpr std::size_t EDGES = 4;   // the long line is LINE_CAP - 1 .. LINE_CAP + 2 bytes
constexpr std::size_t PIECE = 32;  // the most bytes of a piece, but for the long run
constexpr std::size_t RAGGED = 3;  // the long run's piece ends this many bytes around its end
constexpr int TYP_LIMIT = 9, POST_LIMIT = 19;  // the text fields' limits
constexpr char UNTOUCHED = '#';                // what a field holds before any answer

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// ---- the reference grammars, from their definitions ----------------------------------------
bool ref_float(const std::string& t, float& out) {
    static const std::regex number(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    if (!std::regex_match(t, number)) return false;
    float f = std::strtof(t.c_str(), nullptr);
    if (std::isinf(f)) return false;  // too large for a float
    out = f;
    return true;
}

constexpr long INT_LOW = -32768, INT_HIGH = 32767;
constexpr std::size_t INT_DIGITS = 5;  // no more digits are needed for an int16

bool ref_int(const std::string& t, std::int16_t& out) {
    static const std::regex number(R"([+-]?[0-9]+)");
    if (!std::regex_match(t, number)) return false;
    std::size_t at = t[0] == '+' || t[0] == '-' ? 1 : 0;
    std::size_t lead = t.find_first_not_of('0', at);
    std::string digits = lead == std::string::npos ? "0" : t.substr(lead);
    if (digits.size() > INT_DIGITS) return false;
    long v = std::stol(digits) * (t[0] == '-' ? -1 : 1);
    if (v < INT_LOW || v > INT_HIGH) return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

bool ref_text(std::string_view t, int limit) {
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F) return false;
    return t.size() <= static_cast<std::size_t>(limit);
}

// The grammars against their references; a refusal leaves `out` as it was.
void grammars(const std::string& t, int limit) {
    constexpr float FLOAT_MARK = -7.25f;
    constexpr std::int16_t INT_MARK = -7;
    float f = FLOAT_MARK, rf = FLOAT_MARK;
    bool ok = val::parse_float(t, f) == val::OK;
    expect(ok == ref_float(t, rf), "parse_float takes what its grammar says");
    expect(std::memcmp(&f, &rf, sizeof f) == 0, "parse_float gives the nearest float or nothing");
    std::int16_t i = INT_MARK, ri = INT_MARK;
    ok = val::parse_int(t, i) == val::OK;
    expect(ok == ref_int(t, ri) && i == ri, "parse_int takes what its grammar says, or nothing");
    for (int lim : {TYP_LIMIT, POST_LIMIT, limit})
        expect((val::check_text(t, lim) == val::OK) == ref_text(t, lim), "check_text's rule");
}

// ---- the input machine, fed in pieces --------------------------------------------------------
enum op { TOKEN, KEY, DROP };

// What was typed: the bytes, and where the long run lies in them (empty when there is none).
struct typed_input {
    std::string bytes;
    std::size_t run_at = 0, run_end = 0;
};

struct script {
    std::uint32_t ops;     // seeds the reads
    std::uint32_t pieces;  // seeds the piece sizes; 0: as much as there is room for
};

// The size of the next piece from `fed` on.
std::size_t piece_of(const typed_input& t, std::size_t fed, std::uint32_t& s) {
    std::size_t r = next(s);
    if (fed < t.run_at || fed >= t.run_end) return 1 + r % PIECE;
    std::size_t to_end = t.run_end - fed;
    return to_end > RAGGED ? to_end - r % RAGGED : 1 + r % to_end;
}

// Of every 20 reads, 12 take tokens, 5 keys, and 3 drop the rest of a line.
constexpr std::uint32_t OPS = 20, TOKENS = 12, KEYS = 5;

op op_of(std::uint32_t& s) {
    std::uint32_t r = next(s) % OPS;
    return r < TOKENS ? TOKEN : r < TOKENS + KEYS ? KEY : DROP;
}

constexpr std::string_view TOKEN_SEEN = "token ";

// Runs one read; false when it needs more bytes. Every result goes into `seen`.
bool run(con::input& in, op o, std::vector<std::string>& seen, bool& done) {
    if (o == DROP) {
        in.drop_line();
        seen.push_back("drop");
        return true;
    }
    if (o == KEY) {
        int c = 0;
        auto s = in.key(c);
        if (s == con::input::NEED_MORE) return false;
        seen.push_back(s == con::input::END ? "no key" : "key " + std::to_string(c));
        return true;
    }
    con::typed t;
    auto s = in.token(t);
    if (s == con::input::NEED_MORE) return false;
    done = s == con::input::END;
    expect(t.text.size() <= con::TOKEN_MAX, "a token is never longer than TOKEN_MAX");
    expect(!t.too_long || t.text.empty(), "nothing of a token too long is kept");
    seen.push_back(done         ? "end"
                   : t.too_long ? "too long"
                                : std::string(TOKEN_SEEN) + std::string(t.text));
    return true;
}

// What the machine took out as answers since it was last asked, in order, after what was read.
void take_answers(con::input& in, std::vector<std::string>& answers) {
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    while (in.next_answer(p, n)) answers.emplace_back(reinterpret_cast<const char*>(p), n);
}

// Every read the script makes over the bytes, until the tokens run out, and then every answer
// taken out of them, in the order they were taken. Not with a long run: an answer inside a line
// too long to keep goes with the line or comes out of it as the pieces fall (what is read is
// the same either way).
std::vector<std::string> reads(const typed_input& t, bool utf8, script sc) {
    std::string_view bytes = t.bytes;
    static con::input in;
    in.reset();
    in.set_utf8(utf8);
    if (bytes.empty()) in.end();
    std::vector<std::string> seen, answers;
    std::size_t fed = 0, limit = 4 * bytes.size() + 16;  // every read but a few takes a byte
    bool done = false;
    op o = op_of(sc.ops);
    while (!done && seen.size() < limit) {
        bool read = run(in, o, seen, done);
        take_answers(in, answers);
        if (read) {
            o = op_of(sc.ops);
            continue;
        }
        expect(!in.ended(), "after the end of input no read waits");
        std::size_t piece = sc.pieces ? piece_of(t, fed, sc.pieces) : in.room();
        piece = std::min({piece, bytes.size() - fed, in.room()});
        expect(piece > 0, "a waiting machine has room");
        in.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + fed, piece);
        fed += piece;
        if (fed == bytes.size()) in.end();
        take_answers(in, answers);
    }
    expect(in.answers_dropped() == 0, "an answer is kept while it waits to be taken");
    if (t.run_at == t.run_end)
        for (const std::string& a : answers) seen.push_back("answer " + a);
    return seen;
}

// ---- the prompts, over the console ---------------------------------------------------------
enum kind { TYP, POST, FLOAT, INT };
constexpr int KINDS = 4;

struct answers {
    std::vector<std::string> got;  // each answer taken, and the fields after each
    char typ[TYP_LIMIT + 1], post[POST_LIMIT + 1];
    answers() {
        std::memset(typ, UNTOUCHED, sizeof typ);
        std::memset(post, UNTOUCHED, sizeof post);
    }
    char* field(kind k) { return k == TYP ? typ : post; }
    void note(const std::string& what) {
        std::string fields = std::string(typ, sizeof typ) + "|" + std::string(post, sizeof post);
        got.push_back(what + "|" + fields);
    }
};

int limit_of(kind k) { return k == TYP ? TYP_LIMIT : POST_LIMIT; }

std::string bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return "float " + std::to_string(u);
}

void ask_console(kind k, answers& r) {
    if (k == TYP || k == POST) {
        val::ask_text("text ", r.field(k), limit_of(k));
        r.note("text");
    } else if (k == FLOAT) {
        r.note(bits(val::ask_float("float ")));
    } else {
        r.note("int " + std::to_string(val::ask_int("int ")));
    }
}

// The same prompts as the rule says they go: each refused answer drops the rest of its line and
// changes nothing, and the first answer that passes is taken.
struct model {
    con::input& in;
    std::string_view bytes;
    std::size_t fed = 0;

    bool token(con::typed& t) {
        for (;;) {
            auto s = in.token(t);
            if (s != con::input::NEED_MORE) return s == con::input::READY;
            std::size_t piece = std::min(bytes.size() - fed, in.room());
            expect(piece > 0 || fed == bytes.size(), "a waiting machine has room");
            in.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + fed, piece);
            fed += piece;
            if (fed == bytes.size()) in.end();
        }
    }

    bool text(char* field, int limit) {
        for (con::typed t; token(t); in.drop_line()) {
            if (t.too_long || !ref_text(t.text, limit)) continue;
            std::memcpy(field, t.text.data(), t.text.size());
            field[t.text.size()] = '\0';
            return true;
        }
        return false;
    }

    template <class V, class F>
    bool number(V& v, F parse) {
        for (con::typed t; token(t); in.drop_line())
            if (!t.too_long && parse(std::string(t.text), v)) return true;
        return false;
    }

    bool ask(kind k, answers& r) {
        float f = 0;
        std::int16_t i = 0;
        if (k == TYP || k == POST) {
            if (!text(r.field(k), limit_of(k))) return false;
            r.note("text");
        } else if (k == FLOAT) {
            if (!number(f, ref_float)) return false;
            r.note(bits(f));
        } else {
            if (!number(i, ref_int)) return false;
            r.note("int " + std::to_string(i));
        }
        return true;
    }
};

int scratch_file() {
    static int fd = -1;
    if (fd >= 0) return fd;
    char name[fio::PATH_CAP];
    std::snprintf(name, sizeof name, "%s/equipdb-fuzz-XXXXXX", scratch_place());
    fd = ::mkstemp(name);
    expect(fd >= 0, "a scratch file can be made");
    ::unlink(name);
    return fd;
}

void put_in(int fd, std::string_view bytes) {
    expect(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "the scratch file empties");
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t w = ::write(fd, bytes.data() + at, bytes.size() - at);
        expect(w > 0 || errno == EINTR, "the scratch file takes the input");
        if (w > 0) at += static_cast<std::size_t>(w);
    }
    ::lseek(fd, 0, SEEK_SET);
}

void prompts(std::string_view bytes, bool utf8, std::uint32_t seed) {
    static int null = ::open("/dev/null", O_WRONLY);
    int fd = scratch_file();
    put_in(fd, bytes);
    text::set_utf8(utf8);
    con::attach(fd, null);
    answers real, ref;
    std::uint32_t s = seed;
    try {
        for (;;) ask_console(static_cast<kind>(next(s) % KINDS), real);
    } catch (const failure& f) {
        expect(std::strcmp(f.line, "end of input") == 0 && !*f.word,
               "running out of input is the failure \"end of input\"");
    }
    static con::input in;
    in.reset();
    in.set_utf8(utf8);
    model m{in, bytes};
    s = seed;
    while (m.ask(static_cast<kind>(next(s) % KINDS), ref)) {
    }
    expect(real.got == ref.got, "a refused answer changes nothing, a taken one is the token");
    expect(std::memcmp(real.typ, ref.typ, sizeof ref.typ) == 0, "the text fields end alike");
    expect(std::memcmp(real.post, ref.post, sizeof ref.post) == 0, "the text fields end alike");
}

// FNV-1a: every byte moves it.
std::uint32_t hash(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t BASIS = 2166136261u, PRIME = 16777619u;
    std::uint32_t h = BASIS;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * PRIME;
    return h;
}

bool gets_long_run(const std::uint8_t* data, std::size_t size) {
    return (data[0] & LONG_BIT) && hash(data, size) % LONG_SHARE == 0;
}

typed_input typed_bytes(const std::uint8_t* data, std::size_t size) {
    typed_input t{std::string(reinterpret_cast<const char*>(data) + HEADER, size - HEADER)};
    if (!gets_long_run(data, size)) return t;
    t.run_at = t.bytes.size() * data[2] / 256;
    t.run_end = t.run_at + con::LINE_CAP - 1 + data[2] % EDGES;
    t.bytes.insert(t.run_at, t.run_end - t.run_at, 'a');
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER) return 0;
    bool utf8 = data[0] & UTF8_BIT;
    std::uint32_t seed = (static_cast<std::uint32_t>(data[0]) << 16 | data[1] << 8 | data[2]) + 1;
    typed_input typed = typed_bytes(data, size);
    int limit = static_cast<int>(seed % (con::TOKEN_MAX + 2));  // a text limit, up to past a token
    std::vector<std::string> whole = reads(typed, utf8, {seed, 0});
    expect(reads(typed, utf8, {seed, seed * 7 + 1}) == whole,
           "the pieces the bytes come in do not change what is read");
    for (const std::string& r : whole)
        if (r.rfind(TOKEN_SEEN, 0) == 0) grammars(r.substr(TOKEN_SEEN.size()), limit);
    std::string_view original(reinterpret_cast<const char*>(data) + HEADER, size - HEADER);
    prompts(original, utf8, seed);
    return 0;
}
