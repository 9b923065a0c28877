/*
 * Adapts the editor's SyntaxHighlighter to the interface chat code blocks use, turning its
 * highlights into spans once they are ready.
 */
#include "Files/Chat/ChatCodeHighlighting.h"

#include "Grammars/SyntaxHighlighter.h"
#include "Platform/Async/FutureWatch.h"

namespace ChatCodeHighlighting {

namespace {

ChatCodeHighlighter::Spans spansOf(const SyntaxHighlighter::Result& highlights) {
    // None is passed on as none, which stays distinct from a list without spans.
    if (!highlights) return std::nullopt;
    std::vector<ChatCodeHighlighter::Span> spans;
    spans.reserve(highlights->size());
    for (const Highlight& highlight : *highlights)
        spans.push_back({highlight.location, highlight.length, highlight.name});
    return spans;
}

QFuture<ChatCodeHighlighter::Spans> highlight(const QString& text, const QString& language) {
    const auto grammar = grammarOfLanguage(language);
    // An unknown language still answers with a future, one already finished, so callers need no
    // separate path.
    if (!grammar) return Platform::finished<ChatCodeHighlighter::Spans>(std::nullopt);
    return Platform::mapped(SyntaxHighlighter::highlights(text, *grammar), spansOf);
}

}  // namespace

const ChatCodeHighlighter& highlighter() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const ChatCodeHighlighter shared{highlight};
    return shared;
}

}  // namespace ChatCodeHighlighting
