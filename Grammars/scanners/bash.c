// The Bash grammar's scanner leaves the four bytes of a heredoc delimiter's length out of its
// check of the buffer's room.
#define tree_sitter_bash_external_scanner_serialize package_bash_serialize
#include "scanner.c"
#undef tree_sitter_bash_external_scanner_serialize

#include "state_within_buffer.h"

unsigned tree_sitter_bash_external_scanner_serialize(void* payload, char* state) {
    return save_within_buffer(package_bash_serialize, payload, state);
}
