// Code blocks come from agents and files from anywhere: any text, in any grammar, edited
// anywhere, must parse and highlight within its bounds.

#include "Grammars/SyntaxTree.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first byte picks the grammar, the next two where an edit lands.
    const Grammar grammar = allGrammars[data[0] % allGrammars.size()];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    auto tree = SyntaxTree::make(grammar, text);
    if (!tree) return 0;
    for (const Highlight& highlight : tree->highlights(0, text.size())) {
        if (highlight.location < 0 || highlight.length < 0 || highlight.location + highlight.length > text.size())
            __builtin_trap();
    }
    // Delete a stretch, then put it back: the tree must follow both edits.
    const qsizetype at = text.isEmpty() ? 0 : data[1] % (text.size() + 1);
    const qsizetype length = std::min<qsizetype>(data[2], text.size() - at);
    tree->edit(at, length, QString());
    tree->edit(at, 0, text.mid(at, length));
    tree->highlights(at, length + 1);
    return 0;
}
