// The Ruby grammar's scanner checks room for two of the four bytes it writes before a
// heredoc's word.
#define tree_sitter_ruby_external_scanner_serialize package_ruby_serialize
#include "scanner.c"
#undef tree_sitter_ruby_external_scanner_serialize

#include "state_within_buffer.h"

unsigned tree_sitter_ruby_external_scanner_serialize(void* payload, char* state) {
    return save_within_buffer(package_ruby_serialize, payload, state);
}
