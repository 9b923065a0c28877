/*
 * Checks how a session, its project and its agent's activity become a sidebar item, and how a
 * section sorts items into worktree groups and into an attention order. Items take their title and
 * subtitle from the best source at hand, and a subtitle that is a location is worked out again
 * when a worktree is assigned. Groups then depend on the worktree set on the items and on the
 * section's tasks. Sessions and tasks get random ids, but the project id is fixed so that the ids
 * built from it can be written out in full.
 */
#include "Projects/Sidebar/SidebarSection.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Appears as text in the expected ids of sections and groups below, so changing it here means
// changing those strings as well.
const QUuid projectID("11111111-2222-3333-4444-555555555555");

Project project(QString path) { return Project{projectID, "app", std::move(path), Project::Kind::git, {}, {}, {}, {}}; }

Session session(QString directory, std::optional<QString> name = {}, std::optional<AgentConversation> agent = {}) {
    return Session{QUuid::createUuid(), projectID, std::move(directory), {}, std::move(name), std::move(agent), {}};
}

// Sets unread, a last activity time and one subagent, so a test can tell whether an item took
// these values over. It sets no directory, so the item's folder has to come from the session.
AgentActivity activity(std::optional<AgentActivity::Detail> detail = {}) {
    AgentActivity made(AgentKind::claude, QString("Fix the login"), {}, AgentStatus::working, std::move(detail));
    made.isUnread = true;
    made.lastActivity = QDateTime::fromSecsSinceEpoch(1000);
    made.subagents = {Subagent{"s1", "explore", "", AgentStatus::working}};
    return made;
}

// A conversation kept with a session. With no activity beside it, the item counts as sleeping.
const AgentConversation stored{AgentKind::codex, "c1", QString("Stored talk"), {}};

}  // namespace

// The session's own name comes before a stored conversation's title, and a running activity's
// title also comes before the stored one. With none of them the shell's name "zsh" is used. The
// subtitle is the activity's message if there is one, then "Resumes when opened" for a resting
// conversation, and otherwise the folder relative to the project.
TEST(SidebarItem, FromASession) {
    struct Case {
        const char* name;
        Session session;
        std::optional<AgentActivity> activity;
        QString title;
        std::optional<QString> subtitle;
        bool subtitleIsPath;
        std::optional<AgentKind> agent;
        bool sleeping;
    };
    const auto message = AgentActivity::Detail::message("Reading main.cpp");
    const Case cases[] = {
        {"plain shell", session("/work/app/src"), {}, "zsh", "src/", true, {}, false},
        {"resting conversation",
         session("/work/app", {}, stored),
         {},
         "Stored talk",
         "Resumes when opened",
         false,
         AgentKind::codex,
         true},
        {"own name over the conversation's",
         session("/work/app", QString("Mine"), stored),
         {},
         "Mine",
         "Resumes when opened",
         false,
         AgentKind::codex,
         true},
        {"activity outranks the stored conversation", session("/work/app/lib", {}, stored), activity(), "Fix the login",
         "lib/", true, AgentKind::claude, false},
        {"activity phrase", session("/work/app"), activity(message), "Fix the login", "Reading main.cpp", false,
         AgentKind::claude, false},
        {"at the project's folder", session("/work/app"), {}, "zsh", {}, false, {}, false},
    };
    for (const Case& c : cases) {
        // The project's path ends in a slash while the sessions' paths do not, so a session at
        // "/work/app" must still count as being in the project's own folder and get no subtitle.
        const SidebarItem item =
            SidebarItem::terminal(c.session, project("/work/app/"), {}, QString("zsh"), c.activity);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item.id, c.session.id);
        EXPECT_EQ(item.kind, SidebarItem::Kind::terminal);
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.subtitle, c.subtitle);
        EXPECT_EQ(item.subtitleIsPath, c.subtitleIsPath);
        EXPECT_EQ(item.agent, c.agent);
        EXPECT_EQ(item.isSleeping, c.sleeping);
        EXPECT_EQ(item.directory, PathLabel::abbreviated(c.session.directory));
        // Without an activity the item is idle, read, and has neither subagents nor a last
        // activity time, even when a conversation is stored.
        EXPECT_EQ(item.status, c.activity ? AgentStatus::working : AgentStatus::idle);
        EXPECT_EQ(item.isUnread, c.activity.has_value());
        EXPECT_EQ(item.subagents.size(), c.activity ? 1u : 0u);
        EXPECT_EQ(item.lastActivity.has_value(), c.activity.has_value());
    }
}

// "cd ~/code/notes && claude" typed where the shell sat in another folder: the agent's hooks
// report where it works, and its row names that folder, not the shell's.
TEST(SidebarItem, AnAgentStartedElsewhereShowsTheFolderItsHooksReport) {
    const QString notes = QDir::homePath() + "/code/notes";
    Project terminals = project("/work/app");
    // With this id the project stands for the loose terminals, whose rows name their whole folder
    // instead of a part below a project.
    terminals.id = Project::terminalID();
    AgentActivity reported(AgentKind::claude);
    reported.directory = notes;
    // Has no directory, so its row falls back to the session's folder.
    AgentActivity unreported(AgentKind::claude);
    const struct {
        const char* name;
        std::optional<Project> owner;
        AgentActivity activity;
        QString directory;
        std::optional<QString> subtitle;
    } cases[] = {
        {"loose terminal", terminals, reported, "~/code/notes", QString("~/code/notes")},
        {"in a project", project(QDir::homePath() + "/code"), reported, "~/code/notes", QString("notes/")},
        {"at the project's folder", project(notes), reported, "~/code/notes", std::nullopt},
        {"no folder reported yet", terminals, unreported, "/tmp/scratch", QString("/tmp/scratch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell sits in "/tmp/scratch" in all cases, so any other folder in the result can
        // only have come from the activity.
        const SidebarItem item =
            SidebarItem::terminal(session("/tmp/scratch"), c.owner, {}, QString("claude"), c.activity);
        EXPECT_EQ(item.directory, c.directory);
        EXPECT_EQ(item.subtitle, c.subtitle);
    }
}

// A conversation without a title falls back to its agent's name, "Claude Code". A plain session
// with no process name falls back to the last part of its folder, "x" for "/work/app/x". The root
// folder has no last part, so it is shown as "/".
TEST(SidebarItem, TitleFallbacksAndLooseTerminals) {
    const Session sleeping = session("/work/app", {}, AgentConversation{AgentKind::claude, "c", {}, {}});
    EXPECT_EQ(SidebarItem::terminal(sleeping, {}, {}, {}, {}).title, "Claude Code");
    EXPECT_EQ(SidebarItem::terminal(session("/work/app/x"), {}, {}, {}, {}).title, "x");
    EXPECT_EQ(SidebarItem::terminal(session("/"), {}, {}, {}, {}).title, "/");

    const QString inHome = QDir::homePath() + "/code/tool";
    Project terminals = project("/work/app");
    terminals.id = Project::terminalID();
    // Having no project and having the loose terminals' project must give the same result: the
    // full location with the home folder shortened to "~".
    for (const std::optional<Project>& owner : {std::optional<Project>(), std::optional(terminals)}) {
        const SidebarItem item = SidebarItem::terminal(session(inHome), owner, {}, {}, {});
        EXPECT_EQ(item.subtitle, "~/code/tool");
        EXPECT_TRUE(item.subtitleIsPath);
    }
}

// A path below the root loses the root and gains a closing slash, and the root itself gives no
// location. A path outside is shown whole, with home shortened. "/work/app2/x" begins with the
// same letters as "/work/app" but is not inside it, so comparing plain prefixes would be wrong. A
// root of "/" or "" would contain everything, and so counts as no root.
TEST(SidebarItem, RelativeLocation) {
    const QString home = QDir::homePath();
    const struct {
        QString path, root;
        std::optional<QString> location;
    } cases[] = {
        {"/work/app/src/ui", "/work/app", "src/ui/"},
        {"/work/app/lib", "/work/app//", "lib/"},
        {"/work/app", "/work/app/", {}},
        {"/work/app2/x", "/work/app", "/work/app2/x"},
        {home + "/p", "/", "~/p"},
        {home + "/p", "", "~/p"},
        {home + "/p/q", home + "/p", "q/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarItem::relativeLocation(c.path, c.root), c.location) << c.path.toStdString();
}

// Before the worktree is set, "/work/wt/fix/src" lies outside the project and is shown whole;
// afterwards it is relative to the worktree and becomes "src/". At the worktree's own root nothing
// remains, so the subtitle is cleared and no longer marked as a path. A message or the resume text
// is not a location and must survive.
TEST(SidebarItem, WorktreeAssignmentRewritesOnlyLocationLines) {
    const GitWorktree worktree{"/work/wt/fix", "fix", {}, {}};
    const struct {
        const char* name;
        SidebarItem item;
        QString directory;
        std::optional<QString> subtitle;
        bool subtitleIsPath;
    } cases[] = {
        {"location", SidebarItem::terminal(session("/work/wt/fix/src"), project("/work/app"), {}, {}, {}),
         "/work/wt/fix/src", "src/", true},
        {"worktree root",
         SidebarItem::terminal(session("/work/wt/fix"), project("/work/app"), {}, {}, {}),
         "/work/wt/fix",
         {},
         false},
        {"phrase stays",
         SidebarItem::terminal(session("/work/wt/fix"), project("/work/app"), {}, {},
                               activity(AgentActivity::Detail::message("Testing"))),
         "/work/wt/fix/src", "Testing", false},
        {"sleeping stays", SidebarItem::terminal(session("/work/wt/fix", {}, stored), project("/work/app"), {}, {}, {}),
         "/work/wt/fix/src", "Resumes when opened", false},
    };
    // Taken by value because setWorktree changes the item and the cases are const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // The phrase and sleeping cases pass a "src" folder on purpose: if their subtitle were
        // wrongly rewritten it would turn into "src/" and fail the check.
        c.item.setWorktree(worktree, c.directory);
        EXPECT_EQ(c.item.worktree, worktree);
        EXPECT_EQ(c.item.subtitle, c.subtitle);
        EXPECT_EQ(c.item.subtitleIsPath, c.subtitleIsPath);
    }
}

TEST(SidebarItem, EveryFieldTakesPartInEquality) {
    // The changed items are copies, so they share this item's random id, and each differs from it
    // in a single field. An id made anew would make them unequal whatever the comparison looked
    // at.
    const SidebarItem item = SidebarItem::terminal(session("/work/app"), {}, {}, {}, activity());
    SidebarItem later = item;
    later.lastActivity = item.lastActivity->addSecs(1);
    SidebarItem subagentDone = item;
    // The change is inside a subagent, so the comparison has to look into the list and not just at
    // its length.
    subagentDone.subagents.front().status = AgentStatus::done;
    SidebarItem elsewhere = item;
    elsewhere.origin = "Studio";
    for (const SidebarItem& changed : {later, subagentDone, elsewhere}) EXPECT_NE(changed, item);
    // An untouched copy must still be equal, or the inequalities above would prove nothing.
    EXPECT_EQ(SidebarItem(item), item);
}

namespace {

// With hasAgent false the entry stays a plain shell row, even if it is given a status. No worktree
// means that it belongs to the main checkout.
SidebarItem entry(const char* title, std::optional<GitWorktree> worktree = {}, AgentStatus status = AgentStatus::idle,
                  bool hasAgent = true) {
    SidebarItem made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.status = status;
    if (hasAgent) made.agent = AgentKind::claude;
    made.worktree = std::move(worktree);
    return made;
}

SidebarTask sidebarTask(const char* name, const char* path) {
    return {ProjectTask{QUuid::createUuid(), projectID, name, QString("tolva/") + name, path, "main", {}, {}},
            std::nullopt, std::nullopt};
}

}  // namespace

// The main checkout comes first, but only if it has items. Tasks follow in their own order, even
// when empty, and then the remaining worktrees in the order their first item appears. So A1, m,
// B1, A2 with one task gives m, the task, A1 with A2, then B1.
TEST(SidebarSection, WorktreeGroups) {
    const GitWorktree a{"/wt/a", "a", {}, {}}, b{"/wt/b", "b", {}, {}};
    // Its branch and name both differ from the task's, so an item can join the task's group only
    // through the path.
    const GitWorktree otherBranchAtTask{"/wt/task", "elsewhere", {}, QString("Other")};
    const struct {
        const char* name;
        QList<SidebarItem> items;
        QList<SidebarTask> tasks;
        // A group of the main checkout has no worktree and starts with a colon, and a group
        // without a task ends with one: ":m1,m2:" has neither.
        std::vector<std::string> groups;  // "worktree path:titles:task"
    } cases[] = {
        {"main checkout only", {entry("m1"), entry("m2")}, {}, {":m1,m2:"}},
        {"nothing", {}, {}, {}},
        {"empty task groups",
         {},
         {sidebarTask("t1", "/wt/t1"), sidebarTask("t2", "/wt/t2")},
         {"/wt/t1::t1", "/wt/t2::t2"}},
        {"item joins the task at its path",
         {entry("x", otherBranchAtTask)},
         {sidebarTask("task", "/wt/task")},
         {"/wt/task:x:task"}},
        {"interleaved worktrees after tasks and main checkout first",
         {entry("A1", a), entry("m"), entry("B1", b), entry("A2", a)},
         {sidebarTask("t", "/wt/t")},
         {":m:", "/wt/t::t", "/wt/a:A1,A2:", "/wt/b:B1:"}},
        {"two tasks at one path",
         {entry("x", otherBranchAtTask)},
         {sidebarTask("first", "/wt/task"), sidebarTask("second", "/wt/task")},
         {"/wt/task:x:first", "/wt/task::second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarSection section(project("/work/app"), c.items);
        section.tasks = c.tasks;
        std::vector<std::string> groups;
        // Flattens each group into one string, so that the order of the groups, the order of their
        // items and the chosen task are all compared at once.
        for (const SidebarWorktreeGroup& group : section.worktreeGroups()) {
            QStringList titles;
            for (const SidebarItem& item : group.items) titles.append(item.title);
            groups.push_back(((group.worktree ? group.worktree->path : QString()) + ':' + titles.join(',') + ':' +
                              (group.task ? group.task->task.name : QString()))
                                 .toStdString());
            EXPECT_EQ(group.project, projectID);
        }
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(SidebarSection, IdentitiesAndWorkspaces) {
    // One item in the main checkout, one in a worktree and one task without items give three
    // groups, in the order main, task, worktree. The indexes below rely on that order.
    SidebarSection section(project("/work/app"), {entry("m"), entry("w", GitWorktree{"/wt/w", "w", {}, {}})});
    const SidebarTask ready = sidebarTask("t", "/wt/t");
    section.tasks = {ready};
    EXPECT_EQ(section.id(), "project-11111111-2222-3333-4444-555555555555");
    const QList<SidebarWorktreeGroup> groups = section.worktreeGroups();
    ASSERT_EQ(groups.size(), 3);
    // The main checkout has no path, so its id ends right after the dash.
    EXPECT_EQ(groups[0].id(), "worktree-11111111-2222-3333-4444-555555555555-");
    EXPECT_EQ(groups[2].id(), "worktree-11111111-2222-3333-4444-555555555555-/wt/w");
    // A task's group uses the task's own id as its workspace. The other groups get one derived
    // from the project id and the worktree path, with an empty path for the main checkout.
    EXPECT_EQ(groups[1].workspaceID(), ready.task.id);
    EXPECT_EQ(groups[2].workspaceID(), GitWorktree::projectID(projectID, "/wt/w"));
    EXPECT_EQ(groups[0].workspaceID(), GitWorktree::projectID(projectID, ""));

    // The id names the section and not its content: with an item removed the id stays the same,
    // yet the two sections are no longer equal.
    SidebarSection other = section;
    other.items.removeLast();
    EXPECT_EQ(other.id(), section.id());
    EXPECT_NE(other, section);

    // Line counts of zero and zero are dropped when the task is built, so no empty count reaches a
    // row. One side above zero is enough to keep both.
    EXPECT_EQ(SidebarTask(ready.task, {}, DiffStat{0, 0}).lines, std::nullopt);
    EXPECT_EQ(SidebarTask(ready.task, {}, DiffStat{3, 0}).lines, (DiffStat{3, 0}));
}

// Agents that need input come first, then failed, working, done and idle ones. Equal statuses keep
// their order in the section, so "idle" stays before "idle too". The shell is left out because it
// has no agent, although its status would have put it at the front.
TEST(SidebarSection, AgentItemsInAttentionOrder) {
    SidebarSection section(project("/work/app"),
                           {entry("idle"), entry("done", {}, AgentStatus::done),
                            entry("shell", {}, AgentStatus::needsInput, false),
                            entry("asks", {}, AgentStatus::needsInput), entry("works", {}, AgentStatus::working),
                            entry("failed", {}, AgentStatus::failed), entry("idle too")});
    QStringList titles;
    for (const SidebarItem& item : section.agentItems()) titles.append(item.title);
    EXPECT_EQ(titles, (QStringList{"asks", "failed", "works", "done", "idle", "idle too"}));
}
