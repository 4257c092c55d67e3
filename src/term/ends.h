// Ends: what the bytes written to the terminal have left open there, and the bytes that end it.
//
// An image goes out as one long control string (sixel's DCS, kitty's APC) or as a kitty transfer
// in many chunks. Cut off in the middle by a signal or a failed write, it would make the terminal
// take everything after it, the shell's prompt included, as more image data. The console feeds
// every byte that reached the terminal through here, and on any way out writes closing() first.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstring>

namespace ends {

inline constexpr char ESC = '\x1b';
inline constexpr std::size_t ID_MAX = 11;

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

// What the bytes written so far have left open, and the closing bytes handed out. The console
// keeps one in its state; a test makes its own.
struct stream {
    tracker now;                    // the stream as the program has sent it
    volatile sig_atomic_t cut = 0;  // closing() was written: the terminal has nothing open
    char closers[256];              // what closing() hands out
};

// Bytes that reached the terminal, in order. Not to be called from a signal handler while
// another call may be running.
void wrote(stream& s, const char* p, std::size_t n);

// The bytes that end what is open; n = 0 when nothing is. For a cut string: the rest of a base64
// quad if it was cut inside kitty's payload, then ST; then, for an unfinished chunked transfer,
// its final chunk "ESC _ G m=0 ; ESC \" and the deletion of its image. Async-signal-safe: it
// only reads state and copies bytes made beforehand. Once these are written the terminal has
// nothing open, while what the program still sends belongs to what was cut: see cut_rest().
const char* closing(stream& s, std::size_t& n);

// After closing() was written and the program goes on (a stop): how many of the next bytes to
// drop, because they continue the string or transfer that was ended early; they are consumed.
// 0 once the program's own bytes have ended it too.
std::size_t cut_rest(stream& s, const char* p, std::size_t n);

}  // namespace ends
