/*
 * Checks how a flat list of chat items becomes the rows of a transcript. ChatSegment first cuts
 * the items into groups of steps and single items; ChatTranscriptRows then turns the segments into
 * ChatDecoration rows, which add a time line or an agent header, and can bring its rows up to date
 * from an ItemsChange instead of reading the items whole. ChatStepGroups is apart from that path:
 * it holds only what the user opened or closed, by id, and works out a group's presentation from
 * that and the agent's status. Expected results are plain ids and strings, so a case can be read
 * as a table.
 */
#include "TolvaUI/Chat/ChatDecoration.h"
#include "TolvaUI/Chat/ChatSegment.h"
#include "TolvaUI/Chat/ChatTranscriptRows.h"
#include "TolvaUI/tests/ChatItemSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace ChatItemSamples;
using Presentation = ChatStepsPresentation;

// Each segment as its id and, for a group, the ids of its items.
std::vector<std::pair<QString, QStringList>> shape(const std::vector<ChatSegment>& segments) {
    // A single item and a group without items both come out with an empty list, so the id is what
    // tells them apart: "u" for an item, "steps-t" for a group that starts with the item "t".
    std::vector<std::pair<QString, QStringList>> result;
    for (const ChatSegment& segment : segments) {
        QStringList ids;
        if (const auto* group = segment.steps())
            for (const ChatItem& item : group->items) ids << item.id;
        result.emplace_back(segment.id(), ids);
    }
    return result;
}

TEST(ChatSegment, RunsOfThinkingAndToolsBecomeGroupsAndEverythingElseStandsAlone) {
    struct Case {
        std::vector<ChatItem> items;
        std::vector<std::pair<QString, QStringList>> segments;
    };
    // A tool with a status and kind of its own, to show that neither one ends a run: in the fourth
    // case f sits between a thought and a question and all three share the group "steps-t".
    ChatTool failed = tool(ChatTool::Kind::todo, "", ChatTool::Status::failed);
    const Case cases[] = {
        {{}, {}},
        {{user("u"), thinking("t"), toolItem("a"), toolItem("b"), assistant("r"), toolItem("c")},
         {{"u", {}}, {"steps-t", {"t", "a", "b"}}, {"r", {}}, {"steps-c", {"c"}}}},
        {{toolItem("a"), notice("n"), toolItem("b")}, {{"steps-a", {"a"}}, {"n", {}}, {"steps-b", {"b"}}}},
        // A failed tool, a to-do list or a question stays inside its run.
        {{thinking("t"), toolItem("f", failed), toolItem("q", tool(ChatTool::Kind::question, "Which?"))},
         {{"steps-t", {"t", "f", "q"}}}},
        {{user("u1"), user("u2")}, {{"u1", {}}, {"u2", {}}}},
    };
    // Only the segments' ids and their items' ids are compared, in order, so a change to what an
    // item holds does not touch this test.
    for (const auto& [items, segments] : cases) EXPECT_EQ(shape(ChatSegment::segments(items)), segments);
}

TEST(ChatSegment, LastItemIDIsWhereTheRowEnds) {
    const std::vector<ChatItem> items = {user("u"),     thinking("t"),  toolItem("a"),
                                         toolItem("b"), assistant("r"), toolItem("c")};
    // The six items give four segments: u alone, the group t, a, b, then r alone, then the group
    // c. The last ids are therefore u, b, r, c, and only the first group ends in an item other
    // than the one it is named after.
    const auto segments = ChatSegment::segments(items);
    const QStringList last = {"u", "b", "r", "c"};
    // Must stop the test on failure, since the loop below reads one entry of last for each
    // segment.
    ASSERT_EQ(segments.size(), 4u);
    for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(segments[i].lastItemID(), last[qsizetype(i)]);
    // A group without items has no last item to name, so it falls back on the id it was made with,
    // without the "steps-" that id() puts in front.
    const ChatSegment empty{ChatSegment::Steps{"g", {}}};
    EXPECT_EQ(empty.id(), "steps-g");
    EXPECT_EQ(empty.lastItemID(), "g");
}

// The user's own choice comes first: a closed group stays collapsed and an opened one expanded,
// whatever the status. Without a choice, a group is active only if it is the last one and the
// agent is working or needs input; everything else is collapsed.
TEST(ChatStepGroups, PresentationFollowsTheFirstRuleThatHolds) {
    using S = AgentStatus;
    struct Case {
        bool opened;
        bool closed;
        bool isLast;
        std::optional<AgentStatus> status;
        Presentation presentation;
    };
    const Case cases[] = {
        {false, false, true, S::working, Presentation::active},
        {false, false, true, S::needsInput, Presentation::active},
        {false, false, true, S::idle, Presentation::collapsed},
        {false, false, true, S::done, Presentation::collapsed},
        {false, false, true, std::nullopt, Presentation::collapsed},
        {false, false, false, S::working, Presentation::collapsed},
        {false, true, true, S::working, Presentation::collapsed},
        {true, false, false, S::idle, Presentation::expanded},
        {true, false, true, S::working, Presentation::expanded},
    };
    for (const auto& [opened, closed, isLast, status, presentation] : cases) {
        // A new object for each case, because a click is remembered by group id and would carry
        // over into the next one.
        ChatStepGroups groups;
        // Opening goes through a click on a collapsed group, closing through one on an expanded one.
        if (opened || closed) groups.togglePresentation("g", false, std::nullopt);
        // The first click found the group collapsed, as it is neither last nor has a status, and
        // opened it. This second one finds it expanded and closes it, which leaves a remembered
        // "closed" and not merely the untouched state.
        if (closed) groups.togglePresentation("g", false, std::nullopt);
        EXPECT_EQ(groups.presentation("g", isLast, status), presentation)
            << opened << closed << isLast << (status ? int(*status) : -1);
        // The group "other" was never clicked, so the clicks on "g" must not show in it; it
        // follows the last-and-busy rule alone.
        EXPECT_EQ(groups.presentation("other", isLast, status),
                  isLast && ChatStepGroups::isBusy(status) ? Presentation::active : Presentation::collapsed);
    }
}

// What a click does depends on what is shown at that moment, which is why togglePresentation takes
// the same last flag and status as presentation. The three clicks go from active to expanded, to
// collapsed, and to expanded again.
TEST(ChatStepGroups, AClickOpensAnActiveOrCollapsedGroupAndClosesAnExpandedOne) {
    ChatStepGroups groups;
    groups.togglePresentation("g", true, AgentStatus::working);
    EXPECT_EQ(groups.presentation("g", true, AgentStatus::working), Presentation::expanded);
    groups.togglePresentation("g", true, AgentStatus::working);
    // Closed by the user, it stays folded while the agent works.
    EXPECT_EQ(groups.presentation("g", true, AgentStatus::working), Presentation::collapsed);
    groups.togglePresentation("g", true, AgentStatus::working);
    // The group is no longer last and the agent is idle, yet it stays open: the choice outlives
    // the state it was made in.
    EXPECT_EQ(groups.presentation("g", false, AgentStatus::idle), Presentation::expanded);
}

TEST(ChatStepGroups, StepsToggleAndTheWaitingItemIsTheLastWhileTheAgentNeedsInput) {
    ChatStepGroups groups;
    groups.toggleExpanded("a");
    groups.toggleExpanded("b");
    groups.toggleExpanded("a");
    // Toggled twice, "a" is out of the set again; "b" was toggled once and stays.
    EXPECT_EQ(groups.expanded(), QSet<QString>{"b"});
    const std::vector<ChatItem> items = {user("u"), toolItem("t")};
    EXPECT_EQ(ChatStepGroups::waitingID(items, AgentStatus::needsInput), "t");
    EXPECT_EQ(ChatStepGroups::waitingID(items, AgentStatus::working), std::nullopt);
    // Without items there is no last one to wait on, so the result is empty even while input is
    // needed.
    EXPECT_EQ(ChatStepGroups::waitingID({}, AgentStatus::needsInput), std::nullopt);
}

// --- decorations

QDateTime at(const QString& text) { return QDateTime::fromString(text, Qt::ISODate); }

// A fixed zone keeps the day rules independent of the machine the tests run on.
const QTimeZone utc(QByteArrayLiteral("UTC"));

// The rows of items read whole.
std::vector<ChatDecoration> decorations(const std::vector<ChatItem>& items, const QTimeZone& calendar = utc) {
    ChatTranscriptRows rows(calendar);
    // An empty change says that nothing is kept from before, so all rows are made from the items.
    rows.update(items, {});
    return rows.decorations();
}

// Each row as its id, its time line's date (empty without one) and "H" for the header.
QStringList marks(const std::vector<ChatDecoration>& rows) {
    QStringList result;
    for (const ChatDecoration& row : rows) {
        QString mark = row.id();
        // The ISO form has no milliseconds, so a row 1800.5 s after noon reads 12:30:00Z in the
        // cases below.
        if (row.time) mark += " @" + row.time->toUTC().toString(Qt::ISODate);
        if (row.agentHeader) mark += " H";
        result << mark;
    }
    return result;
}

// Two things are carried from row to row: the last time seen and whether a header is still due. A
// line needs more than 1800 s since the last time, or another day. The last time moves even where
// no line is shown: v at 1800 s gets none, and w at 3601 s is measured from v, 1801 s, so it gets
// one.
TEST(ChatDecoration, TimeLinesAndAgentHeaders) {
    const QDateTime noon = at("2026-03-01T12:00:00Z");
    struct Case {
        const char* name;
        std::vector<ChatItem> items;
        QStringList marks;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"first dated user message; agent rows before any user message get the header",
         {assistant("a"), user("u", "x", noon), assistant("b")},
         {"a H", "u @2026-03-01T12:00:00Z", "b H"}},
        {"only the first agent-side row of a turn",
         {user("u"), thinking("t"), assistant("a"), notice("n"), assistant("b"), user("v"), toolItem("c")},
         {"u", "steps-t H", "a", "n", "b", "v", "steps-c H"}},
        {"a notice neither shows nor takes the header", {user("u"), notice("n"), assistant("a")}, {"u", "n", "a H"}},
        {"1800 s later on the same day is no new section, 1801 s is",
         {user("u", "x", noon), user("v", "x", noon.addSecs(1800)), user("w", "x", noon.addSecs(3601))},
         {"u @2026-03-01T12:00:00Z", "v", "w @2026-03-01T13:00:01Z"}},
        {"1800.5 s later is a new section",
         {user("u", "x", noon), user("v", "x", noon.addMSecs(1800500))},
         {"u @2026-03-01T12:00:00Z", "v @2026-03-01T12:30:00Z"}},
        {"ten minutes later on the next day",
         {user("u", "x", at("2026-03-01T23:55:00Z")), user("v", "x", at("2026-03-02T00:05:00Z"))},
         {"u @2026-03-01T23:55:00Z", "v @2026-03-02T00:05:00Z"}},
        {"earlier than the last time: a line only on another day",
         {user("u", "x", noon), user("v", "x", noon.addSecs(-600)), user("w", "x", noon.addDays(-1))},
         {"u @2026-03-01T12:00:00Z", "v", "w @2026-02-28T12:00:00Z"}},
        {"the last time follows dated agent rows",
         {user("u", "x", noon), assistant("a", noon.addSecs(2400)), user("v", "x", noon.addSecs(2700))},
         {"u @2026-03-01T12:00:00Z", "a H", "v"}},
        {"a group moves the last time only by its last item",
         {user("u", "x", noon), toolItem("t", noon.addSecs(2400)), toolItem("s"), user("v", "x", noon.addSecs(2700))},
         {"u @2026-03-01T12:00:00Z", "steps-t H", "v @2026-03-01T12:45:00Z"}},
        {"notices' dates do not count",
         {user("u", "x", noon), notice("n", ChatNotice::worked(5), noon.addSecs(2400)),
          user("v", "x", noon.addSecs(2700))},
         {"u @2026-03-01T12:00:00Z", "n", "v @2026-03-01T12:45:00Z"}},
        {"an undated user item changes no time but brings the header back",
         {user("u", "x", noon), assistant("a"), user("v"), assistant("b"), user("w", "x", noon.addSecs(60))},
         {"u @2026-03-01T12:00:00Z", "a H", "v", "b H", "w"}},
        {"two user messages in a row pend the header once",
         {user("u", "x", noon), user("v", "x", noon.addSecs(4000)), assistant("a"), assistant("b")},
         {"u @2026-03-01T12:00:00Z", "v @2026-03-01T13:06:40Z", "a H", "b"}},
    };
    for (const auto& [name, items, expected] : cases) EXPECT_EQ(marks(decorations(items)), expected) << name;
}

TEST(ChatDecoration, DaysAreThoseOfTheCalendarsZone) {
    // 23:50 and 00:10 in Tokyo, 07:50 and 08:10 in Denver.
    const std::vector<ChatItem> items = {user("u", "x", at("2026-03-01T14:50:00Z")),
                                         user("v", "x", at("2026-03-01T15:10:00Z"))};
    // The two messages are 20 minutes apart, too little for a new section by itself, so only a
    // midnight between them can give the second one a line. Tokyo has one there, Denver does not.
    const QTimeZone tokyo(QByteArrayLiteral("Asia/Tokyo"));
    const QTimeZone denver(QByteArrayLiteral("America/Denver"));
    // A zone the system does not know gives an invalid QTimeZone; stopping here keeps that from
    // looking like a wrong day rule.
    ASSERT_TRUE(tokyo.isValid() && denver.isValid());
    EXPECT_TRUE(decorations(items, tokyo)[1].time);
    EXPECT_FALSE(decorations(items, denver)[1].time);
}

// Rows brought up to date by what changed in the items come out as those of the items read
// whole, and only the rows of new or changed items, and the marks that follow a new front, are
// made again.
TEST(ChatTranscriptRows, MakesOnlyTheRowsOfChangedItems) {
    const QDateTime noon = at("2026-03-01T12:00:00Z");
    ChatTool running = tool(ChatTool::Kind::read, "/a", ChatTool::Status::running);
    using Change = ChatTranscriptRows::Change;
    struct Case {
        const char* name;
        std::vector<ChatItem> before;
        // The items' change: how many left at the front and how many after those are unchanged. In
        // {2, 4} two went and the next four stay; the rest of the new list is new. The default {}
        // keeps none.
        ItemsChange change;
        std::vector<ChatItem> after;
        // The same in rows: dropped at the front, new at the front, kept, and how many were made
        // in all. In the case of the cut run, u and steps-t go, steps-x is new in front, a is
        // kept, and one row was made: {2, 1, 1, 1}.
        Change made;
    };
    // Kept items do not always mean kept rows. When y joins the run t, x, all three old items
    // stay, but their group grew, so only u's row is kept and one row is made again.
    const Case cases[] = {
        {"nothing changed",
         {user("u"), assistant("a")},
         ItemsChange::none(2),
         {user("u"), assistant("a")},
         {0, 0, 2, 0}},
        {"a message comes", {user("u"), assistant("a")}, {0, 2}, {user("u"), assistant("a"), user("v")}, {0, 0, 2, 1}},
        {"a step goes on with the run before it",
         {user("u"), thinking("t"), toolItem("x")},
         {0, 3},
         {user("u"), thinking("t"), toolItem("x"), toolItem("y")},
         {0, 0, 1, 1}},
        {"a tool's result changes an earlier item",
         {user("u"), toolItem("x", running), assistant("a"), user("v")},
         {0, 1},
         {user("u"), toolItem("x"), assistant("a"), user("v"), assistant("b")},
         {0, 0, 1, 4}},
        {"a turn rolled back takes its rows away",
         {user("u"), assistant("a"), user("v"), assistant("b")},
         {0, 2},
         {user("u"), assistant("a")},
         {0, 0, 2, 0}},
        {"the front goes and the marks after it follow until they come out as before",
         {assistant("a"), user("u", "x", noon), assistant("b"), user("v", "x", noon.addSecs(4000)), assistant("c"),
          user("w")},
         {2, 4},
         {assistant("b"), user("v", "x", noon.addSecs(4000)), assistant("c"), user("w")},
         {2, 0, 4, 2}},
        {"a run cut at the front is made again of what is left",
         {user("u"), thinking("t"), toolItem("x"), assistant("a")},
         {2, 2},
         {toolItem("x"), assistant("a")},
         {2, 1, 1, 1}},
        {"the front goes and a message comes",
         {user("u"), assistant("a"), user("v"), assistant("b")},
         {2, 2},
         {user("v"), assistant("b"), user("w")},
         {2, 0, 2, 2}},
        {"items read afresh", {user("u"), assistant("a")}, {}, {user("u"), assistant("a")}, {0, 0, 0, 2}},
    };
    for (const auto& [name, before, change, after, made] : cases) {
        ChatTranscriptRows rows(utc);
        // The first update fills the rows, so that the second one has something to be compared
        // with.
        rows.update(before, {});
        EXPECT_EQ(rows.update(after, change), made) << name;
        EXPECT_EQ(rows.decorations(), decorations(after)) << name;
        EXPECT_EQ(marks(rows.decorations()), marks(decorations(after))) << name;
    }
}

}  // namespace
