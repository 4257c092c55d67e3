// The dialogue room's own state, in one struct shared by its files and by no other room.
//
// The buffers its texts are made in, and the hold on the signals it keeps for storage.
#pragma once

#include <cstddef>
#include <optional>

#include "storage/storage.h"
#include "term/console.h"
#include "text/text.h"

// Room for any field text filled in: the longest text, a 19-character supplier or two numbers.
inline constexpr std::size_t TEXT_ROOM = 256;

struct dialogue_state {
    // A prompt lives in a buffer of its own while its answers are refused and it is asked again.
    char prompt[TEXT_ROOM] = {};
    char prompt_screen[TEXT_ROOM * text::UTF8_MAX + 1] = {};  // its screen form, when made apart
    // A refusal's message with its number: printed before its prompt again, never sharing it.
    char refusal[TEXT_ROOM] = {};
    char shown_text[POST_WIDTH + 1] = {};   // a stored text as it may be shown, until the next
    std::optional<con::hold_signals> held;  // a rewrite's hold on the signals, hold to let_go
};
// Written by the prompts, the refusals and the display of a stored text, and by storage's
// hold and let_go; nothing in it outlives the call that fills it but the hold.
extern dialogue_state dialogue_room;
