/*
 * Decodes single JSON lines with WireEvent::decode and checks which ones are accepted and how
 * nested records are filled. A line that does not fit gives an empty optional and no partly filled
 * event. The first test covers the border between accepted and refused lines, the second reads
 * values back out of accepted ones.
 */
#include "TolvaCore/Daemon/WireEvent.h"

#include <gtest/gtest.h>

// An unknown type or member is let through, but a known member of the wrong type, or a list entry
// lacking a required member, refuses the whole line. Numbers must fit their field: a port of 70000
// exceeds 16 bits, an epoch of 4294967296 is one more than 32 bits hold, and 18446744073709551615
// is the largest value of 64 bits. A transcript row may be null but not absent.
TEST(WireEvent, DecodesLinesLenientlyAboutMembersAndStrictlyAboutTypes) {
    struct Case {
        const char* line;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"type":"title","session":"S","title":null})", true},
        {R"({"type":123})", false},
        {"", false},
        {"[1]", false},
        {R"({"type":null})", false},
        {R"({"session":"S"})", false},
        {R"({"type":"sessions","sessions":[{"id":"A"},{"title":"no id"}]})", false},
        {R"({"type":"foreground","session":"S","pid":-1})", true},
        {R"({"type":"foreground","session":"S","pid":3000000000})", false},
        {R"({"type":"foreground","session":"S","pid":1.5})", false},
        {R"({"type":"addresses","addresses":["a"],"port":70000})", false},
        {R"({"type":"hook","data":"AA==","at":-1})", false},
        {R"({"type":"hook","data":"AA==","at":18446744073709551615})", true},
        {R"({"type":"transcript","id":"t","kind":"append","rows":[{"at":1,"row":null}]})", true},
        {R"({"type":"transcript","id":"t","kind":"append","rows":[{"at":1}]})", false},
        {R"({"type":"transcript","id":"t","epoch":4294967296})", false},
        {R"({"type":"layout","projects":[{"id":"P","name":"n"}]})", false},
        {R"({"type":"welcome","protocol":1,"version":"1.0","build":"b","login_session":7,"features":["create"]})", true},
        {R"({"type":"welcome","features":"create"})", false},
        {R"({"type":"prompted","id":"x","ok":"yes"})", false},
        {R"({"type":"devices_pending","devices":[{"id":"d","name":"n"}]})", false},
        {R"({"type":"something_new","whatever":{"deep":[1,2]}})", true},
        {R"({"type":"a"} trailing)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WireEvent::decode(c.line).has_value(), c.decodes) << c.line;
}

TEST(WireEvent, FillsNestedRecords) {
    const auto layout = WireEvent::decode(
        R"({"type":"layout","projects":[{"id":"P","name":"n","path":"/p","icon":"h","icon_dark":"d","iconDark":"x",
             "sessions":[{"id":"S","resume":{"agent":"claude","command":"c"},"task":"T"}],
             "tasks":[{"id":"T","name":"t","branch":"b","path":"/w"}],"closed":true}]})");
    ASSERT_TRUE(layout);
    // An assertion rather than an expectation, because front() on an empty list would be
    // undefined.
    ASSERT_EQ(layout->projects->size(), 1u);
    const auto& project = layout->projects->front();
    // The wire name is icon_dark. The member spelled iconDark is ignored like any unknown one, so
    // "x" does not replace "d" here and does not fill the field on its own below.
    EXPECT_EQ(project.iconDark, "d");
    EXPECT_EQ(project.sessions->front().resume->agent, "claude");
    // An optional member left out stays empty and gets no default.
    EXPECT_EQ(project.tasks->front().state, std::nullopt);
    EXPECT_FALSE(WireEvent::decode(R"({"type":"layout","projects":[{"id":"P","name":"n","path":"/p","iconDark":"x"}]})")
                     ->projects->front()
                     .iconDark);

    // Row contents are kept as JSON whatever their shape, and an explicit null is kept as a null
    // row.
    const auto rows = WireEvent::decode(R"({"type":"transcript","rows":[{"at":7,"row":{"a":[1,"b"]}},{"at":9,"row":null}]})");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows->at(0).row, JSON::object({{"a", JSON::array({1, "b"})}}));
    EXPECT_TRUE(rows->rows->at(1).row.isNull());

    const auto foreground = WireEvent::decode(
        R"({"type":"foreground","session":"S","pid":42,"process":{"name":"node","executable":"/bin/node","arguments":["node","x"]}})");
    ASSERT_TRUE(foreground);
    EXPECT_EQ(foreground->process, (WireEvent::Process{"node", "/bin/node", QStringList{"node", "x"}}));
}
