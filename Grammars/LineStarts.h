#pragma once

#include <QString>

#include <vector>

// Where each line of a text starts, in UTF-16 units: 0, then one past every line feed.
// A carriage return breaks no line.
struct LineStarts {
    std::vector<qsizetype> starts{0};

    LineStarts() = default;
    explicit LineStarts(const QString& text);

    // The last line starting at or before the offset.
    qsizetype lineContaining(qsizetype offset) const;
    // After `oldLength` units at `location` became `newLength` units of `text`.
    void edit(qsizetype location, qsizetype oldLength, qsizetype newLength, const QString& text);

    friend bool operator==(const LineStarts&, const LineStarts&) = default;
};
