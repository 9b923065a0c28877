// The SQL grammar's scanner drops the tag of a dollar-quoted string it held whenever its
// state is restored; built through here, restoring frees it first.
#define tree_sitter_sql_external_scanner_deserialize package_sql_deserialize
#include "scanner.c"
#undef tree_sitter_sql_external_scanner_deserialize

void tree_sitter_sql_external_scanner_deserialize(void* payload, const char* buffer, unsigned length) {
    free(((LexerState*)payload)->start_tag);
    package_sql_deserialize(payload, buffer, length);
}
