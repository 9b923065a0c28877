/*
 * Feeds hand-made mouse events straight to the watcher of a titlebar band and checks what it
 * returns, where true means the event was taken, and the window state that follows. The fixture's
 * band holds a button, a label marked as handling its own clicks, and free space around them. The
 * window must be active before an event is sent, since an inactive one gets no action.
 */
#include "TestSupport/FakeDesktopSettings.h"
#include "TolvaUI/Chrome/TitlebarDoubleClick.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Titlebar : ::testing::Test {
    // Declared before the window so that it outlives the widgets and the watcher, which was given
    // a reference to it.
    Platform::FakeDesktopSettings desktop;
    QWidget window;
    QWidget* band = new QWidget(&window);
    QPushButton* control = new QPushButton("Go", band);
    QLabel* area = new QLabel("Tabs", band);
    TitlebarDoubleClick* watcher = new TitlebarDoubleClick(band, desktop);

    void SetUp() override {
        band->setGeometry(0, 0, 400, 40);
        control->setGeometry(300, 5, 60, 30);
        area->setGeometry(150, 5, 100, 30);
        area->setProperty(TitlebarDoubleClick::handlesClicksProperty, true);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Sends a left double click at a point in the band's own coordinates. It calls the filter
    // directly, so Qt's event delivery plays no part and the result is the filter's own answer.
    bool doubleClick(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, band->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        return watcher->eventFilter(band, &event);
    }
};

}  // namespace

TEST_F(Titlebar, ZoomsMinimisesOrDoesNothingAsSet) {
    EXPECT_TRUE(doubleClick({20, 20}));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    // Acts as a toggle: the window is already maximised from the default action, so this double
    // click restores it.
    desktop.setTitlebarDoubleClickAction("toggle-maximize");
    EXPECT_TRUE(doubleClick({20, 20}));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    desktop.setTitlebarDoubleClickAction("none");
    EXPECT_FALSE(doubleClick({20, 20}));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    desktop.setTitlebarDoubleClickAction("minimize");
    EXPECT_TRUE(doubleClick({20, 20}));
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
}

TEST_F(Titlebar, LeavesModifiedClicksControlsAndOwnAreasAlone) {
    EXPECT_FALSE(doubleClick({20, 20}, Qt::AltModifier));
    EXPECT_FALSE(doubleClick({20, 20}, Qt::ShiftModifier));
    EXPECT_FALSE(doubleClick({310, 20}));  // on the button
    EXPECT_FALSE(doubleClick({160, 20}));  // on a widget that takes titlebar clicks
    // A hidden widget no longer claims its area. The label spans x 150 to 249, so x 160 was
    // refused above and now counts as free band.
    area->hide();
    EXPECT_TRUE(doubleClick({160, 20}));
    watcher->setActive(false);
    EXPECT_FALSE(doubleClick({20, 20}));
}

TEST_F(Titlebar, DoesNothingInAnInactiveWindow) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(doubleClick({20, 20}));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(Titlebar, SwallowsTheDragAndReleaseAfterAnActedOnDoubleClick) {
    ASSERT_TRUE(doubleClick({20, 20}));
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 20), QPointF(25, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(25, 20), QPointF(25, 20), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    EXPECT_TRUE(watcher->eventFilter(band, &move));
    EXPECT_TRUE(watcher->eventFilter(band, &release));
    // The release ended the swallowing, so the same move now passes through.
    EXPECT_FALSE(watcher->eventFilter(band, &move));
}

TEST(TitlebarAction, ReadsTheDesktopsNames) {
    using Action = TitlebarDoubleClick::Action;
    EXPECT_EQ(TitlebarDoubleClick::action(std::nullopt), Action::zoom);
    EXPECT_EQ(TitlebarDoubleClick::action("toggle-maximize"), Action::zoom);
    // A name with no action of its own here falls back to zoom, as an unset value does.
    EXPECT_EQ(TitlebarDoubleClick::action("lower"), Action::zoom);
    EXPECT_EQ(TitlebarDoubleClick::action("minimize"), Action::minimize);
    EXPECT_EQ(TitlebarDoubleClick::action("none"), Action::nothing);
}
