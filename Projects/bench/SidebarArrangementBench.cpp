// One keystroke in the sidebar's search field: everything the sidebar arranges for the new
// query, over 500 projects with ten agents each.
#include "Projects/SidebarArrangement.h"

#include <benchmark/benchmark.h>

namespace {

// Gives 5000 agents whose ids are new on each call, while names, titles and statuses are the same
// every time, so runs stay comparable.
QList<SidebarSection> manyProjects() {
    const QStringList words{"Café", "Ökonomie", "résumé", "backend", "deploy", "naïve", "tests", "login", "über", "api"};
    QList<SidebarSection> sections;
    for (int p = 0; p < 500; ++p) {
        // The number keeps names apart when the words repeat: projects 0 and 10 are "Café 0" and
        // "Café 10".
        const QString name = words[p % words.size()] + ' ' + QString::number(p);
        QList<SidebarItem> items;
        for (int i = 0; i < 10; ++i) {
            SidebarItem item;
            item.id = QUuid::createUuid();
            item.title = words[(p + i) % words.size()] + " task " + QString::number(i);
            item.subtitle = "Reading " + words[i % words.size()] + ".cpp";
            item.directory = "~/code/" + name;
            item.agent = AgentKind::claude;
            item.status = allAgentStatuses[i % allAgentStatuses.size()];
            if (i % 3 == 0) item.worktree = GitWorktree{"/wt/" + name + QString::number(i), "tolva/fix", {}, "Fix"};
            items.append(item);
        }
        std::optional<MachineHeading> heading;
        // Only the first section carries a machine heading; the other 499 pass an empty optional.
        if (p == 0) heading = MachineHeading{{}, "This Mac", {}, false};
        sections.append(SidebarSection(Project{QUuid::createUuid(), name, "/work/" + name, Project::Kind::git, {}, {}, {}, {}},
                                       items, heading));
    }
    return sections;
}

// The sections are built before the loop and handed over whole to each call, so any preparation a
// call does on them is paid again on every pass.
void arrangementPerKeystroke(benchmark::State& state, SidebarGrouping grouping, const char* query) {
    const QList<SidebarSection> sections = manyProjects();
    const SidebarArrangement arrangement{grouping, SidebarSorting::name, QString::fromUtf8(query)};
    for (auto _ : state) {
        // The grouping decides what is built: one list of sections by project, or agent groups
        // plus a project list by status. With the two calls below, a pass makes three calls by
        // project and four by status.
        if (grouping == SidebarGrouping::project) {
            benchmark::DoNotOptimize(arrangement.projectSections(sections));
        } else {
            benchmark::DoNotOptimize(arrangement.agentGroups(sections));
            benchmark::DoNotOptimize(arrangement.projectList(sections));
        }
        // This call and the next get the same unfiltered sections and not the lists just built, so
        // their own searching counts too.
        benchmark::DoNotOptimize(arrangement.findsNothing(sections));
        benchmark::DoNotOptimize(arrangement.submitTarget(sections));
    }
}

}  // namespace

// "cafe" has to find "Café", which names every tenth project and one agent title in each project.
BENCHMARK_CAPTURE(arrangementPerKeystroke, projectOneWord, SidebarGrouping::project, "cafe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(arrangementPerKeystroke, projectThreeWords, SidebarGrouping::project, "okonomie task resume")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(arrangementPerKeystroke, statusTwoWords, SidebarGrouping::status, "naive FIX")
    ->Unit(benchmark::kMillisecond);
