/*
 * Puts a complete main window on screen under a named theme and saves pictures of it, checking on
 * the way that the regions in the picture are really there. Both tests loop over a dark and a
 * light theme and build a new fixture for each. The terminal theme is set through a static call
 * instead, so PictureWindow applies it before loading and clears it when it goes. Conditions are
 * polled before a picture is taken, because regions, alerts and editors may need several turns of
 * the event loop.
 */
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "TestSupport/FakeDesktopSettings.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/Patience.h"
#include "Preferences/AppearanceModel.h"
#include "Projects/Panes/WorkspacePanesView.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/FixtureAppearance.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// The fixture's window in a theme, shown in a main window as a user first sees it.
struct PictureWindow {
    // Members are built in the order written here: root needs look.model, shown needs root and
    // defaults, and content refers into shown. Moving one above what it uses would read an object
    // that does not exist yet.
    FixtureAppearance look;
    RootView& root;
    Platform::UserDefaults defaults;
    ShownMainWindow shown;
    RootWindow& content = *shown.content;

    PictureWindow(RootFixture& fixture, const QString& theme)
        : look(fixture, theme), root(opened(fixture, look.model)),
          defaults(fixture.directory.filePath(QStringLiteral("defaults.ini"))),
          shown(root, *fixture.regions, defaults) {}
    // The theme belongs to no window, so it is cleared here rather than left set for whatever runs
    // next.
    ~PictureWindow() { TerminalAppearance::applyTheme(std::nullopt); }

    // "dark" or "light", for the pictures' names.
    static QString shade(const QString& theme) {
        return theme == QStringLiteral("Default Dark") ? QStringLiteral("dark") : QStringLiteral("light");
    }

private:
    // The theme goes in before the library is loaded and the view opened, so that what those steps
    // create starts under it. The initialiser list calls this to have all three done before root
    // is bound.
    static RootView& opened(RootFixture& fixture, const AppearanceModel& look) {
        TerminalAppearance::applyTheme(look.terminalTheme());
        fixture.load();
        return fixture.open();
    }
};

}  // namespace

// The whole window as a user sees it, in a dark and a light theme: projects in the sidebar, a
// terminal in front, the inspector shown and an alert asking; its pictures go to the gallery.
TEST(RootWindowPictures, TheWindowWithItsRegionsInADarkAndALightTheme) {
    for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
        SCOPED_TRACE(theme.toStdString());
        Project app = makeProject(QStringLiteral("app"), QDir::homePath());
        Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
        // Declared before the window, so the fixture outlives the references the window keeps to
        // it.
        RootFixture fixture(ProjectLibrary{{app, docs}, {makeSession(app), makeSession(docs)}, {}});
        PictureWindow window(fixture, theme);
        RootView& root = window.root;
        ShownMainWindow& shown = window.shown;
        RootWindow& content = window.content;

        ASSERT_TRUE(Testing::eventually([&] {
            QCoreApplication::processEvents();
            return qobject_cast<InspectorPanel*>(content.inspector()) && content.inspector()->isVisible();
        })) << "the inspector shows";
        EXPECT_EQ(content.sidebar().sections().size(), 2);
        ASSERT_TRUE(qobject_cast<WorkspacePanesView*>(content.detail()));
        EXPECT_TRUE(content.detail()->findChild<TerminalView*>()) << "a terminal in front";

        const OpenDocument notes = fixture.documents->addFile(QStringLiteral("notes.md"), docs.id, true);
        root.closeDocument(notes.id);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(Testing::eventually([&] {
            // Boxes are looked up again on each poll, since one can exist before it is visible; a
            // hidden box does not end the wait.
            for (QMessageBox* box : shown.window.findChildren<QMessageBox*>())
                if (box->isVisible()) alert = box;
            return alert != nullptr;
        })) << "the alert asks";
        EXPECT_EQ(alert->text(), QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
        // Both pictures are taken while the alert is still open. It is rejected afterwards, so no
        // question is left up when the window is torn down.
        keepPicture(shown.window, QStringLiteral("root-window-regions-") + PictureWindow::shade(theme));
        keepPicture(*alert, QStringLiteral("root-window-regions-alert-") + PictureWindow::shade(theme));
        alert->reject();
    }
}

// A workspace as a user sees it, in a dark and a light theme: a terminal and a text file side
// by side; its pictures go to the gallery.
TEST(RootWindowPictures, AWorkspaceWithATerminalAndADocumentInADarkAndALightTheme) {
    for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
        SCOPED_TRACE(theme.toStdString());
        FileProject files(QStringLiteral("notes.txt"),
                          "The panes keep their views.\nA document shows beside its terminal.\n");
        RootFixture& fixture = files.fixture;
        const std::shared_ptr<DocumentsModel>& documents = files.documents;
        const Project& app = files.project;
        PictureWindow window(fixture, theme);
        RootView& root = window.root;

        const OpenDocument notes = documents->open(files.file(QStringLiteral("notes.txt")), app.id);
        root.reveal(notes.id);
        // The wait makes sure that a pane holds the document before it is split off to the right.
        ASSERT_TRUE(settleUntil(fixture, [&] { return root.layout(app.id).paneContaining(notes.id).has_value(); }));
        root.splitRight(notes.id, app.id);
        EditorSession* session = nullptr;
        // Panes and editor are fetched afresh on each poll, because either may be null or replaced
        // while the window settles. The conditions run left to right, so session is not
        // dereferenced before it is known to exist.
        ASSERT_TRUE(settleUntil(fixture, [&] {
            auto* panes = qobject_cast<WorkspacePanesView*>(window.content.detail());
            session = documents->editor(notes.id);
            return panes && panes->paneViews().size() == 2 && panes->findChild<TerminalView*>() && session &&
                   session->textView().isVisible();
        })) << "a terminal and the document side by side";
        keepPicture(window.shown.window, QStringLiteral("root-window-workspace-") + PictureWindow::shade(theme));
    }
}
