#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// One line of a diff. Context lines have both numbers, added ones the new, removed ones
// the old; a hunk header has neither and keeps its whole line as text.
struct DiffLine {
    enum class Kind { context, added, removed, hunk };
    Kind kind = Kind::context;
    std::optional<int> oldLine;
    std::optional<int> newLine;
    QString text;  // without the one-character prefix
    friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// A diff's lines, shared when copied: the reader's lines pass to the views and their work
// away from the window without being copied line by line.
using DiffLines = QList<DiffLine>;

// One file's diff; no old path for a new file, no new path for a deleted one.
struct FileDiff {
    std::optional<QString> oldPath;
    std::optional<QString> newPath;
    bool isBinary = false;
    DiffLines lines;
    // Text too long to be read whole, so shown as neither lines nor binary.
    bool isTooLarge = false;
    // Too long to show whole: only its first hunks, within a bound in bytes.
    bool isCut = false;

    QString path() const { return newPath.value_or(oldPath.value_or(QString())); }
    // Added and removed lines.
    std::pair<int, int> counts() const;
    friend bool operator==(const FileDiff&, const FileDiff&) = default;
};

size_t qHash(const DiffLine& line, size_t seed = 0);

// Reads what `git diff` and `git diff-tree -p` print. Paths are taken as printed.
namespace UnifiedDiff {

std::vector<FileDiff> parse(QStringView text);
// The old and new start lines of "@@ -a,b +c,d @@", each at least 1.
std::optional<std::pair<int, int>> hunkHeader(QStringView line);

}  // namespace UnifiedDiff
