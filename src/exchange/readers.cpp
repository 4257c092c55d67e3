// The readers of an import: CSV (RFC 4180, by hand: it is small) and JSON (through the
// library's SAX interface, so a float is read from its own text, never through a double).
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "exchange/inside.h"

namespace exch {

// ---- CSV -----------------------------------------------------------------------------------
namespace {

// A field is kept up to this many bytes: far past the longest value a field takes (19
// characters of up to 3 bytes, 64 of a number), so a longer one is refused all the same.
constexpr std::size_t FIELD_CAP = 256;

struct row {
    std::string fields[NCOLUMNS];  // the first 21 fields; more are only counted
    int n = 0;                     // the fields in the row
    long line = 0;                 // the line it starts on
};

enum class got { ROW, END, BAD };

class csv {
   public:
    explicit csv(input& in) : in_(in) {}
    // The next row; BAD with `why` set when it breaks the format.
    got next(row& r, const char*& why);

   private:
    void append_to_field(row& r, int c) {
        if (r.n < NCOLUMNS && r.fields[r.n].size() < FIELD_CAP)
            r.fields[r.n] += static_cast<char>(c);
    }
    bool line_end(int c) {  // LF, CRLF or the end of the input end a row
        if (c == '\n') return ++line_, true;
        if (c == '\r' && in_.peek() == '\n') return in_.get(), ++line_, true;
        return c == EOF;
    }
    input& in_;
    long line_ = 1;
};

got csv::next(row& r, const char*& why) {
    r.n = 0;
    r.line = line_;
    if (in_.peek() == EOF) return got::END;
    for (;;) {
        if (r.n < NCOLUMNS) r.fields[r.n].clear();
        int c = in_.get();
        if (c == '"') {
            for (;;) {
                c = in_.get();
                if (c == EOF) return why = "a quoted field without its closing quote", got::BAD;
                if (c == '"' && in_.peek() != '"') break;
                if (c == '"') in_.get();  // a doubled quote is one
                if (c == '\n') ++line_;
                append_to_field(r, c);
            }
            c = in_.get();
            if (c != ',' && !line_end(c))
                return why = "a character after a closing quote", got::BAD;
        } else {
            for (; c != ',' && !line_end(c); c = in_.get()) {
                if (c == '"') return why = "a quote inside an unquoted field", got::BAD;
                append_to_field(r, c);
            }
        }
        ++r.n;
        if (c != ',') return got::ROW;
    }
}

}  // namespace

bool read_csv(input& in, staging& put) {
    csv file(in);
    row r;
    const char* why = nullptr;
    got g = file.next(r, why);
    if (in.failed()) return false;
    if (g == got::BAD) return put.wrong(r.line, "%s", why), false;
    if (g == got::END) return put.wrong(1, "no header line"), false;
    // The header: the columns in any order, each once, n alone may be left out.
    int column[NCOLUMNS];
    bool seen[NCOLUMNS] = {};
    int ncols = r.n;
    for (int j = 0; j < ncols && j < NCOLUMNS; ++j) {
        int c = column_of(r.fields[j]);
        if (c < 0) return put.wrong(1, "unknown column \"%s\"", r.fields[j].c_str()), false;
        if (seen[c]) return put.wrong(1, "column \"%s\" appears twice", COLUMNS[c]), false;
        seen[c] = true;
        column[j] = c;
    }
    // Past 21 columns, one at least is unknown or repeated.
    if (ncols > NCOLUMNS)
        return put.wrong(1, "%d columns, the record has %d", ncols, NCOLUMNS), false;
    for (int c = 1; c < NCOLUMNS; ++c)
        if (!seen[c]) return put.wrong(1, "no column \"%s\"", COLUMNS[c]), false;
    while ((g = file.next(r, why)) == got::ROW) {
        if (r.n != ncols)
            return put.wrong(r.line, "%d fields, the header has %d", r.n, ncols), false;
        sp rec{};
        for (int j = 0; j < ncols; ++j)
            if (const char* what = take_field(column[j], r.fields[j], rec))
                return put.wrong(r.line, "%s", what), false;
        if (!put.put(rec, r.line)) return false;
    }
    if (in.failed()) return false;
    if (g == got::BAD) return put.wrong(r.line, "%s", why), false;
    return true;
}

// ---- JSON ----------------------------------------------------------------------------------
namespace {

// The input's bytes as the library's iterator pair, a block at a time: the library takes every
// byte through here, so a byte costs a compare and a load, and only a block's end asks the input
// for the next one. The end is a null position, wherever the input ends.
struct bytes {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;
    input* in = nullptr;
    const char* at = nullptr;   // the next byte; null at the end
    const char* end = nullptr;  // the end of its block
    static bytes first(input& in) {
        bytes b{&in};
        b.next_block();
        return b;
    }
    char operator*() const { return *at; }
    bytes& operator++() {
        if (++at == end) next_block();
        return *this;
    }
    bytes operator++(int) {
        bytes b = *this;
        ++*this;
        return b;
    }
    bool operator==(const bytes& o) const { return at == o.at; }

   private:
    void next_block() {
        std::string_view v = in->take();
        at = v.empty() ? nullptr : v.data();
        end = at + v.size();
    }
};

using json = nlohmann::json;

// An array of objects, each a record: every key one of the columns, once; all but n there.
class records : public nlohmann::json_sax<json> {
   public:
    records(input& in, staging& put) : in_(in), put_(put) {}
    bool null() override { return scalar(nullptr, "null"); }
    bool boolean(bool) override { return scalar(nullptr, "a truth value"); }
    bool number_integer(std::int64_t v) override { return scalar(std::to_string(v), nullptr); }
    bool number_unsigned(std::uint64_t v) override { return scalar(std::to_string(v), nullptr); }
    bool number_float(double, const std::string& s) override { return scalar(s, nullptr); }
    bool string(std::string& s) override { return text(s); }
    bool binary(json::binary_t&) override { return scalar(nullptr, "binary"); }
    bool start_object(std::size_t) override;
    bool key(std::string& k) override;
    bool end_object() override;
    bool start_array(std::size_t) override;
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override;

   private:
    bool refuse(const std::string& what) {
        put_.wrong(k_, "%s", what.c_str());
        return false;
    }
    std::string not_its_kind() const {
        return std::string(COLUMNS[col_]) +
               (is_text_column(col_) ? ": not a text" : ": not a number");
    }
    static bool is_text_column(int c) { return c == 1 || c == NCOLUMNS - 1; }
    bool nested();
    bool scalar(const std::string& number, const char* other);
    bool scalar(std::nullptr_t, const char* kind) { return scalar(std::string(), kind); }
    bool text(const std::string& s);
    input& in_;
    staging& put_;
    int depth_ = 0;  // 1 in the array, 2 in a record
    long k_ = 0;     // the record, from 1
    int col_ = -1;   // the column of the key just read
    sp r_{};
    bool seen_[NCOLUMNS] = {};
};

bool records::start_array(std::size_t) {
    if (depth_ == 0) return depth_ = 1, true;
    return nested();
}

bool records::start_object(std::size_t) {
    if (depth_ != 1) return nested();
    depth_ = 2;
    ++k_;
    r_ = sp{};
    for (bool& s : seen_) s = false;
    return true;
}

// An array or an object where a record or a value should be.
bool records::nested() {
    if (depth_ == 1) return ++k_, refuse("not an object");
    return refuse(not_its_kind());
}

bool records::key(std::string& k) {
    // Keys mostly come in the record's order, as export writes them: that column is tried first.
    int next = col_ + 1 < NCOLUMNS ? col_ + 1 : 0;
    col_ = k == COLUMNS[next] ? next : column_of(k);
    if (col_ < 0) return refuse("unknown key \"" + k + "\"");
    if (seen_[col_]) return refuse("\"" + k + "\" appears twice");
    seen_[col_] = true;
    return true;
}

bool records::end_object() {
    depth_ = 1;
    for (int c = 1; c < NCOLUMNS; ++c)
        if (!seen_[c]) return refuse(std::string("no \"") + COLUMNS[c] + "\"");
    return put_.put(r_, k_);
}

// A number's own text, or a value of another kind (`other`); n takes anything and is ignored.
bool records::scalar(const std::string& number, const char* other) {
    if (depth_ == 1) return ++k_, refuse("not an object");
    if (col_ == 0) return true;
    if (other || is_text_column(col_)) return refuse(not_its_kind());
    const char* what = take_field(col_, number, r_);
    return what ? refuse(what) : true;
}

// A string: a text column's text, or a number column's word ("nan", "inf", "-inf").
bool records::text(const std::string& s) {
    if (depth_ == 1) return ++k_, refuse("not an object");
    const char* what = take_field(col_, s, r_);
    return what ? refuse(what) : true;
}

bool records::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (in_.failed()) return false;  // said already
    // The library's message without its "[json.exception.parse_error.101] ".
    std::string m = e.what();
    std::size_t at = m.find("] ");
    if (at != std::string::npos) m.erase(0, at + 2);
    // Inside a record, or where the next one should begin; after the array, in none.
    if (depth_ == 1) ++k_;
    if (depth_ > 0) return refuse(m);
    say("%s: %s", in_.name(), m.c_str());
    return false;
}

}  // namespace

bool read_json(input& in, staging& put) {
    records sax(in, put);
    return json::sax_parse(bytes::first(in), bytes{}, &sax);
}

}  // namespace exch
