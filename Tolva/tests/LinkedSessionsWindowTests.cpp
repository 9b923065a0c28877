/*
 * Runs the main window over a linked Mac, from a command in the sidebar to the guest terminal in
 * the detail view, and looks for the linked project's icon among the drawn pixels. LinkedWindow
 * hands the studio's sessions to a RootFixture, opens and loads the root, and then puts a
 * RootWindow on top. The waits run the fixture's posted work between looks, so changes can travel
 * from the other daemon through the models to the widgets. The studio has to be created before the
 * LinkedWindow and outlive it.
 */
#include "Tolva/LinkedSessionView.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/LinkedStudio.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include "Platform/UserDefaults.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/Sidebar/SidebarMenus.h"
#include "Terminal/Surface/TerminalView.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/PictureBytes.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;
using LinkTesting::eventually;

namespace {

// The main window over the studio's linked Mac, shown.
struct LinkedWindow {
    explicit LinkedWindow(LinkedStudio& studio) {
        // The empty deleter leaves ownership with the studio. An ordinary shared pointer would
        // delete the sessions a second time.
        fixture.linkedSessions = std::shared_ptr<LinkedSessions>(studio.linked.get(), [](LinkedSessions*) {});
        root = &fixture.open();
        fixture.load();
        window = std::make_unique<RootWindow>(*root, *fixture.regions, defaults);
        window->resize(900, 600);
        window->show();
    }
    // The order of these members matters: defaults takes its path from the fixture's directory,
    // and the window, which refers to the fixture, root and defaults, is destroyed first.
    RootFixture fixture;
    Platform::UserDefaults defaults{fixture.directory.filePath(QStringLiteral("defaults.ini"))};
    RootView* root = nullptr;
    std::unique_ptr<RootWindow> window;
};

// Counts exact matches only, so pixels blended at an icon's edge are left out.
int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
    return count;
}

}  // namespace

// The main window over a linked Mac: its section in the sidebar, a new terminal there from
// the section's menu, and the session shown as a guest in the detail.
TEST(LinkedSessionsWindow, ANewTerminalFromTheSidebarShowsAsAGuestInTheDetail) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    LinkedWindow shown(studio);
    RootFixture& fixture = shown.fixture;
    RootView& root = *shown.root;
    RootWindow& window = *shown.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    root.update();
    // Runs the posted work before every look at the condition. Waiting without it would leave
    // changes in the fixture's queue, where the window does not see them.
    const auto refreshed = [&](auto condition) {
        return eventually([&] {
            fixture.executor.runPosted();
            return condition();
        });
    };

    // Bound as a reference so that the wait below can see sections that arrive later; a copy would
    // stay as it was.
    const QList<SidebarSection>& sections = window.sidebar().sections();
    ASSERT_TRUE(refreshed([&] {
        return std::any_of(sections.begin(), sections.end(),
                           [&](const SidebarSection& s) { return s.project.id == studio.projectRow(); });
    })) << "the linked Mac's project is listed";

    // The command names the project by its row id, the same one the sidebar section carries.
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
    TerminalSession* guest = studio.linked->terminal(target);
    // Waiting for the prompt keeps the pictures below from showing a terminal that is still empty.
    ASSERT_TRUE(guest && eventually([&] { return !screen(*guest).trimmed().isEmpty(); })) << "the shell's prompt there";
    ASSERT_TRUE(refreshed([&] {
        return view->content()->isVisible() && window.inspector() && window.inspector()->isVisible() &&
               window.titleStop().isVisible();
    })) << "laid out, the inspector beside it and its tabs in the title band";
    for (const char* theme : {"Default Dark", "Default Light"}) {
        ASSERT_TRUE(applyBuiltInTheme(window, theme));
        snapWidget(window, QStringLiteral("linked-session-window-") + theme);
    }

    // The session ends there: the window says it is gone, and its guest terminal goes.
    QPointer<TerminalSession> terminal = studio.linked->terminal(target);
    // The session is closed through the client and prune is not called here, so the window has to
    // notice the end by itself.
    studio.client()->closeSession(target.session);
    EXPECT_TRUE(refreshed([&] { return !terminal && !qobject_cast<LinkedSessionView*>(window.detail()); }));
}

// The sidebar draws a linked project with the icon its Mac shows, for the window's look.
TEST(LinkedSessionsWindow, TheSidebarShowsALinkedProjectsIcon) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    // One icon for each look, red for light and blue for dark, so the colour found in the sidebar
    // also tells which of the two was chosen.
    studio.publishIcons(pngBytes({32, 32}, Qt::red), pngBytes({32, 32}, Qt::blue));
    ProjectArtworks::shared().configureLinkedIcons(
        [&](const Project& project) { return studio.linked->linkedIcon(project); }, std::nullopt);
    LinkedWindow shown(studio);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window.get()));
    ProjectsSidebar& sidebar = shown.window->sidebar();
    const QColor icon = ViewEnvironment::isDark(sidebar) ? QColor(Qt::blue) : QColor(Qt::red);
    // 64 pixels are as many as an 8 by 8 square holds, enough to rule out a few stray dots of the
    // colour.
    EXPECT_TRUE(settleUntil(shown.fixture, [&] { return pixelsOf(sidebar.grab().toImage(), icon) >= 64; }))
        << "the icon's colour shows in the sidebar";
    // The shared artworks live on after this test, while the function given to them refers to the
    // local studio. Clearing it keeps later drawing from calling into a destroyed object.
    ProjectArtworks::shared().configureLinkedIcons({}, std::nullopt);
}
