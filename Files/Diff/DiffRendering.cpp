#include "Files/Diff/DiffPresentation.h"

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/HighlightLayers.h"
#include "Grammars/HighlightedLines.h"
#include "Grammars/SyntaxHighlighter.h"
#include "Platform/Async/Background.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

using Kind = DiffPresentation::Kind;
using Line = DiffPresentation::Line;
using LineHighlights = DiffPresentation::LineHighlights;

using Sides = std::pair<HighlightedLines, HighlightedLines>;

// The old and the new text of a file's diff, each line keyed by its diff-line index. A side
// too long to colour stays empty: joined, it would only be thrown away.
Sides sides(const DiffLines& lines) {
    qsizetype oldLength = 0, newLength = 0;
    for (const DiffLine& line : lines) {
        if (line.kind == DiffLine::Kind::context || line.kind == DiffLine::Kind::removed)
            oldLength += line.text.size() + 1;
        if (line.kind == DiffLine::Kind::context || line.kind == DiffLine::Kind::added)
            newLength += line.text.size() + 1;
    }
    const bool withOld = oldLength <= DiffPresentation::highlightLimit;
    const bool withNew = newLength <= DiffPresentation::highlightLimit;
    Sides sides;
    auto& [old, now] = sides;
    for (int index = 0; index < int(lines.size()); ++index) {
        const DiffLine& line = lines[index];
        switch (line.kind) {
        case DiffLine::Kind::context:
            if (withOld) old.append(line.text, index, false);
            if (withNew) now.append(line.text, index, true);
            break;
        case DiffLine::Kind::added:
            if (withNew) now.append(line.text, index, true);
            break;
        case DiffLine::Kind::removed:
            if (withOld) old.append(line.text, index, true);
            break;
        case DiffLine::Kind::hunk: break;
        }
    }
    return sides;
}

// The stretches of a side where a highlight with a colour is the uppermost, disjoint: a
// construct over many lines, nested however deep, costs each line at most its characters.
std::vector<Highlight> shownStretches(const std::vector<Highlight>& highlights, qsizetype length) {
    // Whether a capture has a colour at all is the same in every theme.
    const CodeColors anyTheme{};
    std::vector<Highlight> stretches;
    for (const HighlightLayers::Shown& shown : HighlightLayers::uppermost(
             highlights, 0, length, [&](size_t index) { return anyTheme.color(highlights[index].name).has_value(); }))
        stretches.push_back({shown.start, shown.end - shown.start, highlights[shown.highlight].name});
    return stretches;
}

// The sides are split, and each side's highlights spread over its lines, away from the main
// thread: a whole file's diff is millions of lines at worst.
Platform::Task<LineHighlights> highlighting(DiffLines lines, QString path) {
    const QFuture<std::shared_ptr<const Sides>> splitting =
        Platform::inBackground([lines] { return std::make_shared<const Sides>(sides(lines)); });
    const std::shared_ptr<const Sides> both = co_await Platform::awaitedOrDropped(splitting);
    LineHighlights table;
    for (const bool isNew : {false, true}) {
        const HighlightedLines& side = isNew ? both->second : both->first;
        if (!side.hasUsedLines() || side.text.size() > DiffPresentation::highlightLimit) continue;
        const QFuture<SyntaxHighlighter::Result> finding = SyntaxHighlighter::highlightsOfPath(side.text, path);
        const QFuture<void> found(finding);
        co_await Platform::awaitedOrDropped(found);
        const QFuture<std::optional<LineHighlights>> spreading =
            Platform::inBackground([finding, both, isNew, table]() mutable -> std::optional<LineHighlights> {
                const HighlightedLines& spread = isNew ? both->second : both->first;
                const SyntaxHighlighter::Result highlights = finding.result();
                if (!highlights) return std::nullopt;
                // More highlights than characters is no text worth colouring: that side stays plain.
                if (qsizetype(highlights->size()) > spread.text.size()) return table;
                spread.distribute(shownStretches(*highlights, spread.text.size()), table);
                return table;
            });
        const std::optional<LineHighlights> spread = co_await Platform::awaitedOrDropped(spreading);
        // A side the highlighter can't colour leaves the whole file plain.
        if (!spread) co_return LineHighlights();
        table = *spread;
    }
    co_return table;
}

struct Colours {
    CodeColors code;
    QColor plusRow, minusRow, plusWord, minusWord, header, dim, filler;
    QFont headerFont;

    explicit Colours(const CodeTheme& theme) : code(theme.codeColors()), headerFont(CodeTextAttributes::font(theme)) {
        headerFont.setWeight(QFont::Bold);
        const bool dark = theme.isDark;
        const double row = CodeColors::diffTintOpacity(false, dark);
        const double word = CodeColors::diffTintOpacity(true, dark);
        plusRow = codeColor(code.diffColor(true), row);
        minusRow = codeColor(code.diffColor(false), row);
        plusWord = codeColor(code.diffColor(true), word);
        minusWord = codeColor(code.diffColor(false), word);
        header = codeColor(theme.foreground, 0.07);
        dim = codeColor(theme.foreground, 0.45);
        filler = codeColor(theme.foreground, dark ? 0.035 : 0.03);
    }
};

// Every row but a context row carries marks.
QTextCharFormat lineFormat(const Line& row, const Colours& colours) {
    QTextCharFormat format;
    switch (row.kind) {
    case Kind::context: break;
    case Kind::added: format.setProperty(CodeNSTextView::lineBackgroundProperty, colours.plusRow); break;
    case Kind::removed: format.setProperty(CodeNSTextView::lineBackgroundProperty, colours.minusRow); break;
    case Kind::collapsed: {
        format.setForeground(colours.dim);
        if (!row.expandKey) break;
        const QUrl link(QStringLiteral("tolva-diff://expand/") + *row.expandKey, QUrl::StrictMode);
        if (!link.isValid()) break;
        format.setAnchor(true);
        format.setAnchorHref(link.toString());
        break;
    }
    case Kind::gap: format.setForeground(colours.dim); break;
    case Kind::header:
        format.setFont(colours.headerFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setProperty(CodeNSTextView::lineBackgroundProperty, colours.header);
        break;
    case Kind::filler: format.setProperty(CodeNSTextView::lineBackgroundProperty, colours.filler); break;
    case Kind::card: format.setProperty(CodeNSTextView::codeCardProperty, row.cardKey); break;
    }
    return format;
}

bool fits(qsizetype location, qsizetype length, qsizetype rowLength) {
    return location >= 0 && length >= 0 && location + length <= rowLength;
}

// The part of a changed range that its row shows: where the row is cut, a change past the cut
// marks the ellipsis.
std::optional<TextRange> shownPart(const TextRange& range, qsizetype rowLength, qsizetype shownLength) {
    if (range.length == 0 || !fits(range.location, range.length, rowLength)) return std::nullopt;
    if (shownLength >= rowLength) return range;
    const qsizetype ellipsis = shownLength - 1;
    const qsizetype from = std::min(range.location, ellipsis);
    const qsizetype to = range.end() > ellipsis ? shownLength : range.end();
    return TextRange{from, to - from};
}

QTextLayout::FormatRange range(qsizetype start, qsizetype location, qsizetype length, const QTextCharFormat& format) {
    return {int(start + location), int(length), format};
}

QTextCharFormat foreground(const ThemeColor& colour) {
    QTextCharFormat format;
    format.setForeground(qColor(colour));
    return format;
}

}  // namespace

Platform::Task<DiffPresentation::LineHighlights> DiffPresentation::highlights(DiffLines lines, QString path) {
    return highlighting(std::move(lines), std::move(path));
}

namespace {

// The length of a row as the text shows it: cut, an ellipsis after, when too costly to lay
// out; one space when marked and empty.
qsizetype shownLength(const Line& row) {
    if (row.text.isEmpty() && row.kind != Kind::context) return 1;
    const qsizetype shown = CostlyLines::shownLength(row.text);
    return shown < row.text.size() ? shown + 1 : shown;
}

// The formats of one row that starts at `start` in the text.
void appendRowFormats(QList<QTextLayout::FormatRange>& runs, const Line& row, qsizetype start, const Colours& colours,
                      const std::vector<LineHighlights>& highlights) {
    const qsizetype shown = shownLength(row);
    const qsizetype length = row.text.size();
    if (row.kind != Kind::context) runs.append({int(start), int(shown), lineFormat(row, colours)});

    const bool isChange = row.kind == Kind::added || row.kind == Kind::removed;
    const bool isAddition = row.kind == Kind::added;
    QTextCharFormat word;
    word.setBackground(isAddition ? colours.plusWord : colours.minusWord);
    for (const TextRange& changed : row.changed)
        if (const auto part = shownPart(changed, length, shown))
            runs.append(range(start, part->location, part->length, word));

    if (!row.source || row.source->first < 0 || size_t(row.source->first) >= highlights.size() ||
        length > CodeTextAttributes::longestColouredLine)
        return;
    const auto entry = highlights[size_t(row.source->first)].constFind(row.source->second);
    if (entry == highlights[size_t(row.source->first)].cend()) return;
    for (const Highlight& highlight : *entry) {
        if (!fits(highlight.location, highlight.length, length)) continue;
        if (const auto colour = colours.code.color(highlight.name))
            runs.append(range(start, highlight.location, highlight.length, foreground(*colour)));
    }
    if (!isChange) return;
    // Where a coloured word changed, its colour must still read on the word's background.
    // A line's highlights are disjoint and in order: each word meets only those it spans.
    for (const TextRange& changed : row.changed) {
        if (!fits(changed.location, changed.length, length)) continue;
        const auto first = std::partition_point(entry->begin(), entry->end(), [&](const Highlight& highlight) {
            return highlight.location + highlight.length <= changed.location;
        });
        for (auto on = first; on != entry->end() && on->location < changed.end(); ++on) {
            const Highlight& highlight = *on;
            if (!fits(highlight.location, highlight.length, length)) continue;
            const auto colour = colours.code.color(highlight.name);
            if (!colour) continue;
            const qsizetype from = std::max(changed.location, highlight.location);
            const qsizetype to = std::min(changed.end(), highlight.location + highlight.length);
            if (to <= from) continue;
            runs.append(range(start, from, to - from, foreground(colours.code.readableDiffColor(*colour, isAddition))));
        }
    }
}

}  // namespace

AttributedCode DiffPresentation::attributedText(const std::vector<Line>& rows, const CodeTheme& theme,
                                                const std::vector<LineHighlights>& highlights,
                                                std::optional<std::pair<size_t, size_t>> formatted) {
    const Colours colours(theme);
    AttributedCode code;
    for (size_t at = 0; at < rows.size(); ++at) {
        const Line& row = rows[at];
        const qsizetype start = code.text.size();
        // A line's marks need a character to sit on: an empty marked row holds one space.
        if (row.text.isEmpty() && row.kind != Kind::context)
            code.text += u' ';
        else
            CostlyLines::appendShown(code.text, row.text);
        if (at + 1 < rows.size() || row.kind == Kind::card) code.text += u'\n';
        if (formatted && (at < formatted->first || at >= formatted->second)) continue;
        appendRowFormats(code.runs, row, start, colours, highlights);
    }
    return code;
}

std::vector<qsizetype> DiffPresentation::rowStarts(const std::vector<Line>& rows) {
    std::vector<qsizetype> starts;
    starts.reserve(rows.size());
    qsizetype start = 0;
    for (const Line& row : rows) {
        starts.push_back(start);
        start += shownLength(row) + 1;
    }
    return starts;
}

QList<QTextLayout::FormatRange> DiffPresentation::rowFormats(const std::vector<Line>& rows,
                                                             const std::vector<qsizetype>& starts,
                                                             const CodeTheme& theme,
                                                             const std::vector<LineHighlights>& highlights,
                                                             size_t first, size_t last) {
    const Colours colours(theme);
    QList<QTextLayout::FormatRange> runs;
    for (size_t at = first; at < std::min({last, rows.size(), starts.size()}); ++at)
        appendRowFormats(runs, rows[at], starts[at], colours, highlights);
    return runs;
}
