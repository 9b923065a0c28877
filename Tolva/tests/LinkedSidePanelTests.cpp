/*
 * Covers what the window shows beside a linked session: the side panel with the other Mac's files
 * and changes, the documents opened from it, and links followed from the terminal.
 * LinkedRepository provides a real daemon with a git project and watchThrough connects a
 * RootFixture to it, while the other tests use hand-made presentations and held changes. An
 * opening goes from the panel's actions into the document list, and its id into the linked
 * sessions, from which the window finds the document to show. Targets opened for a linked project
 * carry its machine id, which tells its files from local ones with the same path.
 */
#include "Files/Documents/DocumentView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Tolva/LinkedSessionView.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/tests/Git/GitTesting.h"
#include "TolvaCore/tests/LinkTesting.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// Another Mac linked to this one: a real tolvad with its link on, paired over a real machine
// link, whose layout holds one project: a git repository with a commit, a change and a new
// file. A shell session runs in the project.
struct LinkedRepository {
    LinkTesting::LinkedDaemon daemon;
    GitTesting::Repositories repositories;
    QTemporaryDir support;
    // The key function of macs reads this member through the captured this pointer, so the struct
    // has to stay where it was built.
    MachineLink::Identity key = LinkTesting::newIdentity();
    LinkedMacs macs{support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Guest"),
                    [this] { return Platform::finished(std::optional(key)); }};
    QUuid machine;
    // The id by which the daemon knows the project. The window works with the id from
    // LinkedSessions::project instead, so the two must not be mixed up in comparisons.
    QUuid daemonProject = QUuid::createUuid();
    QUuid session;

    LinkedRepository() {
        // The repository starts with two committed files. The writes that follow leave main.c
        // modified and new.txt untracked, which makes the two local changes the test counts.
        repositories.repository("app", {{"src/main.c", "int main;\n"}, {"README.md", "# App\n"}});
        repositories.write("app/src/main.c", "int main(void);\n");
        repositories.write("app/new.txt", "new\n");
        // The layout is sent before the pairing, because the wait further down holds until the new
        // client lists a project.
        daemon.request(QStringLiteral(R"({"type":"layout","projects":[{"id":"%1","name":"App","path":"%2"}]})")
                           .arg(JsonCoding::uuidText(daemonProject), folder()));
        const auto paired = Testing::resultOf(macs.pair(daemon.pairingLink({"127.0.0.1"}, "OFFER100")));
        EXPECT_TRUE(paired && paired->size() == 1 && !(*paired)[0].failure);
        // The fatal gtest assertions cannot be used in a constructor, so a failed step returns
        // early. The session id then stays null, and the test checks for that before it goes on.
        if (macs.macs().empty()) return;
        machine = macs.macs()[0].id;
        EXPECT_TRUE(
            LinkTesting::eventually([&] { return client() && client()->isReady() && !client()->projects().empty(); }));
        if (!client()) return;
        const auto created =
            Testing::resultOf(client()->create(DaemonClient::NewSession::shell(), daemonProject, folder(), 80, 24));
        EXPECT_TRUE(created);
        // A failed start falls back to a null id, which is the value the test takes as a sign that
        // the setup did not succeed.
        session = created.value_or(QUuid());
        // Having the id is not enough: the test selects this session next, so the client's own
        // list must hold it first.
        EXPECT_TRUE(LinkTesting::eventually([&] { return client() && client()->sessions().contains(session); }));
    }
    // Asked for anew at each use. A disconnect takes the client away and a reconnect makes another
    // one, so a stored pointer would be left dangling.
    DaemonClient* client() const { return macs.client(machine); }
    QString folder() const { return repositories.path("app"); }
    WindowLinkedSessions::Target target() const { return {machine, session}; }
};

// A window over the linked Mac: the changes monitor reads linked projects through that Mac's
// daemon, as start-up wires it.
void watchThrough(RootFixture& fixture, LinkedRepository& linked) {
    // The test calls this before load() and open(), so the root is built with these settings in
    // place.
    fixture.linkedSessions = std::make_shared<LinkedSessions>(linked.macs);
    fixture.watchesRepositories = true;
    fixture.localHost = {};
    fixture.hosts.setLinked(linked.macs);
}

}  // namespace

TEST(LinkedInspector, ShowsTheOtherMacsFilesAndChangesAndOpensItsDocumentsBesideTheSession) {
    LinkedRepository linked;
    ASSERT_FALSE(linked.session.isNull());
    RootFixture fixture;
    watchThrough(fixture, linked);
    fixture.load();
    RootView& root = fixture.open();
    fixture.linkedSessions->setSelection(linked.target());
    root.setInspectorReady();
    // The expectations below compare with this project's id, path and machine, while sessions on
    // the daemon are matched by daemonProject.
    const Project project = LinkedSessions::project(linked.client()->projects().front(), linked.machine);
    EXPECT_TRUE(fixture.regions->sidePanel().isAvailable());

    ASSERT_TRUE(settleUntil(
        fixture, [&] { return fixture.regions->sidePanel().content().changes.kind == ChangesState::Kind::ready; }));
    // This is a copy, taken only after the wait. An earlier one would keep the loading state and
    // have no changes to dereference below.
    SidePanelContent inspector = fixture.regions->sidePanel().content();
    ASSERT_EQ(inspector.kind, SidePanelContent::Kind::panel);
    ASSERT_TRUE(inspector.project);
    EXPECT_EQ(inspector.project->id, project.id);
    EXPECT_EQ(inspector.project->path, linked.folder());
    EXPECT_EQ(inspector.project->machine, linked.machine);
    EXPECT_EQ(inspector.rootFolder, linked.folder());
    ASSERT_TRUE(inspector.tree);
    EXPECT_EQ(inspector.tree->machine(), linked.machine);
    // The copied content holds the tree by pointer, so files that load later still appear through
    // it.
    ASSERT_TRUE(settleUntil(fixture, [&] { return inspector.tree->hasLoadedRoot(); }));
    QStringList names;
    for (const FileNode& node : inspector.tree->children().value(QString())) names << node.name;
    // The folder comes first, then the files without regard to case: new.txt stands before
    // README.md, although a capital R sorts before a small n by character code.
    EXPECT_EQ(names, (QStringList{"src", "new.txt", "README.md"}));
    const GitChanges changes = *inspector.changes.changes;
    EXPECT_EQ(changes.root, linked.folder());
    // The prefix is the project's path inside its repository. It is empty here because the project
    // folder is the repository's top.
    EXPECT_EQ(changes.prefix, "");
    const std::vector<LocalChange> local = changes.localChanges();
    ASSERT_EQ(local.size(), 2u);

    // Each opening lands in the linked project's workspace and is shown beside the session.
    const FileNode main{QStringLiteral("src/main.c"), QStringLiteral("main.c"), false};
    const TextLocation line{3, 1, 4};
    // Searched for by its state, so the test does not depend on the order in which the changes are
    // listed.
    const auto untracked =
        std::find_if(local.begin(), local.end(), [](const LocalChange& c) { return c.isUntracked(); });
    ASSERT_NE(untracked, local.end());
    // Each row pairs an action of the panel with the target and preview flag it must produce. The
    // rows run in order into one document list, and later lines pick entries 7 and 8 from it, so a
    // row inserted before those two shifts the indices.
    const struct {
        const char* what;
        std::function<void()> act;
        DocumentTarget target;
        bool isPreview;
    } openings[] = {
        {"preview a file", [&] { fixture.regions->sidePanel().actions(inspector).preview(main); },
         DocumentTarget::file(linked.folder(), main.path, linked.machine), true},
        {"open a file", [&] { fixture.regions->sidePanel().actions(inspector).open(main); },
         DocumentTarget::file(linked.folder(), main.path, linked.machine), false},
        {"open the new file's change", [&] { fixture.regions->sidePanel().actions(inspector).openChange(*untracked); },
         DocumentTarget::workingTree(linked.folder(), "new.txt", std::nullopt, true, linked.machine), false},
        {"preview the new file's change",
         [&] { fixture.regions->sidePanel().actions(inspector).previewChange(*untracked); },
         DocumentTarget::workingTree(linked.folder(), "new.txt", std::nullopt, true, linked.machine), true},
        {"open all changes", [&] { fixture.regions->sidePanel().actions(inspector).openAllChanges(); },
         DocumentTarget::allChanges(linked.folder(), "", linked.machine), false},
        {"a file's history", [&] { fixture.regions->sidePanel().actions(inspector).showHistory(main.path, false); },
         DocumentTarget::log(linked.folder(), "src/main.c", true, linked.machine), false},
        {"a folder's log",
         [&] { fixture.regions->sidePanel().actions(inspector).showHistory(QStringLiteral("src"), true); },
         DocumentTarget::log(linked.folder(), "src", false, linked.machine), false},
        {"preview a match", [&] { fixture.regions->sidePanel().actions(inspector).previewMatch(main, line); },
         DocumentTarget::file(linked.folder(), main.path, linked.machine), true},
        {"open a match", [&] { fixture.regions->sidePanel().actions(inspector).openMatch(main, line); },
         DocumentTarget::file(linked.folder(), main.path, linked.machine), false},
    };
    for (const auto& c : openings) {
        const qsizetype before = fixture.documents->list.size();
        c.act();
        // The list grows by one for every row, also when the target was opened before: previewing
        // and then opening main.c gives two entries with the same target.
        ASSERT_EQ(fixture.documents->list.size(), before + 1) << c.what;
        const OpenDocument opened = fixture.documents->list.last();
        EXPECT_EQ(opened.target, c.target) << c.what;
        EXPECT_EQ(opened.isPreview, c.isPreview) << c.what;
        EXPECT_EQ(opened.workspace, project.id) << c.what;
        // The linked sessions hold just the id of the document, and the root's items resolve it to
        // the document itself. Both are checked, as the window needs the second step to have
        // something to show.
        EXPECT_EQ(fixture.linkedSessions->document(), opened.id) << c.what;
        EXPECT_EQ(root.items().linkedDocument(), opened) << c.what;
    }
    // Entries 7 and 8 are the previewed and the opened match, counted from zero. The last field is
    // the focus flag, and the seven openings before them reveal nothing.
    const QList<FakeDocuments::Reveal> reveals{{line, fixture.documents->list[7].id, false},
                                               {line, fixture.documents->list[8].id, true}};
    EXPECT_EQ(fixture.documents->reveals, reveals) << "a match is shown, and only an opened one takes the focus";

    // A document of another workspace is never the one shown beside the session.
    const OpenDocument elsewhere = fixture.documents->addFile(QStringLiteral("notes.md"), QUuid::createUuid());
    // The id belongs to a document that exists, yet it resolves to none, because its workspace is
    // not the project of the selected session.
    fixture.linkedSessions->setDocument(elsewhere.id);
    EXPECT_EQ(root.items().linkedDocument(), std::nullopt);

    // The window shows the panel, with that Mac's files, and the opened file beside the session.
    fixture.linkedSessions->setDocument(fixture.documents->list[8].id);
    Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, *fixture.regions, defaults);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settleUntil(fixture, [&] { return qobject_cast<InspectorPanel*>(window.inspector()); }));
    // This pointer is good only until the inspector is replaced, which happens when the link goes,
    // so it is not used after that point.
    auto* panel = qobject_cast<InspectorPanel*>(window.inspector());
    // The widget shows the very tree object the content holds, not another one for the same
    // folder.
    EXPECT_EQ(panel->inputs().tree, inspector.tree);
    auto* detail = qobject_cast<LinkedSessionView*>(window.detail());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(settleUntil(fixture, [&] { return qobject_cast<DocumentView*>(detail->content()); }))
        << "the document beside the session";
    const QUuid shown = fixture.documents->list[8].id;
    // The editor appears once the file has arrived from the other Mac, so there is none to ask for
    // right after the document view shows.
    ASSERT_TRUE(settleUntil(fixture, [&] { return fixture.documents->editor(shown) != nullptr; }));
    // The committed text was int main; so this value shows that the working copy was read, not the
    // last commit.
    EXPECT_EQ(fixture.documents->editor(shown)->text(), "int main(void);\n")
        << "the other Mac's file, as changed there";
    keepPicture(window, QStringLiteral("linked-session-inspector"));

    // A terminal in a folder starts on the other Mac, in that project.
    ASSERT_TRUE(fixture.regions->sidePanel().actions(inspector).newTerminal);
    fixture.regions->sidePanel().actions(inspector).newTerminal(linked.folder() + QStringLiteral("/src"));
    // Two sessions in the project mean success: the shell LinkedRepository started and the one
    // asked for here. The client is fetched inside the function, so each try reads its current
    // list.
    const auto startedThere = [&] {
        const auto& sessions = linked.client()->sessions();
        return std::count_if(sessions.begin(), sessions.end(), [&](const DaemonClient::Session& session) {
                   return session.project == linked.daemonProject;
               }) == 2;
    };
    EXPECT_TRUE(settleUntil(fixture, startedThere));

    // The link to the other Mac goes: the placeholder; the panel comes back with the link.
    linked.macs.disconnectMac(linked.machine);
    // The content changes first and the widget follows, so each gets its own wait. The second wait
    // sees the panel replaced by an empty state.
    ASSERT_TRUE(settleUntil(fixture, [&] {
        return fixture.regions->sidePanel().content().kind == SidePanelContent::Kind::linkedNotConnected;
    }));
    ASSERT_TRUE(settleUntil(fixture, [&] { return qobject_cast<EmptyState*>(window.inspector()); }));
    keepPicture(window, QStringLiteral("linked-session-inspector-not-connected"));
    // Nothing is selected or opened again here. The selection outlived the disconnect, and that is
    // enough for the panel to return.
    linked.macs.connectMac(linked.machine);
    EXPECT_TRUE(settleUntil(
        fixture, [&] { return fixture.regions->sidePanel().content().kind == SidePanelContent::Kind::panel; }));
}

TEST(LinkedInspector, ShowsThePanelOnlyWhileTheMacCanBeReachedAndTheTerminalsGroupWithoutChanges) {
    const QUuid mac = QUuid::createUuid();
    Project project = makeProject(QStringLiteral("App"), QStringLiteral("/srv/app"));
    project.machine = mac;
    using Kind = SidePanelContent::Kind;
    // Builds a presentation by hand and leaves its client at the default. That is why the new
    // terminal action stays empty in the cases below, even where the files can be reached.
    const auto shown = [&](std::optional<QString> directory, bool isTerminalsGroup) {
        WindowLinkedSessions::Presentation presentation;
        presentation.project = project;
        presentation.machineName = QStringLiteral("Studio");
        presentation.session.id = QUuid::createUuid();
        presentation.session.directory = std::move(directory);
        presentation.isTerminalsGroup = isTerminalsGroup;
        return presentation;
    };
    // The root folder depends on the kind of session. One in a project shows the project's folder,
    // so a session in /srv/app/x gets /srv/app. One in the terminals group shows its own
    // directory, /srv/tmp, and has no changes. With no directory known there is no folder and no
    // tree, but still a panel. The empty values of the first case are not compared.
    const struct {
        const char* what;
        WindowLinkedSessions::Presentation shown;
        bool reachable;
        Kind kind;
        std::optional<QString> folder;
        ChangesState::Kind changes;
        bool hasProject;
    } cases[] = {
        {"a project without a host",
         shown(QStringLiteral("/srv/app/x"), false),
         false,
         Kind::linkedNotConnected,
         {},
         {},
         false},
        {"a project's session", shown(QStringLiteral("/srv/app/x"), false), true, Kind::panel,
         QStringLiteral("/srv/app"), ChangesState::Kind::loading, true},
        {"a terminal in a folder", shown(QStringLiteral("/srv/tmp"), true), true, Kind::panel,
         QStringLiteral("/srv/tmp"), ChangesState::Kind::unavailable, false},
        {"a terminal without a folder", shown(std::nullopt, true), true, Kind::panel, std::nullopt,
         ChangesState::Kind::unavailable, false},
    };
    for (const auto& c : cases) {
        RootFixture fixture;
        // Taken away before the fixture opens, so this case has no host from the start.
        if (!c.reachable) fixture.changes->reachable = nullptr;
        fixture.open();
        const SidePanelContent inspector = fixture.regions->sidePanel().linkedContent(c.shown);
        EXPECT_EQ(inspector.kind, c.kind) << c.what;
        // The checks that follow describe a panel, and the placeholder for an unconnected Mac has
        // none of these parts.
        if (c.kind != Kind::panel) continue;
        EXPECT_EQ(inspector.rootFolder, c.folder) << c.what;
        // A tree exists exactly when there is a folder to show, so code that uses the tree has to
        // allow for null.
        EXPECT_EQ(inspector.tree != nullptr, c.folder.has_value()) << c.what;
        if (inspector.tree) {
            EXPECT_EQ(inspector.tree->root(), *c.folder) << c.what;
            EXPECT_EQ(inspector.tree->machine(), mac) << c.what;
        }
        EXPECT_EQ(inspector.changes.kind, c.changes) << c.what;
        EXPECT_EQ(inspector.project.has_value(), c.hasProject) << c.what;
        EXPECT_FALSE(fixture.regions->sidePanel().actions(inspector).newTerminal)
            << c.what << ": the Mac is not connected";
        // Without a folder a file opens nothing; without changes neither do changes.
        fixture.regions->sidePanel().actions(inspector).preview(
            FileNode{QStringLiteral("a.c"), QStringLiteral("a.c"), false});
        fixture.regions->sidePanel().actions(inspector).openAllChanges();
        // The one document comes from the preview. Changes are still loading or unavailable in
        // these cases, so openAllChanges adds nothing, not even for the project's session.
        EXPECT_EQ(fixture.documents->list.size(), c.folder ? 1 : 0) << c.what;
    }
}

TEST(LinkedSessionDetail, KeepsTheProjectsDocumentsBesideTheSessionAndOpensLinksInItsFolder) {
    Project project = makeProject(QStringLiteral("App"), QStringLiteral("/srv/app"));
    project.machine = QUuid::createUuid();
    const auto shown = [&](std::optional<QString> directory, bool isTerminalsGroup) {
        WindowLinkedSessions::Presentation presentation;
        presentation.project = project;
        presentation.session.id = QUuid::createUuid();
        presentation.session.directory = std::move(directory);
        presentation.isTerminalsGroup = isTerminalsGroup;
        return presentation;
    };
    RootFixture fixture;
    fixture.open();
    const OpenDocument first = fixture.documents->addFile(QStringLiteral("a.c"), project.id);
    // Placed between the two documents of the project, so the tabs have to leave it out and still
    // keep the order of the others.
    fixture.documents->addFile(QStringLiteral("local.c"), QUuid::createUuid());
    const OpenDocument second = fixture.documents->addFile(QStringLiteral("b.c"), project.id);
    QList<QUuid> tabs;
    for (const SidebarItem& item : fixture.regions->detail().linkedDocumentTabs(shown(std::nullopt, false)))
        tabs << item.id;
    EXPECT_EQ(tabs, (QList<QUuid>{first.id, second.id})) << "the project's documents, in their order";

    // The root and the directories can differ. A session of the project in /srv/app/web keeps
    // /srv/app as root but looks links up from its own folder. A terminal in the group uses its
    // directory for both, and a session whose directory is unknown falls back to the project's
    // folder.
    const struct {
        const char* what;
        WindowLinkedSessions::Presentation shown;
        QString root;
        QStringList directories;
    } contexts[] = {
        {"a terminal there", shown(QStringLiteral("/srv/tmp"), true), "/srv/tmp", {"/srv/tmp"}},
        {"a project's session", shown(QStringLiteral("/srv/app/web"), false), "/srv/app", {"/srv/app/web"}},
        {"a session without a known folder", shown(std::nullopt, false), "/srv/app", {"/srv/app"}},
    };
    for (const auto& c : contexts) {
        const auto context = fixture.regions->detail().linkedLinkContext(c.shown);
        ASSERT_TRUE(context) << c.what;
        EXPECT_EQ(context->machine, project.machine) << c.what;
        // The context carries the host that reaches the Mac's files, so opening a link needs no
        // second lookup by machine.
        EXPECT_EQ(context->host, fixture.changes->reachable) << c.what;
        EXPECT_EQ(context->workspace, project.id) << c.what;
        EXPECT_EQ(context->root, c.root) << c.what;
        EXPECT_EQ(context->directories, c.directories) << c.what;
        // The home folder is left unset for a linked Mac and not filled with the one of this
        // computer.
        EXPECT_EQ(context->home, std::nullopt) << c.what;
    }
    // A relative name, which means something only together with the folders of the context it is
    // opened in.
    const TextLink link = TextLink::file(QStringLiteral("main.c"), std::nullopt);
    fixture.regions->detail().openLinkedLink(link, contexts[1].shown);
    ASSERT_EQ(fixture.documents->links.size(), 1);
    // The recorded pair holds the link and the context it was opened with, here the one of the
    // project's session.
    EXPECT_EQ(fixture.documents->links[0].second.root, "/srv/app");
    // Without the Mac's files a link only beeps.
    fixture.changes->reachable = nullptr;
    EXPECT_EQ(fixture.regions->detail().linkedLinkContext(contexts[1].shown), std::nullopt);
    fixture.regions->detail().openLinkedLink(link, contexts[1].shown);
    // Still the one link from before: without a host there is no context, and the call passes
    // nothing on to the documents.
    EXPECT_EQ(fixture.documents->links.size(), 1);
}

TEST(DocumentTargets, JoinTheProjectsFolderInsideItsRepository) {
    RootFixture fixture;
    RootView& root = fixture.open();
    const QUuid mac = QUuid::createUuid();
    // Makes a project at the given prefix of the repository /r and stores its changes under the
    // project's id. The lookup of log targets takes the root and prefix from there, so a project
    // without such an entry has none.
    const auto project = [&](const QString& prefix) {
        Project made = makeProject(QStringLiteral("app"), QStringLiteral("/r/") + prefix);
        made.machine = mac;
        GitChanges changes;
        changes.root = QStringLiteral("/r");
        changes.prefix = prefix;
        fixture.changes->held.insert(made.id, changes);
        return made;
    };
    const Project inApp = project(QStringLiteral("app"));
    const Project atTop = project(QString());
    // No changes are held for this one, so its repository is not known and no log target can be
    // made.
    const Project unread = makeProject(QStringLiteral("new"), QStringLiteral("/n"));
    // Paths come in relative to the project and go out relative to the repository: src/main.c in a
    // project at app becomes app/src/main.c. A missing path and an empty one both mean the project
    // itself and give app. With an empty prefix the path stays as it is, without a leading slash.
    const struct {
        const char* what;
        std::optional<QString> path;
        bool fileHistory;
        Project project;
        std::optional<DocumentTarget> target;
    } logs[] = {
        {"a file under a prefix", QStringLiteral("src/main.c"), true, inApp,
         DocumentTarget::log("/r", "app/src/main.c", true, mac)},
        {"a file at the top", QStringLiteral("src/main.c"), true, atTop,
         DocumentTarget::log("/r", "src/main.c", true, mac)},
        {"the project's log", std::nullopt, false, inApp, DocumentTarget::log("/r", "app", false, mac)},
        {"an empty path", QString(), false, inApp, DocumentTarget::log("/r", "app", false, mac)},
        {"the repository's log", std::nullopt, false, atTop, DocumentTarget::log("/r", "", false, mac)},
        {"a project not read yet", QStringLiteral("a.c"), true, unread, std::nullopt},
    };
    for (const auto& c : logs)
        EXPECT_EQ(root.models().neighbours.changes->logTarget(c.path, c.fileHistory, c.project), c.target) << c.what;

    GitChanges changes;
    changes.root = QStringLiteral("/r");
    changes.prefix = QStringLiteral("app");
    // The same repository with the project at its top, to show that an empty prefix cuts nothing
    // off.
    GitChanges top = changes;
    top.prefix.clear();
    // Wraps a target in a document with a fresh id and otherwise plain values, since the paths
    // below differ by target alone.
    const auto document = [](const DocumentTarget& target) {
        return OpenDocument{QUuid::createUuid(), {}, target, false};
    };
    // The opposite direction, from a document back to a path inside the project. The file a.c in
    // /r/app/src is /r/app/src/a.c, and without /r/app/ it is src/a.c, although the target's root
    // is not the repository's. The prefix has to end at a slash: application/x begins with app but
    // lies outside. The prefix itself leaves no path, and targets that are no single file, such as
    // all changes or a log, give none either.
    const struct {
        const char* what;
        DocumentTarget target;
        GitChanges changes;
        std::optional<QString> relative;
    } paths[] = {
        {"a file under the prefix", DocumentTarget::file("/r/app/src", "a.c"), changes, QStringLiteral("src/a.c")},
        {"a working-tree file", DocumentTarget::workingTree("/r", "app/src/a.c", std::nullopt, false), changes,
         QStringLiteral("src/a.c")},
        {"a file of a commit", DocumentTarget::commitFile("/r", "app/b.c", {}, std::nullopt), changes,
         QStringLiteral("b.c")},
        {"a folder that only begins alike", DocumentTarget::file("/r", "application/x"), changes, std::nullopt},
        {"the prefix itself", DocumentTarget::file("/r", "app"), changes, std::nullopt},
        {"a file at the top", DocumentTarget::file("/r", "x/y.c"), top, QStringLiteral("x/y.c")},
        {"all changes", DocumentTarget::allChanges("/r", "app"), changes, std::nullopt},
        {"a log", DocumentTarget::log("/r", "app/src/a.c", true), changes, std::nullopt},
    };
    for (const auto& c : paths)
        EXPECT_EQ(WindowItems::relativePath(document(c.target), c.changes), c.relative) << c.what;
}
