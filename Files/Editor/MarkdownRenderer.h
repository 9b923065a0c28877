#pragma once

// Markdown as one styled, read-only text document: cmark-gfm's tree laid out block by block
// with frames and tables drawn by the text system, fenced code coloured by its grammar.
// Pictures, diagrams and heading anchors are only marked (character properties below) for
// the preview to complete. A pure function of the text and the theme, for any thread.

#include "TolvaCore/Theme/CodeTheme.h"

#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <limits>
#include <memory>

namespace MarkdownProperty {
// Character properties, each a string: a heading's anchor slug over its whole text; a
// picture's source as written over its placeholder; a diagram's code over its block.
inline constexpr int anchor = QTextFormat::UserProperty + 0x4d31;
inline constexpr int image = anchor + 1;
inline constexpr int mermaid = anchor + 2;
}  // namespace MarkdownProperty

struct RenderedMarkdown {
    // Made on the rendering thread; whoever shows it moves it to its own.
    std::shared_ptr<QTextDocument> text;
    // False when the rendering stopped at `longest`, before the last block.
    bool isWhole = true;

    // Stops after the top-level block that brings the text to `longest` characters.
    static RenderedMarkdown render(const QString& markdown, const CodeTheme& theme,
                                   qsizetype longest = std::numeric_limits<qsizetype>::max());
};
