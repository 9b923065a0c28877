/*
 * Parses Markdown into a cmark-gfm tree and walks it. parse first has MarkdownCost judge the text
 * and returns null when it is over budget, so callers must expect a null document. Large texts
 * take their memory from an arena that travels with the document. walk hides a quirk of the
 * library's iterator, which gives leaf nodes no exit event, by calling leave for them itself.
 */
#include "TolvaUI/Markdown/MarkdownTree.h"

#include "TolvaUI/Markdown/MarkdownCost.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>

namespace MarkdownTree {

namespace {

// The kinds the parser's iterator enters and never leaves.
bool isLeaf(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE: return true;
    default: return false;
    }
}

// Shorter texts, the most of them, parse on the heap: an arena's first region would be most of
// their cost, and arenas are few.
constexpr qsizetype shortestInArena = 64 << 10;

bool names(std::initializer_list<const char*> extensions, const char* name) {
    for (const char* extension : extensions)
        if (std::strcmp(extension, name) == 0) return true;
    return false;
}

}  // namespace

bool isBounded(QByteArrayView utf8, int options, std::initializer_list<const char*> extensions) {
    return MarkdownCost::isBounded(utf8, {.smartPunctuation = (options & CMARK_OPT_SMART) != 0,
                                          .tables = names(extensions, "table"),
                                          .autolinks = names(extensions, "autolink")});
}

Document parse(const QByteArray& utf8, int options, std::initializer_list<const char*> extensions) {
    if (!isBounded(utf8, options, extensions)) return nullptr;
    cmark_gfm_core_extensions_ensure_registered();
    // From 65536 bytes on an arena is asked for; when none is given, the parser falls back to the
    // heap.
    std::unique_ptr<TreeArena> arena = utf8.size() >= shortestInArena ? TreeArena::take() : nullptr;
    const std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(
        arena ? cmark_parser_new_with_mem(options, arena->allocator()) : cmark_parser_new(options), &cmark_parser_free);
    if (!parser) return nullptr;
    // An extension the library does not know is skipped, and the text is parsed without it.
    for (const char* name : extensions)
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    // The nodes lie in the arena's memory, so the document's deleter takes it over and keeps it
    // alive as long as the tree.
    return Document(cmark_parser_finish(parser.get()), NodeFree{std::move(arena)});
}

// Compares names because extensions such as tables get their node types at run time, not as
// constants.
bool isKind(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

void walk(cmark_node* root, const std::function<Step(cmark_node*)>& enter,
          const std::function<void(cmark_node*)>& leave) {
    const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> nodes(cmark_iter_new(root), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(nodes.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(nodes.get());
        if (event == CMARK_EVENT_EXIT) {
            if (leave) leave(node);
            continue;
        }
        const bool leaf = isLeaf(node);
        if (enter(node) == Step::over) {
            // Continues after the node's exit, passing over its children. That exit is not
            // reported, so a node stepped over gets no leave call, whether leaf or not.
            if (!leaf) cmark_iter_reset(nodes.get(), node, CMARK_EVENT_EXIT);
        } else if (leaf && leave) {
            leave(node);
        }
    }
}

}  // namespace MarkdownTree
