/*
 * Checks how PhoneLayout turns a ProjectsModel into one layout for each machine, and how it
 * carries out a phone's session edits on that model. Both tests keep their library in memory:
 * model() wraps it unread, and load() has to run before PhoneLayout gives a layout or accepts an
 * edit, so each test also tries the unread state. Edits answer through a QFuture<bool> that
 * finished() waits for. That answer tells only whether the edit counts as done, so the tests read
 * the model afterwards to see what changed.
 */
#include "Projects/ProjectsModel.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "Projects/tests/ProjectsTesting.h"
#include "Tolva/Phone/PhoneLayout.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using SessionEdit = TerminalDaemonRecords::SessionEdit;

// The library waits in the store and the model comes back unread, which lets a test look at it
// before calling load().
std::unique_ptr<ProjectsModel> model(ProjectLibrary library) {
    auto projects =
        std::make_unique<ProjectsModel>(std::make_shared<InMemoryProjectStore>(std::move(library)),
                                        std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(QDir::homePath()));
    return projects;
}

// A timeout is recorded as a failure but does not stop the calling test, because EXPECT_TRUE goes
// on where ASSERT_TRUE would return.
void load(ProjectsModel& projects) {
    const auto loading = projects.load();
    EXPECT_TRUE(Testing::eventually([&] { return loading.isFinished(); }));
}

// Every project has an icon to offer.
std::optional<SharedProjectIcon> anyIcon(const Project&) {
    // The two images hold different bytes, so their digests reveal a light and a dark icon that
    // were swapped.
    return SharedProjectIcon{ProjectIconImage(QByteArrayLiteral("light")), ProjectIconImage(QByteArrayLiteral("dark"))};
}

// Callers assert this before they read result(), which would block the test's thread for as long
// as the edit has no result.
bool finished(const QFuture<bool>& edit) {
    return Testing::eventually([&] { return edit.isFinished(); });
}

}  // namespace

TEST(PhoneLayout, EachMachineGetsItsProjectsWithTheirSessionsTasksAndIcons) {
    QTemporaryDir work;
    QTemporaryDir worktree;
    const QUuid remoteMachine = QUuid::createUuid();
    const Project local = makeProject(QStringLiteral("App"), work.path());
    Project remote =
        makeProject(QStringLiteral("Server"), QStringLiteral("/srv"), Project::Kind::folder, remoteMachine);
    // A closed project is still sent to the phone, marked by isClosed, rather than left out.
    remote.closedAt = QDateTime::currentDateTime();
    Session resumable = makeSession(local.id, work.path());
    // The last value differs from the session's own directory, so the check of resume->directory
    // below can tell which of the two is used.
    resumable.agent = AgentConversation{AgentKind::claude, QStringLiteral("abc"), QStringLiteral("Fix it"),
                                        QStringLiteral("/elsewhere")};
    resumable.name = QStringLiteral("mine");
    Session unresumable = makeSession(local.id, work.path());
    unresumable.agent = AgentConversation{AgentKind::claude, QStringLiteral("-x"), std::nullopt, std::nullopt};
    ProjectTask ready = makeTask(local.id, worktree.path());
    // This folder is never created, so the task comes out as "failed", while the task on the
    // existing worktree folder has no state.
    ProjectTask missing = makeTask(local.id, worktree.filePath(QStringLiteral("gone")));
    Session inTask = makeSession(local.id, worktree.path(), ready.id);
    // The library lists only App and Server as projects, yet the Terminals project comes out as
    // well, ahead of App.
    const Session terminal = makeSession(Project::terminalID(), QDir::homePath());
    auto projects = model({{local, remote}, {resumable, unresumable, inTask, terminal}, {ready, missing}});
    EXPECT_FALSE(PhoneLayout::build(*projects, anyIcon)) << "nothing before the library is read";
    load(*projects);

    const auto layouts = PhoneLayout::build(*projects, anyIcon);
    ASSERT_TRUE(layouts);
    ASSERT_EQ(layouts->size(), 2u);
    // Layouts are keyed by machine: std::nullopt is this one, and another goes by its id. A
    // missing key makes at() throw, which fails the test.
    const PhoneLayout::Layout& here = layouts->at(std::nullopt);
    ASSERT_EQ(here.size(), 2u);
    EXPECT_EQ(here[0].id, Project::terminalID());
    EXPECT_FALSE(here[0].icon) << "the Terminals project never carries an icon";
    ASSERT_EQ(here[0].sessions.size(), 1u);
    EXPECT_EQ(here[0].sessions[0].id, terminal.id);

    const auto& app = here[1];
    EXPECT_EQ(app.icon->hash, ProjectIconImage::digest("light"));
    EXPECT_EQ(app.iconDark->hash, ProjectIconImage::digest("dark"));
    EXPECT_FALSE(app.isClosed);
    // Sessions keep the order of the library, so 0, 1 and 2 are resumable, unresumable and inTask.
    ASSERT_EQ(app.sessions.size(), 3u);
    EXPECT_EQ(app.sessions[0].name, QStringLiteral("mine"));
    ASSERT_TRUE(app.sessions[0].resume);
    EXPECT_EQ(app.sessions[0].resume->title, QStringLiteral("Fix it"));
    EXPECT_EQ(app.sessions[0].resume->directory, work.path()) << "the session's own directory";
    EXPECT_FALSE(app.sessions[0].resume->command.isEmpty());
    EXPECT_FALSE(app.sessions[1].resume) << "no resume command for that conversation";
    EXPECT_FALSE(app.sessions[1].name);
    EXPECT_FALSE(app.sessions[2].resume);
    EXPECT_EQ(app.sessions[2].task, ready.id);
    ASSERT_EQ(app.tasks.size(), 2u);
    EXPECT_EQ(app.tasks[0].state, std::nullopt) << "a ready task has no state";
    EXPECT_EQ(app.tasks[1].state, QStringLiteral("failed"));

    const PhoneLayout::Layout& there = layouts->at(remoteMachine);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_TRUE(there[0].isClosed);
    EXPECT_EQ(there[0].path, QStringLiteral("/srv"));
}

TEST(PhoneLayout, EditsFromAPhone) {
    const Project project = makeProject(QStringLiteral("App"), QDir::homePath());
    Session session = makeSession(project.id, QDir::homePath());
    session.name = QStringLiteral("old");
    Platform::FakeMainExecutor executor;

    // This model is never loaded. The edit must still finish, with false, so that whoever asked
    // gets an answer.
    auto unloaded = model({{project}, {session}, {}});
    const auto early =
        PhoneLayout::applySessionEdit(SessionEdit::rename(QStringLiteral("new")), session.id, unloaded.get(), executor);
    ASSERT_TRUE(finished(early));
    EXPECT_FALSE(early.result()) << "not done before the library is read";

    auto projects = model({{project}, {session}, {}});
    load(*projects);
    struct Case {
        const char* what;
        SessionEdit edit;
        QUuid session;
        std::optional<QString> name;
    };
    // The cases run in order on one model. An unknown session counts as done and leaves "old"
    // alone, " build " is trimmed to "build", and three spaces trim to nothing, which removes the
    // name that the case before had set.
    const Case cases[] = {
        {"a session no longer there", SessionEdit::rename(QStringLiteral("x")), QUuid::createUuid(), "old"},
        {"a rename", SessionEdit::rename(QStringLiteral(" build ")), session.id, "build"},
        {"a rename to spaces clears the name", SessionEdit::rename(QStringLiteral("   ")), session.id, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto edit = PhoneLayout::applySessionEdit(c.edit, c.session, projects.get(), executor);
        ASSERT_TRUE(finished(edit)) << c.what;
        EXPECT_TRUE(edit.result()) << c.what;
        // Looks at the real session, not c.session, so the first case also proves that an unknown
        // id touches nothing else.
        EXPECT_EQ(projects->session(session.id)->name, c.name) << c.what;
    }

    // A window that closes at once: done at the first look, with no round waited out.
    QObject::connect(projects.get(), &ProjectsModel::closeRequestChanged, projects.get(), [&] {
        // Plays the window's part by agreeing to the close. The signal brings no request along, so
        // the current one is read, and nothing happens if there is none.
        if (projects->closeRequest()) projects->closeSessions(projects->closeRequest()->sessionIDs);
    });
    const auto close = PhoneLayout::applySessionEdit(SessionEdit::close(), session.id, projects.get(), executor);
    ASSERT_TRUE(finished(close));
    EXPECT_TRUE(close.result());
    EXPECT_FALSE(projects->session(session.id));
    // A further look at the session would still be queued here, since nothing in this test
    // advances the fake clock.
    EXPECT_EQ(executor.pendingCount(), 0u);
}
