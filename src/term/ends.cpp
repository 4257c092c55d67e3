// Ends: a small parser of the control strings in the output, and the bytes that close them.
#include "term/ends.h"

#include <csignal>
#include <cstring>

namespace ends {
namespace {

constexpr char ESC = '\x1b';
constexpr std::size_t QUAD = 4;  // base64 comes in quads: a cut one is filled up with 'A's
constexpr std::size_t ID_MAX = 11;

enum state : unsigned char { GROUND, ESCAPE, STRING, STRING_ESC };

// Where the stream stands. Only the kitty graphics command (APC starting with 'G') is read
// inside: its keys "k=v,k=v" up to ';', then how much payload followed.
struct tracker {
    state st = GROUND;
    bool apc = false;                   // the open string began with ESC _
    bool first = false;                 // its first byte is next
    bool graphics = false;              // it is a kitty graphics command
    bool keys = false;                  // in the command's keys, before ';'
    char key = 0;                       // the key being read; 0 between keys
    bool value = false;                 // past the key's '='
    std::size_t digits = 0;             // characters of the value so far
    bool more = false;                  // the command says m=1: more chunks follow
    bool quiet = false;                 // it has a q= key
    std::size_t payload = 0;            // payload bytes of the command so far
    char id[ID_MAX + 1] = {};           // the command's i=, as written
    bool transfer = false;              // a chunk with m=1 has ended: the transfer waits for more
    char transfer_id[ID_MAX + 1] = {};  // the i= of its first chunk

    void commit() {
        key = 0;
        value = false;
        digits = 0;
    }
    void key_byte(char c) {
        if (c == ';') {
            commit();
            keys = false;
        } else if (c == ',') {
            commit();
        } else if (c == '=' && !value) {
            value = true;
        } else if (!value) {
            key = c;
            if (c == 'i') id[0] = 0;
            if (c == 'q') quiet = true;
        } else {
            if (key == 'm') more = c == '1';
            if (key == 'i' && digits < ID_MAX) id[digits] = c, id[digits + 1] = 0;
            ++digits;
        }
    }
    void begin_string(bool is_apc) {
        st = STRING;
        apc = is_apc;
        first = true;
        graphics = false;
    }
    void begin_command() {
        graphics = keys = true;
        commit();
        more = quiet = false;
        payload = 0;
        id[0] = 0;
    }
    void end_string() {
        st = GROUND;
        if (!graphics) return;
        graphics = false;
        if (!transfer) std::memcpy(transfer_id, id, sizeof id);
        transfer = more;
    }
    void escape(char c) {
        if (c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X')
            begin_string(c == '_');
        else
            st = c == ESC ? ESCAPE : GROUND;
    }
    void step(char c) {
        switch (st) {
            case GROUND:
                if (c == ESC) st = ESCAPE;
                break;
            case ESCAPE:
                escape(c);
                break;
            case STRING:
                if (c == ESC) {
                    st = STRING_ESC;
                } else if (first) {
                    first = false;
                    if (apc && c == 'G') begin_command();
                } else if (graphics) {
                    if (keys)
                        key_byte(c);
                    else
                        ++payload;
                }
                break;
            case STRING_ESC:
                if (c == '\\') {
                    end_string();
                } else {  // an ESC that is no terminator ends the string and begins anew
                    graphics = false;
                    st = GROUND;
                    escape(c);
                }
                break;
        }
    }
    void feed(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) step(p[i]);
    }
    bool open() const { return st == STRING || st == STRING_ESC || transfer; }
};

// All the tracker keeps; reset() puts it back.
struct kept {
    tracker now;                    // the stream as the program has sent it
    volatile sig_atomic_t cut = 0;  // closing() was written: the terminal has nothing open
    char closers[256];              // what closing() hands out
};
kept the;

// Builds the closing bytes into closers[] while stepping `t`, a copy, through them.
struct builder {
    tracker& t;
    std::size_t n = 0;
    void put(const char* s) {
        for (; *s && n < sizeof the.closers; ++s) {
            the.closers[n++] = *s;
            t.step(*s);
        }
    }
};

// A kitty command cut inside its keys is ended with q=2 among them, so that the terminal,
// which may take it as a whole command, answers nothing on the keyboard input.
void end_keys(builder& b) {
    tracker& t = b.t;
    const bool in_key = t.key != 0, in_q = t.key == 'q', quiet = t.quiet;
    if (in_key && !t.value) b.put("=");
    if (t.value && t.digits == 0) b.put(in_q ? "2" : "0");
    if (quiet) return;
    if (in_key) b.put(",");
    b.put("q=2");
}

}  // namespace

void wrote(const char* p, std::size_t n) { the.now.feed(p, n); }

const char* closing(std::size_t& n) {
    n = 0;
    if (the.cut || !the.now.open()) return the.closers;
    tracker t = the.now;
    builder b{t};
    if (t.st == STRING_ESC) {
        b.put("\\");
    } else if (t.st == STRING) {
        if (t.graphics && t.keys)
            end_keys(b);
        else if (t.graphics)
            for (std::size_t k = t.payload % QUAD; k != 0 && k < QUAD; ++k) b.put("A");
        b.put("\x1b\\");
    }
    // The image a cut command or transfer was loading: of the transfer's first chunk, else the
    // command's own.
    char id[ID_MAX + 1] = {};
    if (the.now.transfer || the.now.graphics)
        std::memcpy(id, the.now.transfer ? the.now.transfer_id : the.now.id, sizeof id);
    if (t.transfer) b.put("\x1b_Gm=0;\x1b\\");
    if (id[0]) {
        b.put("\x1b_Ga=d,d=I,i=");
        b.put(id);
        b.put(",q=2\x1b\\");
    }
    the.cut = 1;
    n = b.n;
    return the.closers;
}

std::size_t cut_rest(const char* p, std::size_t n) {
    if (!the.cut) return 0;
    std::size_t k = 0;
    while (k < n && the.now.open()) the.now.step(p[k++]);
    if (!the.now.open()) the.cut = 0;
    return k;
}

void reset() {
    the.now = tracker{};
    the.cut = 0;
}

}  // namespace ends
