/*
 * Checks which entries the commit menu offers and what their actions do, against a real Git
 * repository instead of made-up commits. The fixture builds a small history with a remote, has it
 * watched and loads the log through a controller; the tests then pick commits by subject and build
 * menus from them. A menu reflects the monitor's changes and the source control's state at the
 * moment it is built, so after a push or the start of an operation the test builds a new one. Git
 * work runs asynchronously, so the tests wait for it before they read its results.
 */
#include "GitLogViewTesting.h"

#include "Files/GitLog/GitLogMenu.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace GitLogTesting;

namespace {

using Shown = std::vector<std::pair<QString, bool>>;  // title ("-" for a separator) and enabled

// Reduces a menu to plain values, so that one comparison covers titles, order and enabled flags. A
// separator's title becomes "-" but its own enabled flag is kept, which is why the expected lists
// give false for it.
Shown shown(const std::vector<GitLogMenuEntry>& entries) {
    Shown list;
    for (const GitLogMenuEntry& entry : entries) list.push_back({entry.isSeparator ? "-" : entry.title, entry.enabled});
    return list;
}

// Returns a reference into the vector passed in. Calling action() straight on the result works for
// a temporary menu, since that lives until the end of the full expression; to use the entry later,
// the menu needs a name. A missing title fails the test but still yields a valid, default-made
// entry.
const GitLogMenuEntry& entry(const std::vector<GitLogMenuEntry>& entries, const QString& title) {
    for (const GitLogMenuEntry& candidate : entries)
        if (candidate.title == title) return candidate;
    static const GitLogMenuEntry none;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return none;
}

// An operation that goes on until the test ends it.
SourceControlModel::Run heldRun(Platform::MainExecutor* executor, QFuture<std::optional<GitRun>> held) {
    // The future and the executor pointer are parameters, so the coroutine keeps them in its own
    // frame and needs nothing from the lambda that started it. The executor itself must outlive
    // the wait.
    co_return co_await Platform::awaited(*executor, std::move(held), std::optional<GitRun>());
}

// The constructor's steps build on one another: the repository must exist before it is watched,
// and the controller before reload() can fill it with the commits that commit() searches.
struct MenuFixture : LogViewFixture {
    Project project;
    std::shared_ptr<GitLogController> controller;

    // main: first, second, a merge of side, then "tip", which the bare origin lacks.
    MenuFixture() {
        repos.repositories.repository("r", {{"f", "1\n"}});
        repos.git("r", {"checkout", "-q", "-b", "side"});
        repos.repositories.write("r/g", "side\n");
        // The side branch adds a new file while main changes f, so the later merge has no conflict
        // to stop it.
        repos.git("r", {"add", "g"});
        repos.git("r", {"commit", "-qm", "side"});
        repos.git("r", {"checkout", "-q", "main"});
        repos.repositories.write("r/f", "2\n");
        repos.git("r", {"commit", "-qam", "second"});
        // Both branches have a commit of their own by now, so this makes a true merge commit with
        // two parents and not a fast-forward. With --no-edit it keeps Git's default subject, by
        // which the first test finds it.
        repos.git("r", {"merge", "-q", "--no-edit", "side"});
        repos.git("", {"init", "-q", "--bare", "origin.git"});
        repos.git("r", {"remote", "add", "origin", repos.root("origin.git")});
        // Pushing before the last commit is made leaves main exactly one ahead of its upstream.
        // The -u records that upstream, which the ahead count and the later plain push rely on.
        repos.git("r", {"push", "-q", "-u", "origin", "main"});
        repos.repositories.write("r/f", "3\n");
        // The blank line splits the message into the subject "tip" and a body, so a copied subject
        // can be told from a copied whole message.
        repos.git("r", {"commit", "-qam", "tip\n\nThe whole message."});
        project = watched("r");
        controller = std::make_shared<GitLogController>(repos.root("r"), GitLogFilter{});
        reload();
    }
    void reload() {
        controller->loadPage(false, repos.host);
        EXPECT_TRUE(GitLogTesting::loaded(*controller));
    }
    const GitCommit& commit(const QString& subject) const {
        for (const GitCommit& c : controller->commits())
            if (c.subject == subject) return c;
        static const GitCommit none;
        ADD_FAILURE() << "no commit " << subject.toStdString();
        return none;
    }
    // Reads the monitor's changes anew on each call. Without a project the same commits give a
    // menu cut down to copying and showing changes.
    std::vector<GitLogMenuEntry> menu(const GitCommit& clicked, const std::vector<GitCommit>& targets,
                                      bool withProject = true) {
        return GitLogMenu::entries(clicked, targets,
                                   {.controller = controller,
                                    .project = withProject ? std::optional(project) : std::nullopt,
                                    .changes = monitor.changes().value(project.id),
                                    .sourceControl = &sourceControl,
                                    .showChanges = [](const GitCommit&) {},
                                    .openURL = [](const QUrl&) {}});
    }
};

// The flags follow the order of the entries, but copyMessage stands for two of them: copying the
// message and showing the changes are both expected just where a single commit is targeted.
// Copying the revision number is expected enabled in every case.
Shown operations(bool copyMessage, const QString& shortHash, bool cherryPick, bool checkout, bool reset, bool revert,
                 bool undo, bool edit, bool branch, bool tag) {
    return {{"Copy Revision Number", true},
            {"Copy Commit Message", copyMessage},
            {"-", false},
            {"Show Changes", copyMessage},
            {"-", false},
            {"Cherry-Pick", cherryPick},
            {"Checkout Revision ‘" + shortHash + "’", checkout},
            {"-", false},
            {"Reset Current Branch to Here…", reset},
            {"Revert Commit", revert},
            {"Undo Commit", undo},
            {"Edit Commit Message…", edit},
            {"-", false},
            {"New Branch…", branch},
            {"New Tag…", tag}};
}

}  // namespace

TEST(GitLogMenu, EntriesFollowTheTargetsTheTipAndTheProject) {
    MenuFixture fixture;
    const GitCommit tip = fixture.commit("tip"), second = fixture.commit("second"), side = fixture.commit("side");
    const GitCommit merge = fixture.commit("Merge branch 'side'");
    const GitCommit first = fixture.commit("first");
    struct Case {
        const char* name;
        GitCommit clicked;
        std::vector<GitCommit> targets;
        Shown entries;
    };
    // Cherry-pick and revert take several commits but no merge; the other operations need a single
    // target. Undo and edit are offered for the unpushed tip alone. With several targets the
    // checkout title still names the clicked commit: second, though tip comes first in the list.
    const Case cases[] = {
        {"three selected",
         second,
         {tip, second, side},
         operations(false, second.shortHash(), true, false, false, true, false, false, false, false)},
        {"a merge among them",
         tip,
         {tip, merge},
         operations(false, tip.shortHash(), false, false, false, false, false, false, false, false)},
        {"the unpushed tip",
         tip,
         {tip},
         operations(true, tip.shortHash(), true, true, true, true, true, true, true, true)},
        {"a pushed commit",
         merge,
         {merge},
         operations(true, merge.shortHash(), false, true, true, false, false, false, true, true)},
        {"the root",
         first,
         {first},
         operations(true, first.shortHash(), true, true, true, true, false, false, true, true)},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(fixture.menu(c.clicked, c.targets)), c.entries) << c.name;
    EXPECT_EQ(
        shown(fixture.menu(tip, {tip}, false)),
        (Shown{{"Copy Revision Number", true}, {"Copy Commit Message", true}, {"-", false}, {"Show Changes", true}}))
        << "no project, no operations";

    // Pushed, the tip can't be undone or reworded.
    fixture.repos.git("r", {"push", "-q"});
    // The menu takes the ahead count from the monitor, so the push shows up only after a refresh.
    // The count falls from 1 to 0, and the wait ends there.
    fixture.monitor.refresh(fixture.project.id);
    ASSERT_TRUE(
        fixture.settle([&] { return fixture.monitor.changes().value(fixture.project.id).tracking.ahead == 0; }));
    fixture.reload();
    const auto pushed = fixture.menu(tip, {tip});
    EXPECT_FALSE(entry(pushed, "Undo Commit").enabled);
    EXPECT_FALSE(entry(pushed, "Edit Commit Message…").enabled);

    // While an operation runs every operation waits.
    QPromise<std::optional<GitRun>> held;
    held.start();
    // The operation stays unfinished until the promise is, which gives the test a steady running
    // state to look at.
    fixture.sourceControl.run(
        GitOperation::fetch, fixture.project,
        [&](std::shared_ptr<WorkspaceHost>, QString, GitChanges) { return heldRun(&fixture.executor, held.future()); });
    ASSERT_TRUE(fixture.sourceControl.isRunning(fixture.project.id));
    EXPECT_EQ(shown(fixture.menu(tip, {tip})),
              operations(true, tip.shortHash(), false, false, false, false, false, false, false, false));
    // The result has to be added before finish(), after which a promise takes no more. Finishing
    // it lets heldRun go on and the operation end.
    held.addResult(std::optional(GitRun{0, {}, {}}));
    held.finish();
    fixture.finish();
}

TEST(GitLogMenu, CopiesAndOpensTheDialogsOfTheClickedCommit) {
    MenuFixture fixture;
    const GitCommit tip = fixture.commit("tip"), second = fixture.commit("second");
    // The copied hashes follow the order of the targets, joined by one space, whichever commit was
    // clicked: here second is clicked but tip comes first.
    entry(fixture.menu(second, {tip, second}), "Copy Revision Number").action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tip.hash + u' ' + second.hash);
    entry(fixture.menu(tip, {tip}), "Copy Commit Message").action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tip") << "the subject until the details are read";
    // Details are read in the background, so the test polls until they are there; the next menu
    // then copies the body too.
    fixture.controller->loadDetails(tip, "", fixture.repos.host);
    ASSERT_TRUE(Testing::eventually([&] { return fixture.controller->details().contains(tip.hash); }));
    entry(fixture.menu(tip, {tip}), "Copy Commit Message").action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tip\n\nThe whole message.");

    // These actions leave the repository alone and put a dialog value in the source control, which
    // is compared whole: project, kind and commit.
    entry(fixture.menu(second, {second}), "New Branch…").action();
    EXPECT_EQ(fixture.sourceControl.dialog(),
              (GitDialog{fixture.project, GitDialog::NewBranch{second.hash, second.shortHash()}}));
    entry(fixture.menu(second, {second}), "Reset Current Branch to Here…").action();
    EXPECT_EQ(fixture.sourceControl.dialog(), (GitDialog{fixture.project, GitDialog::Reset{second}}));
    entry(fixture.menu(tip, {tip}), "Edit Commit Message…").action();
    EXPECT_EQ(fixture.sourceControl.dialog(), (GitDialog{fixture.project, GitDialog::Reword{tip}}));

    // Checkout opens no dialog but runs at once, so the test has to wait for the operation before
    // it asks Git where HEAD is.
    entry(fixture.menu(second, {second}), "Checkout Revision ‘" + second.shortHash() + "’").action();
    fixture.finish();
    EXPECT_EQ(fixture.repos.git("r", {"rev-parse", "HEAD"}), second.hash);
    EXPECT_EQ(fixture.repos.git("r", {"rev-parse", "--abbrev-ref", "HEAD"}), "HEAD") << "detached";
}
