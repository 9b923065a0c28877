#pragma once

#include "TolvaCore/Theme/CodeColors.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// How chat code blocks get their syntax colours: spans of the code named by capture.
struct ChatCodeHighlighter {
    struct Span {
        qsizetype location = 0;  // UTF-16 units
        qsizetype length = 0;
        QString name;
        friend bool operator==(const Span&, const Span&) = default;
    };
    using Spans = std::optional<std::vector<Span>>;

    // None: the text cannot be highlighted (an unknown language); empty: nothing to colour.
    std::function<QFuture<Spans>(const QString& text, const QString& language)> highlight;
};

// Code with its coloured runs, one format per maximal run of one colour.
struct AttributedCode {
    QString text;
    QList<QTextLayout::FormatRange> runs;
    friend bool operator==(const AttributedCode&, const AttributedCode&) = default;
};

// The text coloured by the spans: a later span wins where spans overlap, a span without
// a colour is skipped, spans are clipped to the text.
AttributedCode attributedCode(const QString& text, const std::vector<ChatCodeHighlighter::Span>& spans,
                              const CodeColors& colors);

// The spans of texts highlighted before, by language and text, at most 200 of them, the
// oldest stored going first. Main thread.
namespace ChatSpanCache {
std::optional<std::vector<ChatCodeHighlighter::Span>> lookup(const QString& key);
void store(std::vector<ChatCodeHighlighter::Span> spans, const QString& key);
}  // namespace ChatSpanCache

// What a window hands the chat views below it: the application's highlighter and the code
// colours of its terminal theme. None by default.
namespace ChatCodeEnvironment {
void setHighlighter(QWidget& widget, const std::optional<ChatCodeHighlighter>& highlighter);
std::optional<ChatCodeHighlighter> highlighter(const QWidget& widget);
void setColors(QWidget& widget, const std::optional<CodeColors>& colors);
std::optional<CodeColors> colors(const QWidget& widget);
}  // namespace ChatCodeEnvironment
