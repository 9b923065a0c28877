/*
 * Keeps a sorted list of line starts, built by one scan and then patched per edit, so that only
 * the replacement text is scanned again.
 */
#include "Grammars/LineStarts.h"

#include <algorithm>

namespace {

// One past each line feed of text[from, from + count).
void collectStarts(const QString& text, qsizetype from, qsizetype count, std::vector<qsizetype>& out) {
    const QChar* data = text.constData();
    const qsizetype end = std::min(from + count, text.size());
    for (qsizetype i = from; i < end; ++i)
        if (data[i] == u'\n') out.push_back(i + 1);
}

}  // namespace

LineStarts::LineStarts(const QString& text) { collectStarts(text, 0, text.size(), starts); }

qsizetype LineStarts::lineContaining(qsizetype offset) const {
    if (starts.size() < 2) return 0;
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return std::max<qsizetype>(0, (after - starts.begin()) - 1);
}

// `text` must already hold the edit, while `starts` still describes the text before it. Replacing
// the first line feed of "a\nb\nc" with two turns 0, 2, 4 into 0, 2, 3, 5: 2 is removed, 2 and 3
// come in, and 4 shifts to 5.
void LineStarts::edit(qsizetype location, qsizetype oldLength, qsizetype newLength, const QString& text) {
    const auto line = std::size_t(lineContaining(location));
    // The starts behind line feeds of the old range go; those of the new range come in.
    auto removedEnd = starts.begin() + qsizetype(line) + 1;
    while (removedEnd != starts.end() && *removedEnd <= location + oldLength) ++removedEnd;
    std::vector<qsizetype> inserted;
    collectStarts(text, location, newLength, inserted);
    const qsizetype shift = newLength - oldLength;
    // The shift comes before the erase, which invalidates `removedEnd`, and before the insertion,
    // whose starts are already in new offsets.
    for (auto it = removedEnd; it != starts.end(); ++it) *it += shift;
    const auto at = starts.erase(starts.begin() + qsizetype(line) + 1, removedEnd);
    starts.insert(at, inserted.begin(), inserted.end());
}
