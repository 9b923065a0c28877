/*
 * Exercises a list of numbered handlers, each with a reader for its value and a reaction to a
 * change. Marking names the handlers to look at; a pass then reads those in the order they were
 * added, calls the reactions whose value differs from the one last read, and returns their
 * numbers. The first pass reads all without any marks and mostly just stores what it finds.
 */
#include "Tolva/Window/RootView/ChangeHandlers.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Three handlers in the order 3, 1, 2 over values a test moves; each records old and new.
struct ThreeHandlers {
    // Indexed by handler number, so slot 0 stays unused.
    int values[4] = {0, 0, 0, 0};
    QList<QString> ran;
    ChangeHandlers handlers;

    // The lambdas capture this, so the object must stay in place while its handlers are in use.
    explicit ThreeHandlers(bool initialForTwo = false) {
        for (int number : {3, 1, 2})
            handlers.add<int>(
                number, number == 2 && initialForTwo, [this, number] { return values[number]; },
                [this, number](const int& old, const int& now) {
                    ran << QStringLiteral("%1:%2>%3").arg(number).arg(old).arg(now);
                });
    }
};

}  // namespace

TEST(ChangeHandlers, TheFirstPassReadsAllAndRunsOnlyThoseTakingTheInitialValue) {
    ThreeHandlers plain;
    plain.values[1] = 5;
    EXPECT_TRUE(plain.handlers.run().isEmpty());
    EXPECT_TRUE(plain.ran.isEmpty());
    plain.handlers.markAll();
    EXPECT_TRUE(plain.handlers.run().isEmpty()) << "5 was the value read first";

    ThreeHandlers initial(true);
    initial.values[2] = 7;
    EXPECT_EQ(initial.handlers.run(), QList<int>{2});
    // There is no earlier value to report, so the reaction gets 7 as both old and new.
    EXPECT_EQ(initial.ran, QList<QString>{QStringLiteral("2:7>7")});
}

TEST(ChangeHandlers, APassRunsTheMarkedHandlersWhoseValueChangedInTheirOrder) {
    const struct Case {
        const char* name;
        QList<int> changed;
        QList<int> marked;
        QList<int> ran;
    } cases[] = {
        {"marked in another order", {1, 2, 3}, {2, 1, 3}, {3, 1, 2}},
        {"marked twice", {2}, {2, 2}, {2}},
        {"marked, value unchanged", {1}, {1, 3}, {1}},
        {"changed, not marked", {1, 2}, {2}, {2}},
        {"nothing marked", {1, 2, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        ThreeHandlers three;
        // This pass only stores the zeros against which the changes below are measured.
        three.handlers.run();
        for (int number : c.changed) three.values[number] = 10 + number;
        for (int number : c.marked) three.handlers.mark(number);
        EXPECT_EQ(three.handlers.run(), c.ran) << c.name;
        three.handlers.markAll();
        const QList<int> later = three.handlers.run();
        // In "changed, not marked" only 2 runs at first. Handler 1 still has its stored 0, so the
        // later pass reads 11 and runs it, while 2 has stored 12 and stays quiet.
        for (int number : c.changed)
            EXPECT_EQ(later.contains(number), !c.ran.contains(number)) << c.name << ": a change not looked at waits";
    }
}

TEST(ChangeHandlers, AMarkMadeWhileAPassRunsIsSeenInItWhenItsHandlerComesLater) {
    int values[3] = {0, 0, 0};
    ChangeHandlers handlers;
    QList<int> ran;
    // Handler 0 moves both others' values and marks them; 1 comes before it, 2 after.
    handlers.add<int>(1, false, [&] { return values[1]; }, [&](const int&, const int&) { ran << 1; });
    handlers.add<int>(
        0, false, [&] { return values[0]; },
        [&](const int&, const int&) {
            ran << 0;
            values[1] = values[2] = 1;
            // The pass is already beyond 1, so this mark is kept for the next run.
            handlers.mark(1);
            handlers.mark(2);
        });
    handlers.add<int>(2, false, [&] { return values[2]; }, [&](const int&, const int&) { ran << 2; });
    handlers.run();
    values[0] = 1;
    handlers.mark(0);
    EXPECT_EQ(handlers.run(), (QList<int>{0, 2}));
    EXPECT_EQ(handlers.run(), QList<int>{1}) << "the earlier one in the next pass";
    EXPECT_TRUE(handlers.run().isEmpty());
    EXPECT_EQ(ran, (QList<int>{0, 2, 1}));
}
