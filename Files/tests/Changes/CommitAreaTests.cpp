/*
 * Tests the commit area from the user's side: clicks and keys go into its widgets, and the results
 * are read from the widgets, the source control model and git itself. Tests that commit start with
 * changedRepository(), act, then call finish() before they look at the outcome, since an operation
 * is still running when the click returns. Tests of display alone use localProject() and made-up
 * changes, with no repository behind them. Time-dependent parts are driven by the fixture's fake
 * clock or by promises fulfilled by hand.
 */
#include "Files/Changes/FailureCard.h"
#include "Files/Changes/FailureDetails.h"
#include "Files/tests/Changes/CommitAreaTesting.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;

namespace {

// Fills in only the path and the kind; the other fields keep their defaults.
LocalChange change(const QString& path, Kind kind = Kind::modified) {
    LocalChange local;
    local.path = path;
    local.kind = kind;
    return local;
}

// A new id on each call keeps one project's messages, checks and notices apart from another's in
// the model. The machine stays unset, which is what makes the project local.
Project localProject() {
    Project project;
    project.id = QUuid::createUuid();
    project.path = QStringLiteral("/repo");
    return project;
}

}  // namespace

// Runs all cases through one area and one project, so each pass has to overwrite what the previous
// one left in the model.
TEST(CommitArea, BlockersDisableBothButtonsAndSayWhy) {
    CommitAreaFixture fixture;
    SourceControlModel& model = fixture.git.model;
    const Project project = localProject();
    struct Case {
        const char* name;
        std::vector<LocalChange> changes;
        bool amending;
        bool unchecked;  // the first change left out of the commit
        QString message;
        std::optional<QString> blocker;
        QString commitTitle;
    };
    // The conflict case has a checked file, a message and amending on, so nothing but the conflict
    // can block it. The amending case has its one file unchecked and must still be ready.
    const Case cases[] = {
        {"a conflict, even amending with a message",
         {change("a"), change("b", Kind::conflicted)},
         true,
         false,
         "m",
         "Resolve the merge conflicts first",
         "Amend Commit"},
        {"nothing checked", {change("a")}, false, true, "m", "Check the files to commit", "Commit"},
        {"no changes at all", {}, false, false, "m", "Check the files to commit", "Commit"},
        {"amending needs no checked file", {change("a")}, true, true, "m", std::nullopt, "Amend Commit"},
        {"a message of spaces and line ends",
         {change("a")},
         false,
         false,
         " \n\t \n",
         "Enter a commit message",
         "Commit"},
        {"no message", {change("a")}, false, false, "", "Enter a commit message", "Commit"},
        {"ready", {change("a"), change("new", Kind::untracked)}, false, false, "m", std::nullopt, "Commit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No message is stored as a missing entry, not as an empty string, so the empty case
        // passes an empty hash.
        model.setMessages(c.message.isEmpty() ? QHash<QUuid, QString>()
                                              : QHash<QUuid, QString>{{project.id, c.message}});
        model.setAmending(c.amending, project);
        // Checks everything first, because "a" may still be unchecked from an earlier case of the
        // same project; only then is the first change taken out.
        model.setChecked(c.changes, true, project.id);
        if (c.unchecked) model.setChecked({c.changes.front()}, false, project.id);
        fixture.area->show(project, c.changes);
        EXPECT_EQ(fixture.area->blocker(), c.blocker);
        EXPECT_EQ(fixture.area->commitButton().text(), c.commitTitle);
        for (PanelButton* button : {&fixture.area->commitButton(), &fixture.area->pushButton()})
            EXPECT_EQ(button->isEnabled(), !c.blocker.has_value());
        // The tooltip gives the blocker while there is one and the button's purpose otherwise.
        EXPECT_EQ(fixture.area->commitButton().toolTip(), c.blocker.value_or("Commit the checked files (Ctrl+Return)"));
        EXPECT_EQ(fixture.area->pushButton().toolTip(), c.blocker.value_or("Commit, then choose what to push"));
        EXPECT_EQ(fixture.area->messageField().text(), c.message) << "the message stays as typed";
        // Ends amending before the next case writes its message.
        model.setAmending(false, project);
    }
}

TEST(CommitArea, CommitCommitsOnlyTheCheckedFilesWithTheTypedMessage) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    // Takes out b.txt, the second change, so a.txt alone should end up in the commit.
    fixture.git.model.setChecked({fixture.changes().at(1)}, false, fixture.project.id);
    fixture.type("Change a");
    EXPECT_EQ(fixture.git.model.messages().value(fixture.project.id), "Change a");
    // Measured while idle, as the baseline for the wider busy button below.
    const int idleWidth = fixture.area->commitButton().sizeHint().width();
    fixture.click(fixture.area->commitButton());
    EXPECT_TRUE(fixture.area->commitButton().isBusy());
    EXPECT_EQ(fixture.area->commitButton().sizeHint().width(), idleWidth + 10 + 4) << "the indicator before the label";
    EXPECT_FALSE(fixture.area->messageField().isFieldEnabled());
    // The checks above need the commit still running; those below need it done.
    fixture.finish();
    EXPECT_TRUE(fixture.git.model.failures().isEmpty());
    EXPECT_EQ(fixture.log("%s"), "Change a");
    EXPECT_EQ(fixture.git.git("repo", {"show", "--name-only", "--format=", "HEAD"}), "a.txt");
    EXPECT_EQ(fixture.git.git("repo", {"status", "--porcelain"}), "M b.txt") << "the unchecked file stays changed";
    // A successful commit removes the project's message entry, and the field empties with it.
    EXPECT_FALSE(fixture.git.model.messages().contains(fixture.project.id));
    EXPECT_EQ(fixture.area->messageField().text(), "");
    EXPECT_TRUE(fixture.area->messageField().isFieldEnabled());
    EXPECT_FALSE(fixture.area->commitButton().isBusy());
    EXPECT_FALSE(fixture.git.model.dialog().has_value()) << "a plain commit pushes nothing";
}

TEST(CommitArea, AmendWithSignOffRewritesTheLastCommit) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    // Index 1 is the sign-off option and index 0 the hooks option.
    fixture.setOption(1, true);
    // The fallback is false, so true can only come from a stored value.
    EXPECT_TRUE(fixture.defaults.boolValue(CommitArea::signOffKey, false));
    fixture.click(fixture.area->amendBox());
    EXPECT_EQ(fixture.area->amendBox().state(), CheckboxState::on);
    EXPECT_EQ(fixture.area->commitButton().text(), "Amend Commit");
    // The last message arrives some time after the box is clicked. Typing before it is there would
    // not give "first and more".
    ASSERT_TRUE(fixture.git.settle([&] { return fixture.area->messageField().text() == "first"; }))
        << "the last commit's message fills the field";
    // Typed without moving the caret, which stands after the text that was filled in.
    fixture.type(" and more");
    fixture.click(fixture.area->commitButton());
    fixture.finish();
    EXPECT_EQ(fixture.git.git("repo", {"rev-list", "--count", "HEAD"}), "1") << "amended, not added";
    EXPECT_EQ(fixture.log("%s"), "first and more");
    // %b is the body without the subject, so the sign-off must be the first thing after "first and
    // more".
    EXPECT_TRUE(fixture.log("%b").startsWith("Signed-off-by: ")) << fixture.log("%B").toStdString();
    // Amending lasts for one commit; the box and the button title go back by themselves.
    EXPECT_EQ(fixture.area->amendBox().state(), CheckboxState::off);
    EXPECT_EQ(fixture.area->commitButton().text(), "Commit");
}

// Tries the same commit twice with the push button: first with a hook that refuses it, then with
// hooks turned off. The push dialog may follow only the second.
TEST(CommitArea, AFailingHookShowsTheFailureUnlessHooksAreOff) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    fixture.refusingHook({"one", "two", "three", "four: the tests failed"});
    fixture.type("Refused");
    fixture.click(fixture.area->pushButton());
    fixture.finish();
    ASSERT_NE(fixture.area->failureCard(), nullptr);
    // May refer into the card, so it is read only before the card is dismissed.
    const GitFailure& failure = fixture.area->failureCard()->failure();
    EXPECT_EQ(failure.title(), "Commit Failed");
    EXPECT_EQ(failure.details, "one\ntwo\nthree\nfour: the tests failed");
    EXPECT_EQ(fixture.area->failureCard()->message().text(), failure.message);
    EXPECT_FALSE(fixture.git.model.dialog().has_value()) << "a failed commit opens no push dialog";
    EXPECT_EQ(fixture.git.git("repo", {"rev-list", "--count", "HEAD"}), "1");
    EXPECT_EQ(fixture.area->messageField().text(), "Refused") << "the message stays for the next try";

    // There is a button only when the details are long enough to need the sheet, hence the null
    // check before the click.
    QPushButton* details = fixture.area->failureCard()->detailsButton();
    ASSERT_NE(details, nullptr) << "four lines are long details";
    fixture.click(*details);
    ASSERT_NE(fixture.area->details(), nullptr);
    FailureDetails& sheet = *fixture.area->details();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.size(), QSize(560, 380));
    EXPECT_EQ(sheet.text().toPlainText(), failure.details);
    fixture.click(sheet.copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), failure.details);
    EXPECT_TRUE(sheet.isVisible()) << "copying keeps the sheet";
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Polls, because the sheet may go only after the key press has returned.
    EXPECT_TRUE(Testing::eventually([&] { return fixture.area->details() == nullptr; })) << "Return is OK";
    ASSERT_NE(fixture.area->failureCard(), nullptr) << "OK leaves the failure";

    fixture.click(fixture.area->failureCard()->dismissButton());
    EXPECT_EQ(fixture.area->failureCard(), nullptr);
    EXPECT_FALSE(fixture.git.model.failures().contains(fixture.project.id));

    // Turns hooks off. The message is still "Refused" from the first try, so the second needs no
    // typing.
    fixture.setOption(0, false);
    // Here the fallback is true, so reading false proves that the choice was stored.
    EXPECT_FALSE(fixture.defaults.boolValue(CommitArea::runsHooksKey, true));
    fixture.click(fixture.area->pushButton());
    fixture.finish();
    EXPECT_EQ(fixture.area->failureCard(), nullptr);
    EXPECT_EQ(fixture.log("%s"), "Refused") << "the hook did not run";
    ASSERT_TRUE(fixture.git.model.dialog().has_value());
    EXPECT_EQ(fixture.git.model.dialog()->project.id, fixture.project.id);
    EXPECT_TRUE(std::holds_alternative<GitDialog::Push>(fixture.git.model.dialog()->shown)) << "then the push dialog";
}

TEST(CommitArea, CommandReturnCommitsOnlyWithoutABlocker) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    // A widget gets keyboard focus only in the active window.
    QApplication::setActiveWindow(&fixture.window);
    CommitMessageField& field = fixture.area->messageField();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(fixture.git.model.isRunning(fixture.project.id)) << "no message: nothing happens";
    fixture.type("Both");
    // Neither Ctrl+Shift+Return nor Alt+Return may commit. The second value is spelled out as
    // KeyboardModifiers so that both list elements have one type.
    for (const auto modifiers : {Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QTest::keyClick(&field, Qt::Key_Return, modifiers);
        EXPECT_FALSE(fixture.git.model.isRunning(fixture.project.id));
    }
    // Compares only the start, since the refused combinations may have put line ends after the
    // word; the text is then set afresh.
    EXPECT_TRUE(field.text().startsWith("Both")) << field.text().toStdString();
    field.setText("Both");
    // Enter on the number pad carries KeypadModifier as well, which must not stop it from counting
    // as Ctrl+Enter.
    QTest::keyClick(&field, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(fixture.git.model.running().value(fixture.project.id), GitOperation::commit);
    fixture.finish();
    EXPECT_EQ(fixture.log("%s"), "Both");
    // Nothing was unchecked, so both files went in and the status is empty.
    EXPECT_EQ(fixture.git.git("repo", {"status", "--porcelain"}), "");
    EXPECT_FALSE(fixture.git.model.dialog().has_value()) << "Ctrl+Return never pushes";
}

// Holds a fetch open to show that any running operation locks the area, while the spinner belongs
// to commits.
TEST(CommitArea, AnotherOperationMakesTheFieldReadOnlyWithoutTheCommitSpinner) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    fixture.type("Later");
    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    Platform::MainExecutor& executor = fixture.git.executor;
    // Waits on the future until fulfil() below, so the checks in between see the fetch running.
    fixture.git.model.run(GitOperation::fetch, fixture.project,
                          [&executor, future = future](auto, QString, GitChanges) -> SourceControlModel::Run {
                              const std::optional<GitRun> run =
                                  co_await Platform::awaited(executor, future, std::optional<GitRun>());
                              co_return run;
                          });
    CommitMessageField& field = fixture.area->messageField();
    EXPECT_FALSE(field.isFieldEnabled());
    EXPECT_EQ(field.textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(field.palette().color(QPalette::Text), ViewEnvironment::ink(field, InkLevel::secondary));
    QTest::keyClicks(&field, "x");
    EXPECT_EQ(field.text(), "Later") << "no typing while git runs";
    EXPECT_FALSE(fixture.area->commitButton().isEnabled());
    EXPECT_FALSE(fixture.area->pushButton().isEnabled());
    EXPECT_FALSE(fixture.area->commitButton().isBusy());
    // A result of 0 with no output ends the fetch; finish() then lets the model and the area take
    // it in.
    fulfil(GitRun{0, {}, {}});
    fixture.finish();
    EXPECT_TRUE(field.isFieldEnabled());
    EXPECT_EQ(field.palette().color(QPalette::Text), ViewEnvironment::ink(field, InkLevel::primary));
    EXPECT_TRUE(fixture.area->commitButton().isEnabled());
}

// Follows the text in both directions: keystrokes must reach the model at once, and the model's
// changes must reach the field without disturbing the caret needlessly.
TEST(CommitArea, TheMessageFieldAndTheModelAgreeOnEveryKeystroke) {
    CommitAreaFixture fixture;
    const Project project = localProject();
    fixture.area->show(project, {change("a")});
    CommitMessageField& field = fixture.area->messageField();
    const auto stored = [&] { return fixture.git.model.messages().value(project.id); };
    fixture.type("ab");
    EXPECT_EQ(stored(), "ab");
    QTest::keyClick(&field, Qt::Key_Left);
    // The extra entry makes the hash differ, so the model has a change to announce although this
    // project's text is the same.
    fixture.git.model.setMessages({{project.id, "ab"}, {QUuid::createUuid(), "elsewhere"}});
    EXPECT_EQ(field.textCursor().position(), 1) << "the same text coming back keeps the caret";
    // With the caret at 1, Backspace removes "a" and leaves "b". Had the caret jumped to the end,
    // "a" would be left instead.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(stored(), "b");
    // The caret is now at 0, so Delete takes the "b" after it.
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_FALSE(fixture.git.model.messages().contains(project.id)) << "an empty field leaves no entry";
    EXPECT_EQ(field.placeholder(), "Commit Message");
    fixture.git.model.setMessages({{project.id, "from the model"}});
    // "from the model" has 14 characters, so 14 is the end of the text.
    EXPECT_EQ(field.textCursor().position(), 14) << "a new text puts the caret after it";
}

TEST(CommitArea, AFocusRequestIsTakenOnceAndOnlyForItsProject) {
    CommitAreaFixture fixture;
    const Project project = localProject();
    fixture.area->show(project, {change("a")});
    // A second widget that can hold the focus, so that the field gaining it can be told from the
    // field merely keeping it.
    auto* elsewhere = new QPlainTextEdit(&fixture.window);
    elsewhere->show();
    QApplication::setActiveWindow(&fixture.window);
    elsewhere->setFocus();
    CommitMessageField& field = fixture.area->messageField();
    fixture.git.model.requestCommitFocus(QUuid::createUuid());
    // Gives a focus change that might be queued the chance to happen before the check that it did
    // not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(field.hasFocus()) << "another project's request";
    fixture.git.model.requestCommitFocus(project.id);
    EXPECT_TRUE(Testing::eventually([&] { return field.hasFocus(); }));
    elsewhere->setFocus();
    // Forces a redraw without a new request; a request acted on twice would pull the focus back
    // here.
    fixture.git.model.setMessages({{project.id, "redrawn"}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(elsewhere->hasFocus()) << "a redraw with the same token leaves the focus where the user put it";
}

TEST(CommitArea, ARequestWhileHiddenCountsAsTaken) {
    CommitAreaFixture fixture;
    const Project project = localProject();
    fixture.area->show(project, {change("a")});
    fixture.window.hide();
    // Made while the window is hidden, when the field cannot visibly take the focus.
    fixture.git.model.requestCommitFocus(project.id);
    QCoreApplication::processEvents();
    fixture.window.show();
    auto* elsewhere = new QPlainTextEdit(&fixture.window);
    elsewhere->show();
    QApplication::setActiveWindow(&fixture.window);
    elsewhere->setFocus();
    // This redraw is where a request left pending would show itself, by taking the focus from the
    // other widget.
    fixture.git.model.setMessages({{project.id, "redrawn"}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(elsewhere->hasFocus());
}

// The two areas show different projects, so the option can pass between them only through the
// environment they share.
TEST(CommitArea, TheOptionsAreSharedByEveryArea) {
    CommitAreaFixture fixture;
    CommitArea other(fixture.environment, fixture.loginShell);
    other.show(localProject(), {change("a")});
    fixture.area->show(localProject(), {change("a")});
    fixture.setOption(0, false);
    // Opens the menu before its check marks are read; popup() returns at once, unlike exec().
    other.optionsMenu().popup({});
    EXPECT_FALSE(other.optionsMenu().actions().at(0)->isChecked());
    EXPECT_FALSE(other.optionsMenu().actions().at(1)->isChecked()) << "signing off starts off";
    other.optionsMenu().close();
    EXPECT_EQ(fixture.area->optionsMenu().actions().at(0)->text(), "Run Git Hooks");
    EXPECT_EQ(fixture.area->optionsMenu().actions().at(1)->text(), "Sign-off Commit");
    EXPECT_EQ(fixture.area->optionsButton().toolTip(), "Commit Options");
}

TEST(CommitArea, OnlyALocalProjectAsksTheLoginShellEarly) {
    for (const bool remote : {true, false}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        // A new fixture for each pass, since a shell that has been asked once would spoil the
        // other case.
        CommitAreaFixture fixture;
        Project project = localProject();
        if (remote) project.machine = QUuid::createUuid();
        fixture.area->show(project, {});
        EXPECT_EQ(fixture.loginShell.isAsked(), !remote);
    }
}

TEST(CommitArea, TheNoticeFadesInAndOutWithTheModels) {
    CommitAreaFixture fixture;
    const Project project = localProject();
    fixture.area->show(project, {});
    CommitArea& area = *fixture.area;
    EXPECT_FALSE(area.notice().isVisibleTo(&area));
    fixture.git.model.postNotice(QStringLiteral("Fetched."), project.id);
    // isVisibleTo asks about the notice within the area, whatever the state of the window.
    EXPECT_TRUE(area.notice().isVisibleTo(&area));
    EXPECT_EQ(area.noticeText().text(), "Fetched.");
    EXPECT_LT(area.noticeOpacity(), 1) << "fading in";
    // Jumps to the end of the fade, so the test need not wait in real time.
    area.finishNoticeFade();
    EXPECT_EQ(area.noticeOpacity(), 1);
    fixture.git.model.postNotice(QStringLiteral("Pushed."), project.id);
    EXPECT_EQ(area.noticeText().text(), "Pushed.") << "a new text shows at once";
    // Replacing the text of a notice that is already up does not start another fade in.
    EXPECT_EQ(area.noticeOpacity(), 1);
    // Moves the fake clock to the end of the notice's time. That only starts the fade out, so the
    // notice still counts as visible until the fade is finished below.
    fixture.git.executor.advance(SourceControlModel::noticeDuration);
    EXPECT_TRUE(area.notice().isVisibleTo(&area)) << "fading out";
    area.finishNoticeFade();
    EXPECT_EQ(area.noticeOpacity(), 0);
    EXPECT_FALSE(area.notice().isVisibleTo(&area));
}

TEST(CommitMessageField, AsksForThreeToTenLinesAndTheDefaultWidth) {
    CommitMessageField field;
    // Kept as a fraction, because the expected height is rounded up once, after the lines are
    // added together.
    const double line = QFontMetricsF(field.font()).lineSpacing();
    EXPECT_EQ(field.sizeHint().width(), 240);
    struct Case {
        const char* name;
        QString text;
        double lines;
        bool scrolls;
    };
    QStringList many;
    for (int each = 0; each < 25; ++each) many << QString::number(each);
    const Case cases[] = {
        {"empty", "", 3, false},
        {"one line", "one", 3, false},
        {"ten lines", many.mid(0, 10).join(u'\n'), 10, false},
        {"25 lines", many.join(u'\n'), 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.setText(c.text);
        // For example, with a line spacing of 16.5 an empty field asks for both insets plus 49.5,
        // rounded up to a whole number.
        EXPECT_EQ(field.heightForWidth(240), int(std::ceil(2 * CommitMessageField::inset + c.lines * line)));
        EXPECT_EQ(field.verticalScrollBarPolicy(), c.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
}

TEST(CommitArea, AnyMessageIsCommittedAsWritten) {
    CommitAreaFixture fixture;
    fixture.changedRepository();
    // Mixes things that would change if the text were taken for anything but a message: options,
    // shell substitutions, quotes, a backslash, a tab, text beyond ASCII, and a line starting with
    // # that git can strip as a comment.
    const QString message =
        QStringLiteral("--amend -m \"x\" $(touch pwned) `id`; 修复 \\ \t→ é\n\n# a line of its own\n\n-F -");
    fixture.area->messageField().setText(QStringLiteral("  \n") + message + QStringLiteral("\n \n"));
    // Puts the text into the model directly, so the commit does not depend on setText being
    // reported as typing is.
    fixture.git.model.setMessages({{fixture.project.id, fixture.area->messageField().text()}});
    fixture.click(fixture.area->commitButton());
    fixture.finish();
    EXPECT_TRUE(fixture.git.model.failures().isEmpty());
    // Reads the raw bytes and decodes them as UTF-8, since the message goes beyond ASCII.
    EXPECT_EQ(QString::fromUtf8(fixture.git.repositories.git("repo", {"log", "-1", "--format=%B"})).trimmed(), message)
        << "trimmed at both ends, the rest as typed";
    // The file would exist if a shell had run the substitution in the repository.
    EXPECT_FALSE(QFile::exists(fixture.git.repositories.path("repo/pwned")));
    // The first commit plus this one makes 2; had --amend been taken as an option, the count would
    // still be 1.
    EXPECT_EQ(fixture.git.git("repo", {"rev-list", "--count", "HEAD"}), "2") << "no option taken from the message";
}
