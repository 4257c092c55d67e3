// Test decoders for terminal image bytes: sixel strings and kitty graphics commands.
#include "support/imagedecode.h"

#include <zlib.h>

#include <cmath>

namespace decode {

// Turns terminal image bytes back into RGB pixels, and puts the first thing it cannot accept as
// text in the result's `error`. Both decoders read through a cursor that only moves forward. For
// sixel, sixel_body hands controls to sixel_state, which writes pixels, registers and counters
// straight into the result; raster attributes must come before data, because they size the
// buffers. For kitty, the commands are split first, then the chunks are checked and joined, and
// the joined text goes through base64, unzip if compressed, and a size check before the pixels are
// copied.
colour image::at(int x, int y) const {
    std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
        3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

namespace {

constexpr int MAX_SIDE = 16384;       // larger than any screen: a guard against a wild size
constexpr long MAX_NUMBER = 1 << 20;  // numbers are clamped here so they cannot overflow
constexpr int REGISTERS = 256;
constexpr int SIXEL_ROWS = 6;
constexpr char SIXEL_FIRST = '?', SIXEL_LAST = '~';
constexpr std::size_t KITTY_CHUNK = 4096;

// A read position in the bytes.
struct cursor {
    std::string_view s;
    std::size_t i = 0;
    bool end() const { return i >= s.size(); }
    // The '\0' given at the end is no digit, separator or control, so parsing loops stop there
    // without a test of their own. A real NUL byte looks the same, which is why sixel_body asks
    // end() first.
    char peek() const { return end() ? '\0' : s[i]; }
    char get() { return end() ? '\0' : s[i++]; }
    bool take(std::string_view t) {
        // Near the end substr gives fewer bytes, which compare unequal, so a cut-off token is
        // refused and the position stays put.
        if (s.substr(i, t.size()) != t) return false;
        i += t.size();
        return true;
    }
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Numbers separated by ';', an empty one read as 0: "1;;3" -> {1, 0, 3}, "" -> {}.
std::vector<int> numbers(cursor& c) {
    std::vector<int> v;
    // Nothing is read unless a number or separator starts here, so "no parameters" stays distinct
    // from one 0. After a separator a number always follows, so "1;" gives {1, 0}.
    if (!digit(c.peek()) && c.peek() != ';') return v;
    for (;;) {
        long n = 0;
        while (digit(c.peek())) n = std::min(n * 10 + (c.get() - '0'), MAX_NUMBER);
        v.push_back(static_cast<int>(n));
        if (c.peek() != ';') return v;
        c.get();
    }
}

// Adding 50 before the division rounds to nearest: 50 percent is (12750 + 50) / 100 = 128, and 100
// percent is 255.
std::uint8_t from_percent(int p) { return static_cast<std::uint8_t>((p * 255 + 50) / 100); }

std::uint8_t unit(double v) { return static_cast<std::uint8_t>(std::lround(v * 255.0)); }

// DEC's hue circle starts at blue and turns through red to green; the usual one starts at red.
colour from_hls(int dec_hue, int light, int sat) {
    // Adding 240 degrees moves DEC's origin to the usual one, and h is then the sector, 0 up to
    // but not including 6. DEC hue 0 gives h = 4, and with light 50 and saturation 100, c = 1, x =
    // 0 and m = 0, so the result is {0, 0, 255}. DEC hue 120 wraps to 0, which is red.
    double h = std::fmod(dec_hue + 240, 360) / 60.0, l = light / 100.0, s = sat / 100.0;
    double c = (1 - std::fabs(2 * l - 1)) * s, x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
    double m = l - c / 2, r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    return {unit(r + m), unit(g + m), unit(b + m)};
}

// The sixel decoder's state between bytes.
struct sixel_state {
    // Refers to the caller's result, so an error or a count set here is already in what sixel()
    // returns.
    sixel_result& r;
    bool raster = false, data = false;
    int x = 0, y = 0;
    int current = -1;             // the selected register, none yet
    bool select_pending = false;  // a selection that has set no bit yet

    // Returns false so that a caller can record the error and stop in one statement.
    bool fail(std::string e) {
        r.error = std::move(e);
        return false;
    }
    bool raster_attributes(const std::vector<int>& v);
    bool colour_introducer(const std::vector<int>& v);
    bool paint(char ch, int n);
    void set(int px, int py);
};

bool sixel_state::raster_attributes(const std::vector<int>& v) {
    if (data || raster) return fail("raster attributes after sixel data or twice");
    if (v.size() != 4) return fail("raster attributes need Pan;Pad;Ph;Pv");
    if (v[0] != v[1]) return fail("only square pixels are decoded");
    // The sides are bounded before anything is allocated from them, since they come straight from
    // the input.
    if (v[2] < 1 || v[3] < 1 || v[2] > MAX_SIDE || v[3] > MAX_SIDE) return fail("bad raster size");
    raster = true;
    r.img.w = v[2];
    r.img.h = v[3];
    std::size_t n = static_cast<std::size_t>(v[2]) * static_cast<std::size_t>(v[3]);
    r.img.rgb.assign(n * 3, 0);
    // One counter per pixel, beside three colour bytes per pixel; both buffers start at 0, so an
    // unpainted pixel is black with a count of 0.
    r.paints.assign(n, 0);
    return true;
}

bool sixel_state::colour_introducer(const std::vector<int>& v) {
    if (v.empty() || v[0] >= REGISTERS) return fail("bad colour register");
    if (v.size() == 1) {
        // A second selection while one is still pending means the earlier one painted nothing.
        if (select_pending) ++r.empty_selects;
        current = v[0];
        select_pending = true;
        return true;
    }
    if (v.size() != 5) return fail("a colour definition needs Pc;Pu;Px;Py;Pz");
    colour c{};
    if (v[1] == 2) {
        if (v[2] > 100 || v[3] > 100 || v[4] > 100) return fail("RGB percent above 100");
        c = {from_percent(v[2]), from_percent(v[3]), from_percent(v[4])};
    } else if (v[1] == 1) {
        if (v[2] > 360 || v[3] > 100 || v[4] > 100) return fail("HLS out of range");
        c = from_hls(v[2], v[3], v[4]);
    } else {
        return fail("unknown colour coordinate system");
    }
    auto i = static_cast<std::size_t>(v[0]);
    r.reg[i] = c;
    r.defined[i] = true;
    current = v[0];  // a definition selects the register too
    select_pending = false;
    return true;
}

void sixel_state::set(int px, int py) {
    // Only the upper bounds need a test, because x and y start at 0 and never go down. Without the
    // x test, a bit past the right edge would land in the next row.
    if (px >= r.img.w || py >= r.img.h) {
        ++r.outside;
        return;
    }
    std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(r.img.w) +
                    static_cast<std::size_t>(px);
    // The colour is looked up as the pixel is painted, so redefining a register later leaves
    // earlier pixels as they are.
    colour c = r.reg[static_cast<std::size_t>(current)];
    r.img.rgb[i * 3] = c.r;
    r.img.rgb[i * 3 + 1] = c.g;
    r.img.rgb[i * 3 + 2] = c.b;
    // Stops at 255, as one more would wrap the byte to 0 and make the pixel look unpainted.
    if (r.paints[i] < 255) ++r.paints[i];
}

bool sixel_state::paint(char ch, int n) {
    if (ch < SIXEL_FIRST || ch > SIXEL_LAST) return fail("a repeat needs a sixel character");
    if (!raster) return fail("sixel data before raster attributes");
    if (!data) {
        data = true;
        // Counted once, at the first sixel character, even if that character sets no bit.
        for (bool d : r.defined) r.defined_before_data += d;
    }
    if (current < 0 || !r.defined[static_cast<std::size_t>(current)])
        return fail("painting with a register that was never defined");
    // The lowest bit is the top row of the six. "!3@" at x = 10, y = 6 has bits = 1, so it sets
    // (10, 6) to (12, 6) and leaves x at 13.
    int bits = ch - SIXEL_FIRST;
    // A blank '?' moves x but sets nothing, so it does not count as a use of the selected colour.
    if (bits) select_pending = false;
    for (int k = 0; k < SIXEL_ROWS; ++k)
        if (bits >> k & 1)
            for (int j = 0; j < n; ++j) set(x + j, y + k);
    x += n;
    return true;
}

bool sixel_body(cursor& c, sixel_state& st) {
    for (;;) {
        if (c.end()) return st.fail("no string terminator");
        char ch = c.get();
        bool ok = true;
        if (ch == '\x1b') {
            // The only way to succeed: ESC must be followed by a backslash, and the cursor then
            // stands just after the terminator.
            return c.get() == '\\' || st.fail("ESC not followed by '\\'");
        } else if (ch == '"') {
            ok = st.raster_attributes(numbers(c));
        } else if (ch == '#') {
            ok = st.colour_introducer(numbers(c));
        } else if (ch == '!') {
            auto v = numbers(c);
            if (v.size() != 1) return st.fail("a repeat needs one count");
            // If the input ends after the count, get() gives '\0', which paint refuses as no sixel
            // character.
            ok = st.paint(c.get(), v[0] ? v[0] : 1);  // a count of 0 means 1
        } else if (ch == '$') {
            // Back to the left edge of the same band, so another colour can be laid over it; '-'
            // goes on to the next band, six rows down.
            st.x = 0;
        } else if (ch == '-') {
            st.x = 0;
            st.y += SIXEL_ROWS;
        } else if (ch >= SIXEL_FIRST && ch <= SIXEL_LAST) {
            ok = st.paint(ch, 1);
        } else {
            return st.fail("unexpected byte " + std::to_string(static_cast<unsigned char>(ch)));
        }
        if (!ok) return false;
    }
}

const std::string& sextet_alphabet() {
    static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return a;
}

// A character's value is its place in the alphabet; -1 marks anything else, '=' included.
int sextet(char ch) {
    auto p = sextet_alphabet().find(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

// One APC graphics command at c, appended to `out`.
bool kitty_command_at(cursor& c, std::vector<kitty_command>& out, std::string& error) {
    if (!c.take("\x1b_G")) return error = "expected ESC _ G", false;
    // The terminator is located before the keys are parsed, so key parsing cannot run on into the
    // next command.
    auto end = c.s.find("\x1b\\", c.i);
    if (end == std::string_view::npos) return error = "no string terminator", false;
    std::string_view body = c.s.substr(c.i, end - c.i);
    c.i = end + 2;
    kitty_command k;
    auto semi = body.find(';');
    std::string_view control = body.substr(0, semi);
    if (semi != std::string_view::npos) k.payload = std::string(body.substr(semi + 1));
    while (!control.empty()) {
        auto comma = control.find(',');
        std::string_view kv = control.substr(0, comma);
        control = comma == std::string_view::npos ? "" : control.substr(comma + 1);
        auto eq = kv.find('=');
        if (eq == std::string_view::npos || eq == 0) return error = "a key without '='", false;
        // emplace leaves an existing key alone and reports it, which is how a repeated key is
        // noticed.
        if (!k.keys.emplace(kv.substr(0, eq), kv.substr(eq + 1)).second)
            return error = "a key given twice", false;
    }
    // Appended only once everything has parsed, so `out` never holds a command that failed.
    out.push_back(std::move(k));
    return true;
}

std::string key(const kitty_command& k, const std::string& name, const std::string& dflt) {
    auto it = k.keys.find(name);
    return it == k.keys.end() ? dflt : it->second;
}

// The chunking rules, for command `i` of `n`.
std::string check_chunk(const kitty_command& k, std::size_t i, std::size_t n) {
    // With three chunks, 0 and 1 need m=1 and chunk 2 needs m=0. A single chunk is both first and
    // last, so it may leave m out.
    bool last = i + 1 == n;
    if (k.payload.size() > KITTY_CHUNK) return "a chunk above 4096 bytes";
    if (!last && k.payload.size() % 4) return "a chunk that is not the last is not a multiple of 4";
    if (key(k, "m", "0") != (last ? "0" : "1")) return "m must be 1 before the last chunk, 0 on it";
    if (i > 0)
        for (const auto& [name, value] : k.keys)
            if (name != "m" && name != "q") return "a later chunk carries the key " + name;
    return "";
}

int to_int(const std::string& v) {
    // Six digits at most keep stoi within an int. The -1 for a missing or malformed value falls
    // below the caller's minimum of 1.
    if (v.empty() || v.size() > 6) return -1;
    for (char ch : v)
        if (!digit(ch)) return -1;
    return std::stoi(v);
}

}  // namespace

sixel_result sixel(std::string_view s) {
    sixel_result r;
    cursor c{s};
    sixel_state st{r};
    // fail runs before the comma's right side, so the r returned already carries the error.
    if (!c.take("\x1bP")) return st.fail("no DCS introducer"), r;
    r.p = numbers(c);
    if (c.get() != 'q') return st.fail("the DCS string is not sixel"), r;
    if (!sixel_body(c, st)) return r;
    if (!c.end()) return st.fail("bytes after the string terminator"), r;
    // A selection still pending when the string ends painted nothing either.
    if (st.select_pending) ++r.empty_selects;
    return r;
}

std::vector<kitty_command> kitty_commands(std::string_view s, std::string& error) {
    std::vector<kitty_command> out;
    cursor c{s};
    error.clear();
    while (!c.end())
        if (!kitty_command_at(c, out, error)) break;
    return out;
}

// The zlib stream in `data`, whole and nothing after it, in place of it; at most `most` bytes.
bool unzip(std::vector<std::uint8_t>& data, std::size_t most) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // The spare byte lets a stream one byte too long finish, for the caller's size comparison to
    // turn down; a longer one runs out of room and fails here.
    std::vector<std::uint8_t> out(most + 1);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int r = ::inflate(&z, Z_FINISH);
    // Z_STREAM_END means the stream ended whole, and no input may be left behind it.
    bool ok = r == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    // Swapped on failure too, so `data` is only meaningful when this returns true.
    data.swap(out);
    return ok;
}

kitty_result kitty(std::string_view s) {
    kitty_result r;
    auto cmds = kitty_commands(s, r.error);
    if (!r.error.empty()) return r;
    if (cmds.empty()) return r.error = "no command", r;
    const kitty_command& first = cmds[0];
    r.keys = first.keys;
    // An absent key takes the protocol's default, so a command without f is treated as RGBA.
    std::string a = key(first, "a", "t"), f = key(first, "f", "32");
    if (a != "t" && a != "T") return r.error = "not a transmit", r;
    if (f != "24" && f != "32") return r.error = "format " + f + " is not raw RGB or RGBA", r;
    std::string o = key(first, "o", "");
    if (key(first, "t", "d") != "d" || (o != "" && o != "z"))
        return r.error = "only direct data, raw or zlib, is decoded", r;
    int w = to_int(key(first, "s", "")), h = to_int(key(first, "v", ""));
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return r.error = "bad s or v", r;
    std::string all;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        r.error = check_chunk(cmds[i], i, cmds.size());
        if (!r.error.empty()) return r;
        r.chunk_sizes.push_back(cmds[i].payload.size());
        // Chunks are joined as text and decoded once, so padding can only stand at the very end.
        all += cmds[i].payload;
    }
    std::vector<std::uint8_t> raw;
    if (!base64(all, raw)) return r.error = "bad base64", r;
    std::size_t bpp = f == "24" ? 3 : 4,
                n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (o == "z" && !unzip(raw, n * bpp)) return r.error = "bad zlib data", r;
    // The copy below relies on this exact size. A 2 x 1 picture needs 8 bytes with f=32 and 6 with
    // f=24.
    if (raw.size() != n * bpp) return r.error = "data size does not match s x v", r;
    r.img.w = w;
    r.img.h = h;
    r.img.rgb.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 3; ++k) r.img.rgb[i * 3 + k] = raw[i * bpp + k];
    return r;
}

bool base64(std::string_view in, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!in.empty() && in.back() == '=') {
        if (in.size() % 4) return false;  // padded, so whole quads
        in.remove_suffix(in.size() >= 2 && in[in.size() - 2] == '=' ? 2 : 1);
    }
    // One character beyond whole quads carries 6 bits, too few for a byte.
    if (in.size() % 4 == 1) return false;
    unsigned acc = 0;
    int bits = 0;
    for (char ch : in) {
        int v = sextet(ch);
        if (v < 0) return false;
        // The mask keeps the last four characters' bits, more than the bytes still to be taken out
        // need.
        acc = (acc << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        bits += 6;
        // "TWE=" loses its padding and gives 18 bits: 0x4D after the second character, 0x61 after
        // the third, and the last 2 bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits & 0xFF));
        }
    }
    return true;
}

}  // namespace decode
