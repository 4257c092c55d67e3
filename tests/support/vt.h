// A small model of a terminal screen: enough to read what the program's output puts where.
// It knows cursor moves, clearing, line breaks and UTF-8 text, and the background colour each
// cell was written in; clearing leaves the default background, as a terminal does that erases
// in no colour (GNU screen). Foreground colours and modes are skipped.
#pragma once

#include <string>
#include <vector>

namespace e2e {

class grid {
   public:
    grid(int rows, int cols) : rows_(rows), cols_(cols) { clear(); }
    void feed(const std::string& bytes);
    std::string row(int r) const;               // one row as UTF-8, trailing blanks cut
    std::string at(int r, int c, int n) const;  // n cells from (r, c), as UTF-8
    // Where a text first appears: {row, col}, or {-1, -1}.
    std::pair<int, int> find(const std::string& utf8) const;
    // The background a cell was last written in: "" for the default, "40" … "47" and
    // "100" … "107" for palette colours, "2;r;g;b" for an exact one.
    std::string bg(int r, int c) const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }

   private:
    void clear();
    void put(char32_t c);
    void sgr(const std::string& params);
    int rows_, cols_, r_ = 0, c_ = 0;
    std::vector<std::u32string> cells_;
    std::vector<std::vector<std::string>> bgs_;
    std::string bg_;  // the background set now
};

}  // namespace e2e
