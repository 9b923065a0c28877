/*
 * Drives a real WorkspacePanesView with synthetic drags, clicks and divider gestures and checks
 * the PaneLayout that results. A test opens a layout through panes(), acts on the pane views and
 * compares the view's layout with `written` and `edits`, which the fixture fills from the view's
 * change signal. The tabs' contents come from a stub that counts how often it is asked, so views
 * that are kept can be told from views made again. The last test checks where the welcome screen
 * puts its column and that it takes a dropped folder.
 */
#include "Projects/tests/PanesTesting.h"

#include "Projects/Panes/PaneDividers.h"
#include "Projects/Panes/TerminalTab.h"
#include "Projects/Creation/WelcomeView.h"
#include "Projects/Panes/WorkspacePanesView.h"
#include "Projects/Panes/WorkspaceTabBar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

namespace {

using Edge = PaneLayout::Edge;

// Counts the presses that reach it.
class Content final : public QLabel {
public:
    using QLabel::QLabel;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Passes the press on to QLabel after counting it, so the widget otherwise behaves as a
        // plain label.
        ++presses;
        QLabel::mousePressEvent(event);
    }
};

class WorkspacePanesTest : public PanesTest {
protected:
    // Each tab shows its title; the accessory shows for one tab.
    struct Tabs final : WorkspacePanesView::Tabs {
        WorkspacePanesTest& test;
        explicit Tabs(WorkspacePanesTest& test) : test(test) {}
        QWidget* content(const QUuid& tab) override {
            // Counted before the lookup, so a request for an unknown tab, which gets no widget,
            // counts as well. The widget returned has no parent; whoever asked for it has to take
            // it over.
            ++test.made[tab];
            for (const SidebarItem& item : test.items)
                if (item.id == tab) return new Content(QStringLiteral("What “%1” shows").arg(item.title));
            return nullptr;
        }
        // Asks hasAccessory, so the widget and the yes-or-no answer cannot disagree. With
        // accessoryFor empty no tab matches.
        QWidget* accessory(const QUuid& tab) override {
            return hasAccessory(tab) ? new QLabel(QStringLiteral("switch")) : nullptr;
        }
        bool hasAccessory(const QUuid& tab) override { return test.accessoryFor == tab; }
    };
    // The view of the layout, shown at the size; its edits are counted and kept.
    std::unique_ptr<WorkspacePanesView> panes(PaneLayout layout, QSize size = {900, 500}) {
        // The view is given a pointer to the fixture's `tabs`. The view belongs to the test body
        // and is gone before the fixture, so the pointer holds for its whole life.
        auto view = std::make_unique<WorkspacePanesView>(*model, std::move(layout), items, &tabs,
                                                         WorkspacePanesView::Actions());
        // Connected before the view is shown, so a layout change on showing or first sizing would
        // count as an edit. Tests that expect exact counts therefore also check that opening a
        // layout writes nothing.
        QObject::connect(view.get(), &WorkspacePanesView::paneLayoutChanged, [this](const PaneLayout& edited) {
            ++edits;
            written = edited;
        });
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // One pane holding the three tabs, the first selected.
    PaneLayout onePane() const { return PaneLayout({tab(0), tab(1), tab(2)}, tab(0)); }
    // Three panes side by side, each with one tab; the first is active.
    PaneLayout threePanes() const {
        PaneLayout layout = onePane();
        // Each split takes a tab out of the first pane and puts it directly to the right. Tab 2
        // goes first, giving [0, 1] [2], and tab 1 then lands between them: [0] [1] [2]. In the
        // other order the result would be [0] [2] [1].
        const QUuid first = layout.panes()[0].id;
        layout.split(tab(2), first, Edge::trailing);
        layout.split(tab(1), first, Edge::trailing);
        // Sets the active pane outright, whatever the two splits made of it.
        layout.activatePane(first);
        return layout;
    }
    // The index counts panes in layout order. After an edit the same index can mean another pane,
    // so the area has to be fetched again.
    static QWidget& content(WorkspacePanesView& view, int pane) { return *view.paneViews()[pane]->contentArea(); }

    int edits = 0;
    // Holds the layout of the latest edit and is empty until there is one, so check `edits` before
    // reading it.
    std::optional<PaneLayout> written;
    std::optional<QUuid> accessoryFor;
    // How often each tab's view was made.
    QHash<QUuid, int> made;
    Tabs tabs{*this};
};

TEST_F(WorkspacePanesTest, DroppingOnAPaneEdgeSplitsItAndOnItsCentreMovesTheTab) {
    auto view = panes(onePane());
    QWidget& area = content(*view, 0);
    PaneView* pane = view->paneViews()[0];
    const auto third = carrying(tab(2));

    // 20 points from the left lies in the pane's leading zone, and 0.5 says that the new pane
    // would take half.
    ASSERT_TRUE(dragTo(area, QPointF(20, area.height() / 2.0), *third));
    EXPECT_EQ(pane->dropZone(), PaneDropZone::edge(Edge::leading));
    EXPECT_EQ(pane->highlight()->highlight(), (DropHighlight{Edge::leading, 0.5}));
    pane->highlight()->finishEasing();
    EXPECT_EQ(pane->highlight()->shownRect(), dropHighlightRect(QSizeF(area.size()), Edge::leading, 0.5));
    EXPECT_FALSE(view->outerDrop()) << "a single pane offers no outer zones";
    ASSERT_TRUE(dragTo(area, QPointF(area.width() / 2.0, area.height() / 2.0), *third));
    // A DropHighlight without an edge still is a highlight, that of the whole pane. No highlight
    // at all is the empty optional, as after the drop below.
    EXPECT_EQ(pane->highlight()->highlight(), DropHighlight{}) << "the centre highlights the whole pane";
    ASSERT_TRUE(dragTo(area, QPointF(20, area.height() / 2.0), *third));
    EXPECT_TRUE(dropOn(area, QPointF(20, area.height() / 2.0), *third));
    EXPECT_FALSE(pane->highlight()->highlight()) << "the drop clears the highlight";

    ASSERT_EQ(edits, 1);
    ASSERT_EQ(view->paneLayout(), *written);
    const PaneLayout::Split* split = written->root.split();
    ASSERT_TRUE(split);
    EXPECT_EQ(split->axis, PaneLayout::Axis::horizontal);
    const QList<PaneLayout::Pane> shown = written->panes();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].tabs, QList<QUuid>{tab(2)}) << "the new pane on the leading side";
    EXPECT_EQ(shown[1].tabs, (QList<QUuid>{tab(0), tab(1)}));
    ASSERT_EQ(view->paneViews().size(), 2);
    EXPECT_EQ(view->paneViews()[1], pane) << "the pane keeps its view";
    EXPECT_EQ(static_cast<QLabel*>(view->paneViews()[0]->content())->text(), "What “three” shows");

    // The first tab onto the new pane's centre moves it there.
    QWidget& left = content(*view, 0);
    const auto first = carrying(tab(0));
    ASSERT_TRUE(dragTo(left, QPointF(left.width() / 2.0, left.height() / 2.0), *first));
    EXPECT_TRUE(dropOn(left, QPointF(left.width() / 2.0, left.height() / 2.0), *first));
    // A drop on the centre appends the tab and selects it. The other pane still has tab 1, so it
    // stays.
    EXPECT_EQ(view->paneLayout().panes()[0].tabs, (QList<QUuid>{tab(2), tab(0)}));
    EXPECT_EQ(view->paneLayout().panes()[0].selected, tab(0));
    EXPECT_EQ(edits, 2);

    // Onto the centre of the pane that holds it: nothing changes, nothing is written.
    QWidget& same = content(*view, 0);
    ASSERT_TRUE(dragTo(same, QPointF(same.width() / 2.0, same.height() / 2.0), *first));
    EXPECT_TRUE(dropOn(same, QPointF(same.width() / 2.0, same.height() / 2.0), *first));
    EXPECT_EQ(edits, 2);
}

TEST_F(WorkspacePanesTest, OuterBandsSplitTheWholeWorkspace) {
    auto view = panes(threePanes());
    QWidget& first = content(*view, 0);
    const auto dragged = carrying(tab(1));

    // The first pane begins at the view's left edge, so 10 is also the distance to the edge of the
    // whole workspace. The root already lies along this axis, so the new pane would join its three
    // children and take 1 / (3 + 1) = 0.25.
    ASSERT_TRUE(dragTo(first, QPointF(10, 200), *dragged));
    EXPECT_EQ(view->outerDrop(), Edge::leading);
    EXPECT_FALSE(view->paneViews()[0]->dropZone()) << "one highlight at a time";
    EXPECT_EQ(view->outerHighlight()->highlight(), (DropHighlight{Edge::leading, 0.25})) << "beside three children";
    view->outerHighlight()->finishEasing();
    screenshots.snap(*view, "panes-outer-leading");
    ASSERT_TRUE(dragTo(first, QPointF(40, 200), *dragged));
    EXPECT_FALSE(view->outerDrop());
    EXPECT_EQ(view->paneViews()[0]->dropZone(), PaneDropZone::edge(Edge::leading)) << "past the 32-point band";
    leave(first);
    EXPECT_FALSE(view->paneViews()[0]->dropZone());

    QWidget& middle = content(*view, 1);
    // The bottom edge runs across the root's axis: the whole row becomes one child of a new
    // vertical split and the new pane the other, hence 0.5 and not 0.25.
    ASSERT_TRUE(dragTo(middle, QPointF(middle.width() / 2.0, middle.height() - 10), *dragged));
    EXPECT_EQ(view->outerDrop(), Edge::bottom);
    EXPECT_EQ(view->outerHighlight()->highlight(), (DropHighlight{Edge::bottom, 0.5}));
    // At 60 points above the bottom the highlight passes from the view to the pane. Once the
    // easing is finished, nothing of the outer one may be left.
    ASSERT_TRUE(dragTo(middle, QPointF(middle.width() / 2.0, middle.height() - 60), *dragged));
    EXPECT_EQ(view->paneViews()[1]->dropZone(), PaneDropZone::edge(Edge::bottom));
    view->paneViews()[1]->highlight()->finishEasing();
    view->outerHighlight()->finishEasing();
    EXPECT_TRUE(view->outerHighlight()->shownRect().isEmpty());
    screenshots.snap(*view, "panes-three-edge-highlight");
    ASSERT_TRUE(dragTo(middle, QPointF(middle.width() / 2.0, middle.height() - 10), *dragged));
    // The dragged tab is the only one of the pane it is dropped over. That pane goes away with the
    // drop, so `middle` is not used after it.
    EXPECT_TRUE(dropOn(middle, QPointF(middle.width() / 2.0, middle.height() - 10), *dragged));
    EXPECT_FALSE(view->outerDrop());
    EXPECT_FALSE(view->outerHighlight()->highlight());

    const PaneLayout::Split* root = view->paneLayout().root.split();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->axis, PaneLayout::Axis::vertical);
    ASSERT_EQ(root->children.size(), 2u);
    ASSERT_TRUE(root->children[1].pane());
    EXPECT_EQ(root->children[1].pane()->tabs, QList<QUuid>{tab(1)}) << "below the whole workspace";
    // Tabs 0 and 2 keep their panes and tab 1 has a new one, so there are three again.
    EXPECT_EQ(view->paneViews().size(), 3);
}

TEST_F(WorkspacePanesTest, DroppingOnAStripInsertsAtTheIndexUnderThePointer) {
    auto view = panes(threePanes());
    WorkspaceTabBar* strip = view->paneViews()[0]->tabBar();
    ASSERT_TRUE(strip->isVisible()) << "more than one pane: every pane has its strip";
    QWidget& row = *strip->tabArea()->viewport();
    const auto dragged = carrying(tab(1));
    const QRect only = strip->tabView(tab(0))->geometry();
    // 4 points from the tab's left edge is left of its middle, which means the place before it.
    // The dragged tab was alone in the pane next door, so that pane closes.
    ASSERT_TRUE(dragTo(row, QPointF(only.left() + 4, 13), *dragged));
    EXPECT_EQ(strip->dropIndex(), 0);
    EXPECT_TRUE(strip->insertionMarker()->isVisible());
    EXPECT_TRUE(dropOn(row, QPointF(only.left() + 4, 13), *dragged));
    EXPECT_EQ(view->paneLayout().panes()[0].tabs, (QList<QUuid>{tab(1), tab(0)}));
    EXPECT_EQ(view->paneLayout().panes().size(), 2) << "the emptied pane is gone";
    EXPECT_EQ(view->paneViews()[0]->tabBar()->tabs().size(), 2);
}

TEST_F(WorkspacePanesTest, ForeignOrBrokenDragDataChangesNothing) {
    auto view = panes(threePanes());
    const PaneLayout before = view->paneLayout();
    QWidget& area = content(*view, 1);
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile(home())});
    files->setText("text");
    // At 20 points from the edge a valid tab would split this pane, so an unchanged layout shows
    // that the data was refused and not the place.
    EXPECT_FALSE(dragTo(area, QPointF(20, 100), *files));
    EXPECT_FALSE(view->paneViews()[1]->dropZone()) << "no highlight for foreign data";
    EXPECT_FALSE(dropOn(area, QPointF(20, 100), *files));
    // The first payload holds a well-formed id and lacks just the closing brace; the last is
    // 1048576 open braces. They are taken as tab drags and fail when they are read, so both calls
    // answer true.
    for (const QByteArray& bytes : {QByteArray("{\"id\":\"" + QUuid::createUuid().toByteArray() + "\""),
                                    QByteArray("{\"id\":null}"), QByteArray("\"id\""), QByteArray(1 << 20, '{')}) {
        const auto broken = carryingBytes(bytes);
        ASSERT_TRUE(dragTo(area, QPointF(20, 100), *broken));
        EXPECT_TRUE(dropOn(area, QPointF(20, 100), *broken));
    }
    EXPECT_EQ(view->paneLayout(), before);
    EXPECT_EQ(edits, 0);
}

TEST_F(WorkspacePanesTest, TheStripShowsOnlyWhenThereIsSomethingToChoose) {
    struct Case {
        const char* what;
        QList<int> tabs;
        bool hasAccessory;
        bool secondPane;
        bool shows;
    };
    const Case cases[] = {
        {"one pane, one tab", {0}, false, false, false},
        {"one pane, one tab with an accessory", {0}, true, false, true},
        {"one pane, two tabs", {0, 1}, false, false, true},
        {"a second pane", {0}, false, true, true},
    };
    for (const Case& test : cases) {
        QList<QUuid> tabs;
        for (int i : test.tabs) tabs.append(tab(i));
        // The tab for the second pane starts in the first one, because split() moves a tab that
        // the layout already holds.
        if (test.secondPane) tabs.append(tab(2));
        PaneLayout layout(tabs, tab(0));
        if (test.secondPane) layout.split(tab(2), layout.panes()[0].id, Edge::bottom);
        layout.activatePane(layout.paneContaining(tab(0))->id);
        // Set before the view is made, since no refresh follows and the strip has to have its
        // accessory from the start.
        accessoryFor = test.hasAccessory ? std::optional(tab(0)) : std::nullopt;
        auto view = panes(layout);
        PaneView* pane = view->paneView(layout.paneContaining(tab(0))->id);
        EXPECT_EQ(pane->tabBar()->isVisible(), test.shows) << test.what;
        EXPECT_EQ(pane->tabBar()->accessory() != nullptr, test.hasAccessory) << test.what;
    }
}

// An accessory that comes or goes after the tab was made is given to its strip alone: the
// views stay, and a lone tab's strip shows and hides with it.
TEST_F(WorkspacePanesTest, RefreshedAccessoriesComeAndGoWithoutMakingTheViewsAgain) {
    auto view = panes(PaneLayout({tab(0)}, tab(0)));
    PaneView* pane = view->paneViews()[0];
    // A QPointer turns null when its widget is deleted, so the comparison at the end fails if the
    // content was replaced, even by one at the same address.
    const QPointer<QWidget> shown = pane->content();
    const struct {
        std::optional<int> accessory;
        bool has;
    } steps[] = {{0, true}, {0, true}, {1, false}, {std::nullopt, false}, {0, true}};
    // In order: the accessory appears, stays on a second refresh, goes to a tab this pane does not
    // hold, belongs to no tab, and comes back.
    for (const auto& step : steps) {
        accessoryFor = step.accessory ? std::optional(tab(*step.accessory)) : std::nullopt;
        view->refreshAccessories();
        EXPECT_EQ(pane->tabBar()->accessory() != nullptr, step.has);
        EXPECT_EQ(pane->tabBar()->isVisibleTo(pane), step.has) << "a lone tab's strip shows for its accessory";
    }
    EXPECT_EQ(pane->content(), shown.data());
    EXPECT_EQ(made[tab(0)], 1);
}

// A tab's view is made again only when its kind changes, and only in the pane showing it.
TEST_F(WorkspacePanesTest, AChangedTabKindMakesOnlyThatTabsViewAgain) {
    struct Case {
        const char* what;
        bool onePane;
        QHash<int, QString> before;
        QHash<int, QString> after;
        QList<int> remade;
    };
    // The last list names the tabs to be made again. A first kind is no change, so the fourth case
    // expects none; in the fifth, tab 1 changes while the one pane shows tab 0.
    const Case cases[] = {
        {"the same kinds", false, {{0, "a"}, {1, "a"}, {2, "a"}}, {{0, "a"}, {1, "a"}, {2, "a"}}, {}},
        {"one tab's kind changed", false, {{0, "a"}, {1, "a"}, {2, "a"}}, {{0, "a"}, {1, "b"}, {2, "a"}}, {1}},
        {"two kinds changed", false, {{0, "a"}, {1, "a"}, {2, "a"}}, {{0, "b"}, {1, "a"}, {2, "b"}}, {0, 2}},
        {"tabs given a kind for the first time", false, {{0, "a"}}, {{0, "a"}, {1, "b"}, {2, "b"}}, {}},
        {"a tab no pane shows", true, {{0, "a"}, {1, "a"}}, {{0, "a"}, {1, "b"}}, {}},
        {"the shown tab of one pane", true, {{0, "a"}, {1, "a"}}, {{0, "b"}, {1, "a"}}, {0}},
    };
    const auto byTab = [this](const QHash<int, QString>& byIndex) {
        QHash<QUuid, QString> kinds;
        for (auto kind = byIndex.cbegin(); kind != byIndex.cend(); ++kind) kinds.insert(tab(kind.key()), *kind);
        return kinds;
    };
    for (const Case& test : cases) {
        auto view = panes(test.onePane ? onePane() : threePanes());
        // Sets the kinds to compare with. The count is cleared after it, so that the views made on
        // opening are left out.
        view->setTabKinds(byTab(test.before));
        QHash<QUuid, QPointer<QWidget>> shown;
        for (PaneView* pane : view->paneViews()) shown.insert(*pane->pane().selected, pane->content());
        made.clear();
        view->setTabKinds(byTab(test.after));
        QSet<QUuid> remade;
        for (int index : test.remade) remade.insert(tab(index));
        for (PaneView* pane : view->paneViews()) {
            const QUuid tab = *pane->pane().selected;
            // No events are processed in between, so a view that is made again has to be deleted
            // within setTabKinds; one left to deleteLater() would still be there for the QPointer.
            EXPECT_EQ(shown.value(tab).isNull(), remade.contains(tab)) << test.what;
            // value() gives 0 for a missing key without adding it, where made[tab] would add one
            // and upset the number of entries compared below.
            EXPECT_EQ(made.value(tab), remade.contains(tab) ? 1 : 0) << test.what;
            EXPECT_TRUE(pane->content()) << test.what;
        }
        // Catches a view made for a tab that no pane shows, which the loop over the panes would
        // miss.
        EXPECT_EQ(made.size(), remade.size()) << test.what;
    }
}

TEST_F(WorkspacePanesTest, PickingATabSelectsItAndActivatesItsPane) {
    auto view = panes(threePanes());
    // The layout opens with the first pane active, so this click has to move the active state from
    // pane 0 to pane 2, in the layout and on the tabs.
    QTest::mouseClick(view->paneViews()[2]->tabBar()->tabView(tab(2)), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paneLayout().activePane, view->paneLayout().panes()[2].id);
    EXPECT_TRUE(view->paneViews()[2]->tabBar()->tabView(tab(2))->state().isActivePane);
    EXPECT_FALSE(view->paneViews()[0]->tabBar()->tabView(tab(0))->state().isActivePane);
    screenshots.snap(*view, "panes-three");
}

TEST_F(WorkspacePanesTest, ClickingInsideAnInactivePaneActivatesItAndStillReachesTheContent) {
    auto view = panes(threePanes());
    const QUuid second = view->paneLayout().panes()[1].id;
    auto* shown = static_cast<Content*>(view->paneViews()[1]->content());
    // A right click, so activation cannot hang on the left button.
    QTest::mouseClick(shown, Qt::RightButton, {}, QPoint(30, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paneLayout().activePane, second);
    EXPECT_EQ(shown->presses, 1) << "the click is never taken";
    ASSERT_EQ(edits, 1);

    QWidget elsewhere;
    // As large as the panes view, so a press judged by its coordinates alone would hit a pane.
    elsewhere.resize(900, 500);
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton, {}, QPoint(30, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paneLayout().activePane, second) << "a click in another window activates nothing";
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(30, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(edits, 1) << "the active pane is not activated again";
}

// Drags the divider before child `index` of the split by `by` points in one gesture.
void dragDivider(SplitView& split, qsizetype index, const QList<double>& steps) {
    // Dividers lie between children, so the one before child 1 is divider 0, and child 0 has none.
    QWidget* divider = split.dividers()[index - 1];
    // Steps are offsets from the press, not from one another. They are kept in global coordinates
    // and mapped back for each event, because the divider moves during the gesture and its local
    // coordinates move with it. Only x changes, so this fits side-by-side splits. `steps` must not
    // be empty, as the release uses the last one.
    const QPointF start = divider->mapToGlobal(QPointF(2, 2));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, divider->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (double step : steps) send(QEvent::MouseMove, start + QPointF(step, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(steps.last(), 0), Qt::NoButton);
}

TEST_F(WorkspacePanesTest, DividersShareTheLengthAndKeepEachNeighbourAtItsMinimum) {
    PaneLayout thirds = threePanes();
    // The splits need not leave equal shares, so the fractions are set outright: 1000 less two
    // dividers of 5 leaves 990, or 330 for each pane.
    PaneDividers::apply(thirds, thirds.root.split()->id, {1.0 / 3, 1.0 / 3, 1.0 / 3});
    auto view = panes(thirds, {1000, 400});
    SplitView* split = view->splitView(view->paneLayout().root.split()->id);
    ASSERT_TRUE(split);
    const QList<PaneView*> shown = view->paneViews();
    EXPECT_EQ(shown[0]->width(), 330);
    EXPECT_EQ(shown[1]->x(), 335);
    EXPECT_EQ(shown[2]->width(), 330);
    EXPECT_EQ(split->dividers()[0]->geometry(), QRect(330, 0, 5, 400));

    // The step of 0 writes nothing; -50 and -1000 write once each. 330 - 1000 is stopped at 160,
    // and the second pane gets the rest of the pair, 660 - 160 = 500.
    dragDivider(*split, 1, {0, -50, -1000});
    EXPECT_EQ(edits, 2) << "written on every step past the first point";
    EXPECT_EQ(shown[0]->width(), 160) << "the minimum";
    // A drag shares out what the two neighbours have between them, so their fractions keep their
    // sum and the third pane is not touched.
    EXPECT_NEAR(written->root.split()->fractions[0] + written->root.split()->fractions[1], 2.0 / 3, 1e-12);
    dragDivider(*split, 1, {1000});
    EXPECT_EQ(edits, 3);
    EXPECT_EQ(shown[0]->width(), 500) << "the pair's 660 less the other's minimum";
    dragDivider(*split, 1, {0});
    EXPECT_EQ(edits, 3) << "a press without a move is no drag";

    // The fractions are now 500/990, 160/990 and 1/3, which give 197, 63 and 130 of the 390
    // points. A resize follows the fractions even below the 160-point minimum that stopped the
    // drags.
    view->resize(400, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown[0]->width(), 197) << "three children share 390 by their fractions";
    EXPECT_EQ(shown[1]->width(), 63);
    // The pair has 197 + 63 = 260, too little for two minimums of 160, so the drag gives each 130
    // whichever way it goes.
    dragDivider(*split, 1, {-60});
    EXPECT_EQ(shown[0]->width(), 130) << "a pair under 320 points splits in half";
    EXPECT_EQ(shown[1]->width(), 130);
    dragDivider(*split, 1, {60});
    EXPECT_EQ(shown[0]->width(), 130) << "and its divider stays in the middle";
}

}  // namespace

namespace {

TEST_F(PanesTest, TheWelcomeColumnSitsAboveTheMiddleAndTheWholeScreenTakesFolders) {
    WelcomeView view(*model);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    QWidget* column = nullptr;
    // Finds the column by its fixed width of 360; if several widgets had it, the last would win.
    for (QWidget* child : view.findChildren<QWidget*>())
        if (child->minimumWidth() == 360 && child->maximumWidth() == 360) column = child;
    ASSERT_TRUE(column);
    // With the column centred as a whole, its content without the padding has its middle 24 points
    // higher: at 350 - 24 = 326 in a view 700 high. The tolerance of 1 takes up rounding.
    const QRect frame = column->geometry();
    EXPECT_EQ(frame.width(), 360);
    EXPECT_EQ(frame.center().x(), view.rect().center().x());
    // The 48 points of padding lie below the content.
    EXPECT_NEAR(frame.top() + (frame.height() - 48) / 2.0, view.height() / 2.0 - 24, 1);

    QDir().mkpath(path("dropped"));
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(path("dropped"))});
    EXPECT_TRUE(dragTo(view, QPointF(5, 5), folder)) << "blank space far from the column";
    EXPECT_TRUE(dropOn(view, QPointF(5, 5), folder));
    // The project may be added only after the drop has returned, so events are processed until the
    // second one is there. The size is asserted before index 1 is read, or a timeout would lead to
    // a read past the end.
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->projects().size() < 2 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->projects().size(), 2);
    EXPECT_EQ(model->projects()[1].name, "dropped");
}

}  // namespace
