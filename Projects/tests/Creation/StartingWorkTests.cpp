/*
 * Exercises the logic behind starting work without its views: finding a project's main checkout,
 * taking dropped folders, the launcher's search, the new task form, and the add project form with
 * its path handling. The fixtures build on a temporary home with actual folders and Git
 * repositories, and AddProjectFormTest reuses the model loader of StartingWorkTest. Forms are
 * driven through their setters and key handlers and then read back. Results that arrive later are
 * awaited under a deadline, and the remote machine test replaces time with a clock that it
 * advances itself.
 */
#include "Projects/tests/ProjectsTesting.h"

#include "Projects/Creation/FolderDrop.h"
#include "Projects/Creation/AddProjectForm.h"
#include "Projects/Creation/FolderInput.h"
#include "Projects/GitProjectResolver.h"
#include "Projects/Creation/Launcher.h"
#include "Projects/Creation/NewTaskForm.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/LocalizedText.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"
#include "TolvaCore/tests/LogCapture.h"

namespace {

class StartingWorkTest : public TemporaryHome {
protected:
    std::unique_ptr<ProjectsModel> loadedModel(QList<Project> projects, bool withTasks = true) {
        store = std::make_shared<CountingStore>(ProjectLibrary{std::move(projects), {}, {}});
        // Uses the resolver that runs git, where the view tests make do with one for plain
        // folders.
        auto model =
            std::make_unique<ProjectsModel>(store, std::make_shared<GitProjectResolver>(), QUrl::fromLocalFile(home()));
        // Without task support the launcher leaves out "New Task…"; LauncherEntriesKeysAndChoices
        // loads a second model this way to show it.
        if (withTasks)
            model->worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), WorktreeTaskGit::worktreesDirectory());
        waitFor(model->load());
        return model;
    }
    static Project project(const QString& name, const QString& path, Project::Kind kind = Project::Kind::folder,
                           std::optional<QUuid> machine = std::nullopt) {
        return Project{QUuid::createUuid(), name, path, kind, QDateTime::currentDateTime(), {}, machine, {}};
    }
    std::shared_ptr<CountingStore> store;
};

TEST_F(StartingWorkTest, ResolverFindsTheMainCheckout) {
    const QString repo = makeRepository("repo");
    QDir().mkpath(repo + "/src");
    // The linked worktree lies beside the repository, not inside it, so its main checkout can't be
    // found by walking up the path.
    git(repo, {"worktree", "add", "-q", "-b", "side", path("linked")});
    const QString separate = path("separate");
    QDir().mkpath(separate);
    // Here the Git directory lies outside the checkout. The project must be the checkout, not the
    // folder that holds the Git data.
    git(separate, {"init", "-q", "--separate-git-dir", path("separate.git")});
    QFile::link(repo, path("link"));
    QDir().mkpath(path("plain"));

    struct Case {
        const char* name;
        QString folder;
        ResolvedFolder expected;
    };
    // Inside a repository the answer is the main checkout, with links resolved: link/src gives
    // repo. A plain folder comes back exactly as typed, so even the doubled slash at its end
    // survives.
    const std::vector<Case> cases = {
        {"top level", repo, {repo, Project::Kind::git}},
        {"subfolder", repo + "/src", {repo, Project::Kind::git}},
        {"linked worktree", path("linked"), {repo, Project::Kind::git}},
        {"separate git directory", separate, {separate, Project::Kind::git}},
        {"through a link", path("link") + "/src", {repo, Project::Kind::git}},
        {"plain folder, unchanged", path("plain") + "//", {path("plain") + "//", Project::Kind::folder}},
    };
    GitProjectResolver resolver;
    for (const Case& c : cases) EXPECT_EQ(waitFor(resolver.resolve(c.folder)), c.expected) << c.name;
}

TEST_F(StartingWorkTest, AHungGitCountsAsAPlainFolderAfterTheTimeOut) {
    const QString hung = path("bin/git");
    // The script runs for 30 seconds, so with the limit of 0.5 below it is the time-out that ends
    // the wait.
    write(hung, "#!/bin/sh\nsleep 30\n");
    // A newly written file isn't executable, and without this bit the case would test a failed
    // start instead of a hang.
    QFile::setPermissions(hung, QFile::permissions(hung) | QFile::ExeOwner);
    EXPECT_EQ(GitProjectResolver::defaultTimeout, 10);
    GitProjectResolver resolver(hung, 0.5);
    // A time-out isn't reported as an error: the folder comes back unchanged, as a folder without
    // Git.
    EXPECT_EQ(waitFor(resolver.resolve(home())), (ResolvedFolder{home(), Project::Kind::folder}));

    // Started after the hanging case, so the single line counted below belongs to the program that
    // can't be started.
    LogCapture log;
    EXPECT_EQ(waitFor(LocalGit::git({"status"}, home(), std::nullopt, path("no/git"))), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    // Compares just the start, so the reason that follows may differ.
    EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("启动 git 失败：")))
        << log.lines[0].message.toStdString();

    const QString echo = path("bin/echo-git");
    // The compiler turns the doubled backslash into a single one, and the shell's printf makes a
    // line break of it. Output loses the white space at its ends, while the space within "/some
    // path" stays.
    write(echo, "#!/bin/sh\nprintf '  /some path \\n'\n");
    QFile::setPermissions(echo, QFile::permissions(echo) | QFile::ExeOwner);
    EXPECT_EQ(waitFor(LocalGit::git({}, home(), 5, echo)), "/some path");
    const QString quiet = path("bin/quiet-git");
    write(quiet, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(quiet, QFile::permissions(quiet) | QFile::ExeOwner);
    // An empty string means that git ran and said nothing; the missing program above gave no value
    // at all. Callers can tell the two apart.
    EXPECT_EQ(waitFor(LocalGit::git({}, home(), 5, quiet)), QString()) << "empty output is an outcome";
}

TEST_F(StartingWorkTest, FolderDropHandsOverOnlyFolders) {
    auto model = loadedModel({});
    write(path("file.txt"), "x");
    QDir().mkpath(path("one"));
    QDir().mkpath(path("two"));
    // A file and a web address: neither is a folder on this computer, so the drop is refused.
    EXPECT_FALSE(
        FolderDrop::openFolders({QUrl::fromLocalFile(path("file.txt")), QUrl("https://example.org/")}, *model));
    // Gives a late addition the chance to show up before the list is checked for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->projects().isEmpty());

    EXPECT_TRUE(FolderDrop::openFolders(
        {QUrl::fromLocalFile(path("file.txt")), QUrl::fromLocalFile(path("one")), QUrl::fromLocalFile(path("two"))},
        *model));
    // The answer comes at once while the folders are added later by the event loop, so a caller
    // can't count on the projects being there yet.
    EXPECT_TRUE(model->projects().isEmpty()) << "accepted before anything is added";
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->projects().size() < 2 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->projects().size(), 2);
    EXPECT_EQ(model->projects()[0].path, path("one"));
    EXPECT_EQ(model->projects()[1].path, path("two"));
}

TEST_F(StartingWorkTest, LauncherEntriesKeysAndChoices) {
    const QString repo = makeRepository("repo");
    const Project app = project("app", repo, Project::Kind::git);
    // The folder's name differs from the project's, so a match on "cafe" could come only from the
    // accented name.
    const Project cafe = project("Café", path("c1"));
    // The space is in the path and not in the name, which makes this the one project that a lone
    // space finds.
    const Project spaced = project("notes", path("my notes"));
    const Project remote = project("server", "/srv/app", Project::Kind::folder, QUuid::createUuid());
    auto model = loadedModel({app, cafe, spaced, remote});
    int dismissed = 0;
    Launcher launcher(*model, [&] { ++dismissed; });
    using Kind = Launcher::Entry::Kind;
    const auto entry = Launcher::Entry::of;
    const auto forProject = [](const Project& p) { return Launcher::Entry::forProject(p.id); };

    // The first highlight is expected once appear() has run, and it falls on the first entry.
    launcher.appear();
    EXPECT_EQ(launcher.highlighted(), entry(Kind::newTerminal));
    EXPECT_EQ(launcher.entries(),
              (QList<Launcher::Entry>{entry(Kind::newTerminal), entry(Kind::newTask), entry(Kind::addProject),
                                      forProject(app), forProject(cafe), forProject(spaced), forProject(remote)}));
    launcher.moveHighlight(-1);
    EXPECT_EQ(launcher.highlighted(), entry(Kind::newTerminal)) << "no wrapping";

    struct Query {
        QString text;
        QList<Project> found;
    };
    // Name and path are both searched without regard to case: "APP" finds app by name and server
    // by /srv/app. Accents count, so "cafe" misses Café, while a capital E with a combining accent
    // finds it. "~" finds no project, since the search doesn't go by the shortened form of a path.
    const std::vector<Query> queries = {
        {"APP", {app, remote}}, {" ", {spaced}}, {"cafe", {}}, {QString::fromUtf8("CAFE\u0301"), {cafe}}, {"~", {}},
        {"srv", {remote}},
    };
    for (const Query& q : queries) {
        launcher.setQuery(q.text);
        EXPECT_EQ(launcher.filteredProjects(), q.found) << q.text.toStdString();
        // A path typed keeps "Add Project…", before the projects it finds.
        const std::optional<Launcher::Entry> add =
            q.text == "~" ? std::optional(entry(Kind::addProject)) : std::nullopt;
        // The highlight moves to the first project found. With none found it is "Add Project…" for
        // a typed path and nothing for other text.
        EXPECT_EQ(launcher.highlighted(), q.found.isEmpty() ? add : std::optional(forProject(q.found.first())))
            << q.text.toStdString();
    }
    // A text can be a path and a search at once: /srv could be a new folder and also begins the
    // path of server.
    launcher.setQuery("/srv");
    EXPECT_EQ(launcher.entries(), (QList<Launcher::Entry>{entry(Kind::addProject), forProject(remote)}));
    // The spaces around a path are dropped, as the sheet opened below starts at "~/code/new".
    launcher.setQuery(" ~/code/new ");
    EXPECT_EQ(launcher.entries(), QList<Launcher::Entry>{entry(Kind::addProject)});
    launcher.open();
    EXPECT_EQ(model->presentedSheet(),
              ProjectsSheet::addProject(QStringLiteral("~/code/new"), std::nullopt, std::nullopt))
        << "the add-project sheet starts at the typed folder";
    // This query leaves no entries, so moving the highlight has nothing to land on.
    launcher.setQuery("cafe");
    launcher.moveHighlight(1);
    EXPECT_EQ(launcher.highlighted(), std::nullopt);
    launcher.setQuery("");
    EXPECT_EQ(launcher.highlighted(), entry(Kind::newTerminal));
    launcher.setHighlighted(std::nullopt);
    launcher.moveHighlight(-1);
    EXPECT_EQ(launcher.highlighted(), entry(Kind::newTerminal)) << "Up with nothing highlighted starts at the top";
    // The last entry: Down stays there, just as Up stays on the first.
    launcher.setHighlighted(forProject(remote));
    launcher.moveHighlight(1);
    EXPECT_EQ(launcher.highlighted(), forProject(remote));

    EXPECT_EQ(launcher.revealedFolder(forProject(app)), folderURL(repo));
    // The remote project's folder isn't on this computer, so there is nothing to reveal; the same
    // holds for an entry that is no project.
    EXPECT_EQ(launcher.revealedFolder(forProject(remote)), std::nullopt);
    EXPECT_EQ(launcher.revealedFolder(entry(Kind::newTerminal)), std::nullopt);

    launcher.choose(entry(Kind::newTask));
    EXPECT_EQ(model->presentedSheet(), ProjectsSheet::newTask(std::nullopt));
    launcher.choose(entry(Kind::addProject));
    EXPECT_EQ(model->presentedSheet(), ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt));
    // The choices so far led to another sheet, set on the model. That doesn't call the dismiss
    // callback; opening a terminal below does.
    EXPECT_EQ(dismissed, 0);

    // Return in a fresh launcher starts a terminal in the home folder.
    Launcher fresh(*model, [&] { ++dismissed; });
    fresh.appear();
    fresh.open();
    EXPECT_EQ(dismissed, 1);
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->sessions().isEmpty() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->sessions().size(), 1);
    // A terminal outside the projects is filed under a fixed id of its own.
    EXPECT_EQ(model->sessions()[0].projectID, Project::terminalID());
    EXPECT_EQ(model->sessions()[0].directory, home());

    auto noTasks = loadedModel({cafe}, false);
    Launcher plain(*noTasks, [] {});
    EXPECT_EQ(plain.entries(),
              (QList<Launcher::Entry>{entry(Kind::newTerminal), entry(Kind::addProject), forProject(cafe)}));
}

TEST_F(StartingWorkTest, NewTaskFormPreviewsTheTask) {
    const QString repo = makeRepository("repo");
    const QString other = makeRepository("other");
    // Leaves the repository without a current branch, so the form has none to name as the base and
    // falls back to HEAD.
    git(other, {"checkout", "-q", "--detach"});
    const Project app = project("repo", repo, Project::Kind::git);
    const Project detached = project("other", other, Project::Kind::git);
    const Project plain = project("plain", path("plain"));
    auto model = loadedModel({plain, app, detached});
    Platform::UserDefaults defaults(path("defaults.ini"));
    int dismissed = 0;
    // Asks for the plain folder on purpose. The form must pass over it and take the first Git
    // project instead.
    NewTaskForm form(*model, plain.id, defaults, [&] { ++dismissed; });
    const auto settle = [&] {
        QDeadlineTimer bound(std::chrono::minutes(2));
        while (form.isLoading() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    form.appear();
    EXPECT_EQ(form.projectID(), app.id) << "a folder project is no task project";
    // The second part of a caption marks an error. Waiting and previews carry false, while the
    // invalid branch further down carries true.
    EXPECT_EQ(form.statusMessage(), (NewTaskForm::Caption{"Reading the repository…", false}));
    settle();
    ASSERT_TRUE(form.repository());
    form.description = "Add a search box";
    EXPECT_EQ(form.statusMessage(),
              (NewTaskForm::Caption{"Creates the branch tolva/add-a-search-box from main in a new worktree at "
                                    "~/.tolva/worktrees/repo/add-a-search-box.",
                                    false}));
    // The folder alone is enough to make the name taken, though no such branch exists. The preview
    // then counts on to "-2".
    QDir().mkpath(home() + "/.tolva/worktrees/repo/add-a-search-box");
    EXPECT_EQ(form.previewTask()->branch, "tolva/add-a-search-box-2");

    form.description.clear();
    // With no description to derive a name from, the form uses its fallback name.
    EXPECT_EQ(form.branchPlaceholder(), "tolva/" + form.fallbackName());
    form.branch = "my branch";
    EXPECT_EQ(form.statusMessage(), (NewTaskForm::Caption{"“my branch” isn't a valid branch name.", true}));
    EXPECT_FALSE(form.canCreate());
    // A branch of spaces counts as none, so the form can create a task again.
    form.branch = "   ";
    EXPECT_TRUE(form.canCreate());
    // Trimmed to main, which exists, so the caption speaks of checking it out instead of creating
    // it.
    form.branch = " main ";
    EXPECT_EQ(form.statusMessage()->text,
              "Checks out the existing branch main in a new worktree at ~/.tolva/worktrees/repo/main.");

    // A read for an earlier choice that answers late changes nothing.
    form.setProjectID(app.id == form.projectID() ? detached.id : app.id);
    form.setProjectID(detached.id);
    settle();
    EXPECT_EQ(form.repository()->root, other);
    EXPECT_EQ(form.baseSelection(), "HEAD");
    // Empties the branch typed before, so that the preview goes by the description again.
    form.branch.clear();
    form.description = "x";
    EXPECT_EQ(form.previewTask()->base, "HEAD");

    const QList<AgentKind> offered{AgentKind::claude, AgentKind::codex};
    EXPECT_EQ(form.selectedAgent(offered), AgentKind::claude) << "first use";
    form.setAgentChoice("codex");
    EXPECT_EQ(form.selectedAgent(offered), AgentKind::codex);
    // The stored choice isn't offered here, so the first agent stands in. The next line shows that
    // "codex" remains stored all the same.
    EXPECT_EQ(form.selectedAgent({AgentKind::claude}), AgentKind::claude) << "no longer offered";
    EXPECT_EQ(defaults.value(NewTaskForm::agentChoiceKey), "codex");
    form.setAgentChoice("terminal");
    // The terminal is a choice of its own: no agent, even though agents are offered.
    EXPECT_EQ(form.selectedAgent(offered), std::nullopt);

    form.create(offered);
    // The form closes right away, while the task is still being created; the loop below waits for
    // that.
    EXPECT_EQ(dismissed, 1);
    QDeadlineTimer bound(std::chrono::minutes(2));
    while ((model->tasks().isEmpty() || !model->taskStates().isEmpty()) && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model->tasks().size(), 1);
    EXPECT_EQ(model->tasks()[0].projectID, detached.id);

    // A model with a plain folder only: there is no project to fall back on, so the form explains
    // what to do and can't create.
    auto empty = loadedModel({plain});
    NewTaskForm none(*empty, std::nullopt, defaults, [] {});
    none.appear();
    EXPECT_EQ(none.statusMessage(),
              (NewTaskForm::Caption{"Add a Git project on this computer to create tasks.", false}));
    EXPECT_FALSE(none.canCreate());
}

TEST(LocalizedTextTest, MatchingAndOrder) {
    EXPECT_TRUE(LocalizedText::contains("My App", "my a"));
    EXPECT_FALSE(LocalizedText::contains("Café", "cafe"));
    // An e with a combining accent and the single letter é count as the same, although their code
    // units differ.
    EXPECT_TRUE(LocalizedText::contains(QString::fromUtf8("Cafe\u0301"), "café"));
    // Case is ignored and digits are compared as numbers. Comparing character codes would put the
    // capitals first and file10 before File2.
    QStringList names{"file10", "File2", "file1", "beta", "Alpha"};
    std::sort(names.begin(), names.end(), LocalizedText::standardLess);
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "file1", "File2", "file10"}));
}

class FolderInputTest : public TemporaryHome {};

TEST_F(FolderInputTest, ResolvingAndSplitting) {
    // The home is passed in and needn't exist: these functions work on the text alone.
    const QString h = "/home/me";
    struct Case {
        QString text;
        std::optional<QString> resolved;
    };
    // Quotes are removed only as a pair; a lone one stays part of a name below the home. Relative
    // text also starts at the home, a file URL is decoded, and blank text or a malformed URL gives
    // no path. A slash at the end is kept.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"  ~ ", h},
        {"~/Dev", "/home/me/Dev"},
        {"Code/app", "/home/me/Code/app"},
        {"'/opt/x'", "/opt/x"},
        {"\"/opt/x\"", "/opt/x"},
        {"'/opt/x", "/home/me/'/opt/x"},
        {"file:///tmp/with%20space", "/tmp/with space"},
        {"file://%zz", std::nullopt},
        {"/srv/", "/srv/"},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderInput::resolve(c.text, h), c.resolved) << c.text.toStdString();

    EXPECT_EQ(FolderInput::query("", h), (FolderQuery{h, "", "~/"}));
    EXPECT_EQ(FolderInput::query("~", h), (FolderQuery{h, "", "~/"}));
    EXPECT_EQ(FolderInput::query("Dev", h), (FolderQuery{h, "Dev", "~/"}));
    // The three parts are the folder to list, the start of a name to filter by, and the text to
    // put before a chosen name. For "~/Dev/sr" they are /home/me/Dev/, sr and ~/Dev/.
    EXPECT_EQ(FolderInput::query("~/Dev/sr", h), (FolderQuery{"/home/me/Dev/", "sr", "~/Dev/"}));
    // Splitting takes the text as it stands: "~" has no name to split off, and "Dev" has no text
    // before it. The query above fills in the home and "~/" for both.
    EXPECT_EQ(FolderInput::split("~", h), std::nullopt);
    EXPECT_EQ(FolderInput::split("Dev", h), (FolderQuery{h, "Dev", ""}));

    // A shown path ends in one slash, so a name can be typed right after it; the root isn't given
    // a second.
    EXPECT_EQ(FolderInput::displayPath("/home/me/Dev/", h), "~/Dev/");
    EXPECT_EQ(FolderInput::displayPath("/home/me", h), "~/");
    EXPECT_EQ(FolderInput::displayPath("/", h), "/");
    EXPECT_EQ(FolderInput::displayPath("/opt", h), "/opt/");
}

TEST_F(FolderInputTest, SuggestionsAndCompletion) {
    const QStringList names = FolderInput::inFileManagerOrder({"Src2", ".git", "src"});
    // Names with a dot at the start stay hidden until a dot is typed. The way up is offered while
    // nothing is typed, except at the root, which has no parent.
    EXPECT_EQ(FolderInput::suggestions(names, "/work", ""),
              (QList<FolderSuggestion>{FolderSuggestion::parent(), FolderSuggestion::folder("src"),
                                       FolderSuggestion::folder("Src2")}));
    EXPECT_EQ(FolderInput::suggestions(names, "/", "."), (QList<FolderSuggestion>{FolderSuggestion::folder(".git")}));
    EXPECT_EQ(FolderInput::suggestions(names, "/", ""),
              (QList<FolderSuggestion>{FolderSuggestion::folder("src"), FolderSuggestion::folder("Src2")}));

    // Both names match "al" in spite of the case, and they share "alp", one letter more than was
    // typed. The result takes the spelling of Alpha.
    EXPECT_EQ(FolderInput::completion("al", "~/", {"alpine", "Alpha"}), "~/Alp");
    EXPECT_EQ(FolderInput::completion("alp", "~/", {"alpine", "Alpha"}), std::nullopt);
    // app is a complete name but also the start of app-old, so Tab adds nothing rather than
    // choosing between them.
    EXPECT_EQ(FolderInput::completion("app", "/x/", {"app", "app-old"}), std::nullopt);
    // A single match is completed whole and closed with a slash, ready for the next name.
    EXPECT_EQ(FolderInput::completion("Dev", "~/", {"Developer", "Documents"}), "~/Developer/");
    EXPECT_EQ(FolderInput::completion("z", "~/", {"a"}), std::nullopt);
}

TEST_F(FolderInputTest, ListingStatusAndTabOnThisMachine) {
    QDir().mkpath(path("Developer/tools"));
    QDir().mkpath(path("Documents"));
    QDir().mkpath(path(".hidden"));
    QDir().mkpath(path("target"));
    write(path("notes.txt"), "x");
    // A link to a folder is listed like a folder. The two made next, one to nowhere and one to a
    // file, must not appear.
    QFile::link(path("target"), path("linked"));
    QFile::link(path("nowhere"), path("broken"));
    QFile::link(path("notes.txt"), path("filelink"));

    auto listed = FolderInput::folderNames(home());
    ASSERT_TRUE(listed);
    // Sorted here because the listing promises no order.
    listed->sort();
    EXPECT_EQ(*listed, (QStringList{".hidden", "Developer", "Documents", "linked", "target"}));
    // No value, unlike the empty list of a folder that could be read and has nothing in it.
    EXPECT_FALSE(FolderInput::folderNames(path("notes.txt")));
    EXPECT_FALSE(FolderInput::folderNames(path("missing")));

    EXPECT_EQ(FolderInput::complete("~", home()), "~/");
    EXPECT_EQ(FolderInput::complete("~/Dev", home()), "~/Developer/");
    EXPECT_EQ(FolderInput::complete("~/D", home()), std::nullopt) << "Developer and Documents share only the D";
    // Text without "~" or a slash is looked up in the home, and the completed text spells that
    // out.
    EXPECT_EQ(FolderInput::complete("lin", home()), "~/linked/");

    using Kind = FolderInput::Status::Kind;
    EXPECT_EQ(FolderInput::status("~/Developer", home()), FolderInput::Status::folder(folderURL(path("Developer"))));
    EXPECT_EQ(FolderInput::status("~/notes.txt", home()), FolderInput::Status::of(Kind::notFolder));
    EXPECT_EQ(FolderInput::status("~/missing", home()), FolderInput::Status::of(Kind::missing));
    EXPECT_EQ(FolderInput::status("  ", home()), FolderInput::Status::of(Kind::empty));
    // A URL that can't be decoded is treated like an empty field, not like a missing folder.
    EXPECT_EQ(FolderInput::status("file://%zz", home()), FolderInput::Status::of(Kind::empty));
}

}  // namespace

namespace {

// Inherits the model loader and adds a small tree of folders, a file and a remote machine. The
// machine isn't connected to anything until a test hands it to a remote access.
class AddProjectFormTest : public StartingWorkTest {
protected:
    void SetUp() override {
        // Runs first, as path() below needs the temporary home to be set up.
        StartingWorkTest::SetUp();
        for (const char* folder : {"Dev/src", "Dev/tools", "Documents", "Desktop"}) QDir().mkpath(path(folder));
        write(path("notes.txt"), "x");
        machine.id = QUuid::createUuid();
        machine.name = QStringLiteral("build-box");
    }
    // Returns once the listing is for the folder that the text asks about. On expiry it returns as
    // well, and the checks that follow then fail.
    void settleListing(AddProjectForm& form) {
        QDeadlineTimer bound(std::chrono::minutes(2));
        while (!bound.hasExpired()) {
            const auto query = form.folderQuery();
            if (form.listing() && query && form.listing()->parent == query->parent) return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    RemoteMachine machine;
};

TEST_F(AddProjectFormTest, TheChooserOpensAtTheTypedFolderOrAtHome) {
    auto model = loadedModel({});
    AddProjectForm form(*model, std::nullopt, std::nullopt, std::nullopt, [] {});
    // A folder that exists is used itself. A half-typed name or a file falls back to the folder
    // around it, so "~/Dev/sr" opens Dev; when that folder is missing too, the home is used.
    const std::pair<const char*, QString> cases[] = {
        {"", home()},
        {"~/Dev/src", path("Dev/src")},
        {"~/Dev/src/", path("Dev/src")},
        {"~/Dev/sr", path("Dev/")},
        {"~/Dev/gone/deeper", home()},
        {"~/notes.txt", home() + u'/'},
    };
    for (const auto& [typed, start] : cases) {
        form.setLocation(QString::fromUtf8(typed));
        // Cleaned on both sides, as a slash at the end makes no difference to where the chooser
        // opens.
        EXPECT_EQ(QDir::cleanPath(form.chooserFolder()), QDir::cleanPath(start)) << typed;
    }
}

TEST_F(AddProjectFormTest, FolderOnThisMachine) {
    const Project existing = project("Docs", path("Documents"));
    auto model = loadedModel({existing});
    int dismissed = 0;
    // Handed over as an absolute path; the form shows it shortened and with the slash that lists
    // its contents.
    AddProjectForm form(*model, path("Dev"), std::nullopt, std::nullopt, [&] { ++dismissed; });
    EXPECT_EQ(form.location(), "~/Dev/");
    form.appear();
    settleListing(form);
    EXPECT_EQ(form.suggestions(), (QList<FolderSuggestion>{FolderSuggestion::parent(), FolderSuggestion::folder("src"),
                                                           FolderSuggestion::folder("tools")}));
    EXPECT_EQ(form.submitTitle(), "Add");
    EXPECT_EQ(form.defaultName(), "Dev");
    EXPECT_EQ(form.hint(), "Pick a folder below, or type to filter. Tab completes.");

    form.setLocation("~/D");
    settleListing(form);
    EXPECT_EQ(form.suggestions(),
              (QList<FolderSuggestion>{FolderSuggestion::folder("Desktop"), FolderSuggestion::folder("Dev"),
                                       FolderSuggestion::folder("Documents")}));
    EXPECT_EQ(form.hint(), "Pick a folder below, or type to filter. Tab completes.")
        << "missing, but folders are offered";
    // The hint stays friendly while matching folders are offered, but "~/D" itself doesn't exist
    // and can't be added.
    EXPECT_FALSE(form.canSubmit());
    form.setLocation("~/Dev");
    EXPECT_EQ(form.handleTab(), AddProjectForm::Key::handled);
    EXPECT_EQ(form.location(), "~/Dev/");
    EXPECT_EQ(form.handleTab(), AddProjectForm::Key::ignored) << "a complete folder lets Tab move on";

    form.setLocation("~/Dev/src/");
    settleListing(form);
    // Up with no row highlighted isn't taken, so the key is left to the field; Down enters the
    // list at its first row.
    EXPECT_EQ(form.moveHighlight(-1), AddProjectForm::Key::ignored);
    EXPECT_EQ(form.moveHighlight(1), AddProjectForm::Key::handled);
    EXPECT_EQ(form.highlighted(), 0);
    // The first Escape is used up by clearing the highlight. The second is passed on, so that the
    // sheet can act on it.
    EXPECT_EQ(form.escape(), AddProjectForm::Key::handled);
    EXPECT_EQ(form.escape(), AddProjectForm::Key::ignored);
    form.moveHighlight(1);
    EXPECT_EQ(form.chooseHighlighted(), AddProjectForm::Key::handled) << "Return on \"..\" climbs";
    EXPECT_EQ(form.location(), "~/Dev/");
    form.choose(FolderSuggestion::parent());
    EXPECT_EQ(form.location(), "~/");
    // Climbing goes by the text: /opt/x/ becomes /opt/ whether or not the folder exists.
    form.setLocation("/opt/x/");
    form.choose(FolderSuggestion::parent());
    EXPECT_EQ(form.location(), "/opt/");

    form.setLocation("~/notes.txt");
    EXPECT_EQ(form.hint(), "This is a file, not a folder.");
    // The folder around "here" is missing too, so the list is empty for want of a folder. Further
    // down ~/Dev/ can be listed and just has no name beginning with "zz", which gets a message of
    // its own.
    form.setLocation("~/nothing/here");
    settleListing(form);
    EXPECT_EQ(form.hint(), "There's no folder at this path.");
    EXPECT_EQ(form.overlay(), (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::message, "No folders here."}));
    form.setLocation("~/Dev/zz");
    settleListing(form);
    EXPECT_EQ(form.overlay(),
              (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::message, "No folders start with “zz”."}));

    form.setLocation("~/Documents/");
    EXPECT_EQ(form.submitTitle(), "Open");
    // An existing project keeps the name it has in the sidebar, not that of its folder.
    EXPECT_EQ(form.defaultName(), "Docs");
    EXPECT_EQ(form.hint(), "Already in the sidebar as “Docs”.");
    form.submit();
    EXPECT_EQ(dismissed, 1);
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (model->sessions().isEmpty() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(model->projects().size(), 1) << "opened, not added again";
    ASSERT_EQ(model->sessions().size(), 1);
    EXPECT_EQ(model->sessions()[0].projectID, existing.id);
}

TEST_F(AddProjectFormTest, TypingOnAMachineAsksOnceAfterAPause) {
    auto model = loadedModel({});
    RecordingRemoteMachineAccess access({machine});
    model->remote = &access;
    // Time stands still until the test advances it, so the pause can be checked to the millisecond
    // without waiting.
    Platform::FakeMainExecutor clock;
    AddProjectForm form(*model, std::nullopt, machine.id, std::nullopt, [] {}, clock);
    form.appear();
    EXPECT_EQ(form.overlay(), (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::progress, ""}))
        << "no connection yet";
    access.setState(machine.id, RemoteConnectionState{RemoteConnectionState::Case::disconnected, {}});
    EXPECT_EQ(form.overlay(),
              (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::progress, "Connecting to build-box…"}));
    access.setState(machine.id, RemoteConnectionState{RemoteConnectionState::Case::installing, {}});
    EXPECT_EQ(form.overlay()->text, "Installing the background service on build-box…");
    access.setState(machine.id, RemoteConnectionState{RemoteConnectionState::Case::failed, "Permission denied"});
    EXPECT_EQ(form.overlay(), (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::failure,
                                                       "Couldn't connect to build-box: Permission denied"}));
    // After a failed connection the form names the machine, so that its settings can be corrected.
    EXPECT_EQ(form.machineToEdit(), machine);

    access.setState(machine.id, RemoteConnectionState{RemoteConnectionState::Case::connected, {}});
    access.setHome(machine.id, QStringLiteral("/home/remote"));
    access.pathKinds.insert("/srv/app/", RemotePathKind::directory);
    // The unfinished path is set up with a different answer, so a check of it would show in the
    // result.
    access.pathKinds.insert("/srv/ap", RemotePathKind::missing);
    access.folders.insert("/srv/", {"app", "data"});
    form.setLocation("/srv/ap");
    clock.advance(std::chrono::milliseconds(100));
    // The text changes after 100 ms, which starts the pause again. Counted from the first text,
    // the check would come after another 200 ms and so before the 299 are over.
    form.setLocation("/srv/app/");
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(form.remoteCheck().kind, AddProjectForm::RemoteCheck::Kind::idle);
    // Completes the 300 ms since the last change, and the question goes out.
    clock.advance(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    int asked = 0;
    // The comparison adds 1 for a call that asked about a path and 0 for others, such as listings.
    // One question in all means the first text was never asked about.
    for (const auto& call : access.calls()) asked += call.operation == "pathKind";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form.remoteCheck().status, FolderInput::Status::folder(folderURL("/srv/app")));
    EXPECT_TRUE(form.canSubmit());

    form.setLocation("/srv/x");
    settleListing(form);
    EXPECT_EQ(form.overlay(),
              (AddProjectForm::Overlay{AddProjectForm::Overlay::Kind::message, "No folders start with “x”."}));

    // Back to this computer: the remote result is dropped without the clock moving, so it can't be
    // taken for a check of a local path.
    form.setMachine(std::nullopt);
    EXPECT_EQ(form.remoteCheck().kind, AddProjectForm::RemoteCheck::Kind::idle) << "at once";
}

}  // namespace
