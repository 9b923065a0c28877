#pragma once

#include "Files/Diff/DiffPresentation.h"
#include "Tolva/tests/QtPrinting.h"

#include <QStringList>

// Diffs written as a pattern of line kinds: "h" a hunk header, "c" a context line, "+" an
// added and "-" a removed line, each optionally followed by a count ("h c9 - + c10").
// Context lines read "c<new number>", added ones "a<new number>", removed ones "r<old number>".
// A diff with its paths; FileDiff's fields have no defaults to leave out.
inline FileDiff pathDiff(std::optional<QString> oldPath, std::optional<QString> newPath, bool isBinary = false) {
    FileDiff diff;
    diff.oldPath = std::move(oldPath);
    diff.newPath = std::move(newPath);
    diff.isBinary = isBinary;
    return diff;
}

inline FileDiff patternDiff(const QString& pattern, const QString& path = QStringLiteral("file.txt")) {
    FileDiff diff = pathDiff(path, path);
    int oldLine = 1, newLine = 1;
    for (const QString& word : pattern.split(u' ', Qt::SkipEmptyParts)) {
        const int count = word.size() > 1 ? word.mid(1).toInt() : 1;
        for (int n = 0; n < count; ++n) switch (word.front().unicode()) {
            case u'h':
                diff.lines.push_back({DiffLine::Kind::hunk, std::nullopt, std::nullopt, QStringLiteral("@@")});
                break;
            case u'c':
                diff.lines.push_back({DiffLine::Kind::context, oldLine++, newLine, QStringLiteral("c%1").arg(newLine)});
                ++newLine;
                break;
            case u'+':
                diff.lines.push_back(
                    {DiffLine::Kind::added, std::nullopt, newLine, QStringLiteral("a%1").arg(newLine)});
                ++newLine;
                break;
            case u'-':
                diff.lines.push_back(
                    {DiffLine::Kind::removed, oldLine, std::nullopt, QStringLiteral("r%1").arg(oldLine)});
                ++oldLine;
                break;
            }
    }
    return diff;
}

// One row as a short text: "c7", "a10", "r10" by the row's shown line, "fold 0:1 <text>",
// "gap", "head <title>", "card <key>", "fill".
inline QString describe(const DiffPresentation::Line& row) {
    using Kind = DiffPresentation::Kind;
    switch (row.kind) {
    case Kind::context:
    case Kind::added:
    case Kind::removed: return row.text;
    case Kind::collapsed: return QStringLiteral("fold ") + row.expandKey.value_or(QString()) + u' ' + row.text;
    case Kind::gap: return QStringLiteral("gap");
    case Kind::header: return QStringLiteral("head ") + row.text;
    case Kind::card: return QStringLiteral("card ") + row.cardKey;
    case Kind::filler: return QStringLiteral("fill");
    }
    return {};
}

inline QStringList describe(const std::vector<DiffPresentation::Line>& rows) {
    QStringList described;
    for (const auto& row : rows) described << describe(row);
    return described;
}

inline QStringList rowRange(const QString& prefix, int from, int to) {
    QStringList rows;
    for (int n = from; n <= to; ++n) rows << prefix + QString::number(n);
    return rows;
}
