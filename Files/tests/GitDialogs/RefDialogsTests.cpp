// The dialogs that name a branch, a tag or a revision, on real repositories.
#include "Files/GitDialogs/BranchNameDialogs.h"
#include "Files/GitDialogs/CheckoutDialogs.h"
#include "Files/GitDialogs/NewRefDialogs.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

// The texts of the dialog's labels, in order.
QStringList texts(QWidget& dialog) {
    // A label counts as visible only when its window is shown, so the dialog must come from
    // open(), not build(). Hidden and empty labels are left out, which lets tests compare the
    // whole list and notice an extra line.
    QStringList shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
    return shown;
}

}  // namespace

TEST(GitDialogFrame, ReturnPressesOnlyAnEnabledPrimaryAndEscapeCancels) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    // Without a start the dialog shows no "Start from" line, so the title is the only label
    // expected.
    auto& dialog = fixture.open<NewBranchDialog>(project, GitDialog::NewBranch{std::nullopt, "main"});
    EXPECT_TRUE(dialog.nameField()->text().isEmpty());
    EXPECT_TRUE(dialog.checkoutBox()->isChecked());
    EXPECT_EQ(dialog.width(), 420);
    EXPECT_EQ(texts(dialog), QStringList{"New Branch"}) << "no start line without a start";

    fixture.type(dialog.nameField(), " \t ");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled()) << "a blank name";
    // Sent to the field, not to the button, since it is the dialog that turns Return into a press
    // of its primary button.
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_EQ(fixture.dismissed, 0) << "a disabled primary button does nothing on Return";
    EXPECT_FALSE(fixture.model.isRunning(project.id));

    QTest::keyClick(dialog.nameField(), Qt::Key_Escape);
    // The count was still 0 after Return, so this single dismissal comes from Escape.
    EXPECT_EQ(fixture.dismissed, 1);
    EXPECT_FALSE(fixture.model.isRunning(project.id));
    EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "main");
}

// Keeps one operation running while a valid name is confirmed. The dialog must close as usual, and
// the request must be dropped, not queued for later.
TEST(GitDialogFrame, ConfirmingWhileTheProjectIsBusyClosesAndStartsNothing) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    // An operation that waits on the test's clock.
    fixture.model.run(GitOperation::fetch, project, [&](auto, QString, GitChanges) -> SourceControlModel::Run {
        // Suspends on the fixture's executor, so the hour passes only when the test advances it
        // and the project stays busy for as long as the dialog needs.
        co_await Platform::pause(fixture.executor, 1h);
        co_return GitRun{};
    });
    ASSERT_TRUE(fixture.model.isRunning(project.id));
    auto& dialog = fixture.open<NewBranchDialog>(project, GitDialog::NewBranch{std::nullopt, "main"});
    fixture.type(dialog.nameField(), "topic");
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_EQ(fixture.dismissed, 1);
    // Ends the fetch before the branches are listed. Were the creation merely waiting for it, the
    // branch "topic" could now appear.
    fixture.executor.advance(1h);
    fixture.finish(project);
    EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "main") << "nothing was started";
}

TEST(NewBranchDialog, CreatesTheTypedBranchFromItsStartCheckedOutOrNot) {
    struct Case {
        const char* name;
        std::optional<QString> start;
        bool checksOut;
        QString currentAfter;
    };
    // The current branch is "other" when the dialog opens. Without the checkout it stays current,
    // and with no start given the new branch must begin at HEAD, which is other's commit.
    const Case cases[] = {
        {"from main, checked out", "main", true, "my-feature"},
        {"from main, not checked out", "main", false, "other"},
        {"from HEAD, checked out", std::nullopt, true, "my-feature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture fixture;
        fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
        fixture.git("repo", {"checkout", "-q", "-b", "other"});
        fixture.repositories.write("repo/b.txt", "b\n");
        fixture.git("repo", {"add", "b.txt"});
        // Puts other one commit ahead of main, so the two possible starts have different hashes
        // and a branch made from the wrong one is noticed.
        fixture.git("repo", {"commit", "-qm", "other"});
        const Project project = fixture.watched("repo");
        auto& dialog = fixture.open<NewBranchDialog>(project, GitDialog::NewBranch{c.start, c.start.value_or("HEAD")});
        EXPECT_EQ(texts(dialog).contains("Start from main."), c.start.has_value());
        // The name is normalized before git sees it: outer blanks go and the inner one becomes a
        // hyphen, giving "my-feature".
        fixture.type(dialog.nameField(), "  my feature  ");
        if (!c.checksOut) dialog.checkoutBox()->click();
        if (c.start && c.checksOut) fixture.snap("git-dialog-new-branch");
        fixture.confirm(dialog.nameField(), project);
        EXPECT_EQ(fixture.dismissed, 1);
        EXPECT_TRUE(fixture.model.failures().isEmpty())
            << fixture.model.failures().value(project.id).message.toStdString();
        EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), c.currentAfter);
        // With no start the expected commit is looked up through "other" and not HEAD, because
        // HEAD may have moved to the new branch by now.
        EXPECT_EQ(fixture.git("repo", {"rev-parse", "my-feature"}),
                  fixture.git("repo", {"rev-parse", c.start.value_or("other")}));
    }
}

// Git itself is the judge here. Each name is put to git check-ref-format, and both the validity
// check and the button must agree with its answer, so no expected results are listed by hand.
TEST(NewBranchDialog, ANameGitWouldRefuseKeepsCreateAndRenameDisabledAsItIsTyped) {
    const auto gitTakes = [](const QString& name) {
        QProcess check;
        // Arguments are passed without a shell, so characters such as a star or a backslash reach
        // git unchanged. The full ref path makes this a check of the ref format alone: "-D" passes
        // it, although git later refuses to create such a branch.
        check.start("git", {"check-ref-format", "refs/heads/" + name});
        // A git that can't be started, crashes or times out counts as a refusal, so the names
        // known to be fine then fail the test.
        return check.waitForFinished() && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    };
    const QStringList typed = {
        "topic/walk", "bad name..", "fix",          "a.b",     "v1.2-rc",     "-D",       "@",
        "a@b",        "a@{1}",      "end.",         ".hidden", "dir/.hidden", "x.lock",   "x.lock/y",
        "/lead",      "trail/",     "two//slashes", "what?",   "star*",       "br[acket", "til~de",
        "car^et",     "co:lon",     "back\\slash",  "tab\tin", "ctrl\x01",    "über",     "a/b/c",
    };
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    auto& create = fixture.open<NewBranchDialog>(project, GitDialog::NewBranch{std::nullopt, "main"});
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        // The judge gets the normalized name, as that is what would be created. A blank inside a
        // name is therefore no reason to refuse it; in "bad name.." it is the dots that remain.
        const bool valid = gitTakes(GitNames::branchName(text));
        EXPECT_EQ(GitNames::isValidBranchName(GitNames::branchName(text)), valid);
        create.nameField()->setText(text);
        EXPECT_EQ(create.primaryButton()->isEnabled(), valid);
    }
    create.nameField()->clear();
    // Typed key by key this time, so the button passes through valid beginnings such as "bad" and
    // must be disabled again by the end.
    fixture.type(create.nameField(), "bad name..");
    EXPECT_FALSE(create.primaryButton()->isEnabled());
    QTest::keyClick(create.nameField(), Qt::Key_Return);
    EXPECT_EQ(fixture.dismissed, 0) << "Return does not create it either";
    EXPECT_FALSE(fixture.model.isRunning(project.id));

    // Opening another dialog replaces the fixture's view and destroys the previous one, so the
    // reference to the create dialog must not be used from here on.
    auto& rename =
        fixture.open<RenameBranchDialog>(project, GitDialog::RenameBranch{branchNamed("main", "refs/heads/main")});
    // The field starts with the branch's current name, which has to go before typing or the text
    // would be added to it.
    rename.nameField()->clear();
    fixture.type(rename.nameField(), "bad name..");
    EXPECT_FALSE(rename.primaryButton()->isEnabled());
    rename.nameField()->clear();
    fixture.type(rename.nameField(), "topic/walk");
    EXPECT_TRUE(rename.primaryButton()->isEnabled());
}

// Whether the trimmed message is empty decides the kind of tag. "  Release notes" followed by
// newlines becomes "Release notes" on a tag object, while blanks and newlines alone give a plain
// ref to the commit.
TEST(NewTagDialog, AMessageMakesAnAnnotatedTagAndABlankOneALightweightTag) {
    struct Case {
        const char* message;
        QString type;
        QString contents;
    };
    const Case cases[] = {
        {"  Release notes\n\n\n", "tag", "Release notes"},
        {"  \n \n", "commit", "first"},  // a lightweight tag shows its commit's message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DialogFixture fixture;
        fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
        const Project project = fixture.watched("repo");
        const GitCommit commit = fixture.commitOf("repo");
        auto& dialog = fixture.open<NewTagDialog>(project, GitDialog::NewTag{commit});
        EXPECT_TRUE(texts(dialog).contains(commit.shortHash() + " first"));
        EXPECT_FALSE(dialog.primaryButton()->isEnabled());
        fixture.type(dialog.nameField(), " v1.0 ");
        dialog.messageField()->setPlainText(QString::fromUtf8(c.message));
        fixture.snap("git-dialog-new-tag");
        fixture.confirm(dialog.nameField(), project);
        EXPECT_EQ(fixture.dismissed, 1);
        // For an annotated tag the name leads to a tag object, for a lightweight one directly to
        // the commit, so the object's type tells them apart.
        EXPECT_EQ(fixture.git("repo", {"cat-file", "-t", "v1.0"}), c.type);
        EXPECT_EQ(fixture.git("repo", {"tag", "-l", "--format=%(contents)", "v1.0"}), c.contents);
        // Peeled to the commit, because an annotated tag would otherwise give the hash of its own
        // tag object.
        EXPECT_EQ(fixture.git("repo", {"rev-parse", "v1.0^{commit}"}), commit.hash);
    }
}

TEST(NewTagDialog, ReturnInTheMessageCreatesAndTheMessageGrowsToFiveLines) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    auto& dialog = fixture.open<NewTagDialog>(project, GitDialog::NewTag{fixture.commitOf("repo")});
    QPlainTextEdit* message = dialog.messageField();
    const int twoLines = message->height();
    // Seven lines are already past the limit, so this height is the largest one. Nine lines must
    // then give the same height.
    message->setPlainText("1\n2\n3\n4\n5\n6\n7");
    const int fiveLines = message->height();
    EXPECT_GT(fiveLines, twoLines);
    message->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    EXPECT_EQ(message->height(), fiveLines) << "then it scrolls";
    fixture.type(dialog.nameField(), "v2");
    message->setPlainText("notes");
    // Return goes to the multi-line editor itself, where it must confirm the dialog and not insert
    // a line break. The annotated tag below shows that the message was used as well.
    fixture.confirm(message, project);
    EXPECT_EQ(fixture.dismissed, 1);
    EXPECT_EQ(fixture.git("repo", {"cat-file", "-t", "v2"}), "tag");
}

// Whatever a name looks like, it reaches git as a name: git refuses it, the repository stays
// as it was, and the failure is the dialog's operation's.
TEST(GitDialogs, NamesThatLookLikeOptionsAreRefusedUnderTheirOperation) {
    struct Case {
        const char* name;
        // Opens the case's dialog, enters the name and waits for the operation to end, so the
        // checks after it can be the same for every case.
        std::function<void(DialogFixture&, const Project&)> act;
        GitOperation operation;
        QString title;
    };
    // Builds a case's action from a function that opens a dialog and the text to enter. The
    // captures are copies because the returned function is called after this one has ended.
    const auto typed = [](auto make, QString text, bool uncheck = false) {
        return [make, text, uncheck](DialogFixture& fixture, const Project& project) {
            auto& dialog = make(fixture, project);
            // The dialogs come back as their common frame type, so the field is found by its
            // widget class. This relies on the name or revision being the dialog's first line
            // edit.
            QLineEdit* field = dialog.template findChild<QLineEdit*>();
            field->clear();
            fixture.type(field, text);
            if (uncheck) dialog.template findChild<QCheckBox*>()->click();
            fixture.confirm(field, project);
        };
    };
    // The return type is spelled out because a lambda would otherwise deduce a plain value and try
    // to copy the dialog.
    const auto newBranch = [](DialogFixture& fixture, const Project& project) -> GitDialogFrame& {
        return fixture.open(project, GitDialog::NewBranch{std::nullopt, "main"});
    };
    const auto rename = [](DialogFixture& fixture, const Project& project) -> GitDialogFrame& {
        return fixture.open(project, GitDialog::RenameBranch{branchNamed("victim", "refs/heads/victim")});
    };
    const auto tag = [](DialogFixture& fixture, const Project& project) -> GitDialogFrame& {
        return fixture.open(project, GitDialog::NewTag{fixture.commitOf("repo", "kept")});
    };
    const auto revision = [](DialogFixture& fixture, const Project& project) -> GitDialogFrame& {
        return fixture.open(project, GitDialog::CheckoutRevision{});
    };
    // Names such as "-D" get past the dialog, so the refusal has to come from git. A rename runs
    // as a branch operation, and since the title follows the operation, it fails under the same
    // title as a creation.
    const Case cases[] = {
        {"branch -D, not checked out", typed(newBranch, "-D", true), GitOperation::branch,
         "Couldn't Create the Branch"},
        {"branch -f, checked out", typed(newBranch, "-f"), GitOperation::branch, "Couldn't Create the Branch"},
        {"rename to --force", typed(rename, "--force"), GitOperation::branch, "Couldn't Create the Branch"},
        {"tag -d", typed(tag, "-d"), GitOperation::tag, "Couldn't Create the Tag"},
        {"revision -f", typed(revision, "-f"), GitOperation::checkout, "Checkout Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture fixture;
        fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
        // The branch, the tag and the local edit are there to be lost: a name taken as an option
        // could delete or overwrite one of them. The checks at the end compare all three with this
        // state.
        fixture.git("repo", {"branch", "victim"});
        fixture.git("repo", {"tag", "kept"});
        fixture.repositories.write("repo/a.txt", "local\n");
        const Project project = fixture.watched("repo");
        c.act(fixture, project);
        EXPECT_EQ(fixture.dismissed, 1);
        // Stops the test here if nothing failed, since value() would return a default failure for
        // an absent project and make the next checks misleading.
        ASSERT_TRUE(fixture.model.failures().contains(project.id));
        const GitFailure failure = fixture.model.failures().value(project.id);
        EXPECT_EQ(failure.operation, c.operation);
        EXPECT_EQ(failure.title(), c.title);
        EXPECT_FALSE(failure.message.isEmpty());
        EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "main\nvictim");
        EXPECT_EQ(fixture.git("repo", {"tag"}), "kept");
        EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "main");
        // The fixture's git() trims its output, so the unstaged " M a.txt" appears without its
        // leading blank.
        EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M a.txt") << "the local change is kept";
    }
}

TEST(CheckoutRevisionDialog, ChecksOutTheTrimmedRevisionOnADetachedHead) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    // Tagged before the second commit, so HEAD has to move back one commit for the checkout to
    // show.
    fixture.git("repo", {"tag", "v1"});
    fixture.repositories.write("repo/a.txt", "b\n");
    fixture.git("repo", {"commit", "-qam", "second"});
    const Project project = fixture.watched("repo");
    auto& dialog = fixture.open<CheckoutRevisionDialog>(project, GitDialog::CheckoutRevision{});
    EXPECT_TRUE(texts(dialog).contains(
        "You won't be on a branch afterwards (detached HEAD). Create a branch to keep new commits."));
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    fixture.type(dialog.revisionField(), " \t");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    dialog.revisionField()->clear();
    fixture.type(dialog.revisionField(), "  v1  ");
    fixture.snap("git-dialog-checkout-revision");
    fixture.confirm(dialog.revisionField(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    // Only a trimmed revision can match: the typed text has two blanks on either side of v1. The
    // empty current branch checked next is what git prints when HEAD is detached.
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), fixture.git("repo", {"rev-parse", "v1^{commit}"}));
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "") << "detached";
}

TEST(RenameBranchDialog, RenamesToTheNormalizedNameAndRefusesAnUnchangedOne) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    auto& dialog =
        fixture.open<RenameBranchDialog>(project, GitDialog::RenameBranch{branchNamed("main", "refs/heads/main")});
    EXPECT_EQ(dialog.nameField()->text(), "main");
    // All three leave nothing to rename: the name itself, the name with a trailing blank that
    // normalizing removes, and blanks that normalize to nothing.
    for (const QString& unchanged : {QStringLiteral("main"), QStringLiteral("main "), QStringLiteral("   ")}) {
        dialog.nameField()->setText(unchanged);
        EXPECT_FALSE(dialog.primaryButton()->isEnabled()) << unchanged.toStdString();
        QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        EXPECT_EQ(fixture.dismissed, 0);
    }
    dialog.nameField()->clear();
    fixture.type(dialog.nameField(), "  my feature  ");
    fixture.snap("git-dialog-rename-branch");
    fixture.confirm(dialog.nameField(), project);
    EXPECT_EQ(fixture.dismissed, 1);
    // The only branch listed has the new name, so main was renamed and not copied.
    EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "my-feature");
}

// Follows one branch through two dialogs. Git refuses to delete topic because its commit is on no
// other branch, and the model answers that refusal with a second dialog in its forced form. The
// branch "merged" points at main's commit and goes at the first attempt.
TEST(DeleteBranchDialog, AnUnmergedBranchOpensTheForcedFormWhichDeletesIt) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("repo", {"branch", "merged"});
    fixture.git("repo", {"checkout", "-q", "-b", "topic"});
    fixture.repositories.write("repo/t.txt", "t\n");
    fixture.git("repo", {"add", "t.txt"});
    fixture.git("repo", {"commit", "-qm", "topic"});
    // Back on main before anything is deleted, because git won't delete the branch that is checked
    // out.
    fixture.git("repo", {"checkout", "-q", "main"});
    const Project project = fixture.watched("repo");

    auto& merged = fixture.open(project, GitDialog::DeleteBranch{branchNamed("merged", "refs/heads/merged"), false});
    EXPECT_EQ(texts(merged),
              (QStringList{"Delete branch merged?", "The commits stay on the branches they were merged into."}));
    fixture.confirm(merged.primaryButton(), project);
    EXPECT_FALSE(fixture.model.dialog()) << "no further dialog";
    // Topic is still listed, so only the named branch was removed.
    EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "main\ntopic");

    const auto topic = branchNamed("topic", "refs/heads/topic");
    auto& first = fixture.open(project, GitDialog::DeleteBranch{topic, false});
    EXPECT_TRUE(first.primaryButton()->property("destructive").toBool());
    fixture.confirm(first.primaryButton(), project);
    // The unmerged refusal is reported by the new dialog alone, unlike a refused checkout, which
    // leaves both a dialog and a failure.
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << "no failure for the refusal";
    ASSERT_TRUE(fixture.model.dialog());
    // Compares identities to show that the next dialog is about the same project and branch, now
    // with the forced flag set.
    EXPECT_EQ(fixture.model.dialog()->id(), (GitDialog{project, GitDialog::DeleteBranch{topic, true}}.id()));
    // Shows what the model asked for, as the application would. The first dialog is destroyed by
    // this call.
    auto& forced = fixture.open(project, fixture.model.dialog()->shown);
    EXPECT_EQ(texts(forced), (QStringList{"topic isn't fully merged. Delete it anyway?",
                                          "Its commits that aren't on another branch are lost."}));
    fixture.snap("git-dialog-delete-branch-forced");
    fixture.confirm(forced.primaryButton(), project);
    EXPECT_EQ(fixture.git("repo", {"branch", "--format=%(refname:short)"}), "main");
}

// The origin is a bare repository beside the working one, so the deletion is a real push and can
// be checked on the remote's side.
TEST(DeleteBranchDialog, ARemoteTrackingBranchIsDeletedOnItsRemote) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    fixture.git("repo", {"remote", "add", "origin", fixture.repositories.path("origin")});
    // Creates both branches on the remote from the local main. Feature never exists locally, so
    // the dialog can only be acting on the remote one.
    fixture.git("repo", {"push", "-q", "origin", "main", "main:feature"});
    fixture.git("repo", {"fetch", "-q", "origin"});
    const Project project = fixture.watched("repo");
    // The ref lies under refs/remotes, and that decides the wording: the remote text appears
    // although the forced flag is set, which for a local branch gives the "isn't fully merged"
    // form.
    auto& dialog = fixture.open(
        project, GitDialog::DeleteBranch{branchNamed("origin/feature", "refs/remotes/origin/feature"), true});
    EXPECT_EQ(texts(dialog), (QStringList{"Delete origin/feature on the remote?",
                                          "The branch is removed from the remote for everyone. Local branches stay."}));
    fixture.snap("git-dialog-delete-remote-branch");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    // Asked of the origin itself, because the local repository's remote-tracking refs would only
    // show what it believes about the remote.
    EXPECT_EQ(fixture.git("origin", {"branch", "--format=%(refname:short)"}), "main");
}
