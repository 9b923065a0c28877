// The sidebar's list after a change, and its painting, with about 2000 rows.
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 100 projects of 19 agents each: 2000 rows with their project rows.
QList<SidebarSection> sidebarOf2000Rows() {
    // Only plain texts and a status are filled in; no agent has a worktree or a directory, and no
    // section has a machine heading.
    QList<SidebarSection> sections;
    for (int p = 0; p < 100; ++p) {
        QList<SidebarItem> items;
        for (int i = 0; i < 19; ++i) {
            SidebarItem item;
            item.id = QUuid::createUuid();
            item.title = "Agent " + QString::number(i);
            item.subtitle = "Reading src/file" + QString::number(i) + ".cpp";
            item.agent = AgentKind::claude;
            item.status = allAgentStatuses[size_t(i) % allAgentStatuses.size()];
            items.append(item);
        }
        const QString name = "project " + QString::number(p);
        sections.append(SidebarSection(
            Project{QUuid::createUuid(), name, "/work/" + name, Project::Kind::git, {}, {}, {}, {}}, items));
    }
    return sections;
}

// The order of the members matters: each is built from those above it and destroyed before them.
// The view comes last because it holds on to the model, source, defaults, clock and desktop, and
// the folder comes first because the defaults file lies in it.
struct Sidebar {
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath("defaults.ini")};
    Platform::FakeMainExecutor executor;
    IndicatorClock clock{executor};
    Platform::FakeDesktopSettings desktop;
    ProjectsModel model{std::make_shared<InMemoryProjectStore>(), std::make_shared<PlainFolderResolver>(),
                        QUrl::fromLocalFile(folder.path())};
    ProjectsSidebar::Source source;
    ProjectsSidebar view{model, source, defaults, clock, desktop};
};

// One agent's status changes: the sections arranged again, the rows built and diffed.
void rowsAfterOneStatusChange(benchmark::State& state) {
    Sidebar sidebar;
    QList<SidebarSection> sections = sidebarOf2000Rows();
    // The list is filled once before timing, so each pass updates a full sidebar and none pays for
    // the first build.
    sidebar.view.setSections(sections);
    for (auto _ : state) {
        // Non-const access detaches the QList if its data is shared, so a copy held elsewhere
        // keeps the old status and the two lists really differ.
        SidebarItem& changed = sections[50].items[7];
        changed.status = changed.status == AgentStatus::working ? AgentStatus::done : AgentStatus::working;
        sidebar.view.setSections(sections);
    }
    // Reports the row count beside the time: 100 projects and 1900 agents should show about 2000.
    state.counters["rows"] = double(sidebar.view.rows().rowCount());
}

// The whole visible list drawn once, at a tall window's height.
void paintFullSidebar(benchmark::State& state) {
    Sidebar sidebar;
    sidebar.view.setSections(sidebarOf2000Rows());
    // The widget is never shown, so no layout gives it a size; it has to be set before the image
    // is made from it.
    sidebar.view.resize(300, 1200);
    QImage image(sidebar.view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new painter each pass ends its work on the image when it goes out of scope, and its
        // setup is included in the time.
        QPainter painter(&image);
        sidebar.view.render(&painter);
    }
}

}  // namespace

BENCHMARK(rowsAfterOneStatusChange)->Unit(benchmark::kMillisecond);
BENCHMARK(paintFullSidebar)->Unit(benchmark::kMillisecond);
