#include "TolvaUI/Controls/TextDisposal.h"

#include "TestSupport/Patience.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Taken apart a piece a turn, the events posted meanwhile going first, and freed at the end;
// whoever listened to it hears nothing of it.
TEST(TextDisposal, TakesALongDocumentApartATurnAtATimeAndFreesIt) {
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(QStringLiteral("a line of text\n").repeated(20'000));
    document->documentLayout();
    int heard = 0;
    QObject::connect(document.get(), &QTextDocument::contentsChange, [&] { ++heard; });
    const QPointer<QTextDocument> watched = document.get();
    TextDisposal::dispose(std::move(document), std::chrono::nanoseconds(0));
    std::optional<int> leftBetween;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { leftBetween = watched ? watched->characterCount() : 0; },
        Qt::QueuedConnection);
    ASSERT_TRUE(Testing::eventually([&] { return watched.isNull(); }));
    ASSERT_TRUE(leftBetween);
    EXPECT_GT(*leftBetween, 1) << "the event ran while some text was left";
    EXPECT_LT(*leftBetween, 20'000 * 15) << "and after some was taken";
    EXPECT_EQ(heard, 0);
}

}  // namespace
