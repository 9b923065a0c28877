// Some scanners check the room left in the serialization buffer a few bytes short of what they
// then write, and so write past its end. Their state is saved here into room of our own, and
// one that does not fit the buffer is saved as none, as they save one they find too long.
#pragma once

#include <string.h>

enum { most_written_past_the_buffer = 8 };

static unsigned save_within_buffer(unsigned (*save)(void*, char*), void* payload, char* state) {
    char room[TREE_SITTER_SERIALIZATION_BUFFER_SIZE + most_written_past_the_buffer];
    const unsigned length = save(payload, room);
    if (length > TREE_SITTER_SERIALIZATION_BUFFER_SIZE) return 0;
    memcpy(state, room, length);
    return length;
}
