#include "Files/Editor/DocumentCopy.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Many small tables, each with a paragraph after it: a generated report.
std::shared_ptr<QTextDocument> smallTables(int count) {
    auto document = std::make_shared<QTextDocument>();
    QTextCursor cursor(document.get());
    for (int table = 0; table < count; ++table) {
        QTextTable* box = cursor.insertTable(3, 2);
        for (int cell = 0; cell < 6; ++cell)
            box->cellAt(cell / 2, cell % 2).firstCursorPosition().insertText(QString::number(cell));
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("After table %1.").arg(table));
        cursor.insertBlock();
    }
    return document;
}

// The text system lays each box out whole as it goes in: a turn's least copy brings in a few
// boxes, not every box of a stretch of characters.
TEST(DocumentCopy, TheLeastCopyBringsInAFewBoxesOfManySmallOnes) {
    const auto from = smallTables(300);
    QTextDocument into;
    DocumentCopy copy(from, into);
    copy.copyFor(std::chrono::nanoseconds(0));
    const qsizetype first = into.rootFrame()->childFrames().size();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 11) << "about 64 cells of boxes";
    while (!copy.isDone()) copy.copyFor(std::chrono::nanoseconds(0));
    EXPECT_EQ(into.rootFrame()->childFrames().size(), 300);
    EXPECT_EQ(into.toPlainText(), from->toPlainText());
}

}  // namespace
