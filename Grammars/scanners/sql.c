// The SQL grammar's scanner drops the tag of a dollar-quoted string it held whenever its
// state is restored, and the tag it read when a string opens with the one it holds; built
// through here, restoring frees it first, and such a string is read here.
#define tree_sitter_sql_external_scanner_deserialize package_sql_deserialize
#define tree_sitter_sql_external_scanner_scan package_sql_scan
#include "scanner.c"
#undef tree_sitter_sql_external_scanner_deserialize
#undef tree_sitter_sql_external_scanner_scan

void tree_sitter_sql_external_scanner_deserialize(void* payload, const char* buffer, unsigned length) {
    free(((LexerState*)payload)->start_tag);
    package_sql_deserialize(payload, buffer, length);
}

// A whole dollar-quoted string while a tag is held, as the package reads it.
static bool scan_string_beside_held_tag(const LexerState* state, TSLexer* lexer) {
    lexer->mark_end(lexer);
    while (iswspace(lexer->lookahead)) lexer->advance(lexer, true);
    char* start_tag = scan_dollar_string_tag(lexer);
    if (start_tag == NULL) return false;
    bool closed = false;
    if (strcmp(state->start_tag, start_tag) != 0) {
        while (!closed && !lexer->eof(lexer)) {
            char* end_tag = scan_dollar_string_tag(lexer);
            if (end_tag == NULL) {
                lexer->advance(lexer, false);
                continue;
            }
            closed = strcmp(end_tag, start_tag) == 0;
            free(end_tag);
        }
    }
    free(start_tag);
    if (!closed) return false;
    lexer->mark_end(lexer);
    lexer->result_symbol = DOLLAR_QUOTED_STRING;
    return true;
}

bool tree_sitter_sql_external_scanner_scan(void* payload, TSLexer* lexer, const bool* valid_symbols) {
    const LexerState* state = (const LexerState*)payload;
    if (state->start_tag != NULL && valid_symbols[DOLLAR_QUOTED_STRING] && !valid_symbols[DOLLAR_QUOTED_STRING_END_TAG])
        return scan_string_beside_held_tag(state, lexer);
    return package_sql_scan(payload, lexer, valid_symbols);
}
