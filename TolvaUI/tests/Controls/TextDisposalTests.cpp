#include "TolvaUI/Controls/TextDisposal.h"

#include "TestSupport/Patience.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Disposes of the document with no work allowed a turn and waits until it is freed: the length
// an event posted right after it saw; none when the document was never freed.
std::optional<int> lengthSeenWhileTakenApart(std::unique_ptr<QTextDocument> document) {
    const QPointer<QTextDocument> watched = document.get();
    TextDisposal::dispose(std::move(document), std::chrono::nanoseconds(0));
    std::optional<int> seen;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { seen = watched ? watched->characterCount() : 0; }, Qt::QueuedConnection);
    if (!Testing::eventually([&] { return watched.isNull(); })) return std::nullopt;
    return seen;
}

// Taken apart a piece a turn, the events posted meanwhile going first, and freed at the end;
// whoever listened to it hears nothing of it.
TEST(TextDisposal, TakesALongDocumentApartATurnAtATimeAndFreesIt) {
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(QStringLiteral("a line of text\n").repeated(20'000));
    document->documentLayout();
    int heard = 0;
    QObject::connect(document.get(), &QTextDocument::contentsChange, [&] { ++heard; });
    const std::optional<int> leftBetween = lengthSeenWhileTakenApart(std::move(document));
    ASSERT_TRUE(leftBetween) << "it is freed";
    EXPECT_GT(*leftBetween, 1) << "the event ran while some text was left";
    EXPECT_LT(*leftBetween, 20'000 * 15) << "and after some was taken";
    EXPECT_EQ(heard, 0);
}

// A rendered document: pieces that end inside a table or a box take the whole of it.
TEST(TextDisposal, TakesADocumentOfTablesAndBoxesApartToo) {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    for (int part = 0; part < 40; ++part) {
        cursor.insertText(QStringLiteral("a paragraph of text\n").repeated(500));
        QTextTable* table = cursor.insertTable(20, 3);
        for (int cell = 0; cell < 60; ++cell)
            table->cellAt(cell / 3, cell % 3).firstCursorPosition().insertText(QStringLiteral("a cell").repeated(20));
        cursor.movePosition(QTextCursor::End);
        cursor.insertFrame(QTextFrameFormat())
            ->firstCursorPosition()
            .insertText(QStringLiteral("boxed\n").repeated(300));
        cursor.movePosition(QTextCursor::End);
    }
    document->documentLayout();
    const int length = document->characterCount();
    const std::optional<int> leftBetween = lengthSeenWhileTakenApart(std::move(document));
    ASSERT_TRUE(leftBetween) << "it is freed";
    EXPECT_GT(*leftBetween, 1) << "the event ran while some text was left";
    EXPECT_LT(*leftBetween, length) << "and after some was taken";
}

// A layout of its own that counts how often it is asked where something is; its blocks have
// no lines, as a layout of lines in sight leaves them.
class AskedLayout final : public QAbstractTextDocumentLayout {
public:
    explicit AskedLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}
    mutable int asked = 0;

    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return 0; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override {
        ++asked;
        return {};
    }
    QRectF frameBoundingRect(QTextFrame*) const override {
        ++asked;
        return {};
    }
    QRectF blockBoundingRect(const QTextBlock&) const override {
        ++asked;
        return {};
    }

protected:
    void documentChanged(int, int, int) override {}
};

// Its layout is asked nothing while the text goes: a layout of lines in sight measured the
// whole text again at each piece.
TEST(TextDisposal, AsksTheLayoutNothingWhileTheTextGoes) {
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(QStringLiteral("a line of code\n").repeated(20'000));
    auto* layout = new AskedLayout(document.get());
    document->setDocumentLayout(layout);
    const QPointer<AskedLayout> watched = layout;
    TextDisposal::dispose(std::move(document), std::chrono::nanoseconds(0));
    ASSERT_FALSE(watched.isNull()) << "taken apart in turns";
    int asked = watched->asked;
    EXPECT_TRUE(Testing::eventually([&] {
        if (watched) asked = watched->asked;
        return watched.isNull();
    }));
    EXPECT_EQ(asked, 0);
}

// A document of code, once its text is gone, is freed away from the window: its buffers, sized
// for a million lines, took tens of milliseconds to give back.
TEST(TextDisposal, ADocumentOfCodeIsFreedOnThePoolOnceItsTextIsGone) {
    struct Recorded final : QTextDocument {
        std::shared_ptr<std::atomic<std::thread::id>> freedOn = std::make_shared<std::atomic<std::thread::id>>();
        std::shared_ptr<std::atomic<int>> leftAtTheEnd = std::make_shared<std::atomic<int>>(-1);
        ~Recorded() override {
            leftAtTheEnd->store(characterCount());
            freedOn->store(std::this_thread::get_id());
        }
    };
    auto document = std::make_unique<Recorded>();
    document->setPlainText(QStringLiteral("a line of code\n").repeated(20'000));
    document->documentLayout();
    const auto freedOn = document->freedOn;
    const auto leftAtTheEnd = document->leftAtTheEnd;
    TextDisposal::dispose(std::move(document), std::chrono::nanoseconds(0), TextDisposal::Remains::freedOnPool);
    ASSERT_TRUE(Testing::eventually([&] { return freedOn->load() != std::thread::id(); })) << "it is freed";
    EXPECT_NE(freedOn->load(), std::this_thread::get_id()) << "on the pool";
    EXPECT_EQ(leftAtTheEnd->load(), 1) << "with its text gone first, here";
}

}  // namespace
