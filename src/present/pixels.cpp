// Terminal images: the sixel and kitty encoders of a frame rectangle, streamed into a sink.
#include "present/pixels.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "gfx/graphics.h"

namespace pix {
namespace {

constexpr std::uint8_t INDEX = 0x0F;  // the bits of a pixel that name a palette colour
constexpr int COLOURS = 16;

// Collects bytes and hands them to the sink PIECE at a time.
class writer {
   public:
    explicit writer(sink& s) : s_(s) {}
    ~writer() { flush(); }
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    void put(char c) {
        if (n_ == PIECE) flush();
        b_[n_++] = c;
    }
    void put(std::string_view t) {
        while (!t.empty()) {
            if (n_ == PIECE) flush();
            std::size_t k = std::min(t.size(), PIECE - n_);
            std::memcpy(b_ + n_, t.data(), k);
            n_ += k;
            t.remove_prefix(k);
        }
    }
    void num(long v) {
        char t[24];
        auto end = std::to_chars(t, t + sizeof t, v).ptr;
        put(std::string_view(t, static_cast<std::size_t>(end - t)));
    }
    void flush() {
        if (n_) s_.put(b_, n_);
        n_ = 0;
    }

   private:
    sink& s_;
    char b_[PIECE];
    std::size_t n_ = 0;
};

// The part of r inside a frame of `n` pixels; empty when r misses it.
rect clip(rect r, std::size_t n) {
    int rows = static_cast<int>(n / gfx::W);
    int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
    long x1 = static_cast<long>(r.x) + r.w, y1 = static_cast<long>(r.y) + r.h;
    if (x1 > gfx::W) x1 = gfx::W;
    if (y1 > rows) y1 = rows;
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// The clipped rectangle, or nothing to draw (w == 0).
rect usable(std::span<const std::uint8_t> frame, rect r, int scale) {
    if (scale < 1 || scale > MAX_SCALE) return {0, 0, 0, 0};
    return clip(r, frame.size());
}

std::uint8_t at(std::span<const std::uint8_t> frame, int x, int y) {
    return frame[static_cast<std::size_t>(y) * gfx::W + static_cast<std::size_t>(x)] & INDEX;
}

// ---- sixel ---------------------------------------------------------------------------------
// P1 = 0 leaves the pixel shape to the raster attributes, which ask for square pixels.
// P2 = 1 keeps whatever the screen shows where a sixel bit is 0, instead of first filling the
// image with a background colour that each terminal chooses its own way. Every pixel of the
// rectangle is set by the one colour it has, so the whole rectangle is painted all the same, and
// the rows of the last band below the rectangle (a height that is not a multiple of 6) have only
// 0 bits, so they stay as they were.
constexpr std::string_view SIXEL_START = "\x1bP0;1q";
constexpr std::string_view ST = view(STRING_END);
constexpr int BAND = 6;        // rows of a sixel; bit k is row k from the band's top
constexpr char BLANK = '?';    // the sixel with no bit set; '?' + bits is the sixel
constexpr int MIN_REPEAT = 4;  // "!4x" is 3 bytes against "xxxx": shorter from four on
constexpr int PERCENT = 100;
constexpr int FULL = 255;

// 0..255 as the nearest whole percent: 170 -> 67, 85 -> 33.
int percent(std::uint8_t v) { return (v * PERCENT + FULL / 2) / FULL; }

// Every register defined, so no terminal's default colours ever show: "#i;2;r;g;b" in percent.
void registers(writer& o, std::span<const rgb, 16> pal) {
    for (int i = 0; i < COLOURS; ++i) {
        const rgb& c = pal[static_cast<std::size_t>(i)];
        o.put('#');
        o.num(i);
        o.put(";2;");
        o.num(percent(c.r));
        o.put(';');
        o.num(percent(c.g));
        o.put(';');
        o.num(percent(c.b));
    }
}

// One band's sixels, per colour and source column, and the colours that occur in it; `rows`
// has the bit of every row the image has in this band, which the fill at its right sets.
struct band {
    std::uint8_t bits[COLOURS][gfx::W];
    std::uint16_t present;
    std::uint8_t rows;
};

// Fills b with terminal rows top .. top+5 of the scaled rectangle (fewer at its bottom), the
// rows below it down to `height` in the fill colour.
void fill(band& b, std::span<const std::uint8_t> frame, rect r, int scale, int top, int height) {
    std::memset(&b, 0, sizeof b);
    for (int k = 0; k < BAND && top + k < height; ++k) {
        const auto bit = static_cast<std::uint8_t>(1 << k);
        b.rows |= bit;
        bool below = top + k >= r.h * scale;
        int y = r.y + (top + k) / scale;
        for (int c = 0; c < r.w; ++c) {
            std::uint8_t p = below ? 0 : at(frame, r.x + c, y);
            b.bits[p][c] |= bit;
            b.present |= static_cast<std::uint16_t>(1 << p);
        }
    }
}

// n copies of the sixel `bits`, as a repeat where that is shorter.
void run(writer& o, std::uint8_t bits, int n) {
    char ch = static_cast<char>(BLANK + bits);
    if (n >= MIN_REPEAT) {
        o.put('!');
        o.num(n);
        o.put(ch);
        return;
    }
    while (n-- > 0) o.put(ch);
}

// Runs of equal sixels, joined as they come.
struct runs {
    writer& o;
    std::uint8_t bits = 0;
    int n = 0;
    void add(std::uint8_t b, int k) {
        if (k <= 0) return;
        if (n > 0 && b != bits) end();
        bits = b;
        n += k;
    }
    void end() {
        if (n > 0) run(o, bits, n);
        n = 0;
    }
};

// One colour's row of sixels, each source column `scale` wide, then `pad` pixels of the sixel
// `rows` (the fill at the right); blanks at the end are left out, since the next "$" or "-"
// goes back to the left edge anyway.
void colour_row(writer& o, const std::uint8_t* bits, int w, int scale, int pad, std::uint8_t rows) {
    if (pad == 0)
        while (w > 0 && bits[w - 1] == 0) --w;
    runs r{o};
    for (int c = 0; c < w; ++c) r.add(bits[c], scale);
    r.add(rows, pad);
    r.end();
}

// The colours of a band that occur in it, "$" between them; the fill at the right is colour
// 0's.
void emit(writer& o, const band& b, int w, int scale, int pad) {
    bool first = true;
    const int present = b.present | (pad > 0 ? 1 : 0);
    for (int p = 0; p < COLOURS; ++p) {
        if (!(present >> p & 1)) continue;
        if (!first) o.put('$');
        first = false;
        o.put('#');
        o.num(p);
        colour_row(o, b.bits[p], w, scale, p == 0 ? pad : 0, b.rows);
    }
}

// ---- kitty ---------------------------------------------------------------------------------
// The pixels go as zlib-compressed RGB (o=z), already scaled: a frame of a few colours in long
// runs shrinks to a few kilobytes, and the terminal never smooths what it would scale itself.
constexpr std::string_view APC = view(KITTY_OPEN);
constexpr int CHUNK = 4096;               // the most base64 bytes a terminal takes in one chunk
constexpr int CHUNK_RAW = CHUNK / 4 * 3;  // the compressed bytes that fill one chunk exactly
constexpr int LEVEL = 6;
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 of p[0..n), '=' padded.
void base64(writer& o, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(p[i]) << 16;
        if (i + 1 < n) v |= static_cast<unsigned>(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        o.put(B64[v >> 18 & 63]);
        o.put(B64[v >> 12 & 63]);
        o.put(i + 1 < n ? B64[v >> 6 & 63] : '=');
        o.put(i + 2 < n ? B64[v & 63] : '=');
    }
}

// The compressed bytes of one transmission, cut into chunks as they come. A chunk goes out
// only once a byte after it is known, so that each says rightly whether more follow.
// q=2: no reply at all, not even an error; a reply would arrive on the keyboard input.
// C=1: the cursor stays where it was, so the text the presenter places next lands where it
//      means and an image near the bottom does not scroll the screen.
class chunks {
   public:
    chunks(writer& o, int w, int h, const kitty_place& where) : o_(o), w_(w), h_(h), at_(where) {}

    void add(const unsigned char* p, std::size_t n) {
        while (n > 0) {
            if (held_ == sizeof buf_) send(CHUNK_RAW, true);
            std::size_t k = std::min(n, sizeof buf_ - held_);
            std::memcpy(buf_ + held_, p, k);
            held_ += k;
            p += k;
            n -= k;
        }
    }
    void finish() {
        while (held_ > static_cast<std::size_t>(CHUNK_RAW)) send(CHUNK_RAW, true);
        send(held_, false);
    }

   private:
    void send(std::size_t n, bool more) {
        o_.put(APC);
        if (k_++ == 0) {
            o_.put("a=T,f=24,o=z,s=");
            o_.num(w_);
            o_.put(",v=");
            o_.num(h_);
            o_.put(",i=");
            o_.num(static_cast<long>(at_.id));
            o_.put(",q=2,C=1,X=");
            o_.num(at_.x);
            o_.put(",Y=");
            o_.num(at_.y);
            o_.put(",z=");
            o_.num(at_.z);
            o_.put(',');
        }
        o_.put(more ? "m=1;" : "m=0;");
        base64(o_, buf_, n);
        o_.put(ST);
        std::memmove(buf_, buf_ + n, held_ - n);
        held_ -= n;
    }

    writer& o_;
    int w_, h_;
    const kitty_place& at_;
    int k_ = 0;
    unsigned char buf_[CHUNK_RAW + 1];  // a full chunk and the byte that says more follow
    std::size_t held_ = 0;
};

}  // namespace

void sixel(sink& out, std::span<const std::uint8_t> frame, rect r, int scale,
           std::span<const rgb, 16> pal, extent at_least) {
    r = usable(frame, r, scale);
    if (r.w == 0) return;
    const int w = std::max(r.w * scale, at_least.w), h = std::max(r.h * scale, at_least.h);
    writer o(out);
    o.put(SIXEL_START);
    o.put("\"1;1;");
    o.num(w);
    o.put(';');
    o.num(h);
    registers(o, pal);
    band b;
    for (int top = 0; top < h; top += BAND) {
        if (top) o.put('-');  // none after the last band: the cursor stays on the image
        fill(b, frame, r, scale, top, h);
        emit(o, b, r.w, scale, w - r.w * scale);
    }
    o.put(ST);
}

void kitty(sink& out, std::span<const std::uint8_t> frame, rect r, int scale,
           std::span<const rgb, 16> pal, const kitty_place& where) {
    r = usable(frame, r, scale);
    if (r.w == 0) return;
    writer o(out);
    const int w = r.w * scale, h = r.h * scale;
    chunks c(o, w, h, where);
    z_stream z{};
    if (deflateInit(&z, LEVEL) != Z_OK) return;
    unsigned char row[gfx::W * MAX_SCALE * 3];
    unsigned char packed[PIECE];
    // One scaled row of RGB, given `scale` times, as each frame row is `scale` rows high.
    auto give = [&](const unsigned char* p, std::size_t n, int flush) {
        z.next_in = const_cast<unsigned char*>(p);
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = packed;
            z.avail_out = sizeof packed;
            deflate(&z, flush);
            c.add(packed, sizeof packed - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < r.h; ++y) {
        unsigned char* q = row;
        for (int x = 0; x < r.w; ++x) {
            const rgb& v = pal[at(frame, r.x + x, r.y + y)];
            for (int k = 0; k < scale; ++k) *q++ = v.r, *q++ = v.g, *q++ = v.b;
        }
        for (int k = 0; k < scale; ++k) give(row, static_cast<std::size_t>(w) * 3, Z_NO_FLUSH);
    }
    give(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    c.finish();
}

void kitty_delete(sink& out, std::uint32_t id) {
    writer o(out);
    o.put(APC);
    o.put("a=d,d=I,i=");
    o.num(static_cast<long>(id));
    o.put(",q=2");
    o.put(ST);
}

}  // namespace pix
