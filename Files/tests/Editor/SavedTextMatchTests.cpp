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

// A long stretch to read for a verdict is read a first piece and then a bounded work at a
// time: asked again, the reading goes on from where it stopped, to the verdict a whole reading gives.
TEST(SavedTextMatch, ALongStretchIsReadAPieceAtATime) {
    const QString saved = QStringLiteral("line of text\n").repeated(100'000);
    for (const QString& put : {saved, QString(saved).replace(saved.size() - 3, 1, u'X')}) {
        QTextDocument document;
        document.setPlainText(saved);
        SavedTextMatch match;
        match.reset(document, saved);
        match.matched(document);
        QTextCursor cursor(&document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(put);
        match.edited(document, 0, put.size());
        int readings = 1;
        SavedTextMatch::Verdict verdict = match.compare(document, std::chrono::nanoseconds(0));
        for (; verdict == SavedTextMatch::Verdict::unknown && readings < 1000; ++readings) {
            EXPECT_LT(match.unknown(document), put.size() - qsizetype(readings - 1) * (1 << 16)) << "it read on";
            verdict = match.compare(document, std::chrono::nanoseconds(0));
        }
        EXPECT_EQ(verdict, put == saved ? SavedTextMatch::Verdict::holds : SavedTextMatch::Verdict::differs);
        EXPECT_GT(readings, 10);
        EXPECT_LT(readings, 40);
    }
}

}  // namespace
