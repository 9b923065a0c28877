// One keystroke in the sidebar's search field: everything the sidebar arranges for the new
// query, over 500 projects with ten agents each.
#include "Projects/Sidebar/SidebarArrangement.h"

#include <benchmark/benchmark.h>

namespace {

// Half of the ten words carry accents, so plain queries such as "cafe" meet text that has to be
// folded before it can match.
QList<SidebarSection> manyProjects() {
    const QStringList words{"Café",  "Ökonomie", "résumé", "backend", "deploy",
                            "naïve", "tests",    "login",  "über",    "api"};
    QList<SidebarSection> sections;
    for (int p = 0; p < 500; ++p) {
        const QString name = words[p % words.size()] + ' ' + QString::number(p);
        QList<SidebarItem> items;
        for (int i = 0; i < 10; ++i) {
            SidebarItem item;
            item.id = QUuid::createUuid();
            // Titles are shifted by the project number: project 3, agent 4 takes words[7] and
            // becomes "login task 4". Each project thus has every word once among its ten titles.
            item.title = words[(p + i) % words.size()] + " task " + QString::number(i);
            item.subtitle = "Reading " + words[i % words.size()] + ".cpp";
            item.directory = "~/code/" + name;
            item.agent = AgentKind::claude;
            item.status = allAgentStatuses[i % allAgentStatuses.size()];
            // Agents 0, 3, 6 and 9 get a worktree, which puts "fix" into four of ten agents for
            // the status query to find.
            if (i % 3 == 0) item.worktree = GitWorktree{"/wt/" + name + QString::number(i), "tolva/fix", {}, "Fix"};
            items.append(item);
        }
        std::optional<MachineHeading> heading;
        if (p == 0) heading = MachineHeading{{}, "This Mac", {}, false};
        sections.append(SidebarSection(
            Project{QUuid::createUuid(), name, "/work/" + name, Project::Kind::git, {}, {}, {}, {}}, items, heading));
    }
    return sections;
}

// The index is made once per change of the sections; each keystroke only arranges.
void arrangementPerKeystroke(benchmark::State& state, SidebarGrouping grouping, const char* query) {
    const SidebarSearchIndex index(manyProjects());
    const SidebarArrangement arrangement{grouping, SidebarSorting::name, QString::fromUtf8(query)};
    for (auto _ : state) benchmark::DoNotOptimize(arrangement.arrange(index));
}

// A search over sections that just changed one agent's status: every text was folded before.
void searchAfterOneChange(benchmark::State& state) {
    QList<SidebarSection> sections = manyProjects();
    const SidebarArrangement arrangement{SidebarGrouping::project, SidebarSorting::name, "okonomie task"};
    SidebarSearchIndex index(sections);
    // The result is dropped on purpose. This untimed pass leaves an index that has already been
    // searched once, so the loop measures a follow-up search and not the first one.
    arrangement.arrange(index);
    for (auto _ : state) {
        SidebarItem& changed = sections[250].items[3];
        // Flipping between two statuses makes every pass a real change, whatever status the agent
        // started with.
        changed.status = changed.status == AgentStatus::working ? AgentStatus::done : AgentStatus::working;
        // The index of the pass before goes in as the second argument and is then replaced, so
        // each pass builds on the latest one.
        index = SidebarSearchIndex(sections, index);
        benchmark::DoNotOptimize(arrangement.arrange(index));
    }
}

// The first search: every text folded and every title ordered.
void firstSearch(benchmark::State& state) {
    const QList<SidebarSection> sections = manyProjects();
    const SidebarArrangement arrangement{SidebarGrouping::project, SidebarSorting::name, "cafe"};
    // The index is a temporary made inside the loop, so its construction is part of the measured
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(arrangement.arrange(SidebarSearchIndex(sections)));
}

}  // namespace

BENCHMARK_CAPTURE(arrangementPerKeystroke, projectOneWord, SidebarGrouping::project, "cafe")
    ->Unit(benchmark::kMillisecond);
// The words can be spread over one agent's texts: in project "Ökonomie 1" the agent with i = 1 is
// titled "résumé task 1".
BENCHMARK_CAPTURE(arrangementPerKeystroke, projectThreeWords, SidebarGrouping::project, "okonomie task resume")
    ->Unit(benchmark::kMillisecond);
// Mixed case is part of the test: "FIX" stands against "tolva/fix" and "Fix", as with "naïve task
// 0" in project 5.
BENCHMARK_CAPTURE(arrangementPerKeystroke, statusTwoWords, SidebarGrouping::status, "naive FIX")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(searchAfterOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(firstSearch)->Unit(benchmark::kMillisecond);
