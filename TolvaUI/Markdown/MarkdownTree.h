#pragma once

// The one way Markdown is parsed: cmark-gfm with the syntax extensions a caller names. The
// chat's inline runs and the Markdown preview walk the tree it gives.

#include <QByteArray>

#include <cmark-gfm.h>

#include <initializer_list>
#include <memory>

namespace MarkdownTree {

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using Document = std::unique_ptr<cmark_node, NodeFree>;

// The document of UTF-8 text parsed with `options` (CMARK_OPT_...) and the named extensions
// ("table", "strikethrough", "tasklist", "autolink"); none when the parser fails.
Document parse(const QByteArray& utf8, int options, std::initializer_list<const char*> extensions);

// The node's kind as cmark-gfm names it ("strikethrough", "table_cell" ...), for extension nodes.
bool isKind(cmark_node* node, const char* name);

}  // namespace MarkdownTree
