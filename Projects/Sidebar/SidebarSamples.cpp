/*
 * Builds the demonstration sections by pairing each project, by position, with a group from a
 * table made on first use. The step number picks each sample task's current status, text and
 * subagents, so raising it plays the samples forward, each looping at its own length. Worktree
 * tasks are made before the rows, because a row finds its worktree by looking up a task's branch.
 * Ids of rows, tasks and terminals come from one numbering, so they stay the same however often
 * the sections are rebuilt.
 */
#include "Projects/Sidebar/SidebarSamples.h"

#include "TolvaCore/Agents/AgentActivity.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace {

// One agent row and its script. The step modulo the number of entries in steps selects the state
// shown, so an empty list would divide by zero.
struct SampleTask {
    quint8 id;
    QString title;
    std::optional<AgentKind> agent;
    QList<std::pair<AgentStatus, QString>> steps;  // never empty
    // Keyed by the index into steps after wrapping, not by the raw step. An index without an entry
    // shows no subagents.
    std::map<qsizetype, std::vector<Subagent>> subagents;
    // Matters only while the current step is done: it keeps that result from being marked unread.
    bool isRead = false;
    std::optional<std::pair<QString, QString>> worktree;  // folder under .claude/worktrees, branch
    // Must equal the slug of a task in the same group. When it matches, it takes precedence over
    // the worktree pair; when it doesn't, the pair is used if there is one.
    std::optional<QString> task;                          // slug of one of the project's worktree tasks
};

// A worktree task of the project. Its id shares one number space with the sample rows and the
// terminals, so it must differ from the row ids and stay below 128, where the terminal ids start.
struct SampleTolvaTask {
    quint8 id;
    QString name;
    // Used twice, as the end of the branch name and as the last folder of the worktree path.
    QString slug;
    std::optional<TaskState> state;
    std::optional<DiffStat> lines;
};

// What one project shows. A default-made group is valid and leaves the project with just its
// terminal row.
struct SampleGroup {
    std::optional<AgentKind> terminalAgent;
    QList<SampleTask> tasks;
    QList<SampleTolvaTask> tolvaTasks;
};

// The fixed prefix of every sample id; `value` fills the trailing six bytes, big-endian, so
// values past 255 carry into the bytes before the last instead of wrapping.
QUuid sampleID(quint64 value) {
    QByteArray bytes = QByteArray::fromHex("5A4D504C000040008000000000000000");
    // Writes the lowest byte last and moves left: 300 is 0x12C, so byte 15 becomes 0x2C and byte
    // 14 becomes 0x01. The first ten bytes keep the prefix.
    for (int at = 15; at >= 10; --at, value >>= 8) bytes[at] = char(value & 0xFF);
    return QUuid::fromRfc4122(bytes);
}

// Each entry is name, summary, status. The ids are random, so they hold steady between rebuilds
// only because the table is made once; they differ from one run of the program to the next.
std::vector<Subagent> subagents(std::initializer_list<std::tuple<QString, QString, AgentStatus>> entries) {
    std::vector<Subagent> made;
    for (const auto& [name, summary, status] : entries)
        made.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), name, summary, status});
    return made;
}

using Steps = QList<std::pair<AgentStatus, QString>>;
using SubagentSteps = std::map<qsizetype, std::vector<Subagent>>;
using WorktreePair = std::pair<QString, QString>;

// Lets table entries leave out the trailing fields. The return fills the struct by position, so
// the order there has to follow the order of the fields in SampleTask.
SampleTask sample(quint8 id, QString title, std::optional<AgentKind> agent, Steps steps, SubagentSteps subagents = {},
                  bool isRead = false, std::optional<WorktreePair> worktree = std::nullopt,
                  std::optional<QString> task = std::nullopt) {
    return {id,     std::move(title),    agent,          std::move(steps), std::move(subagents),
            isRead, std::move(worktree), std::move(task)};
}

// The order of the returned groups is significant: the first goes to the first project, the second
// to the second.
QList<SampleGroup> makeTable() {
    using enum AgentStatus;
    const QString editingTabs = "Editing TerminalTabs.cpp";
    const QString editingStoreTests = "Editing ProjectStoreTests.cpp";
    const QString editingSettings = "Editing SettingsView.cpp";
    const QString testing = "Running ctest";
    const QString permissionBash = "Claude needs your permission to use Bash";
    const QString review = "Ready for review";
    const QString framework = "catch2";

    // The long, mixed case: seven working, two done and one failed.
    const auto listA = subagents({
        {"Explore", "Find PTY handling code", working},
        {"Explore", "List existing terminal views", done},
        {"Explore", "Find keyboard shortcut handling", working},
        {"Explore", "Check the terminal library's resize interface", working},
        {"Explore", "Find window restoration code", failed},
        {"Plan", "Design the tab model", working},
        {"Plan", "Plan session persistence", working},
        {"general-purpose", "Write tests for tab switching", working},
        {"general-purpose", "Update the README", done},
        {"general-purpose", "Benchmark scrollback memory", working},
    });
    // Repeats names and summaries from the list above, but as new subagents with ids of their own,
    // so nothing links the two lists by id.
    const auto listB = subagents({
        {"Explore", "Find PTY handling code", done},
        {"Explore", "List existing terminal views", done},
        {"Plan", "Design the tab model", working},
    });
    const auto listC = subagents({{"general-purpose", "Write tests for tab switching", working}});
    const auto listD = subagents({
        {"general", "Write tests for the push service", working},
        {"explore", "Find notification settings", working},
    });
    const auto listE = subagents({
        {"general", "Write tests for the push service", failed},
        {"explore", "Find notification settings", done},
    });

    // The first task has seven steps with subagents at 0, 1 and 4. Step 9 wraps to 2, which asks
    // for permission and has no subagents, while step 11 wraps to 4 and shows one.
    SampleGroup first{
        std::nullopt,
        {
            sample(1, "Add terminal tabs", AgentKind::claude,
                   {{working, editingTabs},
                    {working, testing},
                    {needsInput, permissionBash},
                    {needsInput, permissionBash},
                    {working, editingTabs},
                    {done, review},
                    {done, review}},
                   {{0, listA}, {1, listB}, {4, listC}}),
            sample(2, "修复登录崩溃", AgentKind::claude, {{needsInput, permissionBash}}),
            sample(3, "Update README", AgentKind::codex, {{done, review}}),
            sample(4, "Try the terminal library's GPU renderer", AgentKind::gemini, {{failed, "Exited with code 1"}},
                   {}, false, WorktreePair("metal-renderer", "try/metal")),
            sample(5, "Move the tests to Catch2", AgentKind::cursor,
                   {{working, editingStoreTests},
                    {working, testing},
                    {failed, "2 tests failed"},
                    {working, editingStoreTests}},
                   {}, false, WorktreePair(framework, "worktree-" + framework)),
            sample(6, "Clean up build scripts", std::nullopt, {{idle, "clean-up-build-scripts"}}),
            sample(11, "Dark mode toggle", AgentKind::claude,
                   {{working, editingSettings}, {working, testing}, {done, review}}, {}, false, std::nullopt,
                   QString("add-a-dark-mode-toggle")),
            sample(12, "Write the screenshot tests", AgentKind::codex,
                   {{needsInput, "Codex needs your permission to use Bash"}}, {}, false, std::nullopt,
                   QString("add-a-dark-mode-toggle")),
            sample(13, "Fix the redirect after sign-in", AgentKind::claude, {{done, review}}, {}, false, std::nullopt,
                   QString("xiu-fu-deng-lu-ye-de-tiao-zhuan")),
        },
        {
            {65, "Add a dark mode toggle", "add-a-dark-mode-toggle", std::nullopt, DiffStat{42, 7}},
            {66, "修复登录页的跳转", "xiu-fu-deng-lu-ye-de-tiao-zhuan", std::nullopt, DiffStat{18, 4}},
            {67, "Upgrade dependencies", "upgrade-dependencies", TaskState::preparing(), std::nullopt},
        }};
    const QString waiting = "Gemini is waiting for your input";
    const QString pnpmTest = "Running pnpm test";
    // The group whose terminal row itself carries an agent. It has no worktree tasks, so its rows
    // all stay in the main checkout.
    SampleGroup second{AgentKind::copilot,
                       {
                           sample(7, "重构登录流程", AgentKind::gemini,
                                  {{needsInput, waiting},
                                   {needsInput, waiting},
                                   {working, "Editing AuthFlow.tsx"},
                                   {working, "Editing AuthFlow.tsx"},
                                   {done, review}}),
                           sample(8, "Add push notifications", AgentKind::opencode,
                                  {{working, pnpmTest},
                                   {working, pnpmTest},
                                   {working, "Editing push.ts"},
                                   {done, review},
                                   {done, review}},
                                  {{0, listD}, {1, listE}}),
                           sample(9, "翻译引导页文案", AgentKind::qwen, {{done, review}}, {}, true),
                           sample(10, "Fix flaky upload test", AgentKind::kimi, {{idle, "fix-flaky-upload-test"}}),
                       },
                       {}};
    return {first, second};
}

// Made once, safely against a first use from two threads; never changed afterwards.
const QList<SampleGroup>& table() {
    static const QList<SampleGroup> made = makeTable();
    return made;
}

// Turns a sample into the row for one step. The step must not be negative, since the remainder
// would then be negative too and index outside the list.
SidebarItem sampleItem(const SampleTask& sample, const Project& project, qsizetype step,
                       const QList<SidebarTask>& tasks) {
    const qsizetype k = step % sample.steps.size();
    const auto& [status, text] = sample.steps[k];
    SidebarItem item;
    item.id = sampleID(sample.id);
    item.kind = SidebarItem::Kind::task;
    item.title = sample.title;
    item.subtitle = text;
    item.agent = sample.agent;
    item.status = status;
    if (const auto found = sample.subagents.find(k); found != sample.subagents.end()) item.subagents = found->second;
    // A done step counts as unread unless the sample is marked read; other statuses are never
    // unread.
    item.isUnread = status == AgentStatus::done && !sample.isRead;
    // The branch prefix here has to match the one given to the tasks in sections(), or the lookup
    // finds nothing.
    const auto task = sample.task
                          ? std::find_if(tasks.begin(), tasks.end(),
                                         [&](const SidebarTask& t) { return t.task.branch == "tolva/" + *sample.task; })
                          : tasks.end();
    // Path and branch are copied from the task, so that grouping by path puts the row under that
    // task instead of opening a second group.
    if (task != tasks.end())
        item.worktree = GitWorktree{task->task.path, task->task.branch, std::nullopt, task->task.name};
    else if (sample.worktree)
        item.worktree = GitWorktree{project.path + "/.claude/worktrees/" + sample.worktree->first,
                                    sample.worktree->second, std::nullopt, std::nullopt};
    return item;
}

}  // namespace

namespace SidebarSamples {

// Starts at 128, above the ids in the table, which end at 67. Index 128 gives 256, which carries
// into the second-last byte and so stays distinct.
QUuid terminalID(qsizetype index) { return sampleID(0x80 + quint64(index)); }

QList<SidebarSection> sections(const QList<Project>& projects, qsizetype step) {
    // Read once, so all sessions and tasks of one call carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    const QString worktrees = QDir::homePath() + "/.tolva/worktrees/";
    QList<SidebarSection> made;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const Project& project = projects[i];
        // Projects beyond the end of the table get an empty group. With two groups, the third
        // project has a terminal and nothing else.
        const SampleGroup group = i < table().size() ? table()[i] : SampleGroup{};
        const Session session{terminalID(i), project.id, project.path, now, std::nullopt, std::nullopt, std::nullopt};
        std::optional<AgentActivity> activity;
        if (group.terminalAgent) activity.emplace(*group.terminalAgent);

        // Filled before the items, which search this list by branch.
        QList<SidebarTask> tasks;
        for (const SampleTolvaTask& sample : group.tolvaTasks) {
            const ProjectTask task{sampleID(sample.id),
                                   project.id,
                                   sample.name,
                                   "tolva/" + sample.slug,
                                   worktrees + Session::directoryName(project.path) + "/" + sample.slug,
                                   "main",
                                   QString(),
                                   now};
            // Counts that add up to zero are dropped, as are missing ones: 42 added and 7 removed
            // make 49 and are kept.
            const bool changed = sample.lines && sample.lines->added + sample.lines->removed >= 1;
            tasks.append(SidebarTask(task, sample.state, changed ? sample.lines : std::nullopt));
        }

        // The terminal comes first, ahead of the agent rows.
        QList<SidebarItem> items{SidebarItem::terminal(session, project, std::nullopt, QString("zsh"), activity)};
        for (const SampleTask& sample : group.tasks) items.append(sampleItem(sample, project, step, tasks));

        SidebarSection section(project, std::move(items));
        // Moved only now, because building the items above still reads the list.
        section.tasks = std::move(tasks);
        made.append(std::move(section));
    }
    return made;
}

}  // namespace SidebarSamples
