/*
 * Joins lines into one text so that constructs spanning several lines are highlighted in context,
 * then cuts the resulting ranges back into per-line pieces. `append` must be called in text order,
 * because `distribute` finds lines by binary search on their offsets.
 */
#include "Grammars/HighlightedLines.h"

#include <algorithm>

void HighlightedLines::append(const QString& line, int index, bool used) {
    lines.push_back({index, offset, line.size(), used});
    text += line;
    text += u'\n';
    // The extra one is the line feed: "ab" and "cde" start at 0 and 3, and the next line would
    // start at 7.
    offset += line.size() + 1;
}

bool HighlightedLines::hasUsedLines() const {
    return std::any_of(lines.begin(), lines.end(), [](const Line& line) { return line.used; });
}

void HighlightedLines::distribute(const std::vector<Highlight>& highlights,
                                  QHash<int, std::vector<Highlight>>& byLine) const {
    for (const Highlight& highlight : highlights) {
        const qsizetype start = highlight.location;
        const qsizetype end = start + highlight.length;
        std::size_t line = 0;
        if (lines.size() >= 2) {
            // The first line starting after the highlight, less one, is the line it begins on.
            const auto after = std::upper_bound(lines.begin(), lines.end(), start,
                                                [](qsizetype at, const Line& line) { return at < line.offset; });
            line = std::size_t(std::max<std::ptrdiff_t>(0, (after - lines.begin()) - 1));
        }
        // With "ab" at 0 and "cde" at 3, a highlight over 1 to 5 becomes {1, 1} on the first line
        // and {0, 2} on the second.
        for (; line < lines.size() && lines[line].offset < end; ++line) {
            const Line& on = lines[line];
            const qsizetype lo = std::max(start, on.offset);
            const qsizetype hi = std::min(end, on.offset + on.length);
            // A piece covering just a line feed has `lo >= hi` and is dropped.
            if (on.used && lo < hi) byLine[on.index].push_back({lo - on.offset, hi - lo, highlight.name});
        }
    }
}
