/*
 * Checks that a pair of buttons moves from a row to a stack when space runs out, and which texts
 * an empty state shows with and without a description.
 */
#include "TolvaUI/Controls/EmptyState.h"
#include "TestSupport/Patience.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(EmptyState, ButtonsStackWhenNarrow) {
    auto* first = new QPushButton("Open Folder…");
    auto* second = new QPushButton("Connect to a Machine…");
    EmptyStateButtons buttons({first, second});
    // Both size hints plus 40 leave room for a single row; the later width holds little more than
    // the second button.
    buttons.resize(first->sizeHint().width() + second->sizeHint().width() + 40, 80);
    buttons.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&buttons));
    EXPECT_FALSE(buttons.isStacked());
    EXPECT_EQ(first->y(), second->y());
    buttons.resize(second->sizeHint().width() + 4, 80);
    // Polled, since the restacking may follow the resize rather than happen within it.
    EXPECT_TRUE(Testing::eventually([&] { return buttons.isStacked(); }));
    EXPECT_GT(second->y(), first->y());
}

TEST(EmptyState, NoResultsQuotesTheQuery) {
    EXPECT_EQ(EmptyState::noResultsDescription(""), "Nothing matches “”.");
    EXPECT_EQ(EmptyState::noResultsDescription("foo"), "Nothing matches “foo”.");
    std::unique_ptr<EmptyState> state(EmptyState::noResults("foo"));
    QStringList texts;
    for (QLabel* label : state->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_EQ(texts, QStringList({"No Results", "Nothing matches “foo”."}));
    EmptyState bare("folder.fill", "No Projects", std::nullopt);
    // Without a description the title is the one label left.
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1);
}
