#include "Files/Inspector/InspectorPanel.h"
#include "Files/Inspector/InspectorTabBar.h"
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
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace root_test;

// The whole window as a user sees it, in a dark and a light theme: projects in the sidebar, a
// terminal in front, the inspector shown and an alert asking; its pictures go to the gallery.
TEST(RootWindowPictures, TheWindowWithItsRegionsInADarkAndALightTheme) {
    for (const QString& theme : {QStringLiteral("Default Dark"), QStringLiteral("Default Light")}) {
        SCOPED_TRACE(theme.toStdString());
        Project app = makeProject(QStringLiteral("app"), QDir::homePath());
        Project docs = makeProject(QStringLiteral("docs"), QDir::homePath());
        RootFixture fixture(ProjectLibrary{{app, docs}, {makeSession(app), makeSession(docs)}, {}});
        Platform::FakeDesktopSettings desktop;
        AppearanceSettings settings;
        settings.windowMaterial = WindowMaterial::solid;
        AppearanceModel model(std::make_shared<InMemorySettingsStore>(settings.encoded()),
                              [] { return AppearanceSettings(); }, fixture.directory.filePath(QStringLiteral("themes")),
                              {}, false, desktop, fixture.executor);
        model.setAppliedColors(TerminalTheme::builtIn(theme));
        TerminalAppearance::applyTheme(model.terminalTheme());
        fixture.appearance = &model;
        fixture.load();
        RootView& root = fixture.open();
        Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
        ShownMainWindow shown(root, defaults);
        RootWindow& content = *shown.content;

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
            for (QMessageBox* box : shown.window.findChildren<QMessageBox*>())
                if (box->isVisible()) alert = box;
            return alert != nullptr;
        })) << "the alert asks";
        EXPECT_EQ(alert->text(), QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
        const QString name = theme == QStringLiteral("Default Dark") ? QStringLiteral("dark") : QStringLiteral("light");
        keepPicture(shown.window, QStringLiteral("root-window-regions-") + name);
        keepPicture(*alert, QStringLiteral("root-window-regions-alert-") + name);
        alert->reject();
        TerminalAppearance::applyTheme(std::nullopt);
    }
}
