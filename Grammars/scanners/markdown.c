// The Markdown grammar's scanner copies its whole stack of open blocks into the parser's
// serialization buffer, past its end once more than it holds are open. Built through here,
// the scanner opens no block beyond what the buffer holds: deeper markers read as text.
#define tree_sitter_markdown_external_scanner_scan package_markdown_scan
#include "scanner.c"
#undef tree_sitter_markdown_external_scanner_scan

// The serialized state is five bytes, then one Block for each open block.
enum { deepest_open_blocks = (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - 5) / sizeof(Block) };

static const TokenType block_openers[] = {
    BLOCK_QUOTE_START,
    INDENTED_CHUNK_START,
    LIST_MARKER_MINUS,
    LIST_MARKER_PLUS,
    LIST_MARKER_STAR,
    LIST_MARKER_PARENTHESIS,
    LIST_MARKER_DOT,
    LIST_MARKER_MINUS_DONT_INTERRUPT,
    LIST_MARKER_PLUS_DONT_INTERRUPT,
    LIST_MARKER_STAR_DONT_INTERRUPT,
    LIST_MARKER_PARENTHESIS_DONT_INTERRUPT,
    LIST_MARKER_DOT_DONT_INTERRUPT,
    FENCED_CODE_BLOCK_START_BACKTICK,
    FENCED_CODE_BLOCK_START_TILDE,
    HTML_BLOCK_1_START,
    HTML_BLOCK_2_START,
    HTML_BLOCK_3_START,
    HTML_BLOCK_4_START,
    HTML_BLOCK_5_START,
    HTML_BLOCK_6_START,
    HTML_BLOCK_7_START,
};

bool tree_sitter_markdown_external_scanner_scan(void* payload, TSLexer* lexer, const bool* valid_symbols) {
    if (((Scanner*)payload)->open_blocks.size < deepest_open_blocks)
        return package_markdown_scan(payload, lexer, valid_symbols);
    bool valid[PIPE_TABLE_LINE_ENDING + 1];
    memcpy(valid, valid_symbols, sizeof valid);
    for (size_t i = 0; i < sizeof block_openers / sizeof block_openers[0]; ++i) valid[block_openers[i]] = false;
    return package_markdown_scan(payload, lexer, valid);
}
