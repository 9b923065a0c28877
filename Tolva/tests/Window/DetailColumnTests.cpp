/*
 * Puts a DetailColumn into a bare QWidget and checks what its documents end up with when the
 * appearance changes or when they belong to another project. Documents are opened in a
 * DocumentsModel, brought up through the RootView, and reach the column by way of the fixture's
 * detail region. Editors arrive only after a while, so the tests settle the fixture until one is
 * there. The fixture has to be given its appearance, documents and hosts before its root view is
 * opened.
 */
#include "Files/Documents/DocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Projects/Panes/WorkspacePanesView.h"
#include "Tolva/Window/DetailColumn.h"
#include "Tolva/tests/Window/FixtureAppearance.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace root_test;

// The detail column follows the appearance by itself: an open document takes a new code
// theme at once, in the view it had, with no window and no pass of the root view.
TEST(DetailColumn, AnOpenDocumentTakesANewCodeThemeFromTheAppearanceAtOnce) {
    FileProject files(QStringLiteral("a.txt"), "hello\n");
    RootFixture& fixture = files.fixture;
    const std::shared_ptr<DocumentsModel>& documents = files.documents;
    FixtureAppearance look(fixture, QStringLiteral("Default Dark"));
    AppearanceModel& appearance = look.model;
    fixture.load();
    RootView& root = fixture.open();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    QWidget column;
    DetailColumn detail(root, fixture.regions->detail(), defaults, *new QVBoxLayout(&column));
    // Stays empty until the column announces a title after the connection below, so a filled value
    // also proves that the signal was sent.
    std::optional<std::pair<QString, std::optional<QString>>> titles;
    QObject::connect(&detail, &DetailColumn::titled,
                     [&titles](const QString& title, const std::optional<QString>& subtitle) {
                         titles = std::pair(title, subtitle);
                     });
    column.resize(800, 500);
    column.show();

    const OpenDocument file = documents->open(files.file(QStringLiteral("a.txt")), files.project.id);
    root.reveal(file.id);
    EditorSession* session = nullptr;
    ASSERT_TRUE(settleUntil(fixture, [&] {
        session = documents->editor(file.id);
        return session != nullptr;
    }));
    ASSERT_TRUE(qobject_cast<WorkspacePanesView*>(detail.detail())) << "the workspace's panes";
    // QPointer turns null when its object is destroyed. The last check of the test uses this to
    // tell a view that took the new theme from one that was replaced.
    const QPointer<DocumentView> shown = detail.detail()->findChild<DocumentView*>();
    ASSERT_TRUE(shown);
    const CodeTheme dark = appearance.codeTheme();
    EXPECT_EQ(session->theme(), dark);
    const DetailRegion::Detail shownDetail = fixture.regions->detail().detail();
    ASSERT_TRUE(titles && shownDetail.item);
    EXPECT_EQ(titles->first, shownDetail.item->title) << "the title band's title";

    appearance.setAppliedColors(TerminalTheme::builtIn(QStringLiteral("Default Light")));
    // If both themes gave the same code theme, the next check would hold without any change having
    // reached the session. That check follows without settling, because the theme must arrive
    // within the call itself.
    ASSERT_NE(appearance.codeTheme(), dark);
    EXPECT_EQ(session->theme(), appearance.codeTheme());
    EXPECT_TRUE(shown) << "the same view took it";
}

// A file opened from another project's terminal shown in this workspace is that project's:
// it is read through that project's host, never through the workspace's.
TEST(DetailColumn, AGuestDocumentIsReadThroughItsOwnProjectsHost) {
    QTemporaryDir folders;
    ASSERT_TRUE(QDir().mkpath(folders.filePath("app")) && QDir().mkpath(folders.filePath("guest")));
    ASSERT_TRUE(writeFile(folders.filePath("guest/b.txt"), "from the guest project\n"));
    const Project app = makeProject(QStringLiteral("app"), folders.filePath("app"));
    const Project guestProject = makeProject(QStringLiteral("guest"), folders.filePath("guest"));
    RootFixture fixture(ProjectLibrary{{app, guestProject}, {makeSession(app), makeSession(guestProject)}, {}});
    const auto documents = std::make_shared<DocumentsModel>();
    fixture.realDocuments = documents;
    // The workspace's own host reads nothing: what shows came through the guest's.
    fixture.changes->ownHosts.insert(app.id, nullptr);
    fixture.load();
    RootView& root = fixture.open();
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    QWidget column;
    DetailColumn detail(root, fixture.regions->detail(), defaults, *new QVBoxLayout(&column));
    column.resize(800, 500);
    column.show();

    const OpenDocument guest = documents->open(DocumentTarget::file(guestProject.path, "b.txt"), guestProject.id);
    // Works on a copy of the layout, so nothing changes until setLayout() stores it. The document
    // goes in twice: open() gives it a place in the panes, and guests marks it as belonging to
    // another project. Only then is it selected.
    PaneLayout withGuest = root.layout(app.id);
    withGuest.open(guest.id);
    withGuest.guests.insert(guest.id);
    root.setLayout(app.id, withGuest);
    root.select(guest.id, app.id);
    ASSERT_TRUE(settleUntil(fixture, [&] { return root.selectedWorkspace() == app.id; }));
    ASSERT_TRUE(settleUntil(fixture, [&] {
        // The editor may be null at first and its text may come later, so both are polled. The
        // expected text exists only in the guest project's folder.
        EditorSession* session = documents->editor(guest.id);
        return session && session->textView().toPlainText() == "from the guest project\n";
    })) << "the guest document was read through the workspace's host";
}
