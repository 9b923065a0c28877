#include "Tolva/LinkedSessionView.h"
#include "Tolva/RootWindow.h"
#include "Tolva/tests/LinkedStudio.h"
#include "Tolva/tests/RootViewTesting.h"

#include "Platform/UserDefaults.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/Sidebar/SidebarMenus.h"
#include "Terminal/TerminalView.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;
using LinkTesting::eventually;

// The main window over a linked Mac: its section in the sidebar, a new terminal there from
// the section's menu, and the session shown as a guest in the detail.
TEST(LinkedSessionsWindow, ANewTerminalFromTheSidebarShowsAsAGuestInTheDetail) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    RootFixture fixture;
    fixture.linkedSessions = std::shared_ptr<LinkedSessions>(studio.linked.get(), [](LinkedSessions*) {});
    RootView& root = fixture.open();
    fixture.load();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, defaults);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    root.update();
    const auto refreshed = [&](auto condition) {
        return eventually([&] {
            fixture.executor.runPosted();
            return condition();
        });
    };

    const QList<SidebarSection>& sections = window.sidebar().sections();
    ASSERT_TRUE(refreshed([&] {
        return std::any_of(sections.begin(), sections.end(),
                           [&](const SidebarSection& s) { return s.project.id == studio.projectRow(); });
    })) << "the linked Mac's project is listed";

    SidebarCommand newTerminal{};
    newTerminal.kind = SidebarCommand::Kind::newGuestSession;
    newTerminal.id = studio.projectRow();
    window.sidebar().perform(newTerminal);
    ASSERT_TRUE(refreshed([&] { return studio.linked->selection().has_value(); }));
    const auto target = *studio.linked->selection();
    EXPECT_TRUE(studio.client()->sessions().contains(target.session)) << "started on the linked Mac";
    ASSERT_TRUE(refreshed([&] { return qobject_cast<LinkedSessionView*>(window.detail()) != nullptr; }));
    auto* view = qobject_cast<LinkedSessionView*>(window.detail());
    ASSERT_TRUE(view->guestHeader());
    EXPECT_TRUE(qobject_cast<TerminalView*>(view->content()));

    // The session ends there: the window says it is gone, and its guest terminal goes.
    QPointer<TerminalSession> terminal = studio.linked->terminal(target);
    studio.client()->closeSession(target.session);
    EXPECT_TRUE(refreshed([&] { return !terminal && !qobject_cast<LinkedSessionView*>(window.detail()); }));
}
