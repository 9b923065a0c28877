#include "TolvaUI/Controls/TextReplacement.h"

#include "TolvaUI/Controls/SteppedUndo.h"

#include "TestSupport/Patience.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int lines = 60;
// Lines with matches at their ends, between words and in a run, and every fifth with none.
QString manyLines() {
    QString text;
    for (int line = 0; line < lines; ++line)
        text += line % 5 == 0 ? QStringLiteral("nothing here %1\n").arg(line)
                              : QStringLiteral("fish %1 aaa and FiSh, aa fish\n").arg(line);
    return text;
}

// The matches a Replace All takes: from the left, ignoring case, none overlapping.
TextReplacement::Matches matchesOf(const QString& text, const QString& query, const QString& with) {
    TextReplacement::Matches matches{{}, int(query.size()), with};
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        matches.starts.push_back(int(at));
    return matches;
}

// The document's text as it goes, and whether each edit of it came after the events posted
// after the one before.
struct EditWatch {
    QObject context;
    int edits = 0;
    bool probing = false;
    std::optional<bool> whole;

    EditWatch(QTextDocument& document, TextReplacement& replacement) {
        // A document tells its edits once it has a layout.
        document.documentLayout();
        QObject::connect(&document, &QTextDocument::contentsChange, &context, [this](int, int removed, int added) {
            // Only the replacement's edits, not those of the test after it.
            if ((removed == 0 && added == 0) || whole) return;
            ++edits;
            EXPECT_FALSE(probing) << "a slice ran before the events posted after the one before it";
            probing = true;
            QMetaObject::invokeMethod(&context, [this] { probing = false; }, Qt::QueuedConnection);
        });
        QObject::connect(&replacement, &TextReplacement::finished, &context, [this](bool isWhole) { whole = isWhole; });
    }
    bool finished() {
        return Testing::eventually([this] { return whole.has_value(); });
    }
};

}  // namespace

// Replaced a line a slice, the text is what replacing each match from the left gives, the
// events between slices go first, the lines stay the same blocks, and one undo brings the
// text back whole, a slice a turn.
TEST(TextReplacement, PutsItsLinesInASliceAtATimeAsOneRunOfUndo) {
    const QString original = manyLines();
    const std::pair<QString, QString> cases[] = {{"fish", "cat"}, {"fish", "salmon steaks"}, {"aa", "b"}, {"a", ""}};
    for (const auto& [query, with] : cases) {
        SCOPED_TRACE((query + " to " + with).toStdString());
        QTextDocument document;
        document.setPlainText(original);
        const int blocks = document.blockCount();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            block.setUserState(block.blockNumber());
        TextReplacement replacement(document, matchesOf(original, query, with));
        replacement.setSliceWork(std::chrono::nanoseconds(0));
        EditWatch watch(document, replacement);
        ASSERT_TRUE(watch.finished());
        EXPECT_TRUE(*watch.whole);
        EXPECT_EQ(document.toPlainText(), QString(original).replace(query, with, Qt::CaseInsensitive));
        EXPECT_EQ(watch.edits, lines - lines / 5) << "one line a slice";
        EXPECT_GT(replacement.slices(), watch.edits);
        SteppedUndo& undo = SteppedUndo::of(document);
        undo.setSliceWork(std::chrono::nanoseconds(0));
        ASSERT_TRUE(undo.undo());
        ASSERT_TRUE(Testing::eventually([&] { return !undo.isStepping(); }));
        EXPECT_EQ(document.toPlainText(), original) << "every line in one undo";
        EXPECT_EQ(undo.slices(), watch.edits) << "a slice of it a turn";
        EXPECT_FALSE(document.isUndoAvailable());
        // The text system took no line apart: each block still carries its own number.
        EXPECT_EQ(document.blockCount(), blocks);
        int kept = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            kept += block.userState() == block.blockNumber();
        EXPECT_EQ(kept, blocks);
    }
}

// A place in the text moves with the matches before it; inside a match it goes after its
// replacement.
// Matches far apart in a long text: each slice's edits lie within a bounded stretch, however
// fast they go in, and its undo the same.
TEST(TextReplacement, ASliceSpreadsOverABoundedStretch) {
    const QString line = QString(999, u'a') + QStringLiteral("x\n");
    const QString original = line.repeated(400);
    QTextDocument document(original);
    document.documentLayout();
    int longest = 0;
    int edits = 0;
    QObject::connect(&document, &QTextDocument::contentsChange, [&](int, int, int added) {
        longest = std::max(longest, added);
        ++edits;
    });
    TextReplacement replacement(document, matchesOf(original, "x", "y"));
    std::optional<bool> whole;
    QObject::connect(&replacement, &TextReplacement::finished, [&](bool isWhole) { whole = isWhole; });
    ASSERT_TRUE(Testing::eventually([&] { return whole.has_value(); }));
    EXPECT_LE(longest, TextReplacement::sliceSpan + line.size());
    EXPECT_GE(edits, original.size() / (TextReplacement::sliceSpan + line.size()));
    longest = 0;
    SteppedUndo& undo = SteppedUndo::of(document);
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(Testing::eventually([&] { return !undo.isStepping(); }));
    EXPECT_EQ(document.toPlainText(), original);
    EXPECT_LE(longest, TextReplacement::sliceSpan + line.size()) << "each step taken back as it went in";
}

TEST(TextReplacement, MovesPlacesPastTheMatchesBeforeThem) {
    QTextDocument document(QStringLiteral("ab xx ab xx"));
    const TextReplacement replacement(document, {{0, 6}, 2, QStringLiteral("cde")});
    const std::pair<int, int> places[] = {{0, 0}, {1, 3}, {2, 3}, {3, 4}, {6, 7}, {7, 10}, {8, 10}, {11, 13}};
    for (const auto& [was, is] : places) EXPECT_EQ(replacement.moved(was), is) << was;
}

// An edit by anyone else stops it where it is, and one dropped puts nothing more in.
TEST(TextReplacement, StopsAtAnotherEditAndWhenDropped) {
    const QString original = manyLines();
    const TextReplacement::Matches matches = matchesOf(original, "fish", "cat");
    {
        QTextDocument document(original);
        TextReplacement replacement(document, matches);
        replacement.setSliceWork(std::chrono::nanoseconds(0));
        EditWatch watch(document, replacement);
        ASSERT_TRUE(Testing::eventually([&] { return watch.edits >= 3; }));
        // Ours, not a slice.
        QObject::disconnect(&document, nullptr, &watch.context, nullptr);
        QTextCursor(&document).insertText("fish ");
        ASSERT_TRUE(watch.finished());
        EXPECT_FALSE(*watch.whole);
        EXPECT_TRUE(document.toPlainText().startsWith("fish nothing here 0"));
        EXPECT_TRUE(document.toPlainText().contains("FiSh")) << "the rest was left";
    }
    {
        QTextDocument document(original);
        auto replacement = std::make_unique<TextReplacement>(document, matches);
        replacement->setSliceWork(std::chrono::nanoseconds(0));
        EditWatch watch(document, *replacement);
        ASSERT_TRUE(Testing::eventually([&] { return watch.edits >= 3; }));
        replacement.reset();
        const QString left = document.toPlainText();
        QObject settled;
        bool isSettled = false;
        QMetaObject::invokeMethod(&settled, [&] { isSettled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(Testing::eventually([&] { return isSettled; }));
        EXPECT_EQ(document.toPlainText(), left);
        EXPECT_NE(left, original);
        EXPECT_TRUE(left.contains("FiSh"));
    }
}
