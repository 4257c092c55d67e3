// The terminal screen model: cursor moves, clearing and UTF-8 text onto a grid of cells.
#include "support/vt.h"

#include <cstdlib>

namespace e2e {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80)
        s += static_cast<char>(c);
    else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

// Refills both grids at full size, so the constructor uses it to allocate them. The cursor and bg_
// stay as they are, so text after a clear lands where the cursor already was.
void grid::clear() {
    cells_.assign(static_cast<std::size_t>(rows_),
                  std::u32string(static_cast<std::size_t>(cols_), U' '));
    bgs_.assign(static_cast<std::size_t>(rows_),
                std::vector<std::string>(static_cast<std::size_t>(cols_)));
}

// The column advances even when the cell lies outside the grid, so text past the right edge is
// dropped, not wrapped, until a cursor move or line break.
void grid::put(char32_t c) {
    if (r_ < rows_ && c_ < cols_) {
        cells_[static_cast<std::size_t>(r_)][static_cast<std::size_t>(c_)] = c;
        bgs_[static_cast<std::size_t>(r_)][static_cast<std::size_t>(c_)] = bg_;
    }
    ++c_;
}

// Empty params still yield one empty field, read as 0, so a bare "ESC[m" resets the background.
void grid::sgr(const std::string& params) {
    std::vector<std::string> p;
    for (std::size_t at = 0;;) {
        std::size_t semi = params.find(';', at);
        p.push_back(params.substr(at, semi - at));
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        int v = p[i].empty() ? 0 : std::atoi(p[i].c_str());
        if (v == 0 || v == 49) {
            bg_.clear();
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            bg_ = p[i];
        } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
            // The operands of 38 are skipped too; otherwise the 44 in "38;5;44" would be taken for
            // a background. "48;2;1;2;3" stores "2;1;2;3" and moves i on by 4.
            std::size_t n = p[i + 1] == "2" ? 4 : 2;  // 2;r;g;b or 5;n
            std::string c;
            for (std::size_t k = 1; k <= n && i + k < p.size(); ++k)
                c += (k > 1 ? ";" : "") + p[i + k];
            if (v == 48) bg_ = c;
            i += n;
        }
    }
}

std::string grid::bg(int r, int c) const {
    return bgs_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

void grid::feed(const std::string& b) {
    // Each branch advances i itself. Only the cursor, colour and cells outlive a call, so an
    // escape sequence or a multibyte character has to arrive whole in one call.
    for (std::size_t i = 0; i < b.size();) {
        auto u = static_cast<unsigned char>(b[i]);
        if (u == 0x1B && i + 1 < b.size() && b[i + 1] == '[') {
            std::size_t j = i + 2;
            std::string params;
            while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7E)) params += b[j++];
            // If the bytes end before a final byte, f is 0, no case matches and the loop ends.
            char f = j < b.size() ? b[j] : 0;
            if (f == 'H') {
                // Positions are 1-based and default to 1: "5;10" sets r_ = 4, c_ = 9, and atoi
                // stops at the semicolon.
                int row = 1, col = 1;
                if (!params.empty()) {
                    row = std::atoi(params.c_str());
                    auto semi = params.find(';');
                    if (semi != std::string::npos) col = std::atoi(params.c_str() + semi + 1);
                }
                r_ = row - 1;
                c_ = col - 1;
            } else if (f == 'm') {
                sgr(params);
            } else if (f == 'J' || (f == 'h' && params == "?1049") ||
                       (f == 'l' && params == "?1049")) {
                // There is one grid for both screens, so entering or leaving the alternate one
                // just blanks it; J clears everything whatever its parameter.
                clear();
            }
            i = j + 1;
        } else if (u == '\r') {
            c_ = 0;
            ++i;
        } else if (u == '\n') {
            ++r_;
            c_ = 0;
            ++i;
        } else if (u < 0x20) {
            ++i;
        } else {
            // The high bits of the lead byte give the length: E2 94 82 has length 3 and decodes to
            // U+2502.
            int len = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : 4;
            char32_t c = len == 1 ? u : len == 2 ? (u & 0x1F) : len == 3 ? (u & 0x0F) : (u & 0x07);
            for (int k = 1; k < len && i + k < b.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(b[i + k]) & 0x3F);
            put(c);
            i += static_cast<std::size_t>(len);
        }
    }
}

std::string grid::row(int r) const {
    // Trimming works on a copy; r must lie within 0 .. rows_ - 1.
    std::u32string s = cells_[static_cast<std::size_t>(r)];
    while (!s.empty() && s.back() == U' ') s.pop_back();
    std::string o;
    for (char32_t c : s) o += utf8(c);
    return o;
}

std::string grid::at(int r, int c, int n) const {
    std::string o;
    for (int k = 0; k < n && c + k < cols_; ++k)
        o += utf8(cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c + k)]);
    return o;
}

std::pair<int, int> grid::find(const std::string& text) const {
    for (int r = 0; r < rows_; ++r) {
        std::string line;
        std::vector<int> col_of;  // byte offset -> column
        for (int c = 0; c < cols_; ++c) {
            std::string ch = utf8(cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            for (std::size_t k = 0; k < ch.size(); ++k) col_of.push_back(c);
            line += ch;
        }
        // The search runs on bytes, so col_of turns the offset back into a column: in a row
        // starting "│ok", "ok" is at byte 3 but column 1. A text spanning two rows is not found.
        auto p = line.find(text);
        if (p != std::string::npos) return {r, col_of[p]};
    }
    return {-1, -1};
}

}  // namespace e2e
