// The dialogs that move a branch, change a commit or carry local changes across a checkout,
// on real repositories.
#include "Files/GitDialogs/CheckoutDialogs.h"
#include "Files/GitDialogs/ResetDialog.h"
#include "Files/GitDialogs/RewordDialog.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"

#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// The checkout of feature refused for a local change, with an unversioned notes.txt beside it.
Project refusedCheckout(DialogFixture& fixture) {
    // The fixture leaves a.txt changed on both sides: feature has its own first line and the
    // working copy its own last line, as the tests' expected contents show. Git refuses a checkout
    // that would overwrite such a file.
    fixture.featureAndALocalChange();
    fixture.repositories.write("repo/notes.txt", "notes\n");
    const Project project = fixture.watched("repo");
    GitBranchList::Branch feature = branchNamed("feature", "refs/heads/feature");
    // The request goes straight to the model, and the refusal is known only once finish() has let
    // the operation end. Callers must therefore assert that the model's dialog is set before they
    // dereference it.
    fixture.model.checkout(feature, {"main", "feature"}, project);
    fixture.finish(project);
    return project;
}

// The contents of a file given relative to the repositories' folder. A file that can't be opened
// gives "(none)", so a missing file fails a comparison differently from an empty one.
QString file(DialogFixture& fixture, const QString& path) {
    QFile read(fixture.repositories.path(path));
    if (!read.open(QIODevice::ReadOnly)) return QStringLiteral("(none)");
    return QString::fromUtf8(read.readAll());
}

}  // namespace

// Feature changes the first line and the local edit the last, so both survive: "one" arrives with
// the branch and "ten" with the restored change. Had the local change been dropped, the last line
// would read "10".
TEST(SmartCheckoutDialog, CarriesTheLocalChangesAcrossTheCheckout) {
    DialogFixture fixture;
    const Project project = refusedCheckout(fixture);
    ASSERT_TRUE(fixture.model.dialog());
    // The refusal sets two things in the model, a dialog and a failure kept under the project's
    // id. The empty failures after confirming show that a successful smart checkout also clears
    // the earlier one.
    EXPECT_EQ(fixture.model.failures().value(project.id).operation, GitOperation::checkout)
        << "the refused checkout's failure shows beside the dialog";
    // The case to show comes from the model, not from the test, so the cast inside open() also
    // checks that the refusal leads to this kind of dialog.
    auto& dialog = fixture.open<SmartCheckoutDialog>(project, fixture.model.dialog()->shown);
    EXPECT_EQ(dialog.titleLabel()->text(), "Checkout feature?");
    EXPECT_TRUE(dialog.forceButton()->property("destructive").toBool());
    EXPECT_EQ(dialog.forceButton()->toolTip(), "Throw away the local changes that are in the way");
    fixture.snap("git-dialog-smart-checkout");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "feature");
    EXPECT_EQ(file(fixture, "repo/a.txt"), QString::fromUtf8(numberedLines("one", "ten")));
    EXPECT_EQ(file(fixture, "repo/notes.txt"), "notes\n") << "the unversioned file came back too";
    // An empty list shows that the stash made for the trip was dropped once its changes were back.
    EXPECT_EQ(fixture.git("repo", {"stash", "list"}), "");
}

// A stash push with nothing to save creates no entry, so the top of the stash is then still the
// older one. A pop done regardless would write "put aside long ago" into b.txt and lose the entry.
// The test sets up exactly that state and checks both the list and the file.
TEST(SmartCheckoutDialog, ChangesGoneMeanwhileLeaveAnOlderStashWhereItIs) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", numberedLines("1", "10")}, {"b.txt", "b\n"}});
    fixture.repositories.write("repo/b.txt", "put aside long ago\n");
    // Stashed while on main, which is why its subject later reads "On main: older work". The push
    // also restores b.txt to "b\n", the value expected at the end.
    fixture.git("repo", {"stash", "push", "-q", "-m", "older work"});
    fixture.git("repo", {"checkout", "-q", "-b", "feature"});
    fixture.repositories.write("repo/a.txt", numberedLines("one", "10"));
    fixture.git("repo", {"commit", "-qam", "feature"});
    fixture.git("repo", {"checkout", "-q", "main"});
    // Differs from main in both lines and from feature in the last, so git can't switch without
    // overwriting it and the checkout is refused as the dialog needs.
    fixture.repositories.write("repo/a.txt", numberedLines("one", "ten"));
    const Project project = fixture.watched("repo");
    fixture.model.checkout(branchNamed("feature", "refs/heads/feature"), {"main", "feature"}, project);
    fixture.finish(project);
    ASSERT_TRUE(fixture.model.dialog());
    auto& dialog = fixture.open(project, fixture.model.dialog()->shown);
    // The change goes away while the dialog is open: the stash saves nothing.
    fixture.git("repo", {"checkout", "-q", "--", "a.txt"});
    // With a.txt restored, nothing is in the way any more, and the confirmed dialog still has to
    // reach feature.
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "feature");
    EXPECT_EQ(fixture.git("repo", {"stash", "list", "--format=%s"}), "On main: older work");
    EXPECT_EQ(file(fixture, "repo/b.txt"), "b\n") << "the older stash was not popped";
}

// The counterpart of the smart checkout on the same repository: a.txt ends up as feature has it,
// with "one" first, while the local "ten" is back to "10".
TEST(SmartCheckoutDialog, ForceCheckoutDropsTheChangesInTheWay) {
    DialogFixture fixture;
    const Project project = refusedCheckout(fixture);
    ASSERT_TRUE(fixture.model.dialog());
    auto& dialog = fixture.open<SmartCheckoutDialog>(project, fixture.model.dialog()->shown);
    // Clicked directly because confirm() sends Return, which stands for the primary button.
    // finish() must still follow, since the click only starts the operation.
    dialog.forceButton()->click();
    fixture.finish(project);
    EXPECT_EQ(fixture.dismissed, 1);
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "feature");
    EXPECT_EQ(file(fixture, "repo/a.txt"), QString::fromUtf8(numberedLines("one", "10")));
}

TEST(ResetDialog, EachModeMovesTheBranchAsGitDoes) {
    struct Case {
        GitResetMode mode;
        QByteArray status;  // of a.txt, changed by the commit reset away, and b.txt, changed locally
        QString a;
    };
    // Porcelain status shows the index in its first column and the working tree in the second.
    // Soft moves only the branch, so "two" stays staged. Mixed also resets the index, so the same
    // text is unstaged. Hard resets the files too and loses the edit to b.txt. Keep takes a.txt
    // back to "one" but leaves b.txt, which is the same in both commits.
    const Case cases[] = {
        {GitResetMode::soft, "M  a.txt\n M b.txt\n", "two\n"},
        {GitResetMode::mixed, " M a.txt\n M b.txt\n", "two\n"},
        {GitResetMode::hard, "", "one\n"},
        {GitResetMode::keep, " M b.txt\n", "one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        DialogFixture fixture;
        fixture.repositories.repository("repo", {{"a.txt", "one\n"}, {"b.txt", "b\n"}});
        // Taken before the second commit, while HEAD is still the repository's initial commit,
        // whose subject is "first".
        const GitCommit target = fixture.commitOf("repo");
        fixture.repositories.write("repo/a.txt", "two\n");
        fixture.git("repo", {"commit", "-qam", "second"});
        fixture.repositories.write("repo/b.txt", "local\n");
        const Project project = fixture.watched("repo");
        auto& dialog = fixture.open<ResetDialog>(project, GitDialog::Reset{target});
        EXPECT_EQ(dialog.summary()->text(), "Move main to " + target.shortHash() + " \u201C" + "first\u201D.");
        // Mixed is preselected, so its round clicks an option that is already checked and must
        // stay so.
        EXPECT_TRUE(dialog.option(GitResetMode::mixed)->isChecked());
        dialog.option(c.mode)->click();
        // The primary button's look follows the chosen option: only hard marks it destructive.
        EXPECT_EQ(dialog.primaryButton()->property("destructive").toBool(), c.mode == GitResetMode::hard);
        if (c.mode == GitResetMode::hard) fixture.snap("git-dialog-reset-hard");
        fixture.confirm(dialog.primaryButton(), project);
        EXPECT_TRUE(fixture.model.failures().isEmpty())
            << fixture.model.failures().value(project.id).message.toStdString();
        EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), target.hash);
        // Uses the raw bytes of the repositories' git, because the fixture's own git() returns
        // trimmed text. Trimming would eat the leading blank of " M", the column that sets
        // unstaged from staged.
        EXPECT_EQ(fixture.repositories.git("repo", {"status", "--porcelain", "--untracked-files=no"}), c.status);
        EXPECT_EQ(file(fixture, "repo/a.txt"), c.a);
    }
}

TEST(RewordDialog, LoadsTheWholeMessageAndChangesOnlyTheMessage) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.repositories.write("repo/a.txt", "b\n");
    const QString message = "Subject line\n\nFirst paragraph.\n\nSecond paragraph.";
    // The message goes in through standard input, with extra newlines at its end. The editor is
    // later expected to hold the text without them, while the blank lines between paragraphs stay.
    fixture.repositories.git("repo", {"commit", "-qa", "-F", "-"}, false, (message + "\n\n").toUtf8());
    fixture.repositories.write("repo/staged.txt", "staged\n");
    // Staged before the reword, because a plain amend would commit the index along with the new
    // message. The tree hash taken next identifies the commit's whole content, so an equal hash
    // afterwards proves that no file got in.
    fixture.git("repo", {"add", "staged.txt"});
    const QString tree = fixture.git("repo", {"rev-parse", "HEAD^{tree}"});
    const Project project = fixture.watched("repo");
    // Git's answer comes through the event loop, so the dialog is loading until events run.
    auto& dialog = fixture.build<RewordDialog>(project, GitDialog::Reword{fixture.commitOf("repo")});
    EXPECT_FALSE(dialog.editor()->isEnabled()) << "no input while loading";
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    fixture.view->show();
    ASSERT_TRUE(fixture.settle([&] { return dialog.isLoaded(); }));
    EXPECT_EQ(dialog.editor()->toPlainText(), message);
    EXPECT_TRUE(dialog.editor()->isEnabled());
    // Lines of blanks count as empty, so the button is disabled again although the message has
    // loaded.
    dialog.editor()->setPlainText(" \n \n");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled()) << "a blank message";
    dialog.editor()->setPlainText("Better subject\n\nBody.");
    fixture.snap("git-dialog-reword");
    dialog.primaryButton()->click();
    fixture.finish(project);
    EXPECT_EQ(fixture.dismissed, 1);
    EXPECT_EQ(fixture.git("repo", {"log", "-1", "--format=%B"}), "Better subject\n\nBody.");
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD^{tree}"}), tree) << "the staged file stays out";
    // The file is still staged as an addition, so the reword neither committed it nor took it out
    // of the index.
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "A  staged.txt");
}

// When the message can't be read, loading still ends: the editor falls back to the subject carried
// by the commit it was given, here "first", and the primary button is usable.
TEST(RewordDialog, WithoutGitTheSubjectIsEdited) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    GitCommit commit = fixture.commitOf("repo");
    commit.hash = QString(40, u'0');  // git can't read it
    auto& dialog = fixture.open<RewordDialog>(project, GitDialog::Reword{commit});
    ASSERT_TRUE(fixture.settle([&] { return dialog.isLoaded(); }));
    EXPECT_EQ(dialog.editor()->toPlainText(), "first");
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
}
