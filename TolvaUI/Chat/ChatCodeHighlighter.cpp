/*
 * Turns named spans into coloured runs, remembers the spans of earlier texts, and passes a
 * highlighter and code colours down a widget tree. Spans carry names, and attributedCode() looks
 * up the colours, so cached spans serve different themes. The cache is one shared object without a
 * lock.
 */
#include "TolvaUI/Chat/ChatCodeHighlighter.h"

#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHash>
#include <QWidget>

#include <algorithm>
#include <deque>

Q_DECLARE_METATYPE(std::optional<ChatCodeHighlighter>)
Q_DECLARE_METATYPE(std::optional<CodeColors>)

AttributedCode attributedCode(const QString& text, const std::vector<ChatCodeHighlighter::Span>& spans,
                              const CodeColors& colors) {
    AttributedCode code{text, {}};
    if (text.isEmpty() || spans.empty()) return code;
    // One slot per UTF-16 unit, filled span by span, so that a later span overwrites an earlier
    // one. In "let", a span over 0 to 3 and a later one over 1 to 2 leave the slots A B A, which
    // become three runs.
    std::vector<std::optional<ThemeColor>> colorOf(std::size_t(text.size()));
    for (const auto& span : spans) {
        const auto color = colors.color(span.name);
        if (!color) continue;
        // A span from -2 of length 5 is clipped to 0 to 3; one wholly outside the text ends up
        // empty and is skipped below.
        const qsizetype start = std::clamp<qsizetype>(span.location, 0, text.size());
        const qsizetype end = std::min(span.location + span.length, text.size());
        if (start >= end) continue;
        std::fill(colorOf.begin() + start, colorOf.begin() + end, color);
    }
    // Neighbours of equal colour join into one run, even when they come from different spans.
    // Stretches without a colour give no run and are left to the plain format.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start + 1;
        while (end < text.size() && colorOf[std::size_t(end)] == colorOf[std::size_t(start)]) ++end;
        if (const auto& color = colorOf[std::size_t(start)]) {
            QTextCharFormat format;
            format.setForeground(QColor(color->red, color->green, color->blue));
            code.runs.append({int(start), int(end - start), format});
        }
        start = end;
    }
    return code;
}

namespace ChatSpanCache {

namespace {

struct Cache {
    QHash<QString, std::vector<ChatCodeHighlighter::Span>> spans;
    // Holds the same keys as spans, each once.
    std::deque<QString> order;  // first stored first
};

Cache& cache() {
    static Cache shared;
    return shared;
}

}  // namespace

// Looking up does not renew an entry: age counts from the first store, not from the last use.
std::optional<std::vector<ChatCodeHighlighter::Span>> lookup(const QString& key) {
    const auto found = cache().spans.constFind(key);
    if (found == cache().spans.cend()) return std::nullopt;
    return *found;
}

void store(std::vector<ChatCodeHighlighter::Span> spans, const QString& key) {
    Cache& shared = cache();
    // A known key keeps its place in the order and only gets new spans. For a new key in a full
    // cache the oldest leaves first, so the number of texts never exceeds the limit.
    if (!shared.spans.contains(key)) {
        if (shared.order.size() >= std::size_t(ChatStyle::CodeBlock::cachedTexts)) {
            shared.spans.remove(shared.order.front());
            shared.order.pop_front();
        }
        shared.order.push_back(key);
    }
    shared.spans.insert(key, std::move(spans));
}

}  // namespace ChatSpanCache

namespace ChatCodeEnvironment {

namespace {
constexpr char highlighterKey[] = "tolva.chatCodeHighlighter";
constexpr char colorsKey[] = "tolva.chatCodeColors";
}  // namespace

void setHighlighter(QWidget& widget, const std::optional<ChatCodeHighlighter>& highlighter) {
    ViewEnvironment::setValue(widget, highlighterKey, QVariant::fromValue(highlighter));
}

std::optional<ChatCodeHighlighter> highlighter(const QWidget& widget) {
    const QVariant value = ViewEnvironment::value(widget, highlighterKey);
    return value.isValid() ? value.value<std::optional<ChatCodeHighlighter>>() : std::nullopt;
}

void setColors(QWidget& widget, const std::optional<CodeColors>& colors) {
    // The value is recorded on this widget in both cases; only the second goes through setValue().
    const QVariant value = QVariant::fromValue(colors);
    // Colours equal to those the subtree already has restyle nothing.
    if (colors == ChatCodeEnvironment::colors(widget))
        widget.setProperty(colorsKey, value);
    else
        ViewEnvironment::setValue(widget, colorsKey, value);
}

std::optional<CodeColors> colors(const QWidget& widget) {
    const QVariant value = ViewEnvironment::value(widget, colorsKey);
    return value.isValid() ? value.value<std::optional<CodeColors>>() : std::nullopt;
}

}  // namespace ChatCodeEnvironment
