// `export`: the records of a database on stdout, as CSV (RFC 4180) or as JSON.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "dialogue/fields.h"
#include "exchange/inside.h"
#include "text/text.h"

namespace exch {
namespace {

// A text field's bytes up to its NUL (all of them where it has none), in UTF-8.
struct utf8_of {
    char out[POST_WIDTH * text::UTF8_MAX + 1];
    std::size_t n;
    utf8_of(const char* field, int width) {
        std::string_view t = field_text(field, width);
        n = text::to_utf8(t.data(), t.size(), out, sizeof out);
    }
    operator std::string_view() const { return {out, n}; }
};

// Quoted only where it must be: a comma, a quote (doubled inside), CR or LF.
void csv_field(std::string& line, std::string_view t) {
    if (t.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += t;
        return;
    }
    line += '"';
    for (char c : t) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void number(std::string& line, float f, bool json) {
    char b[FLOAT_CAP];
    std::size_t n = float_text(f, b, json);
    bool word = json && (std::isnan(f) || std::isinf(f));  // JSON has no such numbers
    if (word) line += '"';
    line.append(b, n);
    if (word) line += '"';
}

// st as one CSV row, or one JSON object, with its line end.
void csv_row(std::string& line) {
    char n[8];
    line.assign(n, static_cast<std::size_t>(std::to_chars(n, n + sizeof n, st.n).ptr - n));
    line += ',';
    csv_field(line, utf8_of(st.typ, TYP_WIDTH));
    for (int row = TYP_ROW + 1; row < POST_ROW; ++row) {
        line += ',';
        number(line, *number_of(st, row), false);
    }
    line += ',';
    csv_field(line, utf8_of(st.post, POST_WIDTH));
    line += "\r\n";
}

void json_text(std::string& line, std::string_view t) {
    line += nlohmann::json(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

void json_object(std::string& line, bool first) {
    line = first ? "  {" : ",\n  {";
    line += "\"n\": " + std::to_string(st.n) + ", \"type\": ";
    json_text(line, utf8_of(st.typ, TYP_WIDTH));
    for (int row = TYP_ROW + 1; row < POST_ROW; ++row) {
        line += ", \"";
        line += COLUMNS[row + 1];
        line += "\": ";
        number(line, *number_of(st, row), true);
    }
    line += ", \"supplier\": ";
    json_text(line, utf8_of(st.post, POST_WIDTH));
    line += '}';
}

std::string header() {
    std::string h;
    for (const char* c : COLUMNS) (h += h.empty() ? "" : ",") += c;
    return h + "\r\n";
}

// Out through stdio's buffer; false once stdout failed. A reader that went away ends the
// program by SIGPIPE, as in any pipeline; where that signal is ignored, quietly all the same.
bool out(const std::string& s) {
    if (std::fwrite(s.data(), 1, s.size(), stdout) == s.size()) return true;
    if (errno != EPIPE) say("cannot write standard output: %s", std::strerror(errno));
    return false;
}

bool finish() {
    if (std::fflush(stdout) == 0) return true;
    if (errno != EPIPE) say("cannot write standard output: %s", std::strerror(errno));
    return false;
}

}  // namespace

int export_db(const char* db, format form) {
    fio::stream* f = open_db(db);
    if (!f) return 1;
    survey v;
    std::string faults[2];
    bool whole = look_at(f, db, v);
    if (whole && shape_faults(v, faults) > 0) {
        say("%s: damaged: %s", db, faults[0].c_str());
        whole = false;
    }
    if (!whole) {
        fio::fclose(f);
        return 1;
    }
    static char buffer[1 << 16];  // a whole catalogue's text leaves in a few writes
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    bool json = form == format::JSON;
    bool ok = out(json ? "[\n" : header());
    std::string line;
    for (long i = 0; ok && i < v.s.count; ++i) {
        if (!read_record(f, db, i)) {
            ok = false;
            break;
        }
        if (json)
            json_object(line, i == 0);
        else
            csv_row(line);
        ok = out(line);
    }
    if (ok && json) ok = out(v.s.count > 0 ? "\n]\n" : "]\n");
    fio::fclose(f);
    return finish() && ok ? 0 : 1;
}

}  // namespace exch
