// The YAML grammar's scanner writes its indentation stack four bytes at a time while fewer
// than the buffer's size are written, so a deep stack's last entry ends past the buffer.
// Built through here, it writes into room enough and keeps the entries that fit.
#define tree_sitter_yaml_external_scanner_serialize package_yaml_serialize
#include "scanner.c"
#undef tree_sitter_yaml_external_scanner_serialize

// Each indentation is written as its type and its length.
enum { yaml_indentation = 2 * sizeof(int16_t) };

unsigned tree_sitter_yaml_external_scanner_serialize(void* payload, char* buffer) {
    char room[TREE_SITTER_SERIALIZATION_BUFFER_SIZE + yaml_indentation];
    unsigned size = package_yaml_serialize(payload, room);
    while (size > TREE_SITTER_SERIALIZATION_BUFFER_SIZE) size -= yaml_indentation;
    memcpy(buffer, room, size);
    return size;
}
