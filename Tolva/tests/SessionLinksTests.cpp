/*
 * Follows a link from a terminal or a chat to the document it opens. LinkedProject lays out real
 * folders and files with two sessions, and RootFixture loads them as the project list. The first
 * test asks SessionLinks for a session's context and opens a link straight into a DocumentsModel.
 * The second sends chat links through RootView and reads what was recorded, and the third goes
 * through the shown window, from the link to an edit saved on disk.
 */
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/EditorView.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/SessionLinks.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// A project in a temporary folder with a session in its "src" folder and a plain terminal.
struct LinkedProject {
    // Comes first because the paths of the projects and sessions below are built from it.
    QTemporaryDir folder;
    Project app = makeProject(QStringLiteral("app"), folder.filePath("app"));
    Project terminals = [] {
        Project project = makeProject(QStringLiteral("Terminals"), QDir::homePath());
        // This fixed id marks the project that holds plain terminals, and it is why the context of
        // plain takes the session's own folder as root, not the project's path.
        project.id = Project::terminalID();
        return project;
    }();
    Session inSrc = makeSession(app, std::nullopt, folder.filePath("app/src"));
    Session plain = makeSession(terminals, std::nullopt, folder.filePath("elsewhere"));

    LinkedProject() {
        for (const char* file : {"app/src/a.c", "app/README.md", "elsewhere/notes.txt"}) {
            // The folder has to exist before the file can be created. Opening for writing leaves
            // an empty file, so the last test finds only its own text after saving.
            QDir().mkpath(QFileInfo(folder.filePath(file)).path());
            QFile(folder.filePath(file)).open(QIODevice::WriteOnly);
        }
    }
    ProjectLibrary library() const { return {{app, terminals}, {inSrc, plain}, {}}; }
};

// Gives a local host for whatever project is asked about, as the folders are all on this machine.
std::shared_ptr<WorkspaceHost> local(const Project&) { return std::make_shared<LocalWorkspaceHost>(); }

}  // namespace

TEST(SessionLinks, ALinkOpensInTheSessionsProjectFromItsFolder) {
    const LinkedProject data;
    RootFixture fixture(data.library());
    fixture.load();
    DocumentsModel documents;
    const SessionLinks links(*fixture.projects, local, documents);
    const auto context = links.context(data.inSrc.id);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->workspace, data.app.id);
    EXPECT_EQ(context->root, data.app.path);
    EXPECT_EQ(context->directories, QStringList{data.inSrc.directory});
    EXPECT_EQ(context->home, QDir::homePath());
    EXPECT_EQ(links.context(data.plain.id)->root, data.plain.directory) << "a plain terminal's folder is its root";
    EXPECT_FALSE(links.context(QUuid::createUuid())) << "a session that is gone";

    // As a terminal hands it over: a path with a line, found in the session's folder.
    links.open(*TextLink::fromString("a.c:3"), data.inSrc.id);
    // The document appears only after events have been handled, so they are processed until it
    // does or 60 seconds have passed. The assertion that follows catches the timeout.
    QDeadlineTimer deadline(60000);
    while (documents.documents().isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents();
    ASSERT_EQ(documents.documents().size(), 1);
    const OpenDocument opened = documents.documents().first();
    EXPECT_EQ(opened.workspace, data.app.id);
    EXPECT_EQ(opened.target, DocumentTarget::file(data.app.path, "src/a.c"));
    EXPECT_FALSE(opened.isPreview) << "a clicked link opens a pinned tab";
    EXPECT_EQ(documents.takePendingReveal(opened.id), (DocumentsModel::PendingReveal{{3, 0, 0}, true}));
    EXPECT_EQ(documents.selectionRequest()->document, opened);
}

TEST(SessionLinks, ChatLinksGoThroughTheWindowWebLinksAsk) {
    const LinkedProject data;
    RootFixture fixture(data.library());
    // The lambda loads the projects before the window opens, so the session's project is known
    // when the chat link arrives.
    RootView& root = [&]() -> RootView& {
        fixture.load();
        return fixture.open();
    }();
    root.openChatLink(QUrl::fromLocalFile(data.folder.filePath("app/README.md")), data.inSrc.id);
    root.openChatLink(QUrl("https://example.com/docs"), data.inSrc.id);
    ASSERT_EQ(fixture.documents->links.size(), 2);
    // Both names refer to the first entry in links, so they are read before another link is
    // opened.
    const auto& [file, context] = fixture.documents->links.first();
    EXPECT_EQ(file.kind, TextLink::Kind::file);
    EXPECT_EQ(file.path, data.folder.filePath("app/README.md"));
    EXPECT_EQ(context.workspace, data.app.id);
    EXPECT_EQ(fixture.documents->links.last().first, TextLink::external(QUrl("https://example.com/docs")));
    // From here on no host is available for the project, so even a file that exists on disk is not
    // opened.
    fixture.changes->reachable = nullptr;
    root.openChatLink(QUrl::fromLocalFile(data.folder.filePath("app/README.md")), data.inSrc.id);
    EXPECT_EQ(fixture.documents->links.size(), 2) << "without the project's files, a beep and nothing opened";
}

TEST(SessionLinks, AFileOpenedByATerminalLinkIsEditedAndSavedInTheWindow) {
    const LinkedProject data;
    RootFixture fixture(data.library());
    auto documents = std::make_shared<DocumentsModel>();
    // Set before open(), so the window shows the same model that SessionLinks opens the file in.
    fixture.realDocuments = documents;
    fixture.changes->reachable = std::make_shared<LocalWorkspaceHost>();
    fixture.load();
    RootView& root = fixture.open();
    // Stored in the fixture's folder, which keeps the window away from the user's own settings.
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, *fixture.regions, defaults);
    window.resize(900, 600);
    window.show();
    // The link is clicked in a terminal of the shown workspace.
    root.setSelectedWorkspace(data.app.id);
    root.update();
    SessionLinks(*fixture.projects, local, *documents).open(*TextLink::fromString("a.c:1"), data.inSrc.id);
    EditorSession* session = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            // Updating on every pass lets the window pick up the new document. Waiting for the
            // session alone is not enough, because the view that shows it must exist too.
            root.update();
            session = documents->documents().isEmpty() ? nullptr : documents->editor(documents->documents().first().id);
            return session && window.findChild<EditorView*>();
        },
        60000));
    EXPECT_FALSE(documents->documents().first().isPreview) << "a pinned tab";
    session->textView().insertPlainText("int x;\n");
    EXPECT_EQ(documents->unsaved().size(), 1);
    // Asked for after the edit, since Save is offered for the document now shown and may be
    // absent.
    const auto save = menuActions(fixture).saveCurrentDocument;
    ASSERT_TRUE(save) << "Save is offered for the shown file";
    save->perform();
    // Saving finishes later than perform() returns; the file is read only once the document no
    // longer counts as unsaved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents->unsaved().isEmpty(); }, 60000));
    QFile saved(data.folder.filePath("app/src/a.c"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "int x;\n");
}
