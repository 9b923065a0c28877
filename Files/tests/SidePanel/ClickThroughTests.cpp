/*
 * Sends mouse events to a label that fills a title band and checks which of them a view lying over
 * part of the band takes for its action. The fixture builds a window with the band, the label, a
 * double-click handler and the view; an event filter on the label counts what still gets through.
 * A taken press raises the run count and holds its moves and release back from the label, so the
 * two counters together show where each event went. Further tests put real controls in the band
 * and move the view between windows.
 */
#include "Files/SidePanel/PanelTabBar.h"
#include "Files/SidePanel/TitlebarClickThrough.h"
#include "TestSupport/FakeDesktopSettings.h"
#include "TolvaUI/Chrome/TitlebarDoubleClick.h"
#include "TolvaUI/Controls/QuietTabButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the left presses, moves and releases a widget receives.
struct Received : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseMove)
            ++events;
        // False lets the event go on, so counting changes nothing for the label.
        return false;
    }
};

struct ClickThrough : ::testing::Test {
    // Declared before the window, so it still exists when the window deletes the band and the
    // handler that was given it.
    Platform::FakeDesktopSettings desktop;
    QWidget window;
    QWidget* band = new QWidget(&window);
    QLabel* empty = new QLabel(band);
    TitlebarDoubleClick* doubleClick = new TitlebarDoubleClick(band, desktop);
    int runs = 0;
    ClickThroughView* view = new ClickThroughView([this] { ++runs; }, band);
    Received received;

    void SetUp() override {
        band->setGeometry(0, 0, 400, 40);
        empty->setGeometry(0, 0, 400, 40);
        // Covers x 100 to 159 and y 5 to 34 of the band: a press at (120, 20) is inside, those at
        // (20, 20) and (300, 20) are outside.
        view->setGeometry(100, 5, 60, 30);
        empty->installEventFilter(&received);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(ClickThrough, APressTheBandWouldTakeRunsTheActionAndGoesNoFurther) {
    ASSERT_TRUE(view->isMonitoring());
    QTest::mousePress(empty, Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_EQ(runs, 1) << "on the press itself";
    EXPECT_TRUE(view->isTracking());
    // The pointer is now outside the view, yet the gesture stays taken until its release.
    QTest::mouseMove(empty, QPoint(300, 20));
    QTest::mouseRelease(empty, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(received.events, 0) << "its drags and release are swallowed too";
    EXPECT_FALSE(view->isTracking());
    QTest::mouseRelease(empty, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(received.events, 1) << "a release without a taken press passes";

    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(20, 20));
    view->hide();
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_EQ(runs, 1) << "outside its bounds and while hidden, presses pass";
    // One lone release, then a press and a release from each of the two clicks: 1 + 2 + 2 = 5.
    EXPECT_EQ(received.events, 5);
}

TEST_F(ClickThrough, AControlThatGetsItsClicksKeepsThem) {
    auto* control = new QuietTabButton("x", band);
    // Lies within the view's bounds, and a click without a position lands in its centre, so both
    // could claim it.
    control->setGeometry(110, 5, 20, 20);
    control->show();
    int clicks = 0;
    QObject::connect(control, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(runs, 0);
}

TEST_F(ClickThrough, EachWindowHasItsOwnMonitorAndNoneOutsideAWindow) {
    QWidget other;
    auto* otherBand = new QWidget(&other);
    new TitlebarDoubleClick(otherBand, desktop);
    otherBand->setGeometry(0, 0, 400, 40);
    other.resize(400, 100);
    other.show();
    QTest::mousePress(otherBand, Qt::LeftButton, {}, QPoint(120, 20));
    QTest::mouseRelease(otherBand, Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_EQ(runs, 0) << "a press in another window";
    view->setParent(otherBand);
    // A change of parent hides a widget and moves it to the origin, so place and visibility are
    // set again.
    view->setGeometry(100, 5, 60, 30);
    view->show();
    EXPECT_TRUE(view->isMonitoring());
    QTest::mousePress(otherBand, Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_EQ(runs, 1);
    // The last press had no release: leaving the window must end the tracking as well as the
    // monitoring.
    view->setParent(nullptr);
    EXPECT_FALSE(view->isMonitoring());
    EXPECT_FALSE(view->isTracking());
    view->stopTracking();
    view->stopTracking();
    EXPECT_FALSE(view->isMonitoring());
    // Without a parent nothing else would delete it.
    delete view;
}

TEST_F(ClickThrough, ATabButtonInTheBandSelectsItsTabAndRunsNoBarAction) {
    auto* bar = new InspectorTabBar(InspectorTab::files, band);
    bar->setGeometry(200, 8, 120, 24);
    bar->show();
    QList<InspectorTab> chosen;
    QObject::connect(bar, &InspectorTabBar::tabChosen, [&chosen](InspectorTab tab) { chosen.append(tab); });
    QuietTabButton* changes = bar->button(InspectorTab::changes);
    QTest::mouseDClick(changes, Qt::LeftButton);
    QTest::mouseClick(changes, Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized) << "the band's double click stays out";
    EXPECT_EQ(chosen.last(), InspectorTab::changes);
    EXPECT_TRUE(changes->isSelected());
    EXPECT_EQ(changes->accessibleName(), "Changes");
}

}  // namespace
