#pragma once

// The one way Markdown is parsed: cmark-gfm with the syntax extensions a caller names. The
// chat's inline runs and the Markdown preview walk the tree it gives.

#include "TolvaUI/Markdown/TreeArena.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cmark-gfm.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace MarkdownTree {

struct NodeFree {
    // Where a long text's tree was made: it goes whole, after the tree, and its nodes need no
    // freeing one by one. None: the heap.
    std::unique_ptr<TreeArena> arena;
    void operator()(cmark_node* node) const {
        if (!arena) cmark_node_free(node);
    }
};
using Document = std::unique_ptr<cmark_node, NodeFree>;

// Whether the parser reads the text in bounded time (MarkdownCost): a text it would be busy
// with for seconds is shown as it stands instead.
bool isBounded(QByteArrayView utf8, int options, std::initializer_list<const char*> extensions);
// The document of UTF-8 text parsed with `options` (CMARK_OPT_...) and the named extensions
// ("table", "strikethrough", "tasklist", "autolink"); none when the parser fails or the text
// is not bounded.
Document parse(const QByteArray& utf8, int options, std::initializer_list<const char*> extensions);

// The node's kind as cmark-gfm names it ("strikethrough", "table_cell" ...), for extension nodes.
bool isKind(cmark_node* node, const char* name);

enum class Step { into, over };

// The one way a tree is walked, without recursion: the parser nests links, pictures and
// emphasis as deep as a text's brackets go. `enter` is called for `root` and the nodes under
// it in document order; `leave` after the children of each node `enter` went into (at once for
// a node that can have none), never for a node it stepped over.
void walk(cmark_node* root, const std::function<Step(cmark_node*)>& enter,
          const std::function<void(cmark_node*)>& leave = {});

}  // namespace MarkdownTree
