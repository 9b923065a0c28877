/*
 * Runs the model's git entry points on real repositories and checks both the model's state and
 * what git reports afterwards. A test prepares its repository with plain git commands, has the
 * fixture watch it so that its changes are read, starts an operation and calls finish() before it
 * looks at failures, notices, messages or dialogs. Two tests put a scripted host in place of the
 * real one, to see exact arguments or to decide when an answer arrives. The Trash tests redirect
 * XDG_DATA_HOME, which belongs to the whole process.
 */
#include "Files/tests/SourceControl/SourceControlTesting.h"

#include <QScopeGuard>

using namespace std::chrono_literals;

namespace {

// A branch without an upstream; a test that pushes to one sets it afterwards.
GitBranchList::Branch localBranch(const QString& name) {
    GitBranchList::Branch branch;
    branch.name = name;
    branch.refname = QStringLiteral("refs/heads/") + name;
    return branch;
}

}  // namespace

TEST(SourceControlOperations, FetchingShowsItsNoticeForFourSeconds) {
    SourceControlFixture fixture;
    fixture.repositories.repository("work", {{"a.txt", "a\n"}});
    // A bare repository next to the working one serves as the remote, so fetching and pushing need
    // no network.
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    fixture.git("work", {"remote", "add", "origin", fixture.repositories.path("origin")});
    fixture.git("work", {"push", "-q", "origin", "main"});
    const Project project = fixture.watched("work");
    fixture.model.fetch(project);
    fixture.finish(project);
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    EXPECT_EQ(fixture.model.notices().value(project.id), "Fetched.");
    // The two steps bracket the limit: at 3999 ms the notice still shows, one millisecond later it
    // is gone.
    fixture.executor.advance(3999ms);
    EXPECT_EQ(fixture.model.notices().value(project.id), "Fetched.");
    fixture.executor.advance(1ms);
    EXPECT_FALSE(fixture.model.notices().contains(project.id));
}

TEST(SourceControlOperations, ARefusedCheckoutOffersToCarryTheChangesAcross) {
    SourceControlFixture fixture;
    fixture.featureAndALocalChange();
    const Project project = fixture.watched("repo");

    fixture.model.checkout(localBranch("feature"), {"main", "feature"}, project);
    fixture.finish(project);
    // Fatal, because the next line looks into the dialog; the details of the failure tell why git
    // refused.
    ASSERT_TRUE(fixture.model.dialog()) << fixture.model.failures().value(project.id).details.toStdString();
    const auto* offer = std::get_if<GitDialog::SmartCheckout>(&fixture.model.dialog()->shown);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->name, "feature");
    EXPECT_EQ(offer->arguments, GitOperations::checkoutArguments(localBranch("feature"), {"main", "feature"}));
    // The offer doesn't replace the failure: both stand until the next operation succeeds.
    EXPECT_EQ(fixture.model.failures().value(project.id).hint,
              "Your local changes would be overwritten. Commit or roll them back first.");

    // Takes the refused checkout's own arguments from the offer, as accepting the dialog would.
    fixture.model.smartCheckout(offer->arguments, project);
    fixture.finish(project);
    EXPECT_FALSE(fixture.model.failures().contains(project.id))
        << fixture.model.failures().value(project.id).details.toStdString();
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "feature");
    // The index holds the feature branch's text, with "one" and "10", while the file read below
    // also has the local "ten". The change has thus come across unstaged. This call goes to the
    // repositories directly because the fixture's git() trims the output.
    EXPECT_EQ(fixture.repositories.git("repo", {"show", ":a.txt"}), numberedLines("one", "10"));
    QFile carried(fixture.repositories.path("repo/a.txt"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_EQ(carried.readAll(), numberedLines("one", "ten")) << "the local change came along";
    // Carrying the change across must not leave a stash entry behind.
    EXPECT_EQ(fixture.git("repo", {"stash", "list"}), "");
}

TEST(SourceControlOperations, DeletingABranchThatIsNotMergedAsksAgain) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    // The topic branch gets a commit that main lacks, which makes git refuse a plain delete. Main
    // is checked out again because git doesn't delete the current branch.
    fixture.git("repo", {"checkout", "-q", "-b", "topic"});
    fixture.repositories.write("repo/b.txt", "b\n");
    fixture.git("repo", {"add", "b.txt"});
    fixture.git("repo", {"commit", "-qm", "topic"});
    fixture.git("repo", {"checkout", "-q", "main"});
    const Project project = fixture.watched("repo");

    fixture.model.deleteBranch(localBranch("topic"), false, project);
    fixture.finish(project);
    // The refusal comes back as a question with the force flag set to true, and not as a failure.
    EXPECT_EQ(fixture.model.dialog(), (GitDialog{project, GitDialog::DeleteBranch{localBranch("topic"), true}}));
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    // Git indents the name with two spaces; the fixture's git() trims them. The refused delete has
    // left the branch in place.
    EXPECT_EQ(fixture.git("repo", {"branch", "--list", "topic"}), "topic");

    // The forced delete that a yes to the dialog stands for.
    fixture.model.deleteBranch(localBranch("topic"), true, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.git("repo", {"branch", "--list", "topic"}), "");
    EXPECT_TRUE(fixture.model.failures().isEmpty());
}

TEST(SourceControlOperations, DeletingARemoteBranchOnARemoteNamedLikeAnOption) {
    SourceControlFixture fixture;
    fixture.repositories.repository("work", {{"a.txt", "a\n"}});
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    // Written straight into the config, so that "-x" never has to pass as an argument of "git
    // remote add".
    fixture.git("work", {"config", "remote.-x.url", fixture.repositories.path("origin")});
    // The "--" lets git read "-x" as the remote. The bare repository gets two branches: main, and
    // "gone", which is to be deleted.
    fixture.git("work", {"push", "-q", "--", "-x", "main", "main:refs/heads/gone"});
    const Project project = fixture.watched("work");
    GitBranchList::Branch branch;
    branch.name = QStringLiteral("-x/gone");
    // The refs/remotes/ prefix marks the branch as a remote one, so the delete has to reach the
    // remote "-x" and its branch "gone".
    branch.refname = QStringLiteral("refs/remotes/-x/gone");

    fixture.model.deleteBranch(branch, false, project);
    fixture.finish(project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    // Asks the remote repository itself, since that is where the branch has to vanish.
    EXPECT_EQ(fixture.git("origin", {"for-each-ref", "--format=%(refname:short)", "refs/heads"}), "main");
}

TEST(SourceControlOperations, NamesThatLookLikeOptionsStayNames) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("repo", {"branch", "victim"});
    fixture.git("repo", {"tag", "kept"});
    // An uncommitted change that a forced checkout would throw away.
    fixture.repositories.write("repo/a.txt", "local\n");
    const Project project = fixture.watched("repo");
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    // Passed on bare, the names would turn into commands such as "git branch -D victim", "git
    // checkout -f" and "git tag -d kept".
    const Case cases[] = {
        // As options these would delete the branch, drop the local change, delete the tag.
        {"a new branch \"-D\" from victim", [&] { fixture.model.createBranch("-D", "victim", false, project); }},
        {"a checkout of \"-f\"", [&] { fixture.model.checkout(QStringLiteral("-f"), project); }},
        {"a new branch checked out from \"-f\"", [&] { fixture.model.createBranch("x", "-f", true, project); }},
        {"a tag \"-d\" at kept", [&] { fixture.model.createTag("-d", std::nullopt, "kept", project); }},
        {"a merge of \"--abort\"", [&] { fixture.model.merge("--abort", project); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        fixture.finish(project);
        // The cases run one after another in the same repository, so each has to fail and leave
        // branch, tag, change and current branch as they were for the next.
        EXPECT_TRUE(fixture.model.failures().contains(project.id)) << "git refused the name";
        EXPECT_EQ(fixture.git("repo", {"branch", "--list", "victim"}), "victim");
        EXPECT_EQ(fixture.git("repo", {"tag", "--list", "kept"}), "kept");
        // Git prints " M a.txt", changed but not staged; the leading space is lost to trimming.
        EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M a.txt");
        EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "main");
    }
}

TEST(SourceControlOperations, CommittingTakesTheMessageAndUndoingGivesItBack) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.repositories.write("repo/a.txt", "changed\n");
    fixture.repositories.write("repo/new.txt", "new\n");
    const Project project = fixture.watched("repo");
    // Two changes, the edited a.txt and the unversioned new.txt; both go into the commit.
    const std::vector<LocalChange> changes = fixture.monitor.changes().value(project.id).localChanges();
    ASSERT_EQ(changes.size(), 2u);
    // Blank lines and spaces around the text are there to be trimmed before the commit.
    fixture.model.setMessages({{project.id, "\n  Second commit \n\n"}});
    fixture.model.commit(changes, project, CommitOptions{true, false});
    fixture.finish(project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    // One line feed ends the stored message and git log adds the other. Untrimmed output is needed
    // to see this.
    EXPECT_EQ(fixture.repositories.git("repo", {"log", "-1", "--format=%B"}), "Second commit\n\n");
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "");
    // A successful commit uses up the draft, so the key itself is gone.
    EXPECT_FALSE(fixture.model.messages().contains(project.id));

    GitCommit older;
    // The hash of the commit before the latest. Undoing is refused unless the given commit is
    // still HEAD, which keeps a stale view from dropping another commit.
    older.hash = fixture.git("repo", {"rev-parse", "HEAD~1"});
    GitCommit latest;
    latest.hash = fixture.git("repo", {"rev-parse", "HEAD"});
    fixture.model.undoCommit(older, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.model.failures().value(project.id).message,
              "This is no longer the latest commit, so nothing was changed.");
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), latest.hash);

    // Moves HEAD back to the parent, keeps the changes in the index and puts the commit's message
    // back as the draft.
    fixture.model.undoCommit(latest, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), older.hash);
    EXPECT_EQ(fixture.model.messages().value(project.id), "Second commit");
    // Two spaces after the M mean staged: the first column is set and the second is blank.
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M  a.txt\nA  new.txt") << "the changes stay staged";
}

TEST(SourceControlOperations, EntryPointsRunTheirExactArguments) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    // Kept so that each case can return to the real repository after its scripted run.
    const std::shared_ptr<WorkspaceHost> local = fixture.host;
    const auto scripted = std::make_shared<GitTesting::ScriptedGit>();
    scripted->answer = [](const QStringList& arguments) -> std::optional<std::optional<GitRun>> {
        // HEAD is reported as c1, which makes c1 the latest commit for the reword cases and c2 an
        // older one.
        if (arguments == QStringList{"rev-parse", "--verify", "-q", "HEAD"}) return GitRun{0, "c1\n", ""};
        return std::nullopt;
    };
    const auto commit = [](const char* hash) {
        GitCommit commit;
        commit.hash = hash;
        return commit;
    };
    GitBranchList::Branch login = localBranch("login");
    // The remote is what stands before the first slash; the rest, "feature/login", is the branch
    // there, slash included.
    login.upstream = "origin/feature/login";
    struct Run {
        QStringList arguments;
        std::optional<QByteArray> input;
        bool operator==(const Run&) const = default;
    };
    // A case with an empty list of runs expects the request to end without any changing command,
    // as for a blank message or an empty selection.
    struct Case {
        const char* name;
        std::function<void()> start;
        std::vector<Run> runs;  // the runs that change the repository
    };
    SourceControlModel& model = fixture.model;
    // The order in which a log lists commits. Cherry-pick has to reverse it, so that c1 is applied
    // before the commits built on it; revert takes it as it is.
    const std::vector<GitCommit> newestFirst{commit("c3"), commit("c2"), commit("c1")};
    // Setting core.editor to "true" makes git accept its prepared message instead of waiting for
    // an editor. Forcing puts "-f" after the subcommand, so "checkout -q main" becomes "checkout
    // -f -q main", and an empty list becomes "-f" alone. A tag's message keeps its spaces and
    // gains a line feed, while a reword is trimmed first.
    const Case cases[] = {
        {"cherry-pick applies the oldest first",
         [&] { model.cherryPick(newestFirst, project); },
         {{{"-c", "core.editor=true", "cherry-pick", "c1", "c2", "c3"}, {}}}},
        {"revert undoes the newest first",
         [&] { model.revert(newestFirst, project); },
         {{{"-c", "core.editor=true", "revert", "--no-edit", "c3", "c2", "c1"}, {}}}},
        {"nothing to cherry-pick", [&] { model.cherryPick({}, project); }, {}},
        {"reset keeping changes",
         [&] { model.reset("c2", GitResetMode::keep, project); },
         {{{"reset", "-q", "--keep", "c2", "--"}, {}}}},
        {"a new branch checked out",
         [&] { model.createBranch("b", std::nullopt, true, project); },
         {{{"checkout", "-q", "-b", "b"}, {}}}},
        {"a new branch from a start",
         [&] { model.createBranch("b", "v1", true, project); },
         {{{"checkout", "-q", "-b", "b", "v1"}, {}}}},
        {"a forced checkout",
         [&] { model.forceCheckout({"checkout", "-q", "main"}, project); },
         {{{"checkout", "-f", "-q", "main"}, {}}}},
        {"a forced checkout of nothing", [&] { model.forceCheckout({}, project); }, {{{"-f"}, {}}}},
        {"a push to a slashed upstream",
         [&] { model.push(login, project); },
         {{{"push", "--end-of-options", "origin", "login:refs/heads/feature/login"}, {}}}},
        {"no remote to publish to", [&] { model.push(localBranch("new"), project); }, {}},
        {"an annotated tag",
         [&] { model.createTag("v1", " notes ", "c1", project); },
         {{{"tag", "-a", "-F", "-", "--end-of-options", "v1", "c1"}, " notes \n"}}},
        {"a lightweight tag",
         [&] { model.createTag("v1", "", "c1", project); },
         {{{"tag", "--end-of-options", "v1", "c1"}, {}}}},
        {"a reword, trimmed",
         [&] { model.reword(commit("c1"), "\n new words \n", project); },
         {{{"commit", "--amend", "--only", "-F", "-"}, "new words\n"}}},
        {"a reword of nothing but spaces", [&] { model.reword(commit("c1"), "  \n ", project); }, {}},
        {"a reword of an older commit", [&] { model.reword(commit("c2"), "words", project); }, {}},
        {"a skipped commit",
         [&] { model.skipCommit(project); },
         {{{"-c", "core.editor=true", "rebase", "--skip"}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Swapped in once the project's changes have been read, and with the calls of the previous
        // case cleared, so that just this case's commands are compared.
        fixture.host = scripted;
        scripted->calls.clear();
        c.start();
        fixture.finish(project);
        std::vector<Run> runs;
        // Commands without an operation, such as the question for HEAD, are left out; the table
        // lists those that change the repository.
        for (const auto& call : scripted->calls)
            if (call.operation) runs.push_back({call.arguments, call.input});
        EXPECT_EQ(runs, c.runs);
        // The read after the run went to the stand-in; the next case starts from the repository again.
        fixture.host = local;
        // The real host has to be back before this read. An operation needs the project's changes,
        // so the next case waits until they are there.
        fixture.monitor.refresh(project.id);
        ASSERT_TRUE(fixture.settle([&] { return fixture.monitor.changes().contains(project.id); }));
    }
}

TEST(SourceControlOperations, AmendTakesTheLastMessageAndGivesTheDraftBack) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    // Answered at once, so the last message arrives when the posted work runs.
    const auto scripted = std::make_shared<GitTesting::ScriptedGit>();
    // One answer for each case below, as every switch to amending asks for the last message once.
    scripted->answers.push_back(GitRun{0, "first\n\n", ""});
    scripted->answers.push_back(GitRun{0, "first\n\n", ""});
    scripted->answers.push_back(GitRun{0, "first\n\n", ""});
    fixture.host = scripted;
    SourceControlModel& model = fixture.model;
    const auto message = [&] { return model.messages().value(project.id); };
    struct Case {
        const char* name;
        std::optional<QString> draft;
        std::optional<QString> typed;  // while the last message is on its way
        QString amending;
        std::optional<QString> afterwards;
    };
    const Case cases[] = {
        {"an empty field", std::nullopt, std::nullopt, "first", std::nullopt},
        {"a draft", "draft", std::nullopt, "first", "draft"},
        {"typing meanwhile", std::nullopt, "typed", "typed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole map, so that nothing of the previous case's message remains.
        model.setMessages(c.draft ? QHash<QUuid, QString>{{project.id, *c.draft}} : QHash<QUuid, QString>());
        model.setAmending(true, project);
        // Typed before the posted work runs, so the last message arrives at a field that is no
        // longer as it was and must not overwrite it.
        if (c.typed) model.setMessages({{project.id, *c.typed}});
        fixture.executor.runPosted();
        EXPECT_EQ(message(), c.amending);
        // Leaving the amending state brings back the draft from before it. Without one the field
        // is emptied, even of text typed meanwhile.
        model.setAmending(false, project);
        // Tells a missing message from an empty one, which value() alone can't.
        EXPECT_EQ(model.messages().contains(project.id), c.afterwards.has_value());
        EXPECT_EQ(message(), c.afterwards.value_or(QString()));
    }
}

TEST(SourceControlOperations, AMergeStoppedAtConflictsFillsTheMessageAndCanBeAborted) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "base\n"}});
    // Both branches change the single line of a.txt from the same base, so the merge has to stop
    // at a conflict.
    fixture.git("repo", {"checkout", "-q", "-b", "topic"});
    fixture.repositories.write("repo/a.txt", "topic\n");
    fixture.git("repo", {"commit", "-qam", "topic"});
    fixture.git("repo", {"checkout", "-q", "main"});
    fixture.repositories.write("repo/a.txt", "main\n");
    fixture.git("repo", {"commit", "-qam", "main"});
    const Project project = fixture.watched("repo");

    fixture.model.merge("topic", project);
    fixture.finish(project);
    // Git's stop at conflicts counts as a failed run, with a hint that says how to go on.
    EXPECT_EQ(fixture.model.failures().value(project.id).hint,
              "Stopped at conflicts. Resolve them in Merge Conflicts, then continue.");
    // The merging state shows up with the monitor's next read, which may come after finish(); the
    // message is loaded once it is known.
    ASSERT_TRUE(fixture.settle(
        [&] { return fixture.monitor.changes().value(project.id).operation == GitRepositoryOperation::merging; }));
    fixture.model.loadMergeMessage(project);
    // The loaded message is waited for by its effect, the project's entry in messages().
    ASSERT_TRUE(fixture.settle([&] { return fixture.model.messages().contains(project.id); }));
    EXPECT_EQ(fixture.model.messages().value(project.id), "Merge branch 'topic'") << "without git's comment lines";

    fixture.model.abortOperation(project);
    fixture.finish(project);
    // The successful abort also clears the failure that the merge had left.
    EXPECT_FALSE(fixture.model.failures().contains(project.id));
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "");
    EXPECT_FALSE(QFile::exists(fixture.repositories.path("repo/.git/MERGE_HEAD")));
}

TEST(SourceControlOperations, IgnoringAddsOneLiteralLinePerFile) {
    SourceControlFixture fixture;
    // The last line has no line feed. One has to be added before the first pattern, or "build"
    // would run together with it.
    fixture.repositories.repository("repo", {{".gitignore", "build"}});
    // Read as a pattern, this name would match a1x.txt: "[1]" takes the 1 and "*" takes the x. The
    // other name ends in a space.
    fixture.repositories.write("repo/a[1]*.txt", "x\n");
    fixture.repositories.write("repo/b ", "x\n");
    fixture.repositories.write("repo/a1x.txt", "x\n");
    const Project project = fixture.watched("repo");
    const auto untracked = [](const char* path) {
        return LocalChange{path, std::nullopt, GitFileChange::Kind::untracked, std::nullopt};
    };
    // The third change is not untracked and has to be passed over; no line for it may appear in
    // the file.
    fixture.model.ignore({untracked("a[1]*.txt"), untracked("b "),
                          LocalChange{".gitignore", std::nullopt, GitFileChange::Kind::modified, std::nullopt}},
                         project);
    fixture.finish(project);
    EXPECT_FALSE(fixture.model.failures().contains(project.id));
    QFile file(fixture.repositories.path("repo/.gitignore"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The leading slash ties each pattern to the top folder. Brackets and stars are escaped to
    // stay literal, and so is the last space, which git would otherwise ignore.
    EXPECT_EQ(file.readAll(), "build\n/a\\[1\\]\\*.txt\n/b\\ \n");
    // Prints the paths that are ignored; the space at the end of "b " is lost to trimming.
    EXPECT_EQ(fixture.git("repo", {"check-ignore", "--", "a[1]*.txt", "b "}), "a[1]*.txt\nb");
    // git check-ignore exits with 1 when it finds nothing ignored, so this call lets a failing
    // exit code pass.
    EXPECT_EQ(fixture.git("repo", {"check-ignore", "--", "a1x.txt"}, true), "") << "only that one file";
}

TEST(SourceControlOperations, UpdatingTellsHowManyCommitsCameIn) {
    SourceControlFixture fixture;
    fixture.repositories.repository("work", {{"a.txt", "a\n"}});
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    fixture.git("work", {"remote", "add", "origin", fixture.repositories.path("origin")});
    // The -u sets the upstream that the later pull follows.
    fixture.git("work", {"push", "-q", "-u", "origin", "main"});
    // A second clone adds and pushes a commit, so that "work" is one behind its remote.
    fixture.git("", {"clone", "-q", fixture.repositories.path("origin"), "other"});
    fixture.repositories.write("other/b.txt", "b\n");
    fixture.git("other", {"add", "b.txt"});
    fixture.git("other", {"commit", "-qm", "second"});
    fixture.git("other", {"push", "-q"});
    const Project project = fixture.watched("work");
    // The same update runs twice: the first brings in one commit, the second finds nothing new.
    for (const char* notice : {"Updated: 1 commit pulled.", "Already up to date."}) {
        SCOPED_TRACE(notice);
        fixture.model.updateProject(project, GitUpdateMethod::rebase);
        fixture.finish(project);
        EXPECT_FALSE(fixture.model.failures().contains(project.id));
        EXPECT_EQ(fixture.model.notices().value(project.id), notice);
        // The read after the pull brings the new HEAD the next count starts from.
        ASSERT_TRUE(fixture.settle([&] {
            // Without this wait the second round could still count from the old HEAD and report
            // one commit again.
            return fixture.monitor.changes().value(project.id).tracking.head ==
                   fixture.git("work", {"rev-parse", "HEAD"});
        }));
    }
}

TEST(SourceControlOperations, AFolderWithoutARepositoryGetsOne) {
    SourceControlFixture fixture;
    ASSERT_TRUE(QDir().mkpath(fixture.repositories.path("plain")));
    const Project project = fixture.watched("plain");
    EXPECT_EQ(fixture.monitor.state(project.id).kind, ChangesState::Kind::unavailable);
    // The second argument is the home folder. A project that is the home itself, or the root
    // folder, must not be made a repository.
    EXPECT_TRUE(SourceControlModel::canInitialize(project, fixture.repositories.path("home")));
    EXPECT_FALSE(SourceControlModel::canInitialize(project, project.path));
    Project root = project;
    root.path = "/";
    EXPECT_FALSE(SourceControlModel::canInitialize(root, fixture.repositories.path("home")));

    fixture.model.initializeRepository(project);
    fixture.finish(project);
    EXPECT_FALSE(fixture.model.failures().contains(project.id));
    EXPECT_TRUE(QFileInfo(fixture.repositories.path("plain/.git")).isDir());
    // Git's work is done by now, but the monitor still has to notice the new repository.
    EXPECT_TRUE(fixture.settle([&] { return fixture.monitor.state(project.id).kind == ChangesState::Kind::ready; }));

    fixture.host = nullptr;
    fixture.model.initializeRepository(project);
    // Set before the call returns, so no finish() is needed. The text speaks of the folder, where
    // other operations speak of the repository.
    EXPECT_EQ(fixture.model.failures().value(project.id).message, "The folder isn't available right now.");
}

TEST(SourceControlOperations, AFileNoTrashTakesStaysWhereItIs) {
    SourceControlFixture fixture;
    fixture.repositories.write("blocker", "");
    ASSERT_TRUE(QDir().mkpath(fixture.repositories.path("working")));
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QString working = QDir::currentPath();
    // A data folder that can't be made under a file, and a working folder of the test's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(fixture.repositories.path("blocker/data")));
    QDir::setCurrent(fixture.repositories.path("working"));
    // Runs on every way out, a failed ASSERT included, because the working folder and the variable
    // are shared by all tests of the process.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(working);
        data.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
    });
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.repositories.write("repo/junk.txt", "junk\n");
    const Project project = fixture.watched("repo");

    fixture.model.deleteFiles({LocalChange{"junk.txt", std::nullopt, GitFileChange::Kind::untracked, std::nullopt}},
                              project);
    fixture.finish(project);
    // The message names the file that couldn't be moved; the file itself must not be deleted in
    // place of being moved.
    EXPECT_EQ(fixture.model.failures().value(project.id).message, "Couldn't move to the Trash: junk.txt");
    EXPECT_TRUE(QFile::exists(fixture.repositories.path("repo/junk.txt")));
    EXPECT_EQ(QDir(fixture.repositories.path("working")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList())
        << "nothing left in the working folder";
}

TEST(SourceControlOperations, UnversionedFilesGoToTheTrash) {
    SourceControlFixture fixture;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir().mkpath(fixture.repositories.path("data")));
    // The Trash lies in the data folder, under Trash/files, so the test can look there for what
    // was moved.
    qputenv("XDG_DATA_HOME", QFile::encodeName(fixture.repositories.path("data")));
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.repositories.write("repo/junk.txt", "junk\n");
    fixture.repositories.write("repo/more.txt", "more\n");
    fixture.repositories.write("repo/a.txt", "changed\n");
    const Project project = fixture.watched("repo");
    const auto change = [](const char* path, GitFileChange::Kind kind) {
        return LocalChange{path, std::nullopt, kind, std::nullopt};
    };
    using Kind = GitFileChange::Kind;

    // One file to move, one that doesn't exist and one that is tracked. The missing file doesn't
    // keep junk.txt from being moved, and a.txt is passed over because it isn't unversioned.
    fixture.model.deleteFiles(
        {change("junk.txt", Kind::untracked), change("gone.txt", Kind::untracked), change("a.txt", Kind::modified)},
        project);
    fixture.finish(project);
    EXPECT_EQ(fixture.model.failures().value(project.id).message, "Couldn't move to the Trash: gone.txt");
    EXPECT_TRUE(QFile::exists(fixture.repositories.path("data/Trash/files/junk.txt")));
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M a.txt\n?? more.txt") << "tracked files stay";

    // Rollback treats each change by its kind: the unversioned file goes to the Trash, and the
    // tracked one gets its committed text back.
    fixture.model.rollback({change("more.txt", Kind::untracked), change("a.txt", Kind::modified)}, project, false);
    fixture.finish(project);
    // The earlier failure about gone.txt is cleared by this success.
    EXPECT_FALSE(fixture.model.failures().contains(project.id));
    EXPECT_TRUE(QFile::exists(fixture.repositories.path("data/Trash/files/more.txt")));
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "");
    qputenv("XDG_DATA_HOME", data);
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
}
