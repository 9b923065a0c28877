/*
 * Checks small preferences kept in a defaults store and the rule that decides what quitting does
 * to running terminals. The readers take the store as an argument and fall back to their own
 * default when a value is missing or of the wrong kind. The quit rule is a plain function of five
 * inputs, so it is tested with a table and needs no store.
 */
#include "Platform/UserDefaults.h"
#include "TolvaCore/Settings/SmallSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder is declared first because the path of the store comes from it, and it outlives the
// store. Each test gets a new one, so no value carries over.
class SmallSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
};

TEST_F(SmallSettings, ReadersGiveTheirValueWhenUnsetOrOfAnotherKind) {
    EXPECT_FALSE(KeepAwake::isEnabled(defaults));
    EXPECT_TRUE(TerminalSelection::copiesOnSelect(defaults));
    EXPECT_EQ(QuitBehaviors::stored(defaults), QuitBehavior::keepRunning);

    defaults.setValue(TerminalSelection::copiesOnSelectKey, QStringLiteral("no"));
    EXPECT_TRUE(TerminalSelection::copiesOnSelect(defaults));
    defaults.setValue(TerminalSelection::copiesOnSelectKey, false);
    EXPECT_FALSE(TerminalSelection::copiesOnSelect(defaults));
    defaults.setValue(KeepAwake::key, true);
    EXPECT_TRUE(KeepAwake::isEnabled(defaults));

    // Wrong case, a number and empty text all fall back to keepRunning, so a damaged value can't
    // stop terminals on quit.
    for (const QVariant& odd : {QVariant(QStringLiteral("Ask")), QVariant(2), QVariant(QString())}) {
        defaults.setValue(QuitBehaviors::key, odd);
        EXPECT_EQ(QuitBehaviors::stored(defaults), QuitBehavior::keepRunning) << odd.toString().toStdString();
    }
    for (QuitBehavior behavior : QuitBehaviors::allCases) {
        QuitBehaviors::store(behavior, defaults);
        EXPECT_EQ(QuitBehaviors::stored(defaults), behavior);
    }
}

TEST_F(SmallSettings, BooleansSurviveTheSettingsFile) {
    defaults.setValue(TerminalSelection::copiesOnSelectKey, false);
    defaults.setValue(KeepAwake::key, true);
    // A second store reads the same file while the first is still open. Had false come back as
    // another kind of value, copiesOnSelect() would have returned its default, true.
    const Platform::UserDefaults reread(dir.filePath(QStringLiteral("defaults.ini")));
    EXPECT_FALSE(TerminalSelection::copiesOnSelect(reread));
    EXPECT_TRUE(KeepAwake::isEnabled(reread));
}

struct PlanCase {
    int running;
    bool canKeep, stopRequested, updating;
    QuitBehavior behavior;
    TerminalQuitPlan plan;
};

TEST(TerminalQuitPlanTest, FirstMatchingRuleWins) {
    using B = QuitBehavior;
    using P = TerminalQuitPlan;
    // An explicit stop beats an update, and an update keeps terminals running when that is
    // possible, even with none running or stopAll chosen. Next, nothing running means stopAll. The
    // stored behaviour counts after that, and keepRunning or ask turns into confirmStop when the
    // terminals can't be kept.
    const std::vector<PlanCase> cases = {
        {2, true, false, true, B::stopAll, P::keepRunning},
        {2, true, true, true, B::keepRunning, P::stopAll},
        {2, false, false, true, B::ask, P::confirmStop},
        {0, true, false, true, B::stopAll, P::keepRunning},
        {0, true, false, false, B::keepRunning, P::stopAll},
        {0, false, false, false, B::ask, P::stopAll},
        {3, true, true, false, B::keepRunning, P::stopAll},
        {1, true, false, false, B::keepRunning, P::keepRunning},
        {1, false, false, false, B::keepRunning, P::confirmStop},
        {1, true, false, false, B::ask, P::askKeepOrStop},
        {1, false, false, false, B::ask, P::confirmStop},
        {1, true, false, false, B::stopAll, P::stopAll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalQuitPlan(c.running, c.canKeep, c.stopRequested, c.updating, c.behavior), c.plan)
            << c.running << c.canKeep << c.stopRequested << c.updating << int(c.behavior);
}

}  // namespace
