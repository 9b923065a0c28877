/*
 * Drives a window whose project is a subfolder of a bigger git repository on a linked Mac, and
 * checks that its changes, files, terminals, git operations and log keep to that folder. Each test
 * builds a LinkedSubfolder, asserts that its session is not null, sets up what the window must
 * have from the start, and then calls show(). Requests go over the link to the daemon and answers
 * come back later, so the tests poll with settleUntil before they read a result. The daemon runs
 * on this same machine, which lets the tests change the repository on disk and look there directly
 * for the effect of an operation.
 */
#include "Files/Diff/DiffDocumentView.h"
#include "Files/Documents/DocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextView.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Files/GitLog/GitLogController.h"
#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "TestSupport/FakeDesktopSettings.h"
#include "Preferences/AppearanceModel.h"
#include "Tolva/LinkedSessionView.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/tests/LinkedStudio.h"
#include "Tolva/tests/Window/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

namespace {

// A Mac linked to this one whose project is the folder "sub" of a larger repository there, with
// changes inside and outside that folder and a shell session in it; and a window here whose
// changes monitor reaches linked projects through that Mac's daemon, as start-up wires it.
struct LinkedSubfolder {
    // Declared before the fixture and so destroyed after it: the fixture's linked sessions and
    // hosts are given this studio's Macs model.
    LinkedStudio studio;
    GitTesting::Repositories repositories;
    // Not the studio's own projectID. The layout sent in the constructor names this project alone,
    // with the subfolder as its path.
    const QUuid daemonProject = QUuid::createUuid();
    // Stays null when the constructor could not reach the daemon or create the shell, which is why
    // each test asserts on it first.
    QUuid session;
    RootFixture fixture;

    // A failed expectation here does not stop the test, as a constructor cannot use the fatal
    // assertions. The early return and the null session carry the failure to the test body.
    LinkedSubfolder() {
        QByteArray lines;
        // Long enough that the editor has to scroll, with a last line, "int line300;", that shows
        // the whole text has arrived.
        for (int line = 1; line <= 300; ++line) lines += "int line" + QByteArray::number(line) + ";\n";
        // These four files are committed; the writes after them touch only the working tree. That
        // leaves a modified and an untracked file inside "sub" (inside.c, new.txt) and the same
        // pair outside it (outside.c, loose.txt), while long.c and deep/kept.txt stay unchanged.
        repositories.repository("repo", {{"sub/inside.c", "int inside;\n"},
                                         {"sub/long.c", lines},
                                         {"sub/deep/kept.txt", "kept\n"},
                                         {"outside.c", "int outside;\n"}});
        repositories.write("repo/sub/inside.c", "int inside = 1;\n");
        repositories.write("repo/sub/new.txt", "new\n");
        repositories.write("repo/outside.c", "int outside = 1;\n");
        repositories.write("repo/loose.txt", "loose\n");
        studio.daemon.request(QStringLiteral(R"({"type":"layout","projects":[{"id":"%1","name":"Sub","path":"%2"}]})")
                                  .arg(JsonCoding::uuidText(daemonProject), folder()));
        // The client is tested first because lists() dereferences it. The session below is created
        // in this project, so the client has to know the project by then.
        EXPECT_TRUE(LinkTesting::eventually([&] { return client() && lists(daemonProject); }));
        if (!client()) return;
        const auto created =
            Testing::resultOf(client()->create(DaemonClient::NewSession::shell(), daemonProject, folder(), 80, 24));
        // A failed creation becomes the null id, and the wait below then runs out and reports it.
        session = created.value_or(QUuid());
        EXPECT_TRUE(LinkTesting::eventually([&] { return client() && client()->sessions().contains(session); }));

        // A second set of linked sessions over the same Macs model as the studio's, so the window
        // has a selection of its own. It is put in place here, before show() loads and opens the
        // fixture.
        fixture.linkedSessions = std::make_shared<LinkedSessions>(*studio.macs, LinkedStudio::tolvad());
        fixture.watchesRepositories = true;
        fixture.localHost = {};
        fixture.hosts.setLinked(*studio.macs);
    }

    DaemonClient* client() const { return studio.client(); }
    // Needs a client: callers check client() before they ask.
    bool lists(const QUuid& project) const {
        const auto& projects = client()->projects();
        return std::any_of(projects.begin(), projects.end(), [&](const auto& info) { return info.id == project; });
    }
    QString folder() const { return repositories.path(QStringLiteral("repo/sub")); }
    QUuid machine() const { return studio.mac.id; }
    // The project as this Mac knows it, made from the daemon's entry and the machine's id. The
    // changes monitor and source control are asked by the id of this project, not by
    // daemonProject. Gives an empty Project when the daemon no longer lists it, and needs a
    // client.
    Project linkedProject() const {
        for (const auto& info : client()->projects())
            if (info.id == daemonProject) return LinkedSessions::project(info, machine());
        return {};
    }

    // The window's root view showing the linked session, its inspector's files loaded.
    RootView& show() {
        // The order counts: the window is loaded and opened, then the session is selected so that
        // the inspector turns to its project, and only then is the inspector declared ready and
        // its content awaited.
        fixture.load();
        RootView& root = fixture.open();
        fixture.linkedSessions->setSelection(WindowLinkedSessions::Target{machine(), session});
        root.setInspectorReady();
        // The content is taken anew at each poll, since an earlier one may have no tree yet. Both
        // the tree's root and the changes must have arrived, because tests read them right after
        // show() without a further wait.
        EXPECT_TRUE(settleUntil(fixture, [&] {
            const SidePanelContent inspector = fixture.regions->sidePanel().content();
            return inspector.tree && inspector.tree->hasLoadedRoot() &&
                   inspector.changes.kind == ChangesState::Kind::ready;
        }));
        return root;
    }
};

// Used to name the entries that were found when a menu expectation fails.
QStringList titles(const QList<MenuEntry>& entries) {
    QStringList out;
    for (const MenuEntry& entry : entries) out << entry.title;
    return out;
}

}  // namespace

TEST(LinkedSubfolder, ShowsOnlyTheChangesInsideTheProjectsFolderOfALargerRepositoryThere) {
    LinkedSubfolder linked;
    ASSERT_FALSE(linked.session.isNull());
    RootView& root = linked.show();
    const SidePanelContent inspector = linked.fixture.regions->sidePanel().content();
    ASSERT_EQ(inspector.kind, SidePanelContent::Kind::panel);
    ASSERT_TRUE(inspector.changes.changes);
    const GitChanges& changes = *inspector.changes.changes;
    // The root is the top of the repository, not the project's folder; the prefix is what leads
    // from one to the other. Paths of changes count from the root, so the file reads
    // "sub/inside.c" and not "inside.c".
    EXPECT_EQ(changes.root, linked.repositories.path(QStringLiteral("repo")));
    EXPECT_EQ(changes.prefix, QStringLiteral("sub"));
    EXPECT_EQ(changes.branch, QStringLiteral("main"));
    QStringList paths;
    for (const LocalChange& change : changes.localChanges()) paths << change.path;
    // Sorted so that the comparison does not depend on the order in which the changes are listed.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"sub/inside.c", "sub/new.txt"})) << "nothing from outside the project's folder";

    // The Changes tab of the window's inspector lists them.
    Platform::UserDefaults defaults(linked.fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, *linked.fixture.regions, defaults);
    window.resize(1100, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    root.showInspector(InspectorTab::changes);
    // The inspector's widget and its inputs follow the model with a delay, so the picture waits
    // until the panel has the tab, the list and the finished changes.
    ASSERT_TRUE(settleUntil(linked.fixture, [&] {
        auto* panel = qobject_cast<InspectorPanel*>(window.inspector());
        return panel && panel->tab() == InspectorTab::changes && panel->changesList() &&
               panel->inputs().changes.kind == ChangesState::Kind::ready;
    }));
    keepPicture(window, QStringLiteral("linked-subfolder-changes"));
}

TEST(LinkedSubfolder, ATerminalInAChosenFolderStartsThereOnThatMacAndIsShown) {
    LinkedSubfolder linked;
    ASSERT_FALSE(linked.session.isNull());
    RootView& root = linked.show();
    SidePanelContent inspector = linked.fixture.regions->sidePanel().content();
    ASSERT_TRUE(linked.fixture.linkedSessions->canCreateDirectories(linked.machine()));
    // Tree paths count from the project's folder, so this is "deep", whereas a change's path would
    // begin with "sub/".
    const auto deep = inspector.tree->node(QStringLiteral("deep"));
    ASSERT_TRUE(deep && deep->isDirectory);
    const FileTreeMenus::Context context{
        *inspector.tree, linked.fixture.regions->sidePanel().actions(inspector), {}, {}, {}};
    const QList<MenuEntry> menu = FileTreeMenus::rowMenu(*deep, context);
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.first().title, QStringLiteral("New Terminal Here")) << titles(menu).join(u',').toStdString();

    // The folder's menu, as the inspector shows it.
    Platform::UserDefaults defaults(linked.fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, *linked.fixture.regions, defaults);
    window.resize(1100, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* shown = FileTreeMenus::makeMenu(menu, &window);
    shown->popup(window.mapToGlobal(QPoint(window.width() - 200, 120)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    keepPicture(*shown, QStringLiteral("linked-subfolder-terminal-menu"));
    shown->close();

    // The entry's action is called directly; the popup above is only for the picture and is
    // already closed.
    menu.first().action();
    // The fixture made one session, so a session with another id is the one the menu started.
    // Empty until the daemon has announced it.
    const auto started = [&]() -> std::optional<QUuid> {
        for (const DaemonClient::Session& session : linked.client()->sessions())
            if (session.id != linked.session) return session.id;
        return std::nullopt;
    };
    ASSERT_TRUE(settleUntil(linked.fixture, [&] { return started().has_value(); })) << "a shell on the other Mac";
    EXPECT_EQ(linked.client()->sessions().value(*started()).project, linked.daemonProject);
    const WindowLinkedSessions::Target target{linked.machine(), *started()};
    // The session appearing in the daemon's list and the window selecting it are separate steps,
    // so each has its own wait.
    ASSERT_TRUE(settleUntil(linked.fixture, [&] { return linked.fixture.linkedSessions->selection() == target; }))
        << "the new shell is the shown session";
    EXPECT_EQ(linked.fixture.linkedSessions->failure(), std::nullopt);

    // The window shows it as a guest terminal, whose shell runs in the chosen folder.
    TerminalSession* terminal = linked.fixture.linkedSessions->terminal(target);
    ASSERT_TRUE(terminal);
    // The keys go to the terminal's view and the result is read from its surface, so both must
    // exist before typing.
    ASSERT_TRUE(settleUntil(linked.fixture, [&] {
        auto* detail = qobject_cast<LinkedSessionView*>(window.detail());
        return detail && terminal->view() && terminal->view()->surface();
    }));
    // The command as typed shows "[$PWD]" on the screen, so only the shell's output can hold the
    // expanded path in brackets. The closing bracket also rules out a folder further down.
    QTest::keyClicks(terminal->view(), QStringLiteral("echo \"[$PWD]\""));
    QTest::keyClick(terminal->view(), Qt::Key_Return);
    const QString folder = QStringLiteral("[") + linked.folder() + QStringLiteral("/deep]");
    // The narrow terminal wraps the path.
    EXPECT_TRUE(settleUntil(linked.fixture, [&] { return screen(*terminal).remove(u'\n').contains(folder); }))
        << screen(*terminal).toStdString();
    keepPicture(window, QStringLiteral("linked-subfolder-terminal"));

    // Without the link the inspector offers no terminal there.
    linked.studio.macs->disconnectMac(linked.machine());
    // The link ends some time after the request, so the two expectations below wait for the
    // sessions to notice.
    ASSERT_TRUE(
        settleUntil(linked.fixture, [&] { return !linked.fixture.linkedSessions->isConnected(linked.machine()); }));
    EXPECT_FALSE(linked.fixture.linkedSessions->canCreateDirectories(linked.machine()));
    EXPECT_FALSE(
        linked.fixture.regions->sidePanel().actions(linked.fixture.regions->sidePanel().content()).newTerminal);
}

TEST(LinkedSubfolder, TheDocumentBesideTheSessionIsKeptWhileItsInputsStayAndMadeAgainWhenTheyChange) {
    LinkedSubfolder linked;
    ASSERT_FALSE(linked.session.isNull());
    // The test keeps a share of the model so that it can open an unrelated document in it later.
    // Both this and the appearance are handed to the fixture before show() opens the window.
    auto documents = std::make_shared<DocumentsModel>();
    linked.fixture.realDocuments = documents;
    // The editor's colours come from the window's look.
    Platform::FakeDesktopSettings desktop;
    AppearanceModel appearance(
        std::make_shared<InMemorySettingsStore>(AppearanceSettings().encoded()), [] { return AppearanceSettings(); },
        linked.fixture.directory.filePath(QStringLiteral("themes")), {}, false, desktop, linked.fixture.executor);
    appearance.setAppliedColors(TerminalTheme::builtIn(QStringLiteral("Default Dark")));
    linked.fixture.appearance = &appearance;
    RootView& root = linked.show();
    Platform::UserDefaults defaults(linked.fixture.directory.filePath(QStringLiteral("defaults.ini")));
    RootWindow window(root, *linked.fixture.regions, defaults);
    window.resize(1100, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Looked up again at each call, because the view may have been replaced since the last one.
    // Null while the detail shows no document.
    const auto editor = [&]() -> CodeNSTextView* {
        auto* detail = qobject_cast<LinkedSessionView*>(window.detail());
        auto* view = detail ? qobject_cast<DocumentView*>(detail->content()) : nullptr;
        return view ? view->findChild<CodeNSTextView*>() : nullptr;
    };
    const auto showing = [&](const QString& text) {
        return settleUntil(linked.fixture, [&] { return editor() && editor()->toPlainText().contains(text); });
    };
    linked.fixture.regions->sidePanel()
        .actions(linked.fixture.regions->sidePanel().content())
        .preview(FileNode{QStringLiteral("long.c"), QStringLiteral("long.c"), false});
    ASSERT_TRUE(showing(QStringLiteral("int line300;"))) << "the previewed file beside the session";
    auto* detail = qobject_cast<LinkedSessionView*>(window.detail());
    // A QPointer turns null when its widget is destroyed, so a view that was deleted and made
    // again cannot pass for the old one, even at the same address.
    const QPointer<QWidget> kept = detail->content();
    CodeNSTextView* text = editor();
    QTextCursor caret = text->textCursor();
    caret.setPosition(1234);
    text->setTextCursor(caret);
    // Scrolled after the caret is set, so that any scrolling that comes with moving the caret is
    // already over.
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
    const int scrolled = text->verticalScrollBar()->value();
    // A new view would start at the top, so a value of zero here would make the later comparison
    // of the scroll prove nothing.
    ASSERT_GT(scrolled, 0);

    // Updates whose inputs are equal: an unrelated document, a new read of the same changes.
    const int before = text->textCursor().position();
    documents->open(DocumentTarget::file(QStringLiteral("/elsewhere"), QStringLiteral("a.c")), QUuid::createUuid());
    linked.fixture.monitor.refresh(linked.linkedProject().id);
    // Events are processed after each update so that work the update has queued runs before the
    // view is checked.
    for (int update = 0; update < 5; ++update) {
        root.update();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(kept) << "an update with equal inputs keeps the document's view";
    EXPECT_EQ(detail->content(), kept.data());
    EXPECT_EQ(editor()->textCursor().position(), before) << "its caret stays";
    EXPECT_EQ(editor()->verticalScrollBar()->value(), scrolled) << "and its scroll";

    // Another file previewed takes the same tab: the view is made again for it.
    linked.fixture.regions->sidePanel()
        .actions(linked.fixture.regions->sidePanel().content())
        .preview(FileNode{QStringLiteral("inside.c"), QStringLiteral("inside.c"), false});
    // The text is that of the working tree there; the committed file has "int inside;".
    ASSERT_TRUE(showing(QStringLiteral("int inside = 1;"))) << "the newly previewed file, not the old one";
    // The editor held in "text" was a child of that view and is gone with it, so from here on it
    // must not be used.
    EXPECT_FALSE(kept) << "the old view went";
    keepPicture(window, QStringLiteral("linked-subfolder-document"));

    // A change's diff beside the session is kept as the project's changes move on, and shows them.
    const auto diff = [&]() -> DiffDocumentView* {
        auto* view = qobject_cast<DocumentView*>(detail->content());
        return view ? view->diff() : nullptr;
    };
    const auto diffShows = [&](const QString& text) {
        return settleUntil(linked.fixture, [&] {
            // The inline view if there is one, otherwise the right-hand side, so the check works
            // in either layout of the diff.
            const CodeTextView* shown =
                diff() ? (diff()->inlineView() ? diff()->inlineView() : diff()->rightView()) : nullptr;
            return shown && shown->textView().toPlainText().contains(text);
        });
    };
    // Kept in a local vector because the iterator found below points into it and is used after the
    // search.
    const std::vector<LocalChange> local =
        linked.fixture.regions->sidePanel().content().changes.changes->localChanges();
    const auto inside =
        std::find_if(local.begin(), local.end(), [](const LocalChange& c) { return c.path == "sub/inside.c"; });
    ASSERT_NE(inside, local.end());
    linked.fixture.regions->sidePanel().actions(linked.fixture.regions->sidePanel().content()).openChange(*inside);
    ASSERT_TRUE(diffShows(QStringLiteral("int inside = 1;"))) << "read there, from the project's folder";
    const QPointer<DiffDocumentView> keptDiff = diff();
    // "int more;" is in no earlier version of the file, so the wait below can only end with the
    // new diff.
    linked.repositories.write("repo/sub/inside.c", "int inside = 2;\nint more;\n");
    linked.fixture.monitor.refresh(linked.linkedProject().id);
    EXPECT_TRUE(diffShows(QStringLiteral("int more;"))) << "the new change, read there";
    EXPECT_TRUE(keptDiff && diff() == keptDiff.data()) << "in the same view";
    keepPicture(window, QStringLiteral("linked-subfolder-diff"));

    // All the project's changes, and none from outside its folder.
    linked.fixture.regions->sidePanel().actions(linked.fixture.regions->sidePanel().content()).openAllChanges();
    // The single file's diff shows "int more;" too, so without this wait for another view the next
    // check could pass on the old one.
    ASSERT_TRUE(settleUntil(linked.fixture, [&] { return diff() && diff() != keptDiff.data(); }));
    ASSERT_TRUE(diffShows(QStringLiteral("int more;"))) << "the project's changes together";
    const CodeTextView* all = diff()->inlineView() ? diff()->inlineView() : diff()->rightView();
    // The word is in the name of outside.c and in both versions of its text, so either would give
    // away a change from outside the folder.
    EXPECT_FALSE(all->textView().toPlainText().contains(QStringLiteral("outside")))
        << all->textView().toPlainText().toStdString();
    keepPicture(window, QStringLiteral("linked-subfolder-all-changes"));
}

// Stage, roll back, commit, delete, push and fetch run there in the project's folder, on its paths
// only; a pull, which would change files outside the folder, is refused.
TEST(LinkedSubfolder, ItsGitOperationsRunThereInsideTheProjectsFolder) {
    LinkedSubfolder linked;
    ASSERT_FALSE(linked.session.isNull());
    GitTesting::Repositories& repositories = linked.repositories;
    // The commit made further down through the daemon needs an author, and the repository's own
    // configuration supplies one.
    repositories.git("repo", {"config", "user.name", "Ann"});
    repositories.git("repo", {"config", "user.email", "ann@example.com"});
    QDir().mkpath(repositories.path(QStringLiteral("origin.git")));
    repositories.git("origin.git", {"init", "-q", "--bare"});
    repositories.git("repo", {"remote", "add", "origin", repositories.path(QStringLiteral("origin.git"))});
    // Pushing with -u gives main an upstream and the remote a first commit, which the push, fetch
    // and pull below build on.
    repositories.git("repo", {"push", "-q", "-u", "origin", "main"});
    linked.show();
    const Project project = linked.linkedProject();
    SourceControlModel& sourceControl = linked.fixture.sourceControl;
    ChangesMonitor& monitor = linked.fixture.monitor;
    // Trimming also takes the leading space of the first line: git's status line " M outside.c" is
    // therefore expected as "M outside.c" below.
    const auto git = [&](const QStringList& arguments) {
        return repositories.git("repo", arguments).trimmed().toStdString();
    };
    // The operation's failure when it ended, after the changes were read again.
    const auto finished = [&]() -> std::optional<std::string> {
        // To be called once after each operation is started. It waits both for the operation to
        // end and for the changes to be ready, so the next step does not begin on a list still
        // being read.
        EXPECT_TRUE(settleUntil(linked.fixture, [&] {
            return !sourceControl.isRunning(project.id) && monitor.state(project.id).kind == ChangesState::Kind::ready;
        }));
        const auto failure = sourceControl.failures().constFind(project.id);
        // No entry for the project means that the operation succeeded.
        if (failure == sourceControl.failures().constEnd()) return std::nullopt;
        return (failure->message + u' ' + failure->details).toStdString();
    };
    using Kind = GitFileChange::Kind;
    // Built by hand, with paths counted from the top of the repository as in the inspector's
    // changes.
    const LocalChange inside{"sub/inside.c", std::nullopt, Kind::modified, std::nullopt};
    const LocalChange added{"sub/new.txt", std::nullopt, Kind::untracked, std::nullopt};

    sourceControl.add({added}, project);
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "sub/new.txt") << "staged";

    sourceControl.rollback({inside}, project, false);
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_EQ(git({"status", "--porcelain", "--", "sub/inside.c"}), "") << "rolled back";

    // The rollback left this file equal to its committed text, so it needs a new change to have
    // something to commit.
    repositories.write("repo/sub/inside.c", "int inside = 3;\n");
    // The same file as "added", but now staged by the first step, so its kind is no longer
    // untracked.
    const LocalChange staged{"sub/new.txt", std::nullopt, Kind::added, std::nullopt};
    // The commit takes its message from here, by the project's id; the subject read back from git
    // below confirms it.
    sourceControl.setMessages({{project.id, QStringLiteral("Inside only")}});
    // One of these files is staged and the other is not, and both have to end up in the commit.
    sourceControl.commit({inside, staged}, project, {});
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_EQ(git({"show", "--name-only", "--format=%s", "HEAD"}), "Inside only\n\nsub/inside.c\nsub/new.txt")
        << "only the checked files";
    EXPECT_EQ(git({"status", "--porcelain"}), "M outside.c\n?? loose.txt") << "nothing outside the folder";

    repositories.write("repo/sub/gone.txt", "gone\n");
    sourceControl.deleteFiles({{"sub/gone.txt", std::nullopt, Kind::untracked, std::nullopt}}, project);
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_FALSE(QFile::exists(repositories.path(QStringLiteral("repo/sub/gone.txt")))) << "deleted there";

    // The result is read from the bare repository itself, not from what the pushing side believes.
    sourceControl.pushCurrentBranch(false, project);
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_EQ(repositories.git("origin.git", {"log", "-1", "--format=%s", "main"}).trimmed(), "Inside only")
        << "pushed";

    sourceControl.fetch(project);
    EXPECT_EQ(finished(), std::nullopt);
    EXPECT_EQ(sourceControl.notices().value(project.id), QStringLiteral("Fetched."));

    sourceControl.updateProject(project, GitUpdateMethod::merge);
    // After the push both sides have the same commits, so the failure cannot come from a conflict.
    EXPECT_NE(finished(), std::nullopt) << "a pull changes the whole tree: refused there";
    EXPECT_EQ(git({"status", "--porcelain"}), "M outside.c\n?? loose.txt");
}

// The project's log, a commit's files and a file's history are read there, in the project's folder.
TEST(LinkedSubfolder, ItsLogAndAFilesHistoryAreReadThereInTheProjectsFolder) {
    LinkedSubfolder linked;
    ASSERT_FALSE(linked.session.isNull());
    GitTesting::Repositories& repositories = linked.repositories;
    // The -a option takes tracked files only, so this commit holds inside.c and outside.c but
    // neither new.txt nor loose.txt.
    repositories.git("repo", {"commit", "-qam", "both"});
    repositories.write("repo/outside.c", "int outside = 2;\n");
    // Touches nothing in "sub", so this newest commit must be absent from both logs below.
    repositories.git("repo", {"commit", "-qam", "outside only"});
    linked.show();
    // The log controllers are not the window's: they are made here and given the linked Mac's host
    // to read through.
    const std::shared_ptr<WorkspaceHost> host = linked.studio.macs->workspaceHost(linked.machine());
    ASSERT_TRUE(host);
    const QString top = repositories.path(QStringLiteral("repo"));
    // The subjects in the controller's order, newest first, joined as in "both,first".
    const auto subjects = [&](const GitLogController& log) {
        QStringList out;
        for (const GitCommit& commit : log.commits()) out << commit.subject;
        return out.join(u',').toStdString();
    };
    const auto loaded = [&](const GitLogController& log) {
        return settleUntil(linked.fixture, [&] { return log.hasLoaded() && !log.isLoading(); });
    };

    GitLogFilter projectLog;
    // A filter's path counts from the top of the repository, not from the project's folder.
    projectLog.path = QStringLiteral("sub");
    const auto log = std::make_shared<GitLogController>(top, projectLog);
    log->load(QStringLiteral("state"), QStringLiteral("sub"), host);
    ASSERT_TRUE(loaded(*log));
    EXPECT_FALSE(log->failed());
    // Of the three commits, "outside only" is left out because it changed nothing in the folder.
    EXPECT_EQ(subjects(*log), "both,first") << "the commits of the folder";
    ASSERT_FALSE(log->commits().empty());
    const GitCommit both = log->commits().front();
    log->loadDetails(both, QStringLiteral("sub"), host);
    // Details arrive later than the commits and are kept by the commit's hash.
    ASSERT_TRUE(settleUntil(linked.fixture, [&] { return log->details().contains(both.hash); }));
    QStringList files;
    for (const GitFileChange& file : log->details().value(both.hash).files) files << file.path;
    // The commit also changed outside.c, which must not be listed here.
    EXPECT_EQ(files, QStringList{"sub/inside.c"}) << "its files in the folder, by the repository's paths";

    GitLogFilter fileHistory;
    // A single file this time, still named from the top of the repository. Its history has the
    // same two commits as the folder's, since each of them touched it.
    fileHistory.path = QStringLiteral("sub/inside.c");
    fileHistory.branch = GitLogFilter::Head{};
    fileHistory.follows = true;
    const auto history = std::make_shared<GitLogController>(top, fileHistory);
    history->load(QStringLiteral("state"), QStringLiteral("sub"), host);
    ASSERT_TRUE(loaded(*history));
    EXPECT_FALSE(history->failed());
    EXPECT_EQ(subjects(*history), "both,first");
}
