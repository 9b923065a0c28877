#include "TolvaUI/Markdown/MarkdownTree.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>

namespace MarkdownTree {

Document parse(const QByteArray& utf8, int options, std::initializer_list<const char*> extensions) {
    cmark_gfm_core_extensions_ensure_registered();
    const std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(options),
                                                                            &cmark_parser_free);
    if (!parser) return nullptr;
    for (const char* name : extensions)
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return Document(cmark_parser_finish(parser.get()));
}

bool isKind(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

}  // namespace MarkdownTree
