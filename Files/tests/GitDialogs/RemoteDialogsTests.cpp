// The push and update dialogs, against bare "remotes" and second clones made by the tests.
#include "Files/GitDialogs/PushDialog.h"
#include "Files/GitDialogs/UpdateDialog.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include "Files/GitLog/LazyRowStack.h"

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// "work", cloned from the bare "origin" with one commit, and `commits` more of its own on main.
Project cloned(DialogFixture& fixture, int commits) {
    // The seed is cloned bare because git by default refuses a push to a branch that is checked
    // out, and origin has to accept pushes to main. Cloning origin in turn sets main in "work" to
    // track origin/main, so whatever is committed next counts as ahead of it.
    fixture.repositories.repository("seed", {{"a.txt", "a\n"}});
    fixture.git("", {"clone", "-q", "--bare", fixture.repositories.path("seed"), fixture.repositories.path("origin")});
    fixture.git("", {"clone", "-q", fixture.repositories.path("origin"), fixture.repositories.path("work")});
    // Counting from 1 names the files and subjects alike: cloned(fixture, 2) makes c1.txt in
    // "commit 1" and c2.txt in "commit 2", the tip. A commit therefore lists exactly one added
    // file. With 0 the loop is skipped and main stays level with origin/main.
    for (int commit = 1; commit <= commits; ++commit) {
        fixture.repositories.write("work/c" + QString::number(commit) + ".txt", "c\n");
        fixture.git("work", {"add", "-A"});
        fixture.git("work", {"commit", "-qm", "commit " + QString::number(commit)});
    }
    // Watching comes after the commits. A test that goes on to commit or to switch branches in
    // "work" has to refresh the monitor or watch the folder again before it opens a dialog.
    return fixture.watched("work");
}

// Another clone pushes a commit to origin's main.
void pushFromElsewhere(DialogFixture& fixture) {
    // Only origin moves: origin/main in "work" keeps naming the old commit until "work" fetches,
    // and the forced push test rests on that gap. The folder name is fixed, so this can run once
    // per fixture; git does not clone into a folder that already has files.
    fixture.git("", {"clone", "-q", fixture.repositories.path("origin"), fixture.repositories.path("other")});
    fixture.repositories.write("other/o.txt", "o\n");
    fixture.git("other", {"add", "o.txt"});
    fixture.git("other", {"commit", "-qm", "elsewhere"});
    fixture.git("other", {"push", "-q", "origin", "main"});
}

// How many files the selected commit's pane lists; none before it lists any.
int fileCount(const PushDialog& dialog) { return dialog.fileRows() ? dialog.fileRows()->count() : 0; }

// The file row at the index once it is built, as it is when it comes into sight.
QWidget* fileRow(const PushDialog& dialog, int index) {
    // Null stands for no list yet, an index past the end, or a row that is not built at the
    // moment. Tests wait for a row with settle, while fileCount is right without any row being
    // built.
    LazyRowStack* rows = dialog.fileRows();
    return rows && index < rows->count() ? rows->row(index) : nullptr;
}

// Reads the text from the widget set on each item, not from the item itself. The subject has to be
// the first QLabel that findChild meets in a row; a label placed ahead of it would be returned in
// its place.
QStringList subjects(QListWidget* list) {
    QStringList shown;
    for (int row = 0; row < list->count(); ++row) {
        QWidget* widget = list->itemWidget(list->item(row));
        shown << widget->findChild<QLabel*>()->text();
    }
    return shown;
}

}  // namespace

TEST(PushDialog, ListsTheCommitsToPushWithTheFilesOfTheSelectedOneAndPushes) {
    DialogFixture fixture;
    const Project project = cloned(fixture, 2);
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    EXPECT_EQ(dialog.size(), QSize(720, 460));
    EXPECT_EQ(dialog.branchLabel()->text(), "main");
    EXPECT_EQ(dialog.targetLabel()->text(), "origin : main");
    EXPECT_FALSE(dialog.newBadge()->isVisible());
    // Read before the first wait, while the commit list is still on its way. Once the list turns
    // out empty the button goes off, as the up-to-date case further down shows.
    EXPECT_TRUE(dialog.primaryButton()->isEnabled()) << "enabled while the commits are read";
    // Waits for the built row and not just for the count, because the status letter is looked up
    // inside that row.
    ASSERT_TRUE(fixture.settle([&] { return fileRow(dialog, 0) != nullptr; }));
    EXPECT_EQ(subjects(dialog.commitList()), (QStringList{"commit 2", "commit 1"}));
    EXPECT_EQ(dialog.commitList()->currentRow(), 0) << "the newest selected";
    EXPECT_EQ(fileCount(dialog), 1);
    QWidget* file = fileRow(dialog, 0);
    const StatusLetter* letter = file->findChild<StatusLetter*>();
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->kind(), GitFileChange::Kind::added);
    // Unless told otherwise, a QWidget takes a foreground role that contrasts with the background
    // role it inherits. On a list's Base background that is Text, not WindowText, so a colour set
    // for WindowText alone would be lost. Equal colours in both roles show that it is not.
    EXPECT_EQ(letter->palette().color(letter->foregroundRole()), letter->palette().color(QPalette::WindowText))
        << "drawn in its status colour inside the list too";
    // The details of both commits must be in before the selection moves, since the file count is
    // checked right after setCurrentRow without another wait.
    ASSERT_TRUE(fixture.settle([&] { return dialog.details().size() == 2; }));
    dialog.commitList()->setCurrentRow(1);
    EXPECT_EQ(fileCount(dialog), 1) << "the older one's files";
    fixture.snap("git-dialog-push");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    // Asks the bare repository itself, not the remote-tracking branch in "work". "commit 2" at the
    // tip means "commit 1" arrived too, being its parent.
    EXPECT_EQ(fixture.git("origin", {"log", "-1", "--format=%s", "main"}), "commit 2");
}

// A machine serving only the project's folder must be asked nothing outside it.
TEST(PushDialog, AProjectInsideALargerRepositoryReadsWhatItPushesInItsOwnFolder) {
    DialogFixture fixture;
    // The host is kept in a variable of its own because the commands and folders it recorded are
    // read back at the end.
    const auto local = fixture.repositories.host();
    fixture.host = local;
    fixture.repositories.repository("seed", {{"a.txt", "a\n"}});
    fixture.git("", {"clone", "-q", "--bare", fixture.repositories.path("seed"), fixture.repositories.path("origin")});
    fixture.git("", {"clone", "-q", fixture.repositories.path("origin"), fixture.repositories.path("work")});
    // One commit touches a file on either side of the project's border: in.txt inside "sub" and
    // out.txt next to it. A file count of 2 further down would mean the whole commit was listed
    // instead of the project's part.
    fixture.repositories.write("work/sub/in.txt", "in\n");
    fixture.repositories.write("work/out.txt", "out\n");
    fixture.git("work", {"add", "-A"});
    fixture.git("work", {"commit", "-qm", "both"});
    const Project project = fixture.watched("work/sub");
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    ASSERT_TRUE(fixture.settle([&] { return dialog.details().size() == 1; }));
    EXPECT_EQ(subjects(dialog.commitList()), QStringList{"both"});
    ASSERT_EQ(fileCount(dialog), 1) << "the project's own file of the commit";
    // The two lists run in parallel: directories[run] is where the command runs[run] was started,
    // so a mismatch prints the command that left the folder.
    const std::vector<QStringList> runs = local->runs();
    const std::vector<QString> directories = local->directories();
    for (size_t run = 0; run < runs.size(); ++run)
        EXPECT_EQ(directories[run], fixture.repositories.path("work/sub")) << runs[run].join(u' ').toStdString();
}

TEST(PushDialog, ABranchWithoutUpstreamIsPublishedToOrigin) {
    DialogFixture fixture;
    cloned(fixture, 0);
    // A second remote makes the choice of target a real one. Its name, "upstream", must not be
    // mistaken for the branch's upstream, which is missing here.
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "upstream"});
    fixture.git("work", {"remote", "add", "upstream", fixture.repositories.path("upstream")});
    // A branch started from the local main gets no upstream under git's default settings, which is
    // the state this test needs.
    fixture.git("work", {"checkout", "-q", "-b", "feature/x"});
    fixture.repositories.write("work/x.txt", "x\n");
    fixture.git("work", {"add", "x.txt"});
    fixture.git("work", {"commit", "-qm", "x"});
    // "work" was already watched inside cloned, before the new branch and its commit existed, so
    // it is watched again and the dialog gets this project.
    const Project project = fixture.watched("work");
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    EXPECT_TRUE(dialog.newBadge()->isVisible());
    ASSERT_TRUE(fixture.settle([&] { return dialog.commits().has_value(); }));
    EXPECT_EQ(dialog.targetLabel()->text(), "origin : feature/x");
    // The first commit is reachable from origin/main and so drops out; "x" alone is left.
    EXPECT_EQ(subjects(dialog.commitList()), QStringList{"x"}) << "the commits on no remote-tracking branch";
    fixture.snap("git-dialog-push-publish");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    EXPECT_EQ(fixture.git("origin", {"log", "-1", "--format=%s", "feature/x"}), "x");
    // @{upstream} resolves only when the branch has tracking set up, so this shows that publishing
    // recorded the upstream besides sending the commit.
    EXPECT_EQ(fixture.git("work", {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/feature/x");
}

// With no remote-tracking branch to leave anything out, the list holds the whole history, here the
// helper's one commit "first". The target falls back to the name origin and the button stays
// enabled, so it is the push that reports the missing remote, through the model's failures.
TEST(PushDialog, WithoutARemoteEveryCommitIsListedAndThePushFails) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("repo", {"checkout", "-q", "-b", "feature/x"});
    const Project project = fixture.watched("repo");
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    ASSERT_TRUE(fixture.settle([&] { return dialog.commits().has_value(); }));
    EXPECT_EQ(dialog.targetLabel()->text(), "origin : feature/x") << "no remote was found";
    EXPECT_EQ(subjects(dialog.commitList()), QStringList{"first"});
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    fixture.confirm(dialog.primaryButton(), project);
    const GitFailure failure = fixture.model.failures().value(project.id);
    EXPECT_EQ(failure.operation, GitOperation::push);
    EXPECT_EQ(failure.message, "This repository has no remote to push to.");
}

TEST(PushDialog, NothingToPushOrNoBranchKeepsTheButtonsOff) {
    struct Case {
        const char* name;
        bool detached;
        QString branch;
        bool pushes, forces;
    };
    // An empty list turns off the plain push, while the forced one stays available as long as a
    // branch is checked out. A detached HEAD has no branch to push, so both are off and the label
    // reads "HEAD".
    const Case cases[] = {
        {"up to date", false, "main", false, true},
        {"detached", true, "HEAD", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture fixture;
        const Project project = cloned(fixture, 0);
        if (c.detached) {
            fixture.git("work", {"checkout", "-q", "--detach"});
            // The checkout happened behind the monitor's back. The dialog is opened once the
            // monitor reports no branch; otherwise it could still open on main.
            fixture.monitor.refresh(project.id);
            fixture.settle([&] { return !fixture.monitor.changes().value(project.id).branch; });
        }
        auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
        ASSERT_TRUE(fixture.settle([&] { return dialog.commits().has_value(); }));
        EXPECT_EQ(dialog.branchLabel()->text(), c.branch);
        EXPECT_EQ(dialog.listMessage(), "Nothing to push");
        EXPECT_EQ(dialog.filesMessage(), "Select a commit to see its files");
        EXPECT_EQ(dialog.primaryButton()->isEnabled(), c.pushes);
        EXPECT_EQ(dialog.forceButton()->isEnabled(), c.forces);
        if (!c.detached) fixture.snap("git-dialog-push-nothing");
    }
}

TEST(PushDialog, AForcedPushStopsWhenSomeoneElsePushedSinceTheLastFetch) {
    DialogFixture fixture;
    ScriptedAlerts alerts;
    const Project project = cloned(fixture, 1);
    // There is no fetch in "work" after this. Its origin/main still names the first commit while
    // main in origin is at "elsewhere", and that difference is what must stop the forced push.
    pushFromElsewhere(fixture);
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    // The answer is queued before the click because the alert is shown and answered within it: the
    // next line already reads what was shown. Answer 0 stands for the first button, "Force Push".
    alerts.prepared = {AlertAnswer{0}};
    dialog.forceButton()->click();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Force push main?");
    EXPECT_EQ(buttonTitles(alerts.shown[0]), (QStringList{"Force Push", "Cancel"}));
    EXPECT_EQ(alerts.shown[0].buttons[0].role, AlertButton::Role::destructive);
    fixture.finish(project);
    EXPECT_EQ(fixture.dismissed, 1);
    const GitFailure failure = fixture.model.failures().value(project.id);
    EXPECT_EQ(failure.operation, GitOperation::push);
    EXPECT_EQ(failure.title(), "Push Failed");
    // "stale info" is git's reason for refusing a push with a lease: the remote branch is not
    // where the remote-tracking branch says it is. A plain --force would have replaced the other
    // clone's commit.
    EXPECT_TRUE(failure.details.contains("stale info")) << failure.details.toStdString();
    EXPECT_EQ(fixture.git("origin", {"log", "-1", "--format=%s", "main"}), "elsewhere") << "nothing was replaced";
}

TEST(UpdateDialog, PullsByTheRememberedMethod) {
    struct Case {
        GitUpdateMethod method;
        int mainParents;  // of the local tip after the update
    };
    // Both clones committed on top of the same first commit, so neither tip contains the other. A
    // merge joins them in a commit with two parents; a rebase replays "commit 1" on top of
    // "elsewhere", which leaves a tip with one.
    for (const Case c : {Case{GitUpdateMethod::merge, 2}, Case{GitUpdateMethod::rebase, 1}}) {
        SCOPED_TRACE(GitOperations::rawValue(c.method).toStdString());
        DialogFixture fixture;
        const Project project = cloned(fixture, 1);
        pushFromElsewhere(fixture);
        fixture.git("work", {"fetch", "-q"});
        auto& dialog = fixture.open<UpdateDialog>(project, GitDialog::Update{});
        // Holds in both rounds, because a round has its own fixture with no method stored yet.
        EXPECT_TRUE(dialog.option(GitUpdateMethod::merge)->isChecked()) << "merge on first use";
        EXPECT_EQ(dialog.sentence()->text(), "Pull the commits from origin/main into main.");
        dialog.option(c.method)->click();
        if (c.method == GitUpdateMethod::rebase) fixture.snap("git-dialog-update");
        fixture.confirm(dialog.primaryButton(), project);
        EXPECT_TRUE(fixture.model.failures().isEmpty())
            << fixture.model.failures().value(project.id).details.toStdString();
        // %P prints the parents' hashes with a space between them, so the number of pieces is the
        // number of parents.
        EXPECT_EQ(fixture.git("work", {"log", "-1", "--format=%P"}).split(u' ').size(), c.mainParents);
        EXPECT_EQ(fixture.git("work", {"show", "HEAD:o.txt"}), "o") << "the other clone's commit came in";
    }
}

TEST(UpdateDialog, TheChoiceIsStoredAtOnceAndTheSentenceFollowsTheRepository) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    {
        auto& dialog = fixture.open<UpdateDialog>(project, GitDialog::Update{});
        EXPECT_FALSE(dialog.sentence()->isVisible()) << "no upstream";
        dialog.option(GitUpdateMethod::rebase)->click();
        // Escape leaves the dialog without confirming, and the method is stored all the same: the
        // click alone wrote it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(fixture.dismissed, 1);
    }
    EXPECT_EQ(fixture.defaults.value("gitUpdateMethod").toString(), "rebase");
    auto& again = fixture.open<UpdateDialog>(project, GitDialog::Update{});
    EXPECT_TRUE(again.option(GitUpdateMethod::rebase)->isChecked());
    // An upstream that appears while the dialog is open brings the sentence.
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "origin"});
    fixture.git("repo", {"remote", "add", "origin", fixture.repositories.path("origin")});
    fixture.git("repo", {"push", "-q", "-u", "origin", "main"});
    // The remote and the upstream were set up from outside while the dialog was open. The refresh
    // lets the monitor see them, and the same dialog, not a new one, has to show the sentence.
    fixture.monitor.refresh(project.id);
    ASSERT_TRUE(fixture.settle([&] { return again.sentence()->isVisible(); }));
    EXPECT_EQ(again.sentence()->text(), "Pull the commits from origin/main into main.");
}

// A remote's name is the repository's to choose; one that reads like an option is still a remote.
TEST(PushDialog, PublishingToARemoteNamedLikeAnOptionPushesToThatRemote) {
    DialogFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("", {"init", "-q", "--bare", "-b", "main", "elsewhere"});
    // Written straight into the config, because `git remote add` would read a name starting with
    // dashes as an option. The fetch line maps the remote's branches to refs/remotes/--force/, as
    // for an ordinary remote.
    fixture.git("repo", {"config", "remote.--force.url", fixture.repositories.path("elsewhere")});
    fixture.git("repo", {"config", "remote.--force.fetch", "+refs/heads/*:refs/remotes/--force/*"});
    const Project project = fixture.watched("repo");
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    ASSERT_TRUE(fixture.settle([&] { return dialog.commits().has_value(); }));
    // The only remote becomes the target although it is not called origin.
    EXPECT_EQ(dialog.targetLabel()->text(), "--force : main");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    // If the name were taken as an option, git would read the next word, main, as the remote and
    // nothing would reach "elsewhere". The commit found there shows that the name was passed as a
    // name.
    EXPECT_EQ(fixture.git("elsewhere", {"log", "-1", "--format=%s", "main"}), "first");
}

// A commit adding a vendored folder: its files are rows made only as they come into sight.
TEST(PushDialog, ACommitOfThousandsOfFilesMakesRowsOnlyForThoseInSight) {
    constexpr int count = 5'000;
    DialogFixture fixture;
    const Project project = cloned(fixture, 0);
    // Padding to five digits makes the order by name the order by number, f00000.c to f04999.c.
    // Without it f10.c would sort before f2.c and the last row would not be the last file written.
    for (int index = 0; index < count; ++index)
        fixture.repositories.write("work/vendor/f" + QString::number(index).rightJustified(5, u'0') + ".c", "c\n");
    fixture.git("work", {"add", "-A"});
    fixture.git("work", {"commit", "-qm", "vendor"});
    // cloned began watching before the vendored commit was made, so the monitor has to be told to
    // look again.
    fixture.monitor.refresh(project.id);
    auto& dialog = fixture.open<PushDialog>(project, GitDialog::Push{});
    ASSERT_TRUE(fixture.settle([&] { return dialog.details().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.details().begin()->files.size(), count);
    EXPECT_EQ(fileCount(dialog), count);
    ASSERT_TRUE(fixture.settle([&] { return fileRow(dialog, 0) != nullptr; }));
    // Counts every widget in the dialog, not just the rows. The same number is the baseline for
    // the check after scrolling, where 40 more are allowed because a different number of rows may
    // be in sight.
    const qsizetype widgets = dialog.findChildren<QWidget*>().size();
    EXPECT_LT(widgets, 400) << "no widget per file";
    // Scrolled to the end: the last rows are made there, the first ones let go.
    auto* scroll = qobject_cast<QScrollArea*>(dialog.fileRows()->parentWidget()->parentWidget()->parentWidget());
    // A scroll area's content is a child of its viewport, and the viewport a child of the scroll
    // area. Three steps up from the rows therefore means they sit in one widget inside the
    // content's place; with another nesting the cast gives null and the test stops here.
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(fixture.settle([&] { return fileRow(dialog, count - 1) != nullptr; }));
    QCoreApplication::processEvents();
    // Widgets handed to deleteLater can outlive a bare processEvents call made outside an event
    // loop. Sending the deferred deletions here removes the rows let go, which would otherwise
    // still count in the widget total at the end.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fileRow(dialog, 0)) << "the rows passed go";
    QStringList texts;
    for (const QLabel* label : fileRow(dialog, count - 1)->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join(u' ').contains("f04999.c")) << texts.join(u' ').toStdString();
    EXPECT_LE(dialog.findChildren<QWidget*>().size(), widgets + 40);
}
