/*
 * Feeds raw JSON lines to WireEvent::decode and checks the records that come out, from a layout
 * with nested projects, sessions and tasks to transcript rows and a foreground process.
 */
#include "TolvaCore/Daemon/WireEvent.h"

#include <gtest/gtest.h>

// How a line decodes or fails in both daemon clients is one table, beside the link's tests.

TEST(WireEvent, FillsNestedRecords) {
    const auto layout = WireEvent::decode(
        R"({"type":"layout","projects":[{"id":"P","name":"n","path":"/p","icon":"h","icon_dark":"d","iconDark":"x",
             "sessions":[{"id":"S","resume":{"agent":"claude","command":"c"},"task":"T"}],
             "tasks":[{"id":"T","name":"t","branch":"b","path":"/w"}],"closed":true}]})");
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->projects->size(), 1u);
    const auto& project = layout->projects->front();
    // With both spellings present icon_dark wins, "d" over "x". The decode below shows that
    // iconDark alone is ignored, not taken as a fallback.
    EXPECT_EQ(project.iconDark, "d");
    EXPECT_EQ(project.sessions->front().resume->agent, "claude");
    // A task without a state key decodes to an empty optional and doesn't fail the line.
    EXPECT_EQ(project.tasks->front().state, std::nullopt);
    EXPECT_FALSE(WireEvent::decode(R"({"type":"layout","projects":[{"id":"P","name":"n","path":"/p","iconDark":"x"}]})")
                     ->projects->front()
                     .iconDark);

    const auto rows =
        WireEvent::decode(R"({"type":"transcript","rows":[{"at":7,"row":{"a":[1,"b"]}},{"at":9,"row":null}]})");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows->at(0).row, JSON::object({{"a", JSON::array({1, "b"})}}));
    // A null row keeps its place, so the entry at 9 isn't dropped.
    EXPECT_TRUE(rows->rows->at(1).row.isNull());

    const auto foreground = WireEvent::decode(
        R"({"type":"foreground","session":"S","pid":42,"process":{"name":"node","executable":"/bin/node","arguments":["node","x"]}})");
    ASSERT_TRUE(foreground);
    EXPECT_EQ(foreground->process, (WireEvent::Process{"node", "/bin/node", QStringList{"node", "x"}}));
}
