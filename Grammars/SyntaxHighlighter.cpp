#include "Grammars/SyntaxHighlighter.h"

#include "Grammars/SyntaxTree.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/SerialQueue.h"

#include <QCoreApplication>

namespace SyntaxHighlighter {

namespace {

Platform::SerialQueue& queue() {
    static Platform::SerialQueue serial;
    // A parse uses the grammars' statics, made after this queue and so gone before it: the
    // queue finishes while the application object goes, before any static does.
    static const bool finishesWithTheApplication = [] {
        qAddPostRoutine([] { queue().finish(); });
        return true;
    }();
    Q_UNUSED(finishesWithTheApplication);
    return serial;
}

QFuture<Result> onQueue(const std::optional<Grammar>& grammar, const QString& text) {
    if (!grammar) return Platform::finished<Result>(std::nullopt);
    return highlights(text, *grammar);
}

}  // namespace

Result highlightsSynchronously(const QString& text, Grammar grammar) {
    const auto tree = SyntaxTree::make(grammar, text);
    if (!tree) return std::nullopt;
    return tree->highlights(0, text.size());
}

QFuture<Result> highlights(const QString& text, Grammar grammar) {
    // QString's copy is immutable for the queue: a later change of the caller's detaches.
    return queue().run([text, grammar] { return highlightsSynchronously(text, grammar); });
}

QFuture<Result> highlightsOfPath(const QString& text, const QString& path) {
    return onQueue(grammarOfPath(path), text);
}

QFuture<Result> highlightsOfLanguage(const QString& text, const QString& language) {
    return onQueue(grammarOfLanguage(language), text);
}

}  // namespace SyntaxHighlighter
