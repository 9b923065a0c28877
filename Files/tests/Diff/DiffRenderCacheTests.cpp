/*
 * Checks that a long diff shown in two stages ends up the same as one built in one go.
 * DiffRenderCache::update() takes a key and a loaded diff and at once offers all rows and letters,
 * with formats only around the shown row; the completed signal follows when the whole rendering is
 * in place, which is compared with DiffRendering::whole(). CodeTextView::apply() works alike, and
 * its document is compared with that of wholeDocument(). Checks on the first stage have to come
 * before the event loop runs again, since the second stage replaces what they look at.
 */
#include "Files/Diff/DiffRenderCache.h"
#include "Files/Editor/CodeTextView.h"
#include "Files/tests/Diff/DiffTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Theme/TerminalTheme.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using Line = DiffPresentation::Line;

CodeTheme theme(const char* name = "Default Dark") {
    // A name that isn't built in falls back to the default terminal theme instead of failing, so a
    // misspelt name shows up only as wrong colours.
    return CodeTheme::make(TerminalTheme::builtIn(name).value_or(TerminalTheme()), AppearanceSettings());
}

// Every diff line coloured from its second character on, as a keyword.
LoadedDiff loadedDiff(std::vector<DiffPresentation::Source> sources) {
    // One table for each source, in the same order, keyed by the diff line's index with hunk lines
    // counted. The range starts at character 1 and is two long: in "value = r7" it covers "al".
    std::vector<DiffPresentation::LineHighlights> highlights;
    for (const auto& source : sources) {
        DiffPresentation::LineHighlights table;
        for (int line = 0; line < int(source.diff.lines.size()); ++line) table[line] = {{1, 2, "keyword"}};
        highlights.push_back(table);
    }
    // The tables have to be finished by now, because the sources are moved out here. The new id on
    // each call keeps two loaded diffs apart in a DiffRenderKey even if their lines are equal.
    return {std::move(sources), std::move(highlights), false, QUuid::createUuid()};
}

// Lines whose changed words differ from their partner's: "r7" beside "a7 x".
FileDiff wordyDiff(const QString& pattern) {
    // "r7" becomes "value = r7" and "a7" becomes "value = a7 + 1"; context and hunk lines keep the
    // text of the pattern.
    FileDiff diff = patternDiff(pattern);
    for (DiffLine& line : diff.lines)
        if (line.kind == DiffLine::Kind::added)
            line.text = QStringLiteral("value = %1 + 1").arg(line.text);
        else if (line.kind == DiffLine::Kind::removed)
            line.text = QStringLiteral("value = %1").arg(line.text);
    return diff;
}

// Where each line of a text starts, and its end as one more.
std::vector<qsizetype> lineStarts(const QString& text) {
    // "a\nb" gives 0, 2 and 4. The last entry is one past the text's size, as if a break followed,
    // so line n ends where entry n + 1 begins for the last line too.
    std::vector<qsizetype> starts{0};
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) starts.push_back(at + 1);
    starts.push_back(text.size() + 1);
    return starts;
}

// The runs of the whole text on lines [first, last).
QList<QTextLayout::FormatRange> runsOfLines(const AttributedCode& code, size_t first, size_t last) {
    const std::vector<qsizetype> starts = lineStarts(code.text);
    const qsizetype from = starts[std::min(first, starts.size() - 1)];
    const qsizetype to = starts[std::min(last, starts.size() - 1)];
    QList<QTextLayout::FormatRange> runs;
    // A run belongs to the line it starts on and is taken whole, not cut at the window's edge.
    for (const auto& run : code.runs)
        if (run.start >= from && run.start < to) runs << run;
    return runs;
}

// Holds references only, so the rendering or cache it was taken from has to outlive it.
struct Shown {
    const std::vector<Line>& rows;
    const AttributedCode& text;
};

Shown shown(const DiffRendering& rendering, DiffLayout layout) {
    // The right column stands for this layout; the test compares the left one separately.
    if (layout == DiffLayout::sideBySide) return {rendering.right, rendering.rightText};
    return {rendering.presentation.lines, rendering.inlineText};
}

TEST(DiffRenderCache, ALongDiffShowsTheWholeRenderingsRowsAndTextWithTheShownRowsFormattedFirst) {
    // A case has to be long enough for the cache to format only a window at first. A short diff is
    // built whole, and formattedRows() would then be empty.
    const struct {
        const char* name;
        std::vector<DiffPresentation::Source> sources;
        std::vector<DiffPresentation::Card> cards;
    } cases[] = {
        {"every line changed", {{std::nullopt, wordyDiff("h -1500 +1500")}}, {}},
        {"changes among folded context", {{std::nullopt, wordyDiff(QStringLiteral("h c20 -3 +2 ").repeated(70))}}, {}},
        {"two titled files and a card",
         {{QStringLiteral("a.txt"), wordyDiff("h -700 +700")},
          {QStringLiteral("b.txt"), wordyDiff("h c3 -400 +401 c3")}},
         {{1, 2, "note:X"}}},
    };
    for (const auto& c : cases)
        for (const DiffLayout layout : {DiffLayout::inlineLayout, DiffLayout::sideBySide})
            for (const size_t shownRow : {size_t(0), size_t(1200)}) {
                const std::string name = std::string(c.name) +
                                         (layout == DiffLayout::sideBySide ? ", side by side" : ", inline") + ", row " +
                                         std::to_string(shownRow);
                const LoadedDiff loaded = loadedDiff(c.sources);
                const DiffRenderKey key{loaded.id, {}, c.cards, theme(), layout};
                const DiffRendering whole = DiffRendering::whole(key, loaded);
                DiffRenderCache cache;
                // Connected before update(), so that no signal can be missed.
                QSignalSpy completed(&cache, &DiffRenderCache::completed);
                ASSERT_TRUE(cache.update(key, loaded, shownRow)) << name;
                // While this holds a value, formats cover only the rows [first, second). The
                // window has to include the shown row and reach more than sixty rows past it,
                // enough to fill a view.
                const auto formatted = cache.formattedRows();
                ASSERT_TRUE(formatted) << name;
                EXPECT_LE(formatted->first, shownRow) << name;
                EXPECT_GT(formatted->second, shownRow + 60) << name;
                const Shown first = layout == DiffLayout::sideBySide
                                        ? Shown{cache.right(), cache.rightText()}
                                        : Shown{cache.presentation().lines, cache.inlineText()};
                const Shown all = shown(whole, layout);
                // In this stage the rows are compared by their descriptions; full equality is
                // asked for only after completed.
                EXPECT_EQ(describe(first.rows), describe(all.rows)) << name;
                EXPECT_EQ(first.text.text, all.text.text) << name;
                // The first stage must hold exactly the whole rendering's runs for the window and
                // none outside it. Positions can be compared directly because the text already has
                // all its letters.
                EXPECT_EQ(first.text.runs, runsOfLines(all.text, formatted->first, formatted->second)) << name;
                if (layout == DiffLayout::sideBySide) {
                    EXPECT_EQ(cache.leftText().text, whole.leftText.text) << name;
                    EXPECT_EQ(cache.leftText().runs, runsOfLines(whole.leftText, formatted->first, formatted->second))
                        << name;
                }

                ASSERT_TRUE(Testing::eventually([&] { return completed.count() == 1; })) << name;
                // No value means that there is no partial window any more: all rows have their
                // formats.
                EXPECT_FALSE(cache.formattedRows()) << name;
                EXPECT_TRUE(cache.presentation().lines == whole.presentation.lines) << name;
                EXPECT_TRUE(cache.inlineText() == whole.inlineText) << name;
                EXPECT_TRUE(cache.left() == whole.left && cache.right() == whole.right) << name;
                EXPECT_TRUE(cache.leftText() == whole.leftText && cache.rightText() == whole.rightText) << name;
            }
}

TEST(DiffRenderCache, AShortDiffIsBuiltWholeAtOnceAndOnlyTheNewestWholeRenderingTakesItsPlace) {
    // 3 + 20 + 20 + 3 = 46 rows, few enough to be built whole within update().
    const LoadedDiff small = loadedDiff({{std::nullopt, wordyDiff("h c3 -20 +20 c3")}});
    DiffRenderCache cache;
    QSignalSpy completed(&cache, &DiffRenderCache::completed);
    const DiffRenderKey smallKey{small.id, {}, {}, theme(), DiffLayout::inlineLayout};
    cache.update(smallKey, small);
    EXPECT_FALSE(cache.formattedRows());
    EXPECT_TRUE(cache.inlineText() == DiffRendering::whole(smallKey, small).inlineText);

    const LoadedDiff large = loadedDiff({{std::nullopt, wordyDiff("h -1500 +1500")}});
    cache.update({large.id, {}, {}, theme(), DiffLayout::inlineLayout}, large);
    ASSERT_TRUE(cache.formattedRows());
    // Takes the large diff's place while the work on its whole rendering may still be under way. A
    // late result must not overwrite what a newer update put in.
    cache.update(smallKey, small);
    // The large diff's whole rendering finishes after the short one took its place.
    const LoadedDiff later = loadedDiff({{std::nullopt, wordyDiff("h -1200 +1200")}});
    const DiffRenderKey laterKey{later.id, {}, {}, theme(), DiffLayout::inlineLayout};
    cache.update(laterKey, later);
    // Asks for at least one signal rather than an exact count, since what matters is whose text
    // the cache ends up with: that of the last update.
    ASSERT_TRUE(Testing::eventually([&] { return completed.count() >= 1; }));
    EXPECT_TRUE(cache.inlineText() == DiffRendering::whole(laterKey, later).inlineText);
}

// Each span of one format in the document, adjacent fragments of one format joined.
QList<std::tuple<int, int, QTextCharFormat>> formatSpans(const QTextDocument& document) {
    QList<std::tuple<int, int, QTextCharFormat>> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            // The same formats can be stored in differently cut pieces, depending on the order
            // they were applied in, so pieces are joined before comparing. They must also touch: a
            // line break belongs to no fragment, so a span ends with its line.
            if (!spans.isEmpty() && std::get<2>(spans.back()) == piece.charFormat() &&
                std::get<0>(spans.back()) + std::get<1>(spans.back()) == piece.position())
                std::get<1>(spans.back()) += piece.length();
            else
                spans.push_back({piece.position(), piece.length(), piece.charFormat()});
        }
    return spans;
}

// The text as it was put in whole: every run merged in order.
std::unique_ptr<QTextDocument> wholeDocument(const AttributedCode& code) {
    auto document = std::make_unique<QTextDocument>();
    // Each line break becomes one block separator, so positions in the code's text are also
    // positions in the document.
    document->setPlainText(code.text);
    QTextCursor cursor(document.get());
    for (const auto& run : code.runs) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        // Merging keeps the properties set by earlier runs and overrides only those this run sets
        // too, so the order of the runs counts.
        cursor.mergeCharFormat(run.format);
    }
    return document;
}

// The spans within lines [first, last) of a document.
QList<std::tuple<int, int, QTextCharFormat>> spansOfLines(const QTextDocument& document, int first, int last) {
    // The first line has to exist: an invalid block's position is 0, which would start the window
    // at the top of the document.
    const int from = document.findBlockByNumber(first).position();
    const QTextBlock end = document.findBlockByNumber(last);
    const int to = end.isValid() ? end.position() : document.characterCount();
    QList<std::tuple<int, int, QTextCharFormat>> spans;
    for (const auto& span : formatSpans(document))
        if (std::get<0>(span) >= from && std::get<0>(span) < to) spans << span;
    return spans;
}

TEST(CodeTextView, ALongTextShowsTheLinesInViewFirstAndEndsAsIfPutInWhole) {
    const LoadedDiff loaded = loadedDiff({{std::nullopt, wordyDiff("h -1500 +1500")}});
    const auto rendering = [&](const CodeTheme& colours) {
        return DiffRendering::whole({loaded.id, {}, {}, colours, DiffLayout::inlineLayout}, loaded).inlineText;
    };
    const AttributedCode dark = rendering(theme());
    const AttributedCode light = rendering(theme("Default Light"));
    const AttributedCode other =
        DiffRendering::whole({loaded.id, {}, {}, theme(), DiffLayout::sideBySide}, loaded).leftText;
    // Makes sure that the step with the same letters really changes formats; with equal runs it
    // would prove nothing.
    ASSERT_NE(dark.runs, light.runs);

    CodeTextView view({.text = {}, .theme = theme()});
    view.resize(800, 600);
    view.show();
    // The steps run in order on one view, so each starts from the text the step before left
    // behind.
    const struct {
        const char* name;
        AttributedCode text;
        std::optional<std::pair<int, int>> formattedLines;
        int scrolledTo;
    } steps[] = {
        {"a new text", dark, std::nullopt, 0},
        {"other formats of the same letters, scrolled", light, std::nullopt, 1700},
        {"a new text, scrolled", other, std::nullopt, 1200},
        {"the same letters, some lines formatted", dark, std::pair(100, 400), 200},
        {"the same letters, every line formatted", dark, std::nullopt, 200},
    };
    for (const auto& step : steps) {
        // Set while the previous text is still shown, so the value has to fit both texts: 1200
        // lies within the 3000 inline lines as well as the 1500 of the left column.
        view.textView().verticalScrollBar()->setValue(step.scrolledTo);
        view.apply({.text = step.text, .formattedLines = step.formattedLines, .theme = theme()});
        const auto expected = wholeDocument(step.text);
        const QTextDocument& shown = *view.textView().document();
        // Before the event loop runs again: the lines in view, with their formats.
        const int first = step.formattedLines ? step.formattedLines->first : step.scrolledTo;
        const int last = step.formattedLines ? step.formattedLines->second : step.scrolledTo + 60;
        // Stops before spansOfLines() would look for lines that aren't in the document yet.
        ASSERT_GE(shown.blockCount(), last) << step.name;
        EXPECT_EQ(spansOfLines(shown, first, last), spansOfLines(*expected, first, last)) << step.name;
        EXPECT_TRUE(view.isFilling()) << step.name;
        ASSERT_TRUE(Testing::eventually([&] { return !view.isFilling(); })) << step.name;
        EXPECT_EQ(shown.toPlainText(), expected->toPlainText()) << step.name;
        // With formattedLines set only the formats of that window are promised, so the whole
        // document's spans are compared just for the other steps.
        if (!step.formattedLines) {
            EXPECT_EQ(formatSpans(shown), formatSpans(*expected)) << step.name;
        }
        // Filling in the rest must not move the reader away from the line scrolled to.
        EXPECT_EQ(view.textView().verticalScrollBar()->value(), step.scrolledTo) << step.name;
    }
}

}  // namespace
