/*
 * Tests worktree tasks from naming to deletion against real git repositories in a temporary home,
 * with small shell scripts in git's place where a failure or a delay is wanted. The fixture is
 * also the launcher of the models it builds, so a launch by a model lands in a vector that the
 * tests read. Calls on the model return futures, and `waitFor` brings their results back to the
 * test thread; tests about overlapping work hold a future back and wait for it later. Paths,
 * branch names and launch ids come from state in the fixture, so a model has to be built before a
 * request can name its project. The tests at the end need no fixture and check setup files and
 * git's failure text alone.
 */
#include "ProjectsTesting.h"

#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/WatchedFifo.h"
#include "Platform/UserDefaults.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/TaskSetup.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaCore/TaskNaming.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// Cuts the long time-outs of worktree creation short, so a hanging git ends soon.
class ShortTimeouts final : public WorkspaceGit {
public:
    explicit ShortTimeouts(std::shared_ptr<WorkspaceGit> host) : host_(std::move(host)) {}
    // Plain queries keep the time-out they came with; the cut applies to `gitOperation` alone.
    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        return host_->git(arguments, directory, timeout, input);
    }
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override {
        // A limit of 300 or more becomes 2.0 and a smaller one passes unchanged. A script that
        // sleeps for 30 is thus given up on long before it wakes, and the test sees the time-out
        // path.
        return host_->gitOperation(arguments, directory, timeout >= 300 ? 2.0 : timeout, input);
    }

private:
    std::shared_ptr<WorkspaceGit> host_;
};

// Being the launcher itself, the fixture must outlive the models that hold a reference to it. It
// does, because the tests keep their models in local variables.
class WorktreeTaskTest : public TemporaryHome, public ProjectsModel::Launcher {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        repo = makeRepository("repo");
    }

    // Builds a new value for each call, so a test can swap the git under an existing model by
    // assigning the result to `worktreeTasks`. Without an argument the host runs its default git.
    WorktreeTaskGit tasksGit(std::shared_ptr<WorkspaceGit> host = std::make_shared<LocalWorkspaceHost>()) const {
        return WorktreeTaskGit(std::move(host), WorktreeTaskGit::worktreesDirectory());
    }

    // A loaded model over an in-memory library holding the repository as a git project.
    std::unique_ptr<ProjectsModel> model(const QString& projectFolder,
                                         std::shared_ptr<WorkspaceGit> host = std::make_shared<LocalWorkspaceHost>()) {
        // A new id on each call, and `project` and `store` are overwritten too. Requests must
        // therefore read `project.id` after this method has returned, and `store` belongs to the
        // latest model.
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("repo");
        project.path = projectFolder;
        project.kind = Project::Kind::git;
        project.addedAt = QDateTime::currentDateTime();
        // Kept in the fixture as well as handed to the model, so a test can compare what was saved
        // with what the model reports. The library starts with one project and its other two lists
        // empty.
        store = std::make_shared<CountingStore>(ProjectLibrary{{project}, {}, {}});
        auto built = std::make_unique<ProjectsModel>(store, std::make_shared<PlainFolderResolver>(),
                                                     QUrl::fromLocalFile(home()), *this);
        // Set before loading, so the model has the test's git in place by the time anything can
        // ask for a worktree.
        built->worktreeTasks = tasksGit(std::move(host));
        waitFor(built->load());
        return built;
    }

    // A stand-in git: the script's body runs for "worktree add", the real git for anything else.
    QString standInGit(const QString& body) const {
        // The counter gives each script a folder of its own: the first is bin/1/git, the next
        // bin/2/git, so a table of cases can hold several at once. The host's four words before
        // git's arguments make "worktree" the fifth and "add" the sixth. A body that doesn't exit
        // falls through to the real git, which the retry test relies on for its second attempt.
        const QString script = path(QStringLiteral("bin/%1/git").arg(++standIns));
        // The host puts "-C <folder> -c core.quotePath=false" before git's own arguments.
        write(script, ("#!/bin/sh\nif [ \"$5\" = worktree ] && [ \"$6\" = add ]; then\n" + body +
                       "\nfi\nexec /usr/bin/git \"$@\"\n")
                          .toUtf8());
        // A freshly written file has no execute permission, and the host has to start it as a
        // program.
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        return script;
    }

    // The porcelain form prints a "worktree" line, a "HEAD" line and a "branch" line for a
    // checkout on a branch, which the tests search as plain text.
    QString worktreeList() const { return git(repo, {"worktree", "list", "--porcelain"}); }

    // Records each launch; one with an agent or a setup waits under `launchedID`.
    std::optional<QUuid> launchAgent(std::optional<AgentKind> agent, const QString& prompt,
                                     const std::optional<QString>& setup) override {
        // Recorded before the early return, so a launch with neither agent nor setup counts too,
        // and an empty `launches` means the launcher wasn't called at all.
        launches.push_back({agent, prompt, setup});
        if (!agent && !setup) return std::nullopt;
        return launchedID;
    }

    struct Launch {
        std::optional<AgentKind> agent;
        QString prompt;
        std::optional<QString> setup;
    };
    QString repo;
    Project project;
    std::shared_ptr<CountingStore> store;
    std::vector<Launch> launches;
    // One id serves all launches of a test, so the session under it is looked up before a second
    // task is launched.
    QUuid launchedID = QUuid::createUuid();
    // Mutable because `standInGit` is const yet has to number its scripts.
    mutable int standIns = 0;
};

// Checks which folder each fact comes from. The first path is the main checkout and the second the
// checkout that was asked about, so the two differ for a linked worktree alone. A subfolder is
// reported apart from the checkout's root, and the setup command is read from that root.
TEST_F(WorktreeTaskTest, RepositoryFacts) {
    QDir().mkpath(repo + "/src");
    git(repo, {"branch", "feature"});
    git(repo, {"worktree", "add", "-q", path("linked"), "feature"});
    const QString detached = makeRepository("detached");
    // HEAD now names a commit and no branch, so the current branch is expected to be empty while
    // "main" is still listed.
    git(detached, {"checkout", "-q", "--detach"});
    const QString empty = path("empty");
    QDir().mkpath(empty);
    // Before the first commit HEAD already names "main" although no such branch exists, hence a
    // current branch beside an empty branch list.
    git(empty, {"init", "-q", "-b", "main"});
    const QString separate = path("separate");
    QDir().mkpath(separate);
    // Leaves a .git file in the folder that points elsewhere. The expected paths show that the
    // checkout is reported, not the directory holding git's data.
    git(separate, {"init", "-q", "-b", "main", "--separate-git-dir", path("separate.git")});
    QDir().mkpath(path("plain"));
    // Left uncommitted, so the linked worktree has no such file and its expected setup is empty.
    // The spaces around the command are trimmed.
    write(repo + "/tolva.json", R"({"setup": " make setup "})");

    struct Case {
        const char* name;
        QString folder;
        std::optional<TaskRepository> expected;
    };
    const std::vector<Case> cases = {
        {"main checkout", repo, TaskRepository{repo, repo, "", "main", {"feature", "main"}, "make setup"}},
        {"linked worktree", path("linked"),
         TaskRepository{repo, path("linked"), "", "feature", {"feature", "main"}, {}}},
        {"subfolder", repo + "/src", TaskRepository{repo, repo, "src", "main", {"feature", "main"}, "make setup"}},
        {"separate git directory", separate, TaskRepository{separate, separate, "", "main", {}, {}}},
        {"detached HEAD", detached, TaskRepository{detached, detached, "", std::nullopt, {"main"}, {}}},
        {"no commits", empty, TaskRepository{empty, empty, "", "main", {}, {}}},
        {"no repository", path("plain"), std::nullopt},
    };
    // Hides the fixture's `git` helper for the rest of the test, so repositories have to be
    // prepared above this line.
    const WorktreeTaskGit git = tasksGit();
    for (const Case& c : cases) EXPECT_EQ(waitFor(git.repository(c.folder)), c.expected) << c.name;
    // With no current branch known, the base falls back to HEAD, which also works for a detached
    // checkout.
    EXPECT_EQ(TaskRepository{}.defaultBase(), "HEAD");
    EXPECT_EQ((TaskRepository{repo, repo, "", "main", {}, {}}.name()), "repo");
}

TEST_F(WorktreeTaskTest, CreateTaskMakesTheWorktreeCopiesIncludedFilesAndLaunches) {
    QDir().mkpath(repo + "/app");
    write(repo + "/.gitignore", "*.env\nbuild/\nlinks/\n");
    write(repo + "/tolva.json", R"({"setup": ["npm ci", "", "make"]})");
    // A file is copied if it matches here and git ignores it as well. untracked.txt matches here
    // but no ignore rule, so it must stay behind; tracked.env matches both but is already in the
    // index.
    write(repo + "/.worktreeinclude", "*.env\nbuild/\nuntracked.txt\ntracked.env\nlinks/\n");
    write(repo + "/tracked.env", "tracked\n");
    // The force flag is needed because tracked.env matches the "*.env" ignore rule, and git
    // refuses to add an ignored file without it.
    git(repo, {"add", "-f", ".gitignore", "tolva.json", ".worktreeinclude", "tracked.env"});
    git(repo, {"commit", "-q", "-m", "setup"});
    // Makes the checkout differ from the commit. If copying replaced the file git had checked out,
    // the worktree would hold this text and not "tracked".
    write(repo + "/tracked.env", "changed in the checkout\n");
    write(repo + "/local.env", "secret\n");
    write(repo + "/build/deep/with space.env", "spaced\n");
    // A newline within a name would break a file list that is split by lines, so this copy
    // succeeds only if names are separated in another way.
    write(repo + "/build/new\nline.env", "newline\n");
    write(repo + "/untracked.txt", "not ignored\n");
    ::chmod(QFile::encodeName(repo + "/local.env").constData(), 0600);
    QDir().mkpath(repo + "/links");
    // The relative target is the point: the same link text leads to the README beside whichever
    // checkout holds it. A link rewritten to an absolute path would still lead back to `repo`.
    QFile::link("../README", repo + "/links/readme");

    // The project is a subfolder of the repository. The worktree still covers the whole
    // repository, and "app" returns as the task's subdirectory and at the end of the session's
    // directory.
    auto tasks = model(repo + "/app");
    const NewTaskRequest request{project.id, "  Fix the login page\n", AgentKind::codex, {}, {}, {}, true};
    const auto created = waitFor(tasks->createTask(request));
    ASSERT_TRUE(created);

    const QString worktree = home() + "/.tolva/worktrees/repo/fix-the-login-page";
    EXPECT_EQ(created->path, worktree);
    EXPECT_EQ(created->branch, "tolva/fix-the-login-page");
    EXPECT_EQ(created->name, "Fix the login page");
    EXPECT_EQ(created->base, "main");
    EXPECT_EQ(created->subdirectory, "app");
    // The newline and "HEAD" after the path pin down its end, so a longer name such as one ending
    // in "-2" couldn't match by accident.
    EXPECT_TRUE(worktreeList().contains("worktree " + worktree + "\nHEAD ")) << worktreeList().toStdString();
    EXPECT_TRUE(worktreeList().contains("branch refs/heads/tolva/fix-the-login-page"));
    // A finished task has no entry among the states; an entry would mean it is still being
    // prepared or has failed. The pending launch must be gone too, having been handed to the
    // launcher.
    EXPECT_TRUE(tasks->taskStates().isEmpty());
    EXPECT_TRUE(tasks->pendingLaunches().isEmpty());

    EXPECT_EQ(read(worktree + "/local.env"), "secret\n");
    // Qt keeps one hex digit each for owner, user, group and others, so the mask compares all of
    // them. Mode 0600 shows as 0x6000 in the owner's digit, and a copy made with default
    // permissions would open the file to more readers.
    EXPECT_EQ(QFileInfo(worktree + "/local.env").permissions() & 0x7777,
              QFileInfo(repo + "/local.env").permissions() & 0x7777);
    EXPECT_EQ(read(worktree + "/build/deep/with space.env"), "spaced\n");
    EXPECT_EQ(read(worktree + "/build/new\nline.env"), "newline\n");
    EXPECT_EQ(read(worktree + "/tracked.env"), "tracked\n") << "git's checked-out copy is kept";
    EXPECT_FALSE(QFileInfo::exists(worktree + "/untracked.txt")) << "untracked but not ignored";
    EXPECT_EQ(QFileInfo(worktree + "/links/readme").symLinkTarget(), worktree + "/README") << "a link stays a link";

    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].agent, AgentKind::codex);
    EXPECT_EQ(launches[0].prompt, "Fix the login page");
    // The blank entry in the middle of the setup array is dropped; kept, it would leave "npm ci &&
    // && make", a syntax error for the shell.
    EXPECT_EQ(launches[0].setup, "npm ci && make");
    // The model files the session under the id the launcher returned, which ties the waiting
    // terminal to its task.
    const auto session = tasks->session(launchedID);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->task, created->id);
    EXPECT_EQ(session->projectID, project.id);
    EXPECT_EQ(session->directory, worktree + "/app");
    EXPECT_EQ(tasks->selectionRequest()->sessionID, launchedID);
    EXPECT_EQ(store->library().tasks, (QList<ProjectTask>{*created}));

    // The same description again takes the next free name.
    const auto again = waitFor(tasks->createTask(request));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->branch, "tolva/fix-the-login-page-2");
}

TEST_F(WorktreeTaskTest, CopyingKeepsExistingTargetsAndNeverWritesThroughLinks) {
    write(repo + "/.gitignore", "*.env\nout/\n");
    write(repo + "/.worktreeinclude", "*.env\nout/\n");
    git(repo, {"add", ".gitignore", ".worktreeinclude"});
    git(repo, {"commit", "-q", "-m", "ignore"});
    write(repo + "/keep.env", "from the checkout\n");
    write(repo + "/out/escape.env", "must stay inside\n");
    const QString destination = path("destination");
    const QString outside = path("outside");
    QDir().mkpath(outside);
    write(destination + "/keep.env", "already here\n");
    // The parent folder is the trap here: out/escape.env doesn't exist yet in the destination, but
    // creating it by its plain path would follow this link and put the file into `outside`.
    QFile::link(outside, destination + "/out");

    waitFor(tasksGit().copyIncludedFiles(repo, destination));
    EXPECT_EQ(read(destination + "/keep.env"), "already here\n");
    EXPECT_FALSE(QFileInfo::exists(outside + "/escape.env")) << "written through a link out of the worktree";
}

// Git's answer names what it likes: a FIFO is not copied nor waited on, a link to a device is
// copied as the link it is, a file as a file.
TEST_F(WorktreeTaskTest, CopyingPassesOverWhatIsNoRegularFileOrLink) {
    write(repo + "/.gitignore", "*.env\n");
    write(repo + "/.worktreeinclude", "*.env\n");
    git(repo, {"add", ".gitignore", ".worktreeinclude"});
    git(repo, {"commit", "-q", "-m", "ignore"});
    write(repo + "/plain.env", "plain\n");
    // Opening a FIFO for reading blocks until a writer comes, so a copy that opened it would hang.
    // The watcher lets the test report this as a failed expectation through its `rescues` count.
    Testing::WatchedFifo pipe(repo + "/pipe");
    ASSERT_TRUE(pipe.isMade());
    QFile::link("/dev/zero", repo + "/zero");
    // Answers "check-ignore" wherever it stands among the arguments and passes other commands on
    // to the real git. It first drains its input, so the caller isn't cut off while still writing
    // names, and then prints three names separated by NUL. Of these, "pipe" and "zero" match no
    // pattern, which forces the copying to judge the file types for itself.
    const QString answering = path("bin/answering/git");
    write(answering, "#!/bin/sh\nfor a; do [ \"$a\" = check-ignore ] && { cat >/dev/null; printf "
                     "'pipe\\0zero\\0plain.env\\0'; exit 0; }; done\n"
                     "exec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(answering, QFile::permissions(answering) | QFile::ExeOwner);
    const QString destination = path("destination");
    QDir().mkpath(destination);

    waitFor(tasksGit(std::make_shared<LocalWorkspaceHost>(answering)).copyIncludedFiles(repo, destination));
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the FIFO was waited on";
    EXPECT_EQ(read(destination + "/plain.env"), "plain\n");
    EXPECT_FALSE(QFileInfo::exists(destination + "/pipe"));
    // The link is recreated and its target is not read; reading /dev/zero would never come to an
    // end.
    EXPECT_EQ(QFileInfo(destination + "/zero").symLinkTarget(), "/dev/zero");
}

TEST_F(WorktreeTaskTest, CopyingStopsAtTheLimit) {
    write(repo + "/.gitignore", "many/\n");
    write(repo + "/.worktreeinclude", "many/\n");
    // The loop includes the limit itself and so makes one file more than may be copied. With a
    // limit of 3 it would make files 0 to 3, four in all, and three would have to arrive.
    for (int i = 0; i <= WorktreeTaskGit::copyLimit; ++i) {
        QFile file(repo + QStringLiteral("/many/%1").arg(i, 5, 10, QChar(u'0')));
        QDir().mkpath(repo + "/many");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString destination = path("destination");
    QDir().mkpath(destination);
    waitFor(tasksGit().copyIncludedFiles(repo, destination));
    // An exact count shows that files up to the limit are still copied, and that going over it
    // doesn't turn the whole copy down.
    EXPECT_EQ(QDir(destination + "/many").entryList(QDir::Files).size(), WorktreeTaskGit::copyLimit);
}

TEST_F(WorktreeTaskTest, TheSidebarClosesATasksTerminalsPausesAndDeletesItKeepingAnUnmergedBranch) {
    auto tasks = model(repo);
    const auto task = waitFor(tasks->createTask({project.id, "Unmerged work", {}, {}, {}, {}, false}));
    ASSERT_TRUE(task);
    write(task->path + "/work.txt", "work\n");
    git(task->path, {"add", "work.txt"});
    // The commit leaves the worktree clean but puts its branch ahead of main. Deletion can then
    // take the folder while the branch still holds work found nowhere else.
    git(task->path, {"commit", "-q", "-m", "work"});
    const Session terminal =
        waitFor(tasks->addSession(QUrl::fromLocalFile(task->path + "/"), task->id, std::nullopt, QUuid::createUuid()));
    Platform::UserDefaults defaults(path("defaults.ini"));
    // Time moves only when the test calls `advance`, so the state between closing the terminals
    // and deleting the task can be looked at without a race.
    Platform::FakeMainExecutor executor;
    IndicatorClock clock(executor);
    Platform::FakeDesktopSettings desktop;
    ScriptedAlerts alerts;
    // A program runs in the task's terminal.
    struct Busy : ProjectsSidebar::Source {
        QUuid terminal;
        explicit Busy(QUuid terminal) : terminal(terminal) {}
        // Reports just the task's terminal as busy, which is what turns on the running-program
        // part of the question.
        bool isBusy(const QUuid& id) const override { return id == terminal; }
    } busy(terminal.id);
    ProjectsSidebar sidebar(*tasks, busy, defaults, clock, desktop);
    sidebar.setTaskExecutor(executor);

    sidebar.perform({SidebarCommand::Kind::deleteTask, task->id, {}, {}, {}, {}, std::nullopt, std::nullopt});
    // The command starts work that goes through git, so the alert isn't up yet when `perform`
    // returns.
    Testing::eventually([&] { return alerts.up(); });
    ASSERT_TRUE(alerts.up());
    // A clean worktree, but a program runs in its terminal.
    EXPECT_EQ(alerts.up()->title, "Delete \u201C" + task->name + "\u201D?");
    // The flags stand for no changes in the worktree and a program still running. Building the
    // expected text from the same type keeps this test independent of the wording.
    EXPECT_EQ(alerts.up()->message, (TaskDeletionRequest{*task, false, true}.message()));
    alerts.answer(QStringLiteral("Delete Task"));
    // The first step after the answer is closing the session. The task itself must still be there,
    // since the executor's time hasn't moved.
    Testing::eventually([&] { return !tasks->session(terminal.id); });
    EXPECT_FALSE(tasks->session(terminal.id));
    EXPECT_TRUE(tasks->task(task->id)) << "deleted before the pause";

    executor.advance(std::chrono::milliseconds(500));
    // Waits for both effects together, because the alert about the branch follows the deletion and
    // isn't bound to the same turn of the event loop.
    Testing::eventually([&] { return !tasks->task(task->id) && alerts.up(); });
    ASSERT_TRUE(alerts.up());
    EXPECT_EQ(alerts.up()->title, "Kept the Branch \u201C" + task->branch + "\u201D");
    EXPECT_FALSE(QFileInfo::exists(task->path));
    // Keeping the branch is an outcome the user is told about, not a failure, so the model's error
    // stays empty.
    EXPECT_EQ(tasks->error(), std::nullopt);
}

TEST_F(WorktreeTaskTest, DeletingTasks) {
    auto tasks = model(repo);
    const auto merged = waitFor(tasks->createTask({project.id, "Merged work", {}, {}, {}, {}, false}));
    const auto unmerged = waitFor(tasks->createTask({project.id, "Unmerged work", {}, {}, {}, {}, false}));
    const auto byHand = waitFor(tasks->createTask({project.id, "Removed by hand", {}, {}, {}, {}, false}));
    ASSERT_TRUE(merged && unmerged && byHand);
    // The message is evaluated only when the expectation fails, so the first state is not looked
    // up in an empty map.
    EXPECT_TRUE(tasks->taskStates().isEmpty()) << tasks->taskStates().begin()->message.toStdString();
    write(unmerged->path + "/work.txt", "work\n");
    git(unmerged->path, {"add", "work.txt"});
    git(unmerged->path, {"commit", "-q", "-m", "work"});
    // An untracked file is enough to count as a change. The unmerged task is the opposite case: it
    // has a commit of its own but nothing uncommitted, so it reports false.
    write(merged->path + "/scratch", "untracked\n");
    EXPECT_EQ(waitFor(tasks->taskHasChanges(merged->id)), true);
    EXPECT_EQ(waitFor(tasks->taskHasChanges(unmerged->id)), false);
    QDir(byHand->path).removeRecursively();
    // With the folder gone there is nothing to compare, and the answer is empty, which is distinct
    // from a clean false.
    EXPECT_EQ(waitFor(tasks->taskHasChanges(byHand->id)), std::nullopt);

    // The untracked file doesn't stop the deletion; asking the user about changes is left to the
    // caller, as the sidebar does. The branch goes as well, since it has no commit that main
    // lacks.
    EXPECT_EQ(waitFor(tasks->deleteTask(merged->id)), TaskDeletion::deleted());
    EXPECT_EQ(waitFor(tasks->deleteTask(unmerged->id)), TaskDeletion::branchKept(unmerged->branch));
    EXPECT_EQ(waitFor(tasks->deleteTask(byHand->id)), TaskDeletion::deleted());
    for (const auto& task : {*merged, *unmerged, *byHand}) {
        EXPECT_FALSE(QFileInfo::exists(task.path));
        // Matters most for the task removed by hand: git goes on listing a worktree whose folder
        // has vanished until its record is cleared.
        EXPECT_FALSE(worktreeList().contains(task.path)) << worktreeList().toStdString();
    }
    const QString branches = git(repo, {"branch", "--format=%(refname:short)"});
    EXPECT_EQ(branches, "main\n" + unmerged->branch + "\n");
    EXPECT_TRUE(tasks->tasks().isEmpty());
    EXPECT_EQ(tasks->sessions().size(), 0);
}

TEST_F(WorktreeTaskTest, ATaskBeingPreparedIsNotDeleted) {
    // The script writes nothing and hangs until the shortened time-out ends it. The checks on a
    // task in preparation have to run within that time.
    auto tasks =
        model(repo, std::make_shared<ShortTimeouts>(std::make_shared<LocalWorkspaceHost>(standInGit("sleep 30"))));
    // Not waited for here. The task appears in the list before git is done, and the loop below
    // runs events until it does.
    const auto creation = tasks->createTask({project.id, "Slow", {}, {}, {}, {}, false});
    while (tasks->tasks().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QUuid id = tasks->tasks()[0].id;
    EXPECT_EQ(waitFor(tasks->deleteTask(id)), TaskDeletion::failed("The task is still being prepared."));
    waitFor(tasks->retryTask(id));
    EXPECT_EQ(tasks->taskStates().value(id), TaskState::preparing()) << "a retry while preparing returns at once";
    const auto created = waitFor(creation);
    // A worktree that couldn't be made still yields a task. The failure sits in its state, so the
    // user can retry or delete it.
    ASSERT_TRUE(created);
    EXPECT_EQ(tasks->taskStates().value(id), TaskState::failed("git couldn't create the worktree."));
    // Still a single task: the refused deletion didn't remove it and the early retry didn't add
    // another.
    EXPECT_EQ(tasks->tasks().size(), 1);
}

TEST_F(WorktreeTaskTest, GitFailuresBecomeTheTasksState) {
    struct Case {
        const char* name;
        QString gitProgram;
        QString message;
    };
    // The message comes from git's error output, even if git had to be stopped after writing it.
    // Hint lines are skipped and the rest trimmed, so "error: bad  " between two hints becomes
    // "error: bad". With no output there is nothing to quote, and a general sentence takes its
    // place.
    const std::vector<Case> cases = {
        {"hangs after writing", standInGit("echo 'fatal: stuck on the lock' >&2; sleep 30"),
         "fatal: stuck on the lock"},
        {"fails with hints", standInGit("printf 'hint: try again\\nerror: bad  \\nhint: later\\n' >&2; exit 1"),
         "error: bad"},
        {"fails silently", standInGit("exit 3"), "git couldn't create the worktree."},
    };
    for (const Case& c : cases) {
        auto tasks = model(repo, std::make_shared<ShortTimeouts>(std::make_shared<LocalWorkspaceHost>(c.gitProgram)));
        const auto created = waitFor(tasks->createTask({project.id, c.name, AgentKind::claude, {}, {}, {}, false}));
        ASSERT_TRUE(created) << c.name;
        EXPECT_EQ(tasks->taskStates().value(created->id), TaskState::failed(c.message)) << c.name;
        EXPECT_TRUE(tasks->pendingLaunches().contains(created->id)) << c.name << ": kept for a retry";
        // The vector is shared by all cases, so a launch by an earlier one would show up here as
        // well.
        EXPECT_TRUE(launches.empty()) << c.name;
    }
}

TEST_F(WorktreeTaskTest, WithoutGitNothingRunsAndTheTaskSaysSo) {
    auto tasks = model(repo);
    const auto created = waitFor(tasks->createTask({project.id, "Works", {}, {}, {}, {}, false}));
    ASSERT_TRUE(created);

    // The task was made with a working git; from here on the program can't be started. The retry
    // fails at its first question about the repository, which is why the message speaks of the
    // repository and not of git.
    tasks->worktreeTasks = tasksGit(std::make_shared<LocalWorkspaceHost>(path("no/such/git")));
    waitFor(tasks->retryTask(created->id));
    EXPECT_EQ(tasks->taskStates().value(created->id), TaskState::failed("“repo” isn't a Git repository."));

    // Facts written by hand skip that question, so the calls below reach their own git command and
    // report that git couldn't be run.
    const TaskRepository facts{repo, repo, "", "main", {"main"}, {}};
    ProjectTask second = *created;
    second.path += "-other";
    const auto added = waitFor(tasks->worktreeTasks->createWorktree(second, facts));
    EXPECT_EQ(added, std::unexpected(TaskError{"Couldn't run git."}));
    EXPECT_EQ(waitFor(tasks->worktreeTasks->removeWorktree(*created, repo)),
              std::unexpected(TaskError{"Couldn't run git."}));
    // Without a repository no task is made, and the reason goes to the model's error. When the
    // worktree itself fails, as in the tests above, a task is returned that carries the reason.
    EXPECT_EQ(waitFor(tasks->createTask({project.id, "Never", {}, {}, {}, {}, false})), std::nullopt);
    EXPECT_EQ(tasks->error(), ProjectsError::taskFailed("“repo” isn't a Git repository."));
}

// A setup file that names a pipe, made in the new worktree right after git, is not waited on:
// the task is launched all the same, without a setup command.
TEST_F(WorktreeTaskTest, ASetupFileThatIsAPipeIsNotWaitedOn) {
    // The path has to be known before the task exists because the script puts the link there. It
    // follows from the description: "Slow setup" gives the folder slow-setup.
    const QString setupFile = home() + "/.tolva/worktrees/repo/slow-setup/tolva.json";
    Testing::WatchedFifo pipe(path("pipe"));
    ASSERT_TRUE(pipe.isMade());
    auto tasks =
        model(repo, std::make_shared<LocalWorkspaceHost>(standInGit("/usr/bin/git \"$@\" || exit 1; ln -s '" +
                                                                    path("pipe") + "' '" + setupFile + "'; exit 0")));
    waitFor(tasks->createTask({project.id, "Slow setup", AgentKind::claude, {}, {}, {}, true}));
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the setup file was waited on";
    // Guards the test itself: without the link there would be no pipe to wait on, and the
    // expectations around it would pass without proving anything.
    EXPECT_TRUE(QFileInfo(setupFile).isSymLink()) << "the stand-in git made the link";
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].setup, std::nullopt);
}

// A task removed while git looked at its repository leaves no state behind.
TEST_F(WorktreeTaskTest, ARetryWhoseTaskWentAwayWritesNothing) {
    // The failing script leaves a task in the failed state, ready to be retried.
    auto tasks = model(repo, std::make_shared<LocalWorkspaceHost>(standInGit("exit 1")));
    const auto created = waitFor(tasks->createTask({project.id, "Gone", {}, {}, {}, {}, false}));
    ASSERT_TRUE(created);
    const QString gate = home() + "/go";
    const QString stalled = path("bin/stalled/git");
    // Blocks on whatever command it is given until the gate file appears, then fails. The test can
    // thereby fix the order: the retry begins, the project goes, and git answers last.
    write(stalled, ("#!/bin/sh\nwhile [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexit 1\n").toUtf8());
    QFile::setPermissions(stalled, QFile::permissions(stalled) | QFile::ExeOwner);
    tasks->worktreeTasks = tasksGit(std::make_shared<LocalWorkspaceHost>(stalled));

    const auto retry = tasks->retryTask(created->id);
    // The state changes before git has answered, so the user sees the retry at once.
    EXPECT_EQ(tasks->taskStates().value(created->id), TaskState::preparing());
    waitFor(tasks->removeProject(project.id));
    write(gate, "");
    // The checks below mean something only after the retry has run to its end, since that is when
    // a late failure could write a state for a task that is gone.
    waitFor(retry);
    EXPECT_TRUE(tasks->tasks().isEmpty());
    EXPECT_FALSE(tasks->taskStates().contains(created->id));
}

TEST_F(WorktreeTaskTest, RetryAfterAFailureReusesTheBranchAndLaunches) {
    // The first attempt does all of git's work and then claims to have failed, so a branch is left
    // behind. Once the file "fixed" exists in the home folder, the test in front succeeds and the
    // script goes on to the real git.
    const QString program = standInGit("[ -e \"$HOME/fixed\" ] || { git \"$@\" >/dev/null 2>&1; "
                                       "echo 'fatal: first try fails' >&2; exit 1; }");
    auto tasks = model(repo, std::make_shared<LocalWorkspaceHost>(program));
    const auto created = waitFor(tasks->createTask({project.id, "Try twice", AgentKind::claude, {}, {}, {}, false}));
    ASSERT_TRUE(created);
    EXPECT_EQ(tasks->taskStates().value(created->id), TaskState::failed("fatal: first try fails"));
    // The failed attempt made the worktree and its branch; a user cleans the folder away.
    git(repo, {"worktree", "remove", "--force", created->path});
    write(home() + "/fixed", "");
    // Asking git to create the branch again would fail because it already exists, so success here
    // shows that the retry checks out the existing one.
    waitFor(tasks->retryTask(created->id));
    EXPECT_TRUE(tasks->taskStates().isEmpty());
    // One launch for two attempts: the failed one held its launch back, and the retry used it with
    // the original prompt.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].prompt, "Try twice");
    EXPECT_TRUE(worktreeList().contains("branch refs/heads/tolva/try-twice"));
}

TEST_F(WorktreeTaskTest, OptionLikeBranchesAndBasesNeverReachGitAsOptions) {
    git(repo, {"branch", "other"});
    git(repo, {"commit", "-q", "--allow-empty", "-m", "second"});
    // Remembered so that the test can tell if a misread "--force" or "--detach" moved main or its
    // branch.
    const QString mainBefore = git(repo, {"rev-parse", "main"});
    auto tasks = model(repo);
    const auto forced =
        waitFor(tasks->createTask({project.id, "x", {}, QStringLiteral("--force"), QStringLiteral("main"), {}, false}));
    ASSERT_TRUE(forced);
    EXPECT_EQ(tasks->taskStates().value(forced->id), TaskState::failed("“--force” isn't a valid branch name."));
    const auto detached = waitFor(tasks->createTask({project.id, "y", {}, {}, QStringLiteral("--detach"), {}, false}));
    ASSERT_TRUE(detached);
    EXPECT_EQ(tasks->taskStates().value(detached->id), TaskState::failed("“--detach” isn't a valid base."));
    EXPECT_EQ(git(repo, {"rev-parse", "main"}), mainBefore);
    EXPECT_FALSE(QFileInfo::exists(forced->path));

    // A hand-edited path that looks like an option is only ever a path to git.
    ProjectTask odd = *detached;
    // A relative path, so it depends on the working directory. With that set to the repository, it
    // names the folder holding "keep", which would be lost if removal took the path at its word.
    odd.path = QStringLiteral("--force");
    odd.branch = QStringLiteral("tolva/none");
    write(repo + "/--force/keep", "kept\n");
    const QString saved = QDir::currentPath();
    QDir::setCurrent(repo);
    const auto removed = waitFor(tasks->worktreeTasks->removeWorktree(odd, repo));
    // The working directory belongs to the whole process, so it is restored before anything is
    // checked; otherwise later tests would run inside this repository.
    QDir::setCurrent(saved);
    EXPECT_FALSE(removed.has_value());
    EXPECT_EQ(read(repo + "/--force/keep"), "kept\n");
}

TEST_F(WorktreeTaskTest, TaskNaming) {
    const QString folder = WorktreeTaskGit::worktreesDirectory() + "/repo";
    // Exists on disk with no task or branch behind it. A name has to be free in three places: the
    // paths of known tasks, the disk and the repository's branches.
    QDir().mkpath(folder + "/left-on-disk");
    // "tolva/login" doesn't clash with the typed "feature/login": a typed branch is used without
    // the prefix, and its last part names the folder.
    const TaskRepository facts{repo, repo, "", "main", {"main", "tolva/taken-branch", "tolva/login"}, {}};
    const TaskRepository detached{repo, repo, "", std::nullopt, {}, {}};
    const QString forty(40, u'a');
    struct Case {
        const char* name;
        QString description;
        std::optional<QString> branch;
        std::optional<QString> base;
        std::optional<QString> fallback;
        QSet<QString> paths;
        QString folderName;  // empty: one of the built-in words
        QString branchName;
        QString baseName;
        QString taskName;
    };
    // A description gives at most six words, so "one two three four five six seven" loses its last
    // in the folder but not in the task's name. A number is added after any shortening: forty
    // letters plus "-2" make 42. A proposed name is used whole, here 50 characters, but "../x"
    // would leave the folder and is passed over for a built-in word.
    const std::vector<Case> cases = {
        {"plain",
         "Fix the login page",
         {},
         {},
         {},
         {},
         "fix-the-login-page",
         "tolva/fix-the-login-page",
         "main",
         "Fix the login page"},
        {"taken by a task",
         "Fix the login page",
         {},
         {},
         {},
         {folder + "/fix-the-login-page"},
         "fix-the-login-page-2",
         "tolva/fix-the-login-page-2",
         "main",
         "Fix the login page"},
        {"taken on disk",
         "Left on disk",
         {},
         {},
         {},
         {},
         "left-on-disk-2",
         "tolva/left-on-disk-2",
         "main",
         "Left on disk"},
        {"taken by a branch",
         "Taken branch",
         {},
         {},
         {},
         {},
         "taken-branch-2",
         "tolva/taken-branch-2",
         "main",
         "Taken branch"},
        {"typed branch", "Anything", " feature/login\t", {}, {}, {}, "login", "feature/login", "main", "Anything"},
        {"empty base", "Base", {}, "", {}, {}, "base", "tolva/base", "main", "Base"},
        {"typed base kept as typed", "Base", {}, " v1 ", {}, {}, "base", "tolva/base", " v1 ", "Base"},
        {"Cyrillic", "Привет мир", {}, {}, {}, {}, "privet-mir", "tolva/privet-mir", "main", "Привет мир"},
        {"long",
         "one two three four five six seven",
         {},
         {},
         {},
         {},
         "one-two-three-four-five-six",
         "tolva/one-two-three-four-five-six",
         "main",
         "one two three four five six seven"},
        {"long and taken",
         forty,
         {},
         {},
         {},
         {folder + "/" + forty},
         forty + "-2",
         "tolva/" + forty + "-2",
         "main",
         forty},
        {"fallback",
         " \n ",
         {},
         {},
         "proposed-name-that-is-longer-than-forty-characters",
         {},
         "proposed-name-that-is-longer-than-forty-characters",
         "tolva/proposed-name-that-is-longer-than-forty-characters",
         "main",
         "proposed-name-that-is-longer-than-forty-characters"},
        {"fallback leaving the folder", "", {}, {}, "../x", {}, "", "", "main", ""},
        {"no words", " \n ", {}, {}, {}, {}, "", "", "main", ""},
    };
    const WorktreeTaskGit git = tasksGit();
    for (const Case& c : cases) {
        // Only works out the names and reserves nothing: two cases above both get "base", with no
        // "-2" for the second.
        const ProjectTask task = git.makeTask(c.description, c.branch, c.base, project.id, facts, c.paths, c.fallback);
        const QString name = task.path.section(u'/', -1);
        // Comparing the whole path with the folder plus its last part proves that the task lies
        // directly inside; a path with ".." in between would fail here.
        EXPECT_EQ(task.path, folder + "/" + name) << c.name;
        if (c.folderName.isEmpty()) {
            // Any word of the list will do, as the test doesn't depend on which one is picked.
            EXPECT_TRUE(TaskNaming::words().contains(name)) << c.name << ": " << name.toStdString();
            EXPECT_EQ(task.branch, TaskNaming::branchPrefix + name) << c.name;
            EXPECT_EQ(task.name, name) << c.name;
        } else {
            EXPECT_EQ(name, c.folderName) << c.name;
            EXPECT_EQ(task.branch, c.branchName) << c.name;
            EXPECT_EQ(task.name, c.taskName) << c.name;
        }
        EXPECT_EQ(task.base, c.baseName) << c.name;
    }
    EXPECT_EQ(git.makeTask("x", {}, {}, project.id, detached, {}, {}).base, "HEAD");
}

TEST(TaskSetupTest, SetupCommands) {
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray contents;
        std::optional<QString> command;
    };
    // An array counts only if all its entries are strings; one number voids the whole of it. Blank
    // entries are dropped, and if nothing is left the result is no command, not an empty one.
    const std::vector<Case> cases = {
        {"string", R"({"setup": "  make setup \n"})", "make setup"},
        {"array", R"({"setup": ["npm ci", "  ", "make"], "other": 1})", "npm ci && make"},
        {"only empty strings", R"({"setup": ["", " "]})", std::nullopt},
        {"number", R"({"setup": 3})", std::nullopt},
        {"mixed array", R"({"setup": ["a", 1]})", std::nullopt},
        {"not JSON", "setup: make", std::nullopt},
        {"top-level array", R"(["make"])", std::nullopt},
        {"null", R"({"setup": null})", std::nullopt},
    };
    for (const Case& c : cases) {
        QFile file(folder.filePath("tolva.json"));
        // The same file serves all cases, so it is truncated; the end of a longer earlier text
        // would otherwise spoil the next one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        // Closing flushes the text to disk before it is read back by path.
        file.close();
        EXPECT_EQ(TaskSetup::command(folder.path()), c.command) << c.name;
    }
    EXPECT_EQ(TaskSetup::command(folder.filePath("missing")), std::nullopt);
    // A single quote can't stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again.
    EXPECT_EQ(shellCommand("echo 'hi'"), "sh -c 'echo '\\''hi'\\'''");
}

// "tolva.json" is the repository's to make: a FIFO, a device or a folder in its place gives no
// command, without waiting on the FIFO or reading without end, and so does a file too large.
TEST(TaskSetupTest, OnlyARegularFileOfModestSizeNamesACommand) {
    enum class Made { fifo, linkToFifo, linkToZero, folder, tooLarge };
    for (const Made made : {Made::fifo, Made::linkToFifo, Made::linkToZero, Made::folder, Made::tooLarge}) {
        QTemporaryDir folder;
        const QString file = folder.filePath(TaskSetup::fileName);
        // Filled in the two FIFO cases alone. Declared after the folder, it is destroyed first,
        // while the folder is still there.
        std::optional<Testing::WatchedFifo> pipe;
        if (made == Made::fifo) pipe.emplace(file);
        // The name itself is a link here, so a look at its own type wouldn't reveal the pipe; what
        // it leads to counts.
        if (made == Made::linkToFifo) {
            pipe.emplace(folder.filePath("pipe"));
            ASSERT_TRUE(QFile::link(folder.filePath("pipe"), file));
        }
        if (made == Made::linkToZero) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file));
        }
        if (made == Made::folder) {
            ASSERT_TRUE(QDir().mkdir(file));
        }
        if (made == Made::tooLarge) {
            // Valid JSON all the same: the command and then spaces.
            const QByteArray setup = R"({"setup": "make"})";
            // The 17 bytes of JSON are padded to one byte over the limit, so size is the single
            // reason to refuse it. The file closes at the end of this block, before the command is
            // read.
            QFile big(file);
            ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.write(setup) == setup.size() &&
                        big.write(QByteArray(TaskSetup::sizeLimit + 1 - setup.size(), ' ')) > 0);
        }
        EXPECT_EQ(TaskSetup::command(folder.path()), std::nullopt) << int(made);
        if (pipe) {
            pipe->passed();
            EXPECT_EQ(pipe->rescues(), 0) << "waited on the FIFO";
        }
    }
}

TEST(GitRunTest, FailureText) {
    // Lines are trimmed before the "hint:" check, so the indented hint is dropped as well. Text of
    // hints or blank lines alone gives an empty result, which lets the caller put a general
    // message in its place.
    EXPECT_EQ((GitRun{1, {}, "  hint: a\n fatal: no  \n\nhint: b\n"}.failureText()), "fatal: no");
    EXPECT_EQ((GitRun{1, {}, "hint: only hints\n"}.failureText()), "");
    EXPECT_EQ((GitRun{1, {}, "\n"}.failureText()), "");
}

}  // namespace
