#pragma once

#include "Grammars/Grammar.h"
#include "Grammars/Highlight.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

// Highlights of a whole text, parsed once. The asynchronous forms run one at a time, in the
// order asked, on one queue of their own; none means the text cannot be highlighted.
namespace SyntaxHighlighter {

using Result = std::optional<std::vector<Highlight>>;

QFuture<Result> highlights(const QString& text, Grammar grammar);
// No grammar for the path or language gives none at once, without the queue.
QFuture<Result> highlightsOfPath(const QString& text, const QString& path);
QFuture<Result> highlightsOfLanguage(const QString& text, const QString& language);
// The same work on the caller's thread.
Result highlightsSynchronously(const QString& text, Grammar grammar);

}  // namespace SyntaxHighlighter
