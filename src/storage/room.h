// The storage room's own state, in one struct shared by its files and by no other room.
//
// A test resets all of it with reset_storage(). The record buffer, the streams, the name and
// the new-database flag stay apart, as globals of their own in storage.h.
#pragma once

#include <cstdint>

#include "storage/storage.h"

// What this session last left in the working copy once its change was in the database: its
// length and a fingerprint of its bytes (see workcopy.cpp).
struct fingerprint {
    long length = -1;
    std::uint64_t hash = 0;
};

struct storage_state {
    // The small fields first and the three paths last: what a session sets shares one page.
    listener told = nullptr;  // set once by listen()

    // ---- the rewrite under way (copy.cpp) ----
    const char* failword = "";  // the caller's failure word
    bool replaced = false;      // the database holds the new content
    fio::identity from;         // the file the change was read from

    // ---- the working copy (workcopy.cpp) ----
    fingerprint spent;  // what this session last left there, its change done
    // What a failure of the working copy means, from its opening for a change until the next.
    const char* carrying = nullptr;  // what the change leaves undone, until it is in the database
    bool in_database = false;        // the change is in the database: `where` says so

    // ---- the locks (locks.cpp) ----
    // The working copy's descriptor while an operation holds its lock, -1 otherwise: the working
    // copy's stream is opened on it rather than on a second descriptor, and the lock outlives it.
    int workcopy_held = -1;
    // The same descriptor from one operation to the next, unlocked between them, and which file
    // it is. Kept open rather than closed: on a file system that allocates blocks late, the close
    // of a file emptied and written again starts writing its blocks out, which the next emptying
    // then waits for; kept open, what a session writes there and empties again before it ends
    // never goes to disk at all, and the file is opened once a session.
    int wc_kept = -1;
    fio::identity wc_kept_id;

    // The rewrite's temporary file, and the working copy being kept, while each is ours to
    // remove ("" otherwise); where the change is, once `in_database`.
    char tmp[fio::PATH_CAP] = {};
    char keeping[fio::PATH_CAP] = {};
    char where[fio::PATH_CAP + 32] = {};
};
extern storage_state
    storage_room;  // written by the rewrite and the working copy's calls, and by listen()

// Signals held while a file is rewritten or kept, through the listener: those that would end
// the program wait, and a crash meanwhile first removes the file named in `remove` (this room's
// buffer, "" while there is none of ours). Let go however the scope is left; the terminal keeps
// them held still when a failure is on its way out.
class held_signals {
   public:
    explicit held_signals(const char* remove) { tell(moment::HOLD, remove); }
    ~held_signals() { tell(moment::LET_GO); }
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;
};
