/*
 * Checks the texts, marks, heights and button titles that sidebar rows work out from plain values,
 * without showing a window. Two helpers build agent items and tasks with fresh random ids, and
 * tables of cases pair an input with the result expected from a row type or a free function. The
 * inputs are filled by position with braces, so reordering the fields of those types changes what
 * a case means.
 */
#include "Projects/Sidebar/SidebarProjectRow.h"
#include "Projects/Sidebar/SidebarRow.h"

#include <gtest/gtest.h>

namespace {

// Leaving out the kind gives a Claude agent; a row with no agent needs an explicit std::nullopt.
SidebarItem agent(AgentStatus status, bool unread = false, std::optional<AgentKind> kind = AgentKind::claude) {
    SidebarItem made;
    made.id = QUuid::createUuid();
    made.agent = kind;
    made.status = status;
    made.isUnread = unread;
    return made;
}

// The project id is random and matches no project, which is fine because these tests read only the
// task's texts, state and line counts.
SidebarTask task(std::optional<TaskState> state, std::optional<DiffStat> lines = {}) {
    return {ProjectTask{QUuid::createUuid(), {}, "login", "tolva/login", "/wt/login", "main", {}, {}}, std::move(state),
            lines};
}

// Progress leaves working only when at least one agent is done and the others are done or idle. An
// unread done agent then gives unread, otherwise read. Two idle agents have finished nothing, so
// they stay at working, and so does a failed agent or a done one beside an agent that needs input.
TEST(SidebarRows, TaskProgress) {
    using P = SidebarTaskProgress;
    const struct {
        QList<SidebarItem> items;
        P progress;
    } cases[] = {
        {{}, P::working},
        {{agent(AgentStatus::done, true, std::nullopt)}, P::working},  // rows without an agent do not count
        {{agent(AgentStatus::idle), agent(AgentStatus::idle)}, P::working},
        {{agent(AgentStatus::done, true), agent(AgentStatus::idle)}, P::unread},
        {{agent(AgentStatus::done), agent(AgentStatus::idle)}, P::read},
        {{agent(AgentStatus::done, true), agent(AgentStatus::needsInput)}, P::working},
        {{agent(AgentStatus::failed)}, P::working},
    };
    // The item count is printed on failure because the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(taskProgress(c.items), c.progress) << c.items.size();
}

TEST(SidebarRows, StatusColumnAndLabel) {
    EXPECT_EQ(shownStatus(agent(AgentStatus::done, true)), AgentStatus::done);
    // Done is shown only while it is unread; once read, the same agent shows as idle. An item
    // without an agent has no status to show, even if its status field says failed.
    EXPECT_EQ(shownStatus(agent(AgentStatus::done, false)), AgentStatus::idle);
    EXPECT_EQ(shownStatus(agent(AgentStatus::failed, false, std::nullopt)), std::nullopt);
    SidebarItem item = agent(AgentStatus::idle);
    item.title = "Build";
    EXPECT_EQ(SidebarRow::label(item), "Build");
    // An empty subtitle is not the same as a missing one: the two separating spaces are still
    // added, so the label becomes "Build" plus two spaces.
    item.subtitle = "";
    EXPECT_EQ(SidebarRow::label(item), "Build  ");
}

TEST(SidebarRows, WorktreeRowTexts) {
    // In the first the branch equals the folder name, so the row needs no subtitle. The second has
    // a different branch, which becomes the subtitle. The third has no branch and falls back to
    // the first seven characters of the commit, "abcdef1", with only the path in its tooltip.
    const GitWorktree plain{"/wt/side", "side", "abcdef123456", {}}, other{"/wt/side", "feature/x", {}, {}},
        detached{"/wt/side", {}, "abcdef123456", {}};
    const struct {
        GitWorktree worktree;
        std::optional<SidebarTask> task;
        const char* title;
        std::optional<QString> subtitle;
        const char* counts;
        const char* tooltip;
    } cases[] = {
        {plain, {}, "side", {}, "", "side\n/wt/side"},
        {other, {}, "side", "feature/x", "", "feature/x\n/wt/side"},
        {detached, {}, "side", "abcdef1", "", "/wt/side"},
        {plain, task(std::nullopt, DiffStat{12, 3}), "login", "tolva/login", "  +12 \u22123", "tolva/login\n/wt/side"},
        {plain, task(std::nullopt, DiffStat{0, 3}), "login", "tolva/login", "  \u22123", "tolva/login\n/wt/side"},
        {plain, task(std::nullopt, DiffStat{5, 0}), "login", "tolva/login", "  +5", "tolva/login\n/wt/side"},
        {plain, task(TaskState::preparing(), DiffStat{5, 0}), "login", "Preparing…", "", "tolva/login\n/wt/side"},
        {plain, task(TaskState::failed("disk full")), "login", "Couldn't create", "", "disk full"},
    };
    for (const auto& c : cases) {
        const SidebarWorktreeRow row{c.worktree, c.task, true, SidebarTaskProgress::working, false};
        // The tooltip names the case in failure output, though some cases share the same one.
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(row.title(), c.title);
        EXPECT_EQ(row.subtitle(), c.subtitle);
        EXPECT_EQ(row.counts(), c.counts);
        EXPECT_EQ(row.tooltip(), c.tooltip);
        // A row is 40 high when it has a subtitle or counts and 28 otherwise. The dereference
        // tests the first character, so an empty counts string adds no height.
        EXPECT_EQ(row.height(), c.subtitle || *c.counts ? 40 : 28);
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((SidebarWorktreeRow{plain, {}, false, {}, false}.accessibleName()), "Worktree side");
    EXPECT_EQ((SidebarWorktreeRow{plain, task(std::nullopt), false, {}, false}.accessibleName()), "Task login");
}

TEST(SidebarRows, MachineHeadings) {
    using Case = RemoteConnectionState::Case;
    using Mark = SidebarMachineHeading::Mark;
    const QUuid machine = QUuid::createUuid();
    const struct {
        // A heading without a machine id stands for this computer and has no connection state. For
        // a remote machine the message is used in two ways: reconnecting puts it in parentheses
        // after its own text, while failed shows it alone. Disconnected gets a mark but no
        // tooltip.
        MachineHeading heading;
        const char* symbol;
        Mark mark;
        const char* tooltip;
    } cases[] = {
        {{{}, "This Computer", {}, false}, "laptopcomputer", Mark::none, ""},
        {{machine, "studio", RemoteConnectionState{Case::connected, {}}, true}, "desktopcomputer", Mark::none, ""},
        {{machine, "box", RemoteConnectionState{Case::disconnected, {}}, false}, "server.rack", Mark::notConnected, ""},
        {{machine, "box", RemoteConnectionState{Case::connecting, {}}, false},
         "server.rack",
         Mark::spinning,
         "Connecting…"},
        {{machine, "box", RemoteConnectionState{Case::installing, {}}, false},
         "server.rack",
         Mark::spinning,
         "Installing the background service…"},
        {{machine, "box", RemoteConnectionState{Case::reconnecting, "timed out"}, false},
         "server.rack",
         Mark::spinning,
         "Reconnecting… (timed out)"},
        {{machine, "box", RemoteConnectionState{Case::failed, "Connection refused"}, false},
         "server.rack",
         Mark::failed,
         "Connection refused"},
    };
    for (const auto& c : cases) {
        const SidebarMachineHeading heading{c.heading};
        EXPECT_EQ(heading.symbol(), c.symbol);
        EXPECT_EQ(heading.mark(), c.mark);
        EXPECT_EQ(heading.tooltip(), c.tooltip);
    }
}

TEST(SidebarRows, ProjectRowBadgeButtonsAndDropEdge) {
    const struct {
        // The first number is commits to push, the second commits to pull. A side at zero is left
        // out of both badge and tooltip, and a count of one takes the singular, so {1, 1} gives
        // two badges and two tooltip lines.
        SidebarGitStatus git;
        QStringList counts;
        const char* tooltip;
    } badges[] = {
        {{2, 0}, {"\u21912"}, "2 commits to push"},
        {{0, 3}, {"\u21933"}, "3 commits to pull"},
        {{1, 1}, {"\u21911", "\u21931"}, "1 commit to push\n1 commit to pull"},
        {{0, 0}, {}, ""},
    };
    for (const auto& c : badges) {
        EXPECT_EQ(SidebarProjectRow::gitCounts(c.git), c.counts);
        EXPECT_EQ(SidebarProjectRow::gitTooltip(c.git), c.tooltip);
    }
    // An unknown git status gives no badges, just like a status of zero and zero.
    EXPECT_TRUE(SidebarProjectRow::gitCounts(std::nullopt).isEmpty());

    const Project project{QUuid::createUuid(), "app", "/work/app", Project::Kind::git, {}, {}, {}, {}};
    // The flags arrive here in a different order from the row's own fields, where collapsed comes
    // before newTask and close. The rectangle only gives the buttons a place to be laid out; the
    // titles are compared in the order returned.
    const auto titles = [&](const SidebarSection& section, bool newTask, bool close, bool collapsed) {
        QStringList found;
        for (const auto& spot : SidebarProjectRow{section, true, collapsed, newTask, close}.buttons({0, 0, 300, 28}))
            found.append(spot.title);
        return found;
    };
    // The section without items gets no Expand or Collapse button, while the one with an item ends
    // with one of them, named after what a click will do.
    const SidebarSection empty(project, {}), withRows(project, {agent(AgentStatus::idle)});
    EXPECT_EQ(titles(empty, false, false, false), QStringList{"New Terminal"});
    EXPECT_EQ(titles(withRows, true, true, true),
              (QStringList{"New Task…", "New Terminal", "Close Project…", "Expand"}));
    EXPECT_EQ(titles(withRows, false, true, false), (QStringList{"New Terminal", "Close Project…", "Collapse"}));

    // The row splits at half its height, 28 / 2 = 14. A position of 13.9 is still the top edge,
    // and exactly 14 already counts as the bottom.
    EXPECT_EQ(sidebarDropEdge(13.9, 28), SidebarDropEdge::top);
    EXPECT_EQ(sidebarDropEdge(14, 28), SidebarDropEdge::bottom);
    EXPECT_EQ(sidebarDropEdge(0, 28), SidebarDropEdge::top);
}

}  // namespace
