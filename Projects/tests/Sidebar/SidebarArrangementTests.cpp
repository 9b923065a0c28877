/*
 * Checks how sidebar sections are searched, sorted and grouped into what the list shows. Most
 * tests build a fresh Fixture, wrap its sections in a SidebarSearchIndex and pass that to
 * arrange() on a SidebarArrangement made from grouping, sorting and query. The results are
 * flattened to plain text lines by shown() and titles(), so a whole list can be compared at once.
 * Ids are random on each run, so expected targets are looked up by name in the fixture's map.
 * Further tests cover sorting alone, word splitting and matching, the stored settings, and an
 * index rebuilt from its predecessor.
 */
#include "Platform/UserDefaults.h"
#include "Projects/Sidebar/SidebarArrangement.h"
#include "TolvaCore/LocalizedText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Grouping = SidebarGrouping;
using Sorting = SidebarSorting;
using Lines = std::vector<std::string>;

// Fixed, because the projects on the other machine and their heading must carry the same id to
// belong together.
const QUuid studio("aaaaaaaa-0000-0000-0000-000000000001");

// Leaving out the machine means this computer. Every call makes a new id, so two projects with
// equal names still differ.
Project project(const char* name, const char* path, std::optional<QUuid> machine = {}) {
    return Project{QUuid::createUuid(), name, path, Project::Kind::git, {}, {}, machine, {}};
}

SidebarItem item(const char* title, AgentStatus status, std::optional<qint64> activeAt = {}) {
    SidebarItem made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.agent = AgentKind::claude;
    made.status = status;
    // Without a time, lastActivity keeps its default, which the recent sorting treats as undated
    // and puts last.
    if (activeAt) made.lastActivity = QDateTime::fromSecsSinceEpoch(*activeAt);
    return made;
}

SidebarTask task(const char* name, const char* branch, const char* path) {
    return {ProjectTask{QUuid::createUuid(), {}, name, branch, path, "main", {}, {}}, std::nullopt, std::nullopt};
}

MachineHeading heading(std::optional<QUuid> machine, const char* name) { return {machine, name, std::nullopt, false}; }

// Two projects on this computer, two on another machine whose second section carries no heading.
struct Fixture {
    QList<SidebarSection> sections;
    std::map<std::string, QUuid> ids;  // titles and project names to their ids

    // Titles and project names are all distinct here, and must stay so: they share one map, where
    // a repeated name would overwrite the earlier id.
    Fixture() {
        SidebarItem sleeping = item("Tests 10", AgentStatus::done);
        // Done and asleep at once, so grouping by status has to list this row under idle, while
        // the awake "Deploy" stays under done.
        sleeping.isSleeping = true;
        SidebarSection cafe(
            project("Café Ökonomie", "/work/cafe"),
            {item("Review UI", AgentStatus::working, 1000), sleeping, item("Tests 2", AgentStatus::needsInput, 2000)},
            heading({}, "This Mac"));
        cafe.tasks = {task("login flow", "tolva/login", "/wt/login")};

        SidebarItem deploy = item("Deploy", AgentStatus::done);
        deploy.subtitle = "Shipping";
        // The path equals that of the "cleanup" task below. A search that keeps this row therefore
        // keeps that task too, though none of the task's own texts match, and drops "other", whose
        // path differs.
        deploy.worktree = GitWorktree{"/wt/api", "feature/dns", {}, "API"};
        SidebarSection backend(project("backend", "/work/backend"), {deploy, item("Idle one", AgentStatus::idle)});
        backend.tasks = {task("cleanup", "tolva/cleanup", "/wt/api"), task("other", "tolva/other", "/wt/other")};

        SidebarSection tools(project("tools", "/srv/tools", studio), {item("Build", AgentStatus::working)},
                             heading(studio, "Studio"));
        // Has neither rows, tasks nor a heading of its own, so it can be found only by its
        // project's texts or through the heading of its machine.
        SidebarSection docs(project("docs", "/srv/docs", studio), {});
        sections = {cafe, backend, tools, docs};
        // Runs on the finished list; the sections are copies that keep the ids made above.
        for (const SidebarSection& section : sections) {
            ids[section.project.name.toStdString()] = section.project.id;
            for (const SidebarItem& entry : section.items) ids[entry.title.toStdString()] = entry.id;
        }
    }
};

std::string titles(const QList<SidebarItem>& items) {
    QStringList names;
    for (const SidebarItem& entry : items) names.append(entry.title);
    return names.join(',').toStdString();
}

// One line per shown list section: "[heading]project:items|tasks", or "kind:items" and the projects.
Lines shown(const SidebarArrangement& arrangement, const ArrangedSidebar& arranged) {
    Lines lines;
    // Grouping by project fills sections; the other groupings are read from groups and projects
    // instead, so the arrangement has to be passed along with its result.
    if (arrangement.grouping == Grouping::project) {
        for (const SidebarSection& section : arranged.sections) {
            QStringList tasks;
            for (const SidebarTask& kept : section.tasks) tasks.append(kept.task.name);
            // A section without a heading starts directly with its name, and empty rows or tasks
            // leave their separators: "docs:|" has neither.
            lines.push_back((section.heading ? "[" + section.heading->name + "]" : QString()).toStdString() +
                            section.project.name.toStdString() + ":" + titles(section.items) + "|" +
                            tasks.join(',').toStdString());
        }
        return lines;
    }
    for (const SidebarAgentGroup& group : arranged.groups)
        lines.push_back(text(group.kind).toStdString() + ":" + titles(group.items));
    QStringList projects;
    for (const SidebarSection& listed : arranged.projects) projects.append(listed.project.name);
    // Left out when no project is listed, so a search without hits gives an empty list of lines
    // and "build" gives just "working:Build".
    if (!projects.isEmpty()) lines.push_back("Projects:" + projects.join(',').toStdString());
    return lines;
}

}  // namespace

TEST(SidebarArrangement, ArrangesSearchesAndPicksTheSubmitTarget) {
    const Fixture fixture;
    const Lines everything{"[This Mac]Café Ökonomie:Review UI,Tests 10,Tests 2|login flow",
                           "backend:Deploy,Idle one|cleanup,other", "[Studio]tools:Build|", "docs:|"};
    // The target depends on what matched. By project, "studio" matches the project and picks
    // "tools", "deploy DNS" matches just a row and picks it, and "login" leaves only a task, so
    // there is none. In the other groupings the first row comes first: "backend" picks "Deploy",
    // while "docs", having no rows, falls back to the project.
    const struct {
        Grouping grouping;
        Sorting sorting;
        const char* query;
        Lines lines;
        bool findsNothing;
        const char* target;  // a title or project name, "" for none
    } cases[] = {
        {Grouping::project, Sorting::created, "", everything, false, "Café Ökonomie"},
        {Grouping::project, Sorting::created, " \t\n\u00A0", everything, false, "Café Ökonomie"},
        // Case and accents do not count; a matching project keeps all its rows.
        {Grouping::project, Sorting::created, "CAFE", {everything[0]}, false, "Café Ökonomie"},
        {Grouping::project, Sorting::created, "okonomie", {everything[0]}, false, "Café Ökonomie"},
        // Words across texts: title and worktree branch; the task in the kept worktree stays, the heading moves.
        {Grouping::project, Sorting::created, "deploy DNS", {"[This Mac]backend:Deploy|cleanup"}, false, "Deploy"},
        {Grouping::project, Sorting::created, "login", {"[This Mac]Café Ökonomie:|login flow"}, false, ""},
        // A heading's name finds every project of its machine, also those without the heading.
        {Grouping::project, Sorting::created, "studio", {"[Studio]tools:Build|", "docs:|"}, false, "tools"},
        {Grouping::project, Sorting::created, "this mac", {everything[0], everything[1]}, false, "Café Ökonomie"},
        {Grouping::project, Sorting::created, "docs", {"[Studio]docs:|"}, false, "docs"},
        {Grouping::project, Sorting::created, "zzz", {}, true, ""},
        {Grouping::project,
         Sorting::recent,
         "",
         {"[This Mac]Café Ökonomie:Tests 2,Review UI,Tests 10|login flow", everything[1], everything[2], everything[3]},
         false,
         "Café Ökonomie"},
        {Grouping::project,
         Sorting::name,
         "cafe",
         {"[This Mac]Café Ökonomie:Review UI,Tests 2,Tests 10|login flow"},
         false,
         "Café Ökonomie"},
        // Sleeping done reads as idle.
        {Grouping::status,
         Sorting::created,
         "",
         {"needsYou:Tests 2", "working:Review UI,Build", "done:Deploy", "idle:Tests 10,Idle one",
          "Projects:Café Ökonomie,backend,tools,docs"},
         false,
         "Tests 2"},
        {Grouping::status,
         Sorting::created,
         "backend",
         {"done:Deploy", "idle:Idle one", "Projects:backend"},
         false,
         "Deploy"},
        {Grouping::status, Sorting::created, "build", {"working:Build"}, false, "Build"},
        {Grouping::none,
         Sorting::created,
         "",
         {"all:Review UI,Tests 10,Tests 2,Deploy,Idle one,Build", "Projects:Café Ökonomie,backend,tools,docs"},
         false,
         "Review UI"},
        {Grouping::none, Sorting::name, "test", {"all:Tests 2,Tests 10"}, false, "Tests 2"},
        {Grouping::none, Sorting::created, "docs", {"Projects:docs"}, false, "docs"},
        {Grouping::none, Sorting::created, "zzz", {}, true, ""},
    };
    for (const auto& c : cases) {
        const SidebarArrangement arrangement{c.grouping, c.sorting, QString::fromUtf8(c.query)};
        // All cases fail at the same source lines, so the trace is what tells which one it was.
        SCOPED_TRACE(text(c.grouping).toStdString() + " " + text(c.sorting).toStdString() + " '" + c.query + "'");
        const ArrangedSidebar arranged = arrangement.arrange(SidebarSearchIndex(fixture.sections));
        EXPECT_EQ(shown(arrangement, arranged), c.lines);
        EXPECT_EQ(arranged.findsNothing, c.findsNothing);
        // An empty name means no target is expected. A misspelt one makes at() throw instead of
        // passing as a null id.
        const std::optional<QUuid> expected =
            *c.target ? std::optional(fixture.ids.at(c.target)) : std::optional<QUuid>();
        EXPECT_EQ(arranged.submitTarget, expected);
    }
}

TEST(SidebarArrangement, AgentGroupRowsNameTheirProject) {
    const Fixture fixture;
    const QList<SidebarAgentGroup> groups =
        SidebarArrangement{Grouping::none, Sorting::created, ""}.arrange(SidebarSearchIndex(fixture.sections)).groups;
    // Stops the test here if the group is missing, since the lines below index into it.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].id(), "agents-all");
    const QList<SidebarItem>& rows = groups[0].items;
    EXPECT_EQ(rows[0].subtitle, "Café Ökonomie");
    // Row 3 is "Deploy", after the three rows of the first project. Its subtitle joins project,
    // worktree and its own "Shipping" with middle dots; row 0 has just the project to show.
    EXPECT_EQ(rows[3].subtitle, "backend \u00B7 API \u00B7 Shipping");
    EXPECT_FALSE(rows[3].subtitleIsPath);
}

TEST(SidebarArrangement, SortsStably) {
    // Listed as "b" before "a", so an undated pair that keeps its order can be told from one
    // sorted by title.
    SidebarItem undatedA = item("b", AgentStatus::idle), undatedB = item("a", AgentStatus::idle);
    const SidebarItem early = item("Build 10", AgentStatus::idle, 10), late = item("build 2", AgentStatus::idle, 20),
                      tie = item("Build 10", AgentStatus::idle, 20);
    const QList<SidebarItem> items{undatedA, early, undatedB, late, tie};
    EXPECT_EQ(titles(SidebarArrangement{Grouping::project, Sorting::created, ""}.sortedItems(items)),
              "b,Build 10,a,build 2,Build 10");
    const QList<SidebarItem> recent = SidebarArrangement{Grouping::project, Sorting::recent, ""}.sortedItems(items);
    // Compares ids because two rows share the title "Build 10". Both rows with time 20 keep their
    // given order, then comes 10, then the undated ones. The extra parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ((QList{recent[0].id, recent[1].id, recent[2].id, recent[3].id, recent[4].id}),
              (QList{late.id, tie.id, early.id, undatedA.id, undatedB.id}));
    const QList<SidebarItem> byName = SidebarArrangement{Grouping::project, Sorting::name, ""}.sortedItems(items);
    // Case is ignored and digits compare as numbers, so "build 2" precedes "Build 10".
    EXPECT_EQ(titles(byName), "a,b,build 2,Build 10,Build 10");
    // Of the two equal titles, the one given first stays first.
    EXPECT_EQ(byName[3].id, early.id);
}

TEST(SidebarArrangement, SearchWordsAndContainment) {
    // Any run of white space separates words, including the wide U+2003, and blanks at the ends
    // yield no empty words.
    EXPECT_EQ(SidebarArrangement({.query = "  fix\tlogin\n\u2003bug "}).searchWords(),
              (QStringList{"fix", "login", "bug"}));
    EXPECT_TRUE(SidebarArrangement({.query = " \t\r\n"}).searchWords().isEmpty());
    // Both sides become search keys before comparing, so an accent written as a separate combining
    // mark equals the composed letter. An empty word is contained in any text.
    const struct {
        const char* text;
        const char* word;
        bool found;
    } cases[] = {
        {"Café", "cafe", true},    {"cafe", "CAFÉ", true},     {"Cafe\u0301 noir", "café", true},
        {"Ökonomie", "oko", true}, {"résumé", "RESUME", true}, {"backend", "front", false},
        {"", "a", false},          {"anything", "", true},     {"naïve", "naive", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizedText::SearchKey(QString::fromUtf8(c.text))
                      .contains(LocalizedText::SearchKey(QString::fromUtf8(c.word))),
                  c.found)
            << c.text << " / " << c.word;
}

TEST(SidebarArrangement, SettingsAndTheirStoredTexts) {
    // Declared before the defaults so that it is destroyed after them, which keeps the folder in
    // place as long as they use it.
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    // Nothing is stored yet, so grouping and sorting come from the fallbacks; the query is passed
    // in and not read from the settings.
    EXPECT_EQ(SidebarArrangement::stored(defaults, "q").grouping, Grouping::project);
    EXPECT_EQ(SidebarArrangement::stored(defaults, "q").sorting, Sorting::created);
    EXPECT_EQ(SidebarArrangement::stored(defaults, "q").query, "q");
    const struct {
        const char* grouping;
        const char* sorting;
        Grouping readGrouping;
        Sorting readSorting;
    } cases[] = {
        {"status", "recent", Grouping::status, Sorting::recent},
        {"Status", "Name", Grouping::project, Sorting::created},
        {"none", "name", Grouping::none, Sorting::name},
        {"", "bogus", Grouping::project, Sorting::created},
    };
    // Stored texts must match exactly: "Status" with a capital is as unknown as "bogus" or an
    // empty text, and reads as project and created.
    for (const auto& c : cases) {
        defaults.setValue("sidebarGrouping", c.grouping);
        defaults.setValue("sidebarSorting", c.sorting);
        const SidebarArrangement read = SidebarArrangement::stored(defaults, {});
        EXPECT_EQ(read.grouping, c.readGrouping) << c.grouping;
        EXPECT_EQ(read.sorting, c.readSorting) << c.sorting;
    }
    // What text() writes must be read back as the same grouping, or a saved choice would be lost.
    for (Grouping grouping : {Grouping::project, Grouping::status, Grouping::none})
        EXPECT_EQ(sidebarGrouping(text(grouping)), grouping);
    EXPECT_EQ((SidebarAgentGroup{SidebarAgentGroup::Kind::needsYou, {}}.id()), "agents-needsYou");
}

namespace {

TEST(SidebarArrangement, AnIndexMadeFromTheLastOneSearchesTheNewTexts) {
    Fixture fixture;
    // A copy to edit, so each index is built from sections whose ids match the previous ones while
    // some texts differ.
    QList<SidebarSection> sections = fixture.sections;
    const auto found = [](const SidebarSearchIndex& index, const char* query) {
        return SidebarArrangement{Grouping::project, Sorting::created, query}.arrange(index).findsNothing == false;
    };
    SidebarSearchIndex index(sections);
    EXPECT_TRUE(found(index, "review"));
    // Changed texts are found under their new words only; unchanged sections keep theirs.
    for (int round = 0; round < 400; ++round) {
        sections[0].items[0].title = "Round " + QString::number(round);
        index = SidebarSearchIndex(sections, index);
        ASSERT_TRUE(found(index, ("round " + std::to_string(round)).c_str())) << round;
        ASSERT_FALSE(found(index, "review")) << round;
        ASSERT_TRUE(found(index, "deploy")) << round;
    }
    // A machine renamed finds its projects by the new name.
    sections[2].heading->name = "Workshop";
    // "docs" has no heading and was not edited itself, yet it was found by "studio" through its
    // machine. It has to lose the old name as well, or the last check fails.
    index = SidebarSearchIndex(sections, index);
    EXPECT_TRUE(found(index, "workshop"));
    EXPECT_FALSE(found(index, "studio"));
}

}  // namespace
