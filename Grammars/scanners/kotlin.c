// The Kotlin grammar's scanner aborts the program when a string opens inside as many strings
// as its serialization buffer holds. Built through here, no string opens that deep: the quote
// is left to the parser, which reads the rest as an error.
#define tree_sitter_kotlin_external_scanner_scan package_kotlin_scan
#include "scanner.c"
#undef tree_sitter_kotlin_external_scanner_scan

bool tree_sitter_kotlin_external_scanner_scan(void* payload, TSLexer* lexer, const bool* valid_symbols) {
    if (((Stack*)payload)->size < TREE_SITTER_SERIALIZATION_BUFFER_SIZE)
        return package_kotlin_scan(payload, lexer, valid_symbols);
    bool valid[STRING_CONTENT + 1];
    memcpy(valid, valid_symbols, sizeof valid);
    valid[STRING_START] = false;
    return package_kotlin_scan(payload, lexer, valid);
}
