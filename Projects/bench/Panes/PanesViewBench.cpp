// One frame of a divider drag in the panes view: the step written back to the layout, the
// panes laid out again and the whole area painted.
#include "Projects/Panes/PaneLayout.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarItem.h"
#include "Projects/Panes/WorkspacePanesView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void dividerDragFrame(benchmark::State& state) {
    ProjectsModel model(std::make_shared<InMemoryProjectStore>(), std::make_shared<PlainFolderResolver>(),
                        QUrl::fromLocalFile(QDir::homePath()));
    // Six panes, three tabs each, across alternating axes.
    QList<SidebarItem> items;
    QList<QUuid> tabs;
    for (int i = 0; i < 18; ++i) {
        SidebarItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("terminal %1").arg(i);
        items.append(item);
        // The layout knows a tab only by its id, so the item and the tab must share one.
        tabs.append(item.id);
    }
    PaneLayout layout(tabs, std::nullopt);
    const PaneLayout::Edge edges[] = {PaneLayout::Edge::trailing, PaneLayout::Edge::bottom};
    for (int pane = 1; pane < 6; ++pane) {
        layout.split(tabs[pane * 3], layout.activePane, edges[pane % 2]);
        for (int tab = 1; tab < 3; ++tab) layout.move(tabs[pane * 3 + tab], layout.activePane, PaneLayout::end);
    }
    // Declared before the view, which is handed a pointer to it, so that it is destroyed after the
    // view.
    struct Labels final : WorkspacePanesView::Tabs {
        QWidget* content(const QUuid& tab) override { return new QLabel(tab.toString()); }
        QWidget* accessory(const QUuid&) override { return nullptr; }
        bool hasAccessory(const QUuid&) override { return false; }
    } labels;
    WorkspacePanesView view(model, layout, items, &labels, {});
    view.resize(1400, 900);
    view.show();
    // Delivers the events that showing the view has queued, so the divider has its place before
    // its global position is read below.
    QCoreApplication::processEvents();
    SplitView* split = view.splitView(view.paneLayout().root.split()->id);
    QWidget* divider = split->dividers()[0];
    // The premultiplied format is the one QPainter draws to fastest; one image serves all frames,
    // so its allocation is not timed.
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);

    // The drag is kept in global coordinates because the divider moves under the pointer, which
    // would shift a local position.
    const QPointF start = divider->mapToGlobal(QPointF(2, 2));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // One press before the loop makes all the frames steps of a single drag, ended by the release
    // after it.
    QCoreApplication::sendEvent(divider, &press);
    double translation = 0;
    for (auto _ : state) {
        translation = translation > 200 ? -200 : translation + 1;
        const QPointF at = start + QPointF(translation, 0);
        // A move has no button of its own but reports the left one as held. The local position is
        // worked out anew from wherever the divider now stands.
        QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // `sendEvent` returns only after the handlers have run, so the painting below follows the
        // step.
        QCoreApplication::sendEvent(divider, &move);
        QPainter painter(&frame);
        view.render(&painter);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &release);
}
BENCHMARK(dividerDragFrame)->Unit(benchmark::kMillisecond);

}  // namespace
