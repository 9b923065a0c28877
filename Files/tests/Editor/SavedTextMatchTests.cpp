#include "Files/Editor/SavedTextMatch.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// A file's lines each replaced by a longer one, first to last, then put back one at a time in
// either order, as the undo of a Replace All in slices does: while the lengths differ each
// piece put back is read as it comes, so the step that brings the text back whole has only
// its own piece left to read, not the whole text.
TEST(SavedTextMatch, EachPiecePutBackIsReadAsItComes) {
    constexpr int lines = 1000;
    const QString line = QString(100, u'a') + u'\n';
    const QString longer = QString(150, u'b') + u'\n';
    for (const bool fromTheEnd : {true, false}) {
        SCOPED_TRACE(fromTheEnd ? "put back from the end" : "put back from the start");
        QTextDocument document;
        const QString saved = line.repeated(lines);
        document.setPlainText(saved);
        SavedTextMatch match;
        match.reset(document, saved);
        match.matched(document);
        const auto replaceLine = [&](int index, qsizetype oldLength, const QString& text) {
            QTextCursor cursor(document.findBlockByNumber(index));
            cursor.setPosition(cursor.position() + int(oldLength), QTextCursor::KeepAnchor);
            cursor.insertText(text);
            match.edited(document, document.findBlockByNumber(index).position(), text.size());
            return match.compare(document);
        };
        for (int index = 0; index < lines; ++index)
            ASSERT_EQ(replaceLine(index, line.size(), longer), SavedTextMatch::Verdict::differs);
        for (int step = 0; step < lines; ++step) {
            const int index = fromTheEnd ? lines - 1 - step : step;
            const SavedTextMatch::Verdict verdict = replaceLine(index, longer.size(), line);
            if (step + 1 == lines) {
                EXPECT_EQ(verdict, SavedTextMatch::Verdict::holds);
            } else {
                ASSERT_EQ(verdict, SavedTextMatch::Verdict::differs);
                ASSERT_LE(match.unknown(document), (lines - 1 - step) * longer.size()) << "step " << step;
            }
        }
    }
}

}  // namespace
