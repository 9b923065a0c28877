#include "TolvaUI/Markdown/MarkdownCost.h"

#include <algorithm>
#include <vector>

namespace MarkdownCost {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Whether the line at `start` ends the paragraph before it, or starts a block of its own that
// holds a paragraph apart: a blank line, a heading, a list item. Quote marks are passed over.
bool startsBlock(QByteArrayView text, qsizetype start) {
    qsizetype at = start;
    const auto skipIndent = [&] {
        for (int spaces = 0; spaces < 3 && at < text.size() && text[at] == ' '; ++spaces) ++at;
    };
    skipIndent();
    while (at < text.size() && text[at] == '>') {
        ++at;
        if (at < text.size() && isSpace(text[at])) ++at;
        skipIndent();
    }
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at >= text.size() || text[at] == '\n' || text[at] == '\r') return true;
    const char first = text[at];
    const auto followedBySpace = [&](qsizetype after) {
        return after >= text.size() || isSpace(text[after]) || text[after] == '\n' || text[after] == '\r';
    };
    if (first == '#') {
        qsizetype hashes = at;
        while (hashes < text.size() && text[hashes] == '#' && hashes - at < 7) ++hashes;
        return hashes - at <= 6 && followedBySpace(hashes);
    }
    if (first == '-' || first == '+' || first == '*') return followedBySpace(at + 1);
    if (first == '1' && at + 1 < text.size() && (text[at + 1] == '.' || text[at + 1] == ')'))
        return followedBySpace(at + 2);
    return false;
}

qsizetype lineEnd(QByteArrayView text, qsizetype start) {
    const qsizetype end = text.sliced(start).indexOf('\n');
    return end < 0 ? text.size() : start + end;
}

// The cells of a table's line, as its parser counts them: parted by pipes not escaped, an
// empty first or last part left out.
int cellsOf(QByteArrayView line) {
    while (!line.isEmpty() && (isSpace(line.front()) || line.back() == '\r' || isSpace(line.back())))
        line = isSpace(line.front()) ? line.sliced(1) : line.chopped(1);
    if (line.isEmpty()) return 0;
    int pipes = 0;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line[at] == '\\')
            ++at;
        else if (line[at] == '|')
            ++pipes;
    }
    return pipes + 1 - (line.front() == '|' ? 1 : 0) - (line.size() > 1 && line.back() == '|' ? 1 : 0);
}

// Whether the line is a table's delimiter row: pipes, dashes, colons and spaces, a dash at least.
bool isDelimiterRow(QByteArrayView line) {
    bool dash = false;
    bool pipe = false;
    for (const char c : line) {
        if (c == '-')
            dash = true;
        else if (c == '|')
            pipe = true;
        else if (c != ':' && !isSpace(c) && c != '\r')
            return false;
    }
    return dash && pipe;
}

bool isEmphasisMark(char c, Syntax syntax) {
    return c == '*' || c == '_' || c == '~' || (syntax.smartPunctuation && (c == '\'' || c == '"'));
}

// A bracket not yet closed.
struct Bracket {
    bool picture = false;
    qint64 picturesOnTop = 0;  // this and the pictures right below it, up to a link's bracket
    qint64 marksBefore = 0;
};

// One paragraph's costs as the text is read.
struct Paragraph {
    std::vector<Bracket> open;
    qint64 marks = 0;  // emphasis marks not yet taken by a link or picture
    qint64 linkSteps = 0;
    qint64 rowSteps = 0;
    qint64 autolinkSteps = 0;
    qint64 candidatesInWord = 0;  // "www." since the last space
    qint64 candidateStarts = 0;   // the sum of their offsets

    bool isBounded() const {
        return linkSteps <= paragraphBudget && rowSteps <= paragraphBudget && autolinkSteps <= paragraphBudget;
    }
    void openBracket(bool picture) {
        const qint64 below = !open.empty() && open.back().picture ? open.back().picturesOnTop : 0;
        open.push_back({picture, picture ? below + 1 : 0, marks});
    }
    // A link or picture closed at a bracket takes the marks inside it; with none inside, the
    // parser goes over every mark before it. A link goes over the pictures open right below.
    void closeBracket(bool makesLink) {
        const Bracket closed = open.back();
        open.pop_back();
        if (!makesLink) return;
        linkSteps += marks > closed.marksBefore ? marks - closed.marksBefore : marks;
        marks = closed.marksBefore;
        if (!closed.picture && !open.empty()) linkSteps += open.back().picturesOnTop;
    }
    // A word ends at `at`: each candidate in it may be read to here.
    void endWord(qsizetype at) {
        autolinkSteps += candidatesInWord * at - candidateStarts;
        candidatesInWord = 0;
        candidateStarts = 0;
    }
};

// A row wider than this costs the table's parser the square of its cells.
constexpr qint64 narrowRow = 256;

}  // namespace

bool isBounded(QByteArrayView text, Syntax syntax) {
    Paragraph paragraph;
    qint64 pipes = 0;
    bool inTable = false;
    int tableCells = 0;  // the cells of the table's header, which each row is filled out to
    qint64 fillCells = 0;
    qsizetype lineStart = 0;
    // A bracket closed alone makes a link only where a definition may name it.
    const bool mayDefineLinks = text.contains("]:");
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (at == 0 || text[at - 1] == '\n') {
            if (pipes > narrowRow) paragraph.rowSteps += pipes * pipes;
            pipes = 0;
            const qsizetype previousLine = lineStart;
            lineStart = at;
            const bool blockStarts = startsBlock(text, at);
            if (blockStarts) inTable = false;
            const auto line = [&] { return text.sliced(at, lineEnd(text, at) - at); };
            if (inTable) {
                fillCells += std::max(0, tableCells - cellsOf(line()));
                if (fillCells > fillCellBudget) return false;
            } else if (syntax.tables && at > 0) {
                // A delimiter row with as many cells as the line before starts a table.
                const QByteArrayView delimiter = line();
                tableCells = cellsOf(delimiter);
                inTable = isDelimiterRow(delimiter) &&
                          tableCells == cellsOf(text.sliced(previousLine, at - 1 - previousLine));
            }
            // Each row of a table, each cell, is read apart.
            if (blockStarts || inTable) {
                paragraph.endWord(at);
                if (!paragraph.isBounded()) return false;
                const qint64 rowSteps = inTable ? paragraph.rowSteps : 0;
                paragraph = {};
                paragraph.rowSteps = rowSteps;
            }
        }
        const char c = text[at];
        if (c == '\\') {
            ++at;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<') paragraph.endWord(at);
        if (isEmphasisMark(c, syntax) && (at == 0 || text[at - 1] != c)) ++paragraph.marks;
        if (c == '|' && syntax.tables) ++pipes;
        if (c == '[') paragraph.openBracket(at > 0 && text[at - 1] == '!');
        if (c == ']' && !paragraph.open.empty()) {
            const bool followed = at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '[');
            paragraph.closeBracket(followed || mayDefineLinks);
        }
        if (syntax.autolinks && c == 'w' && text.sliced(at).startsWith("www.")) {
            ++paragraph.candidatesInWord;
            paragraph.candidateStarts += at;
        }
    }
    if (pipes > narrowRow) paragraph.rowSteps += pipes * pipes;
    paragraph.endWord(text.size());
    return paragraph.isBounded();
}

}  // namespace MarkdownCost
