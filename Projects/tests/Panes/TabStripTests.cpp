/*
 * Tests the tab strip in two layers. First the scroll arithmetic runs on a TabLayout filled with
 * hand-made frames, with no window and with time passed in, so the expected numbers follow from
 * the same five tabs. Then a real WorkspaceTabBar gets synthetic clicks, wheel events and drags,
 * and the tests read back its selection, its callbacks, the model's requests and its scroll and
 * drop state. Eased values and scrolls are brought to their end by hand before they are read.
 */
#include "Projects/tests/PanesTesting.h"

#include "FileIcons/FileIconView.h"
#include "Projects/Sidebar/MoveToProjectMenu.h"
#include "Projects/Panes/TabStripScroll.h"
#include "Projects/Panes/TerminalTab.h"
#include "Projects/Panes/WorkspaceTabBar.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

using namespace std::chrono_literals;

// Five tabs of 100 points from x = 8, 4 apart, in a row 300 points wide scrolled to `offset`.
TabLayout fiveTabs(double offset) {
    TabLayout layout;
    for (int i = 0; i < 5; ++i)
        layout.frames.insert(QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(i)),
                             QRectF(8 + 104 * i, 0, 100, 26));
    // The last tab ends at 8 + 4 * 104 + 100 = 524, and 8 more points of trailing space make the
    // content 532 wide. With 300 visible, the largest offset is 532 - 300 = 232, the limit that
    // the clamped cases below come to.
    layout.scroll = TabScrollGeometry{offset, 532, 300, 0, 0};
    return layout;
}
// Builds the same id as fiveTabs by writing the number as the last digit, so it finds that
// layout's frames. One digit fits: 10 would make the text too long for a UUID.
QUuid tabNumber(int i) { return QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(i)); }
QList<QUuid> allFive() { return {tabNumber(0), tabNumber(1), tabNumber(2), tabNumber(3), tabNumber(4)}; }

TEST(TabStripScroll, RevealsATabWithRoomOnBothSidesAndOnlyWhenItMoves) {
    struct Case {
        const char* what;
        double offset;
        int tab;
        std::optional<double> target;
    };
    // Tab 1 starts at 112 and tab 3 ends at 420, which give the first two targets, 96 and 136. For
    // tab 0 the sum is 8 - 16 = -8, raised to 0; for tab 4 it is 524 + 16 - 300 = 240, lowered to
    // 232. In the last case the target 96 is just half a point from the offset, too little to move
    // for.
    const Case cases[] = {
        {"hidden at the leading end: starts 16 inside", 200, 1, 112 - 16},
        {"hidden at the trailing end: ends 16 inside", 0, 3, 420 + 16 - 300},
        {"visible with room to spare", 0, 1, std::nullopt},
        {"the first tab cannot go 16 before the start", 10, 0, 0},
        {"the last tab stops at the end of the content", 0, 4, 232},
        {"a move of half a point is not made", 112 - 16 + 0.5, 1, std::nullopt},
    };
    for (const Case& test : cases) {
        TabLayout layout = fiveTabs(test.offset);
        // A wheel burst aims at its own target, so a reveal that moves the row has to drop it, or
        // the next click would add to a position the row has left. A reveal that returns nothing
        // leaves the burst alone.
        layout.wheel = TabLayout::Wheel{50, {}};
        EXPECT_EQ(layout.reveal(tabNumber(test.tab)), test.target) << test.what;
        EXPECT_EQ(layout.wheel.has_value(), !test.target.has_value()) << test.what << ": a move ends the wheel burst";
    }
    // Without a tab, a frame or a scroll geometry there is nothing to compute a target from. The
    // answer is then no target rather than 0, which would send the row to its start.
    TabLayout layout = fiveTabs(0);
    EXPECT_EQ(layout.reveal(std::nullopt), std::nullopt);
    EXPECT_EQ(layout.reveal(QUuid::createUuid()), std::nullopt) << "no frame";
    layout.scroll.reset();
    EXPECT_EQ(layout.reveal(tabNumber(3)), std::nullopt) << "no geometry";
}

TEST(TabStripScroll, WheelClicksAddUpWithinABurstAndStayInTheContent) {
    TabLayout layout = fiveTabs(0);
    // Time is a parameter, so bursts can be tested without waiting. The layout's own offset stays
    // 0 throughout: wheelScrolled returns the target and remembers it for the next click, but does
    // not move the row.
    const TabLayout::Clock::time_point start{};
    EXPECT_EQ(layout.wheelScrolled(40, start), 40);
    EXPECT_EQ(layout.wheelScrolled(40, start + 100ms), 80);
    EXPECT_EQ(layout.wheelScrolled(40, start + 199ms), 120) << "three clicks within 0.2 s";
    // By now 200 ms have gone by since the click before, so the sum of 120 is forgotten and the
    // new target is 0 + 40.
    EXPECT_EQ(layout.wheelScrolled(40, start + 399ms), 40) << "after a pause: from the offset, which stayed 0";
    // Targets are held to the content at both ends: 0 - 400 becomes 0, and 0 + 4000 becomes 232.
    EXPECT_EQ(layout.wheelScrolled(-400, start + 1s), 0);
    EXPECT_EQ(layout.wheelScrolled(4000, start + 2s), 232);
    layout.scroll.reset();
    EXPECT_EQ(layout.wheelScrolled(40, start + 3s), std::nullopt);
}

TEST(TabStripScroll, DragsNearAnEndNudgeTheRow) {
    TabLayout layout = fiveTabs(100);
    layout.wheel = TabLayout::Wheel{50, {}};
    EXPECT_EQ(layout.nudged(150), std::nullopt);
    EXPECT_TRUE(layout.wheel) << "no nudge, no change";
    // The bands at the two ends are 32 points wide in the visible row, so the second one starts at
    // 300 - 32 = 268. One nudge moves 12 points: 100 - 12 = 88 one way and 100 + 12 = 112 the
    // other. Both start from 100, as the layout's offset does not change between the calls.
    EXPECT_EQ(layout.nudged(31.9), 88);
    EXPECT_FALSE(layout.wheel);
    EXPECT_EQ(layout.nudged(268.1), 112);
    // A step that would overshoot is cut short: 5 - 12 = -7 becomes 0, and 230 + 12 = 242 becomes
    // 232.
    EXPECT_EQ(fiveTabs(5).nudged(0), 0) << "never below 0";
    EXPECT_EQ(fiveTabs(230).nudged(299), 232) << "never past the end";
}

TEST(TabStripScroll, EdgesFadeOnlyWhereTabsAreHidden) {
    // An end counts as hiding tabs when content lies beyond it. At offset 0 nothing comes before
    // the row; at 232 the visible part ends at 232 + 300 = 532, so nothing comes after it.
    EXPECT_EQ(ScrollEdges::of({0, 532, 300, 0, 0}), (ScrollEdges{false, true, 0, 0}));
    EXPECT_EQ(ScrollEdges::of({1.5, 532, 300, 0, 0}), (ScrollEdges{true, true, 0, 0}));
    EXPECT_EQ(ScrollEdges::of({232, 532, 300, 0, 0}), (ScrollEdges{true, false, 0, 0}));
    EXPECT_EQ(ScrollEdges::of({0, 200, 300, 0, 0}), (ScrollEdges{false, false, 0, 0})) << "all tabs fit";
}

TEST(TabStripScroll, InsertionIndexAndMarker) {
    const TabLayout layout = fiveTabs(0);
    // A tab's middle decides between the places before and after it. The middles lie at 58, 162,
    // 266, 370 and 474, so 600 is past all five and gives 5, the place after the last tab.
    EXPECT_EQ(layout.insertionIndex(allFive(), 0), 0);
    EXPECT_EQ(layout.insertionIndex(allFive(), 57), 0) << "left of the first middle (58)";
    EXPECT_EQ(layout.insertionIndex(allFive(), 59), 1);
    EXPECT_EQ(layout.insertionIndex(allFive(), 600), 5);
    // The pointer is given in the visible row while the frames are in content coordinates, so the
    // offset is added first: 59 + 200 = 259 lies past 162 and before 266.
    EXPECT_EQ(fiveTabs(200).insertionIndex(allFive(), 59), 2) << "a row scrolled by 200 compares 259";
    TabLayout unknown = layout;
    unknown.frames.remove(tabNumber(0));
    // The index counts the middles left of the pointer. With tab 0 unknown the first known middle
    // is 162, so nothing is counted at 59, where the full layout gives 1.
    EXPECT_EQ(unknown.insertionIndex(allFive(), 59), 0) << "tabs without a frame are skipped";

    EXPECT_EQ(layout.insertionX(allFive(), 0), 6) << "2 before the first tab";
    // Between two tabs the marker stands in the middle of the 4-point gap: tab 2 starts at 216, so
    // it goes to 214.
    EXPECT_EQ(layout.insertionX(allFive(), 2), 8 + 208 - 2);
    EXPECT_EQ(layout.insertionX(allFive(), 5), 524 + 2) << "2 after the last tab";
    EXPECT_EQ(unknown.insertionX(allFive(), 0), 526) << "an unknown frame falls back to the last tab";
    // With no tabs there is no frame to fall back on either, so there is no position.
    EXPECT_EQ(TabLayout{}.insertionX({}, 0), std::nullopt);
}

// Adds to PanesTest a fake executor that the bars are built with, so that a test moves time itself
// with advance(). Bars are locals of the tests and are destroyed before the fixture, so the
// executor outlives them.
class TabStripTest : public PanesTest {
protected:
    // A strip of the three terminals, the second selected, in an active pane.
    std::unique_ptr<WorkspaceTabBar> strip(WorkspaceTabBar::Actions actions, int width = 500) {
        auto bar =
            std::make_unique<WorkspaceTabBar>(*model, std::move(actions), QSet<QUuid>{}, true, nullptr, executor);
        bar->setTabs(items);
        bar->setSelection(tab(1));
        bar->setActive(true);
        bar->resize(width, 36);
        bar->show();
        // Handles the pending show and layout events, so that a caller can use the tabs' geometry
        // at once.
        QCoreApplication::processEvents();
        return bar;
    }
    Platform::FakeMainExecutor executor;
};

TEST_F(TabStripTest, TabsShowTheirStateOnTheCapsule) {
    struct Case {
        const char* what;
        bool isSelected;
        bool isActivePane;
        bool isHovering;
        double fill;
        double border;
        // A share of the primary ink's alpha; -1 marks the cases where the title takes the
        // secondary ink instead.
        double textOpacity;
    };
    const Case cases[] = {
        {"selected in the active pane", true, true, false, 0.11, 0.07, 1},
        {"selected in an inactive pane", true, false, false, 0.05, 0, 0.7},
        {"not selected", false, true, false, 0, 0, -1},
        {"not selected, hovered", false, true, true, 0.05, 0, -1},
    };
    for (const Case& test : cases) {
        TerminalTab view({items[0], test.isSelected, test.isActivePane, std::nullopt, true, true});
        view.show();
        if (test.isHovering) {
            // No real pointer is over the view, so the enter event that turns on the hover state
            // is sent by hand.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&view, &enter);
        }
        view.finishEasing();
        EXPECT_DOUBLE_EQ(view.fillOpacity(), test.fill) << test.what;
        EXPECT_DOUBLE_EQ(view.borderOpacity(), test.border) << test.what;
        const QColor primary = ViewEnvironment::ink(view, InkLevel::primary);
        if (test.textOpacity < 0)
            EXPECT_EQ(view.textColor(), ViewEnvironment::ink(view, InkLevel::secondary)) << test.what;
        else
            EXPECT_NEAR(view.textColor().alphaF(), primary.alphaF() * test.textOpacity, 0.01) << test.what;
        // The close button follows the pointer here and not the selection: the selected tabs do
        // not show it without a hover.
        EXPECT_EQ(view.closeButton()->isVisible(), test.isHovering) << test.what;
    }
}

// The titles as the window shows them: light on a dark theme, dark on a light one, also after
// the window switched from one to the other with the tabs already drawn.
TEST_F(TabStripTest, TitlesReadInTheColoursTheWindowShowsOnDarkAndLightThemes) {
    QWidget window;
    applyBuiltInPaneTheme(window, "Default Dark");
    // The bar is a child of a window on the stack and has to be declared after it: it is then
    // destroyed first and leaves the window's children. The other way round, the window would
    // delete a widget that lives on the stack.
    WorkspaceTabBar bar(*model, {}, {}, true, &window, executor);
    bar.setTabs(items);
    bar.setSelection(tab(1));
    bar.setActive(true);
    bar.setGeometry(0, 0, 600, 36);
    window.resize(600, 36);
    window.show();
    for (const char* theme : {"Default Dark", "Default Light", "Gruvbox Dark", "Gruvbox Light"}) {
        SCOPED_TRACE(theme);
        const auto applied = applyBuiltInPaneTheme(window, theme);
        ASSERT_TRUE(applied);
        for (const int index : {0, 1}) {
            QWidget& title = *bar.tabView(tab(index))->titleView();
            // The ink lies farthest from the ground: lighter on a dark theme, darker on a light one.
            const auto drawnApart = [&] {
                // Colours are compared by their signed distance in lightness. Light ink of 0.9 on
                // a ground of 0.1 gives 0.8; dark ink of 0.1 on 0.9 gives -0.8, which the sign at
                // the end turns into 0.8. Ink on the wrong side of the ground comes out negative
                // and fails, however strong it is.
                const double ground = shownGround(window, title).lightnessF();
                double farthest = 0;
                for (const QRgb each : shownColors(window, title).keys()) {
                    const double apart = QColor(each).lightnessF() - ground;
                    if (std::abs(apart) > std::abs(farthest)) farthest = apart;
                }
                return applied->isDark ? farthest : -farthest;
            };
            // Polled, since the new colours need not be drawn as soon as the theme is applied. The
            // lambda reads the pixels again whenever it is called, also for the message.
            EXPECT_TRUE(Testing::eventually([&] { return drawnApart() > 0.3; }))
                << (index == 1 ? "the selected title" : "an unselected title") << " stands apart by " << drawnApart();
        }
    }
}

TEST_F(TabStripTest, CloseLabelsTooltipsAndTheUnsavedMark) {
    SidebarItem guest = items[0];
    guest.origin = "api";
    guest.subtitle = "~/src/api";
    // A tab with a place to return to names it, even though it is a terminal. Without one,
    // terminals and documents have their own wording.
    EXPECT_EQ(TerminalTab::closeLabel({guest, false, true, QString("api"), true, true}), "Return to api");
    EXPECT_EQ(TerminalTab::closeLabel({items[0], false, true, std::nullopt, true, true}), "Close Terminal");
    const SidebarItem file = document(QUuid::createUuid(), "notes.md");
    EXPECT_EQ(TerminalTab::closeLabel({file, false, true, std::nullopt, true, true}), "Close Tab");
    EXPECT_EQ(TerminalTab::toolTip(guest), "api · ~/src/api");
    EXPECT_EQ(TerminalTab::toolTip(items[0]), "one");

    SidebarItem modified = file;
    modified.isModified = true;
    // Hovering hides the mark whether or not the tab can be closed, so a tab that cannot be closed
    // shows neither mark nor button under the pointer.
    for (const bool canClose : {true, false}) {
        TerminalTab view({modified, false, true, std::nullopt, canClose, true});
        view.show();
        EXPECT_TRUE(view.showsUnsavedMark()) << canClose;
        const auto* icon = view.findChild<FileIconView*>();
        ASSERT_TRUE(icon) << "a document shows its file's icon";
        EXPECT_EQ(icon->kind(), FileIconView::Kind::file("notes.md"));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&view, &enter);
        EXPECT_FALSE(view.showsUnsavedMark()) << "the pointer over the tab trades the mark for the button";
        EXPECT_EQ(view.closeButton()->isVisible(), canClose);
    }

    SidebarItem long_ = items[0];
    long_.title = QString(200, u'x');
    TerminalTab wide({long_, true, true, std::nullopt, true, true});
    wide.show();
    EXPECT_LE(wide.sizeHint().width(), 240);
    EXPECT_LE(wide.width(), 240);
}

TEST_F(TabStripTest, ClicksSelectRenameAndClose) {
    // The callbacks append to these lists by reference, so they are declared before the bar and
    // outlive it.
    QList<QUuid> pinned, closed, returned;
    WorkspaceTabBar::Actions actions;
    actions.pinDocument = [&](const QUuid& id) { pinned.append(id); };
    actions.closeDocument = [&](const QUuid& id) { closed.append(id); };
    actions.returnTab = [&](const QUuid& id) { returned.append(id); };
    SidebarItem guest = items[2];
    guest.origin = "api";
    const SidebarItem file = document(QUuid::createUuid(), "notes.md");
    auto bar = strip(actions);
    bar->setTabs({items[0], items[1], guest, file});
    QList<QUuid> chosen;
    QObject::connect(bar.get(), &WorkspaceTabBar::selectionChosen, [&](const QUuid& id) { chosen.append(id); });

    // strip() selected the second tab, so this click is a change and has to be announced exactly
    // once.
    QTest::mouseClick(bar->tabView(tab(0)), Qt::LeftButton);
    EXPECT_EQ(chosen, QList<QUuid>{tab(0)});
    EXPECT_EQ(bar->selection(), tab(0));
    // What a double click does depends on the tab: a terminal asks the model for a rename, a
    // document goes to pinDocument.
    QTest::mouseDClick(bar->tabView(tab(0)), Qt::LeftButton);
    ASSERT_TRUE(model->renameRequest());
    EXPECT_EQ(model->renameRequest()->sessionID, tab(0));
    QTest::mouseDClick(bar->tabView(file.id), Qt::LeftButton);
    EXPECT_EQ(pinned, QList<QUuid>{file.id}) << "a double click keeps a preview document";

    // Closing takes three ways: a guest goes to returnTab, a document to closeDocument, and
    // another terminal becomes a close request in the model. The guest is tried first, while no
    // request can have been left by the terminal, so the check for its absence means something.
    bar->closeTab(guest);
    EXPECT_EQ(returned, QList<QUuid>{guest.id});
    EXPECT_FALSE(model->closeRequest()) << "a guest goes home and is never closed";
    bar->closeTab(file);
    EXPECT_EQ(closed, QList<QUuid>{file.id});
    QTest::mouseClick(bar->tabView(tab(1))->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(model->closeRequest());
    EXPECT_EQ(model->closeRequest()->sessionIDs, QSet<QUuid>{tab(1)});
    EXPECT_FALSE(model->closeRequest()->isConfirmed);

    EXPECT_EQ(bar->tabView(guest.id)->closeButton()->toolTip(), "Return to api");
    EXPECT_EQ(bar->tabView(file.id)->closeButton()->toolTip(), "Close Tab") << "documents never return";
}

TEST_F(TabStripTest, ContextMenus) {
    // Takes a null menu too, since tabMenu returns none for a fixed tab, and turns it into text so
    // that a failure prints a list. Separators become a dash, which makes the grouping part of the
    // comparison.
    const auto texts = [](QMenu* menu) {
        QStringList shown;
        if (!menu) return QStringList{"(none)"};
        for (QAction* action : menu->actions()) shown.append(action->isSeparator() ? "-" : action->text());
        return shown;
    };
    WorkspaceTabBar::Actions actions;
    actions.splitTab = [](const QUuid&, PaneLayout::Edge) {};
    actions.returnTab = [](const QUuid&) {};
    auto bar = strip(actions);
    SidebarItem guest = items[2];
    guest.origin = "api";
    SidebarItem file = document(QUuid::createUuid(), "notes.md");
    file.isPreview = true;
    // The id is new, so the model holds no session for this terminal and the entries that need one
    // cannot be offered.
    const SidebarItem gone = terminal(QUuid::createUuid(), "gone");
    bar->setTabs({items[0], guest, file, gone});

    EXPECT_EQ(texts(bar->tabMenu(items[0]).get()),
              (QStringList{"Split Right", "Split Down", "-", "Rename Terminal…", "-", "New Terminal Here",
                           "Show in Files", "Move to Project", "-", "Close Terminal"}));
    EXPECT_EQ(texts(bar->tabMenu(guest).get()),
              (QStringList{"Split Right", "Split Down", "-", "Rename Terminal…", "-", "New Terminal Here",
                           "Show in Files", "Move to Project", "-", "Return to api", "Close Terminal"}));
    EXPECT_EQ(texts(bar->tabMenu(file).get()),
              (QStringList{"Split Right", "Split Down", "-", "Keep Open", "Copy Path", "-", "Close Tab"}));
    EXPECT_EQ(texts(bar->tabMenu(gone).get()), (QStringList{"Split Right", "Split Down", "-"}))
        << "no session: only the split items";

    // The bar still has its splitTab action, so the missing split entries come from the number of
    // tabs alone.
    bar->setTabs({items[0]});
    EXPECT_EQ(texts(bar->tabMenu(items[0]).get()).first(), "Rename Terminal…") << "one tab offers no split";

    // Naming tab 0 in the set makes it fixed: it gets no menu, no rename, no close button and no
    // dragging.
    WorkspaceTabBar fixed(*model, {}, {tab(0)}, false);
    fixed.setTabs({items[0]});
    EXPECT_EQ(texts(fixed.tabMenu(items[0]).get()), QStringList{"(none)"});
    fixed.renameTab(items[0]);
    EXPECT_FALSE(model->renameRequest()) << "fixed tabs are not renamed";
    // The bar itself is never shown, so isVisible() would be false for any button. isVisibleTo()
    // asks whether the button would show along with its bar.
    EXPECT_FALSE(fixed.tabView(tab(0))->closeButton()->isVisibleTo(&fixed));
    EXPECT_FALSE(fixed.tabView(tab(0))->state().isDraggable);
}

TEST_F(TabStripTest, MoveToProjectOffersTheOtherProjects) {
    const auto texts = [](const QMenu& menu) {
        QStringList shown;
        for (QAction* action : menu.actions()) shown.append(action->isSeparator() ? "-" : action->text());
        return shown;
    };
    const Session inApp = *model->session(tab(0));
    MoveToProjectMenu fromApp(*model, inApp);
    EXPECT_EQ(texts(fromApp), (QStringList{"-", "Terminals", "-", "New Project…"}));
    // The change is made to a copy and not to the model's session. The menu leaves out the project
    // named in the session it is given, so "app" now appears and "Terminals" does not.
    Session inTerminals = inApp;
    inTerminals.projectID = Project::terminalID();
    MoveToProjectMenu menu(*model, inTerminals);
    EXPECT_EQ(texts(menu), (QStringList{"app", "-", "New Project…"}));
    menu.actions().last()->trigger();
    EXPECT_EQ(model->presentedSheet(), ProjectsSheet::addProject(inApp.directory, std::nullopt, inApp.id));
    // Index 1 is "Terminals", behind the leading separator. The move need not be finished when
    // trigger() returns, so events are processed in slices of up to 20 ms until the model shows
    // it, with a bound of two minutes so that a failure cannot hang the run.
    fromApp.actions()[1]->trigger();
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->session(tab(0))->projectID != Project::terminalID() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(model->session(tab(0))->projectID, Project::terminalID());
}

TEST_F(TabStripTest, DroppingATabInsertsItAtTheIndexUnderThePointer) {
    QList<std::pair<QUuid, qsizetype>> drops;
    WorkspaceTabBar::Actions actions;
    actions.dropTab = [&](const QUuid& id, qsizetype index) { drops.append({id, index}); };
    auto bar = strip(actions);
    QWidget& target = *bar->tabArea()->viewport();
    const QRect second = bar->tabView(tab(1))->geometry();
    // The dragged id belongs to none of the strip's tabs, so the row holds no tab that is itself
    // on the move.
    const auto dragged = carrying(QUuid::createUuid());

    ASSERT_TRUE(dragTo(target, QPointF(second.center().x() - 3, 13), *dragged));
    EXPECT_EQ(bar->dropIndex(), 1);
    ASSERT_TRUE(bar->insertionMarker()->isVisible());
    // The conversion to QRectF matters: the integer centre of a rectangle 2 wide is its left edge,
    // one point short of the true middle. The gap is 4 wide, so its middle lies 2 before the
    // second tab.
    EXPECT_EQ(QRectF(bar->insertionMarker()->geometry()).center().x(), second.left() - 2) << "in the middle of the gap";
    EXPECT_EQ(bar->insertionMarker()->width(), 2);
    ASSERT_TRUE(dragTo(target, QPointF(second.center().x() + 3, 13), *dragged));
    EXPECT_EQ(bar->dropIndex(), 2);
    leave(target);
    EXPECT_FALSE(bar->dropIndex());
    EXPECT_FALSE(bar->insertionMarker()->isVisible()) << "leaving the row removes the marker";

    ASSERT_TRUE(dragTo(target, QPointF(2, 13), *dragged));
    EXPECT_TRUE(dropOn(target, QPointF(2, 13), *dragged));
    EXPECT_FALSE(bar->insertionMarker()->isVisible()) << "dropping removes it";
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].second, 0);

    const auto foreign = std::make_unique<QMimeData>();
    foreign->setText("not a tab");
    foreign->setUrls({QUrl::fromLocalFile("/tmp")});
    EXPECT_FALSE(dragTo(target, QPointF(2, 13), *foreign));
    EXPECT_FALSE(bar->dropIndex()) << "foreign data shows nothing";
    EXPECT_FALSE(dropOn(target, QPointF(2, 13), *foreign));
    // These pass as tab drags whatever their bytes hold. The drop is accepted too, yet no
    // reference can be read from it and dropTab is not called.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("{"), QByteArray("{\"id\":5}"), QByteArray("{\"id\":\"not-a-uuid\"}"),
          QByteArray("[1,2]"), QByteArray(100000, '[')}) {
        const auto broken = carryingBytes(bytes);
        EXPECT_TRUE(dragTo(target, QPointF(2, 13), *broken));
        EXPECT_TRUE(dropOn(target, QPointF(2, 13), *broken))
            << "a tab drop, if a bad one: " << bytes.left(20).toStdString();
    }
    EXPECT_EQ(drops.size(), 1) << "bad payloads change nothing";
}

TEST_F(TabStripTest, AStripWithoutDropTabRefusesTabs) {
    // With empty actions there is no dropTab to hand a tab to, so the row takes no drops, and even
    // a well-formed reference to one of its own tabs is turned down.
    auto bar = strip({});
    QWidget& target = *bar->tabArea()->viewport();
    const auto dragged = carrying(tab(0));
    EXPECT_FALSE(target.acceptDrops());
    EXPECT_FALSE(dragTo(target, QPointF(20, 13), *dragged));
    EXPECT_FALSE(dropOn(target, QPointF(20, 13), *dragged));
    EXPECT_FALSE(bar->dropIndex());
    EXPECT_FALSE(bar->insertionMarker()->isVisible());
}

TEST_F(TabStripTest, WheelClicksScrollTheStripSidewaysAndReachNothingElse) {
    // Twelve more tabs make the row wider than its 400 points; otherwise there would be nothing to
    // scroll.
    for (int i = 0; i < 12; ++i)
        items.append(terminal(QUuid::createUuid(), QStringLiteral("terminal number %1").arg(i)));
    QWidget outside;
    outside.resize(400, 100);
    auto bar =
        std::make_unique<WorkspaceTabBar>(*model, WorkspaceTabBar::Actions{}, QSet<QUuid>{}, true, &outside, executor);
    bar->setTabs(items);
    bar->setGeometry(0, 0, 400, 36);
    outside.show();
    QCoreApplication::processEvents();
    // Object filters run after the application's: one that sees nothing shows that no
    // widget got the event.
    struct Seen final : QObject {
        int wheels = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Wheel) ++wheels;
            return false;
        }
    } seen;
    QWidget& under = *bar->tabArea()->viewport();
    under.installEventFilter(&seen);
    // The order differs from QWheelEvent's, which takes the pixel delta before the angle. The
    // event goes straight to the viewport wherever `at` lies, so a wheel outside the strip can be
    // told only by its position.
    const auto wheel = [&](QPoint angle, QPoint pixels, QPoint at) {
        QWheelEvent event(QPointF(at), QPointF(under.mapToGlobal(at)), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&under, &event);
    };
    // One wheel click is an angle of 120 and counts for 40 points. The second comes 100 ms later
    // on the executor's clock and joins the burst, 40 + 40. After a whole second the next one
    // starts from the offset reached, 80 - 40 = 40.
    wheel({0, -120}, {}, {10, 10});
    EXPECT_EQ(bar->scrollTarget(), 40) << "one line down scrolls 40 points on";
    executor.advance(100ms);
    wheel({0, -120}, {}, {10, 10});
    EXPECT_EQ(bar->scrollTarget(), 80);
    bar->finishScrolling();
    EXPECT_EQ(bar->scrollOffset(), 80);
    executor.advance(1s);
    wheel({0, 120}, {}, {10, 10});
    EXPECT_EQ(bar->scrollTarget(), 40) << "one line up scrolls back";
    EXPECT_EQ(seen.wheels, 0) << "the strip took every plain wheel click";

    bar->finishScrolling();
    // In turn: a wheel with a pixel delta, as trackpads send, a sideways angle, and a position
    // below the 36-point strip. The filter on the viewport has to see all three.
    wheel({0, -120}, {0, -12}, {10, 10});
    wheel({-120, 0}, {}, {10, 10});
    wheel({0, -120}, {}, {10, 200});
    EXPECT_EQ(seen.wheels, 3) << "trackpads, tilting wheels and the wheel outside the strip pass";
    bar->hide();
    wheel({0, -120}, {}, {10, 10});
    EXPECT_EQ(seen.wheels, 4) << "a strip out of its window takes nothing";
}

TEST_F(TabStripTest, SelectionChangesScrollTheTabIntoView) {
    for (int i = 0; i < 12; ++i)
        items.append(terminal(QUuid::createUuid(), QStringLiteral("terminal number %1").arg(i)));
    auto bar = strip({}, 400);
    bar->setTabs(items);
    QCoreApplication::processEvents();
    const QUuid last = items.last().id;
    EXPECT_EQ(bar->tabView(last)->width(), bar->tabView(last)->sizeHint().width())
        << "tabs keep their width; the row scrolls";
    bar->setSelection(last);
    bar->finishScrolling();
    EXPECT_EQ(bar->scrollOffset(), bar->tabLayout().scroll->maximumOffset()) << "16 past the last tab is past the end";
    // The row is at its far end, so this tab lies hidden on the leading side and is revealed from
    // there, 16 points inside. Tab positions and offsets share the content's coordinates and can
    // be compared directly.
    bar->setSelection(items[6].id);
    bar->finishScrolling();
    EXPECT_EQ(bar->scrollOffset(), bar->tabView(items[6].id)->x() - 16);
    EXPECT_TRUE(bar->edges().leadingHidden && bar->edges().trailingHidden);
    // Scrolls without a change of selection, which leaves this tab standing 60 points in and
    // something hidden before it.
    bar->tabArea()->horizontalScrollBar()->setValue(bar->tabView(items[6].id)->x() - 60);
    bar->finishScrolling();
    screenshots.snap(*bar, "tab-strip-faded-ends");
    EXPECT_TRUE(bar->edges().leadingHidden);
    bar->setSelection(tab(0));
    bar->finishScrolling();
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_FALSE(bar->edges().leadingHidden);
    EXPECT_TRUE(bar->edges().trailingHidden);
}

TEST_F(TabStripTest, ANarrowStripKeepsTheSelectedTabInSightAsTabsChangeAroundIt) {
    const auto named = [&](const QString& title) { return terminal(QUuid::createUuid(), title); };
    const struct {
        const char* what;
        std::function<void(QList<SidebarItem>&)> change;
        bool selectsLast;  // the change selects the strip's last tab
    } cases[] = {
        {"a new tab at the end, selected", [&](QList<SidebarItem>& tabs) { tabs.append(named("terminal at the end")); },
         true},
        {"tabs before the selected one", [&](QList<SidebarItem>& tabs) { tabs.prepend(named("terminal in front")); },
         false},
        {"a title before it grows",
         [](QList<SidebarItem>& tabs) { tabs[0].title += QStringLiteral(" running a long command"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = strip({}, 250);
        QList<SidebarItem> tabs = items;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            c.change(tabs);
            bar->setTabs(tabs);
            const QUuid selected = c.selectsLast ? tabs.last().id : tab(1);
            // In the last two cases this names the tab that is selected already, so no change of
            // selection can start the scroll: the row has to follow the tab as its neighbours push
            // it aside. The changes add up over the six rounds.
            bar->setSelection(selected);
            QCoreApplication::processEvents();
            executor.advance(1s);
            bar->finishScrolling();
            const QWidget* shown = bar->tabView(selected);
            const QRect inView(shown->mapTo(bar->tabArea()->viewport(), QPoint()), shown->size());
            EXPECT_TRUE(bar->tabArea()->viewport()->rect().contains(inView))
                << inView.x() << ".." << inView.right() << " in " << bar->tabArea()->viewport()->width();
        }
        // The index comes from the element's address, so `c` has to stay a reference into `cases`;
        // with a copy the difference would mean nothing.
        screenshots.snap(*bar, QStringLiteral("tab-strip-narrow-%1").arg(&c - cases));
    }
}

TEST_F(TabStripTest, Looks) {
    SidebarItem guest = items[2];
    guest.origin = "api";
    SidebarItem unsaved = document(QUuid::createUuid(), "notes.md");
    unsaved.isModified = true;
    SidebarItem preview = document(QUuid::createUuid(), "preview.txt");
    preview.isPreview = true;
    WorkspaceTabBar::Actions actions;
    actions.returnTab = [](const QUuid&) {};
    auto active = strip(actions, 760);
    active->setTabs({items[0], items[1], guest, unsaved, preview});
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(active->tabView(tab(0)), &enter);
    // Ends the hover's easing, or the picture would depend on when it was taken.
    active->tabView(tab(0))->finishEasing();
    screenshots.snap(*active, "tab-strip-active");
    auto inactive = strip(actions, 760);
    inactive->setActive(false);
    screenshots.snap(*inactive, "tab-strip-inactive");

    QWidget dark;
    const auto theme = applyBuiltInTheme(dark, "Default Dark");
    ASSERT_TRUE(theme);
    ViewEnvironment::setInk(dark, theme->foreground, InkSurface::pane, true);
    WorkspaceTabBar themed(*model, actions, {}, true, &dark, executor);
    themed.setTabs({items[0], items[1], guest, unsaved, preview});
    themed.setSelection(tab(1));
    themed.setActive(true);
    themed.setGeometry(0, 0, 760, 36);
    dark.resize(760, 36);
    dark.show();
    screenshots.snap(dark, "tab-strip-dark");
}

}  // namespace
