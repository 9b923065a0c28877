#pragma once

#include "Grammars/Highlight.h"

#include <QHash>
#include <QString>

#include <vector>

// Separate lines (a side of a diff) joined into one text to highlight at once, and the
// highlights handed back to the lines they fall on.
struct HighlightedLines {
    struct Line {
        int index = 0;         // the caller's number for the line
        qsizetype offset = 0;  // where it starts in `text`
        qsizetype length = 0;  // without its line feed
        bool used = false;     // whether its highlights are wanted
    };

    QString text;
    std::vector<Line> lines;
    qsizetype offset = 0;

    void append(const QString& line, int index, bool used);
    bool hasUsedLines() const;
    // Adds the pieces of `highlights` (ranges in `text`) that fall on used lines to
    // `byLine`, relative to each line. Disjoint highlights in order stay so on each line.
    void distribute(const std::vector<Highlight>& highlights, QHash<int, std::vector<Highlight>>& byLine) const;
};
