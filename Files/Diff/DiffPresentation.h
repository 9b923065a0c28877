#pragma once

#include "Files/Editor/GutterLabel.h"
#include "Platform/Async/MainTask.h"
#include "Grammars/Highlight.h"
#include "TolvaCore/Git/TextRange.h"
#include "TolvaCore/Git/UnifiedDiff.h"
#include "TolvaCore/Theme/CodeTheme.h"
#include "TolvaUI/Chat/ChatCodeHighlighter.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The rows of a diff document, one per line of its text: each file's lines with long runs
// of unchanged lines folded behind an expand link, a gap row between hunks, a header row
// for a titled file and an empty row under each line that carries a note card. Row i is
// line i of the rendered text, in both layouts.
struct DiffPresentation {
    struct Source {
        std::optional<QString> title = {};  // a header row before the file's rows
        FileDiff diff = {};
        friend bool operator==(const Source&, const Source&) = default;
    };

    // A card shown under the row of a new-side line of a file.
    struct Card {
        int file = 0;
        int line = 0;
        QString key = {};
        friend bool operator==(const Card&, const Card&) = default;
    };

    enum class Kind { context, added, removed, collapsed, gap, header, card, filler };

    struct Line {
        Kind kind = Kind::context;
        QString text = {};
        GutterLabel gutter = {};
        std::optional<std::pair<int, int>> source = {};  // (file index, index in the file's diff lines)
        std::optional<QString> expandKey = {};           // collapsed rows only
        std::vector<TextRange> changed = {};             // changed words of paired removed and added rows
        QString cardKey = {};                            // card rows only
        friend bool operator==(const Line&, const Line&) = default;
    };

    // File index → new-side line → the card keys shown there, in the order given.
    using CardTable = QHash<int, QHash<int, QStringList>>;
    // Diff-line index → the syntax highlights of that line's text.
    using LineHighlights = QHash<int, std::vector<Highlight>>;
    using Columns = std::pair<std::vector<Line>, std::vector<Line>>;

    std::vector<Line> lines;
    CardTable cards;

    DiffPresentation() = default;
    // Without `withWords` the changed words are left for `markChangedWords`.
    DiffPresentation(const std::vector<Source>& sources, const QSet<QString>& expanded, const std::vector<Card>& cards,
                     bool withWords = true);

    // Marks the changed words of each block's removed rows paired in order with its added
    // rows, for the pairs with a row in [first, last).
    static void markChangedWords(std::vector<Line>& rows, size_t first, size_t last);
    // Each row's pair as `markChangedWords` pairs them (-1 for none), found once for all rows.
    static std::vector<qint32> pairs(const std::vector<Line>& rows);
    // The same as the first with the rows' pairs found before: a window's worth of work.
    static void markChangedWords(std::vector<Line>& rows, const std::vector<qint32>& pairs, size_t first, size_t last);
    // The same for side-by-side columns, where each pair stands on one row.
    static void markChangedWords(Columns& columns, size_t first, size_t last);

    // Left and right rows of equal length for the side-by-side layout.
    static Columns columns(const std::vector<Line>& rows);
    // (file index, new line number) of a context or added row, where a note may start.
    static std::optional<std::pair<int, int>> anchor(qsizetype index, const std::vector<Line>& rows);
    static std::vector<GutterLabel> gutter(const std::vector<Line>& rows);

    // The syntax highlights of one file's diff lines: context and added lines coloured as the
    // new text, removed lines as the old. Empty when the path has no grammar.
    static Platform::Task<LineHighlights> highlights(DiffLines lines, QString path);
    // The rows as the code view's text, one text line per row; with `formatted`, the formats
    // of only the rows in [first, last).
    static AttributedCode attributedText(const std::vector<Line>& rows, const CodeTheme& theme,
                                         const std::vector<LineHighlights>& highlights,
                                         std::optional<std::pair<size_t, size_t>> formatted = std::nullopt);
    // Where each row of `attributedText` starts in it.
    static std::vector<qsizetype> rowStarts(const std::vector<Line>& rows);
    // The formats of rows [first, last) of `attributedText`, the rows starting where `starts` says.
    static QList<QTextLayout::FormatRange> rowFormats(const std::vector<Line>& rows,
                                                      const std::vector<qsizetype>& starts, const CodeTheme& theme,
                                                      const std::vector<LineHighlights>& highlights, size_t first,
                                                      size_t last);

    // The longest side text sent to the highlighter.
    static constexpr qsizetype highlightLimit = 1048576;
    static constexpr int contextKept = 3;
};
