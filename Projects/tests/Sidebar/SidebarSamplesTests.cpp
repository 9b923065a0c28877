/*
 * Checks the sidebar's width limits and the sample sections made for a list of projects at a given
 * step. The samples are a function of the projects and the step: a row keeps its id while its
 * status, subtitle and subagents change. The tests build projects, ask for sections, then look up
 * rows by title or walk them by index. The expected texts are exact, so changing a sample means
 * changing its case here too.
 */
#include "Projects/Sidebar/SidebarMetrics.h"
#include "Projects/Sidebar/SidebarSamples.h"
#include "Projects/tests/ProjectsTesting.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The id is new on each call, so a test that compares projects or their ids must keep the list it
// passed in.
Project project(QString name, QString path) {
    return Project{QUuid::createUuid(), std::move(name), std::move(path), Project::Kind::git, {}, {}, {}, {}};
}

// The first two projects have fixed names and paths, and later ones are numbered from 2, as in
// "p2" at "/p/2". Both named ones are made before the list is cut to count, so a count of 1 leaves
// just the first.
QList<Project> projects(qsizetype count) {
    QList<Project> made{project("tolva", "/Users/me/code/tolva"), project("notes", "/Users/me/code/notes")};
    for (qsizetype i = 2; i < count; ++i) made.append(project(QString("p%1").arg(i), QString("/p/%1").arg(i)));
    made.resize(count);
    return made;
}

// Returns a reference into the section's items, so the section must stay alive while the row is
// used. With duplicate titles the first one wins. The check is an EXPECT because gtest's ASSERT
// macros need a function that returns void.
const SidebarItem& row(const SidebarSection& section, const QString& title) {
    const auto found = std::find_if(section.items.begin(), section.items.end(),
                                    [&](const SidebarItem& item) { return item.title == title; });
    EXPECT_NE(found, section.items.end()) << title.toStdString();
    return *found;
}

// The 16 bytes come in the order the id is written, so the last byte here is the last pair of hex
// digits in its text.
QByteArray bytes(const QUuid& id) { return id.toRfc4122(); }

}  // namespace

// A dragged column is held between 240 and 400, while a new one is held between 240 and 280. So
// 399 is kept when dragged but starts at 280, and 2000 gives 400 and 280. The cases sit on and
// beside the limits to catch an off-by-one.
TEST(SidebarMetrics, ColumnWidth) {
    struct Case {
        int proposed;
        int dragged;
        int initial;
    };
    const Case cases[] = {
        {0, 240, 240},   {239, 240, 240}, {240, 240, 240}, {260, 260, 260},
        {280, 280, 280}, {399, 399, 280}, {400, 400, 280}, {2000, 400, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(SidebarMetrics::columnWidth(c.proposed), c.dragged);
        EXPECT_EQ(SidebarMetrics::initialWidth(c.proposed), c.initial);
    }
}

// Rows move through their states at their own pace. "Add terminal tabs" works at steps 0 and 1,
// asks at 2 and 3, works again at 4, is done at 5 and 6, and at 7 is back where it was at 0. Other
// rows reach different states at the same steps, so each case names both a row and a step.
TEST(SidebarSamples, RowsStepThroughTheirStates) {
    struct Case {
        int project;
        const char* title;
        qsizetype step;
        AgentStatus status;
        const char* subtitle;
        std::size_t subagents;
        bool unread;
    };
    // Shared by steps 2 and 3, which expect the same question to stay in place.
    const char* bash = "Claude needs your permission to use Bash";
    const Case cases[] = {
        {0, "Add terminal tabs", 0, AgentStatus::working, "Editing TerminalTabs.cpp", 10, false},
        {0, "Add terminal tabs", 1, AgentStatus::working, "Running ctest", 3, false},
        {0, "Add terminal tabs", 2, AgentStatus::needsInput, bash, 0, false},
        {0, "Add terminal tabs", 3, AgentStatus::needsInput, bash, 0, false},
        {0, "Add terminal tabs", 4, AgentStatus::working, "Editing TerminalTabs.cpp", 1, false},
        {0, "Add terminal tabs", 5, AgentStatus::done, "Ready for review", 0, true},
        {0, "Add terminal tabs", 6, AgentStatus::done, "Ready for review", 0, true},
        {0, "Add terminal tabs", 7, AgentStatus::working, "Editing TerminalTabs.cpp", 10, false},
        {0, "Move the tests to Catch2", 2, AgentStatus::failed, "2 tests failed", 0, false},
        {0, "Move the tests to Catch2", 7, AgentStatus::working, "Editing ProjectStoreTests.cpp", 0, false},
        {0, "Dark mode toggle", 5, AgentStatus::done, "Ready for review", 0, true},
        {0, "Update README", 3, AgentStatus::done, "Ready for review", 0, true},
        {0, "Clean up build scripts", 9, AgentStatus::idle, "clean-up-build-scripts", 0, false},
        {1, "重构登录流程", 2, AgentStatus::working, "Editing AuthFlow.tsx", 0, false},
        {1, "Add push notifications", 0, AgentStatus::working, "Running pnpm test", 2, false},
        {1, "Add push notifications", 1, AgentStatus::working, "Running pnpm test", 2, false},
        {1, "Add push notifications", 8, AgentStatus::done, "Ready for review", 0, true},
        {1, "翻译引导页文案", 0, AgentStatus::done, "Ready for review", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " at step " + std::to_string(c.step));
        const QList<SidebarSection> sections = SidebarSamples::sections(projects(2), c.step);
        // The row refers into the sections list held just above, which therefore has to be a
        // variable and not a temporary.
        const SidebarItem& item = row(sections[c.project], c.title);
        EXPECT_EQ(item.kind, SidebarItem::Kind::task);
        EXPECT_EQ(item.status, c.status);
        EXPECT_EQ(item.subtitle, QString(c.subtitle));
        EXPECT_EQ(item.subagents.size(), c.subagents);
        EXPECT_EQ(item.isUnread, c.unread);
        // None of these subtitles may be treated as a folder, not even "clean-up-build-scripts",
        // which could be taken for one.
        EXPECT_FALSE(item.subtitleIsPath);
    }
    // Each call gets a newly made project with another random id, so equal subagents at steps 0
    // and 7 show that their ids do not depend on the project's id.
    const auto first = SidebarSamples::sections(projects(1), 0)[0];
    const auto later = SidebarSamples::sections(projects(1), 7)[0];
    EXPECT_EQ(row(first, "Add terminal tabs").subagents, row(later, "Add terminal tabs").subagents);
    const Subagent& explore = row(first, "Add terminal tabs").subagents.front();
    EXPECT_EQ(explore.name, "Explore");
    EXPECT_EQ(explore.summary, "Find PTY handling code");
    // One step later the first subagent has another id, so it counts as a different subagent and
    // not as the same one updated.
    const auto next = SidebarSamples::sections(projects(1), 1)[0];
    EXPECT_NE(explore.id, row(next, "Add terminal tabs").subagents.front().id);
}

TEST(SidebarSamples, SectionsHoldTheTerminalRowsAndTasks) {
    const QList<Project> given = projects(3);
    const QList<SidebarSection> sections = SidebarSamples::sections(given, 0);
    // Stops the test here on a wrong size, since the loops below index the sections, the projects
    // and the cases together.
    ASSERT_EQ(sections.size(), 3);

    struct Case {
        QStringList titles;
        std::optional<AgentKind> terminalAgent;
        qsizetype tasks;
    };
    // The terminal row is not among the titles. The third project has no sample rows of its own,
    // so its section holds the terminal alone.
    const Case cases[] = {
        {{"Add terminal tabs", "修复登录崩溃", "Update README", "Try the terminal library's GPU renderer",
          "Move the tests to Catch2", "Clean up build scripts", "Dark mode toggle", "Write the screenshot tests",
          "Fix the redirect after sign-in"},
         std::nullopt,
         3},
        {{"重构登录流程", "Add push notifications", "翻译引导页文案", "Fix flaky upload test"}, AgentKind::copilot, 0},
        {{}, std::nullopt, 0},
    };
    for (qsizetype i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(i);
        const SidebarSection& section = sections[i];
        const Case& c = cases[i];
        EXPECT_EQ(section.project, given[i]);
        EXPECT_FALSE(section.heading);
        EXPECT_FALSE(section.git);
        EXPECT_FALSE(section.isGuest);
        EXPECT_EQ(section.tasks.size(), c.tasks);
        QStringList titles;  // after the terminal
        for (const SidebarItem& item : section.items) titles.append(item.title);
        // Skips the first title, which belongs to the terminal row checked just below.
        EXPECT_EQ(titles.mid(1), c.titles);
        const SidebarItem& terminal = section.items.front();
        EXPECT_EQ(terminal.kind, SidebarItem::Kind::terminal);
        EXPECT_EQ(terminal.agent, c.terminalAgent);
        EXPECT_EQ(terminal.status, AgentStatus::idle);
        EXPECT_FALSE(terminal.isUnread);
    }
    // Task rows need not have an agent; this one is idle and has none.
    EXPECT_FALSE(row(sections[0], "Clean up build scripts").agent);

    const QString root = QDir::homePath() + "/.tolva/worktrees/tolva/";
    struct TaskCase {
        quint8 id;
        const char* name;
        const char* slug;
        std::optional<TaskState> state;
        std::optional<DiffStat> lines;
    };
    // The number is the last byte of the task's id. A task that is still preparing has no line
    // counts yet, and its state is set; the other two have counts and no state.
    const TaskCase tasks[] = {
        {65, "Add a dark mode toggle", "add-a-dark-mode-toggle", std::nullopt, DiffStat{42, 7}},
        {66, "修复登录页的跳转", "xiu-fu-deng-lu-ye-de-tiao-zhuan", std::nullopt, DiffStat{18, 4}},
        {67, "Upgrade dependencies", "upgrade-dependencies", TaskState::preparing(), std::nullopt},
    };
    for (qsizetype i = 0; i < 3; ++i) {
        const SidebarTask& task = sections[0].tasks[i];
        const TaskCase& c = tasks[i];
        SCOPED_TRACE(c.name);
        // char may be signed, so the byte is cast before it is compared with an unsigned number.
        EXPECT_EQ(quint8(bytes(task.task.id).back()), c.id);
        EXPECT_EQ(task.task.projectID, given[0].id);
        EXPECT_EQ(task.task.name, c.name);
        EXPECT_EQ(task.task.branch, QString("tolva/") + c.slug);
        // The slug serves as both the folder name and the end of the branch name, so the two must
        // change together. A Chinese name is spelled out in Latin letters for it.
        EXPECT_EQ(task.task.path, root + c.slug);
        EXPECT_EQ(task.task.base, "main");
        EXPECT_TRUE(task.task.subdirectory.isEmpty());
        EXPECT_EQ(task.state, c.state);
        EXPECT_EQ(task.lines, c.lines);
    }
}

// A row in a task's folder carries that task's name in its worktree, and two rows may share one
// worktree. Worktrees under .claude belong to no task, so they have no name, and their branch need
// not match the folder. A row in the main checkout has no worktree at all.
TEST(SidebarSamples, RowsFindTheirWorktrees) {
    const QList<SidebarSection> sections = SidebarSamples::sections(projects(2), 0);
    const QString tasks = QDir::homePath() + "/.tolva/worktrees/tolva/";
    struct Case {
        const char* title;
        std::optional<GitWorktree> worktree;
    };
    const Case cases[] = {
        {"Dark mode toggle",
         GitWorktree{tasks + "add-a-dark-mode-toggle", "tolva/add-a-dark-mode-toggle", {}, "Add a dark mode toggle"}},
        {"Write the screenshot tests",
         GitWorktree{tasks + "add-a-dark-mode-toggle", "tolva/add-a-dark-mode-toggle", {}, "Add a dark mode toggle"}},
        {"Fix the redirect after sign-in", GitWorktree{tasks + "xiu-fu-deng-lu-ye-de-tiao-zhuan",
                                                       "tolva/xiu-fu-deng-lu-ye-de-tiao-zhuan",
                                                       {},
                                                       "修复登录页的跳转"}},
        {"Try the terminal library's GPU renderer",
         GitWorktree{"/Users/me/code/tolva/.claude/worktrees/metal-renderer", "try/metal", {}, {}}},
        {"Move the tests to Catch2",
         GitWorktree{"/Users/me/code/tolva/.claude/worktrees/catch2", "worktree-catch2", {}, {}}},
        {"Add terminal tabs", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(row(sections[0], c.title).worktree, c.worktree);
    }
}

TEST(SidebarSamples, IdsStayTheSameAndDistinct) {
    // With 300 projects the terminal numbers outgrow one byte, so a number cut to eight bits would
    // show up as a repeated id.
    const QList<Project> given = projects(300);
    const QList<SidebarSection> first = SidebarSamples::sections(given, 0);
    const QList<SidebarSection> second = SidebarSamples::sections(given, 3);
    // These 14 bytes leave two of the 16 for the number that tells the rows apart.
    const QByteArray prefix = QByteArray::fromHex("5A4D504C00004000800000000000");

    // One set is shared by rows and tasks of all sections, so an id may not repeat across projects
    // or between a row and a task.
    QSet<QUuid> seen;
    for (qsizetype i = 0; i < first.size(); ++i) {
        // The loop indexes both lists with k, so their sizes must match first.
        ASSERT_EQ(first[i].items.size(), second[i].items.size());
        for (qsizetype k = 0; k < first[i].items.size(); ++k) {
            const QUuid id = first[i].items[k].id;
            EXPECT_EQ(id, second[i].items[k].id);
            EXPECT_TRUE(bytes(id).startsWith(prefix));
            EXPECT_FALSE(seen.contains(id)) << i;
            seen.insert(id);
        }
        for (const SidebarTask& task : first[i].tasks) {
            EXPECT_FALSE(seen.contains(task.task.id));
            seen.insert(task.task.id);
        }
    }
    struct Case {
        qsizetype index;
        const char* lastTwo;
    };
    // The number is the project's index plus 128, written in two bytes. Index 127 gives 255, or
    // 00ff; index 128 gives 256 and carries into the upper byte as 0100; index 299 gives 427, or
    // 01ab.
    const Case cases[] = {{0, "0080"}, {1, "0081"}, {127, "00ff"}, {128, "0100"}, {299, "01ab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(first[c.index].items.front().id, SidebarSamples::terminalID(c.index));
        EXPECT_EQ(bytes(SidebarSamples::terminalID(c.index)).right(2).toHex(), c.lastTwo);
    }
}
