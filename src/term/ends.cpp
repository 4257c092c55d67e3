// Ends: a small parser of the control strings in the output, and the bytes that close them.
#include "term/ends.h"

#include <cstring>

namespace ends {
namespace {

constexpr std::size_t QUAD = 4;  // base64 comes in quads: a cut one is filled up with 'A's
// Builds the closing bytes into closers[] while stepping `t`, a copy, through them.
struct builder {
    tracker& t;
    char* closers;
    std::size_t n = 0;
    void put(const char* s) {
        for (; *s && n < sizeof(stream::closers); ++s) {
            closers[n++] = *s;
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

void wrote(stream& sent, const char* p, std::size_t n) { sent.now.feed(p, n); }

const char* closing(stream& sent, std::size_t& n) {
    n = 0;
    if (sent.cut || !sent.now.open()) return sent.closers;
    tracker t = sent.now;
    builder b{t, sent.closers};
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
    if (sent.now.transfer || sent.now.graphics)
        std::memcpy(id, sent.now.transfer ? sent.now.transfer_id : sent.now.id, sizeof id);
    if (t.transfer) b.put("\x1b_Gm=0;\x1b\\");
    if (id[0]) {
        b.put("\x1b_Ga=d,d=I,i=");
        b.put(id);
        b.put(",q=2\x1b\\");
    }
    sent.cut = 1;
    n = b.n;
    return sent.closers;
}

std::size_t cut_rest(stream& sent, const char* p, std::size_t n) {
    if (!sent.cut) return 0;
    std::size_t k = 0;
    while (k < n && sent.now.open()) sent.now.step(p[k++]);
    if (!sent.now.open()) sent.cut = 0;
    return k;
}

}  // namespace ends
