/*
 * Checks the widgets around the changes list: the whole view, the branch header, the operation
 * banner and the notes section. Most tests prepare a real repository, let the monitor read it,
 * build a widget from the fixture and drive it with mouse and keys. Results are read from the
 * models, from git itself and from the log the fixture keeps of requested openings. Git work and
 * the reading of state end later than the call that starts them, so tests wait with finish,
 * settle, refreshed or eventually before they check. Alerts are caught and answered by the tests.
 */
#include "Files/Changes/BranchHeader.h"
#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesListView.h"
#include "Files/Changes/CommitArea.h"
#include "Files/Changes/FailureDetails.h"
#include "Files/Changes/CommitMessageField.h"
#include "Files/Changes/NoteRows.h"
#include "Files/Changes/NotesSection.h"
#include "Files/Changes/OperationBanner.h"
#include "Files/GitDialogs/GitBranchesPopover.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/tests/Changes/ChangesTesting.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/OutsideMarkup.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;

namespace {

ReviewNote note(const QString& path, qint64 start, qint64 end, const QString& body) {
    return {QUuid::createUuid(), path, start, end, body, QDateTime::currentDateTimeUtc()};
}

// The actions made here capture the fixture, so a view built with them must not outlive it. Tests
// declare the fixture first, which makes it the last to go.
struct ViewFixture : ChangesTestModels {
    QStringList opened;

    // Each action only writes a line to opened. The wording tells a change shown as a diff
    // ("preview a.txt") from a file shown as itself ("preview file a.txt").
    FileActions actions() {
        FileActions made;
        made.previewChange = [this](const LocalChange& change) { opened << "preview " + change.path; };
        made.openChange = [this](const LocalChange& change) { opened << "open " + change.path; };
        made.preview = [this](const FileNode& node) { opened << "preview file " + node.path; };
        made.open = [this](const FileNode& node) { opened << "open file " + node.path; };
        made.openAllChanges = [this] { opened << "all"; };
        made.showHistory = [this](const QString& path, bool isFolder) {
            opened << QStringLiteral("history %1 %2").arg(path, isFolder ? "folder" : "file");
        };
        return made;
    }
    std::unique_ptr<ChangesListView> view(const Project& project, QSize size = {340, 640}) {
        auto made = std::make_unique<ChangesListView>(environment(), loginShell, project, actions());
        made->resize(size);
        made->show();
        // Row rectangles and mouse clicks need a window that is laid out, so this waits for it to
        // appear. It is EXPECT rather than ASSERT because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }
    // Reads the project again until its state shows what the test waits for; the views follow
    // the monitor by themselves.
    template <class Condition>
    void refreshed(const Project& project, Condition shows) {
        // The refresh runs on its own time, so its result is awaited through the monitor's state
        // and not read straight after the call.
        git.monitor.refresh(project.id);
        EXPECT_TRUE(git.settle([&] { return shows(git.monitor.state(project.id)); }));
    }
};

QStringList buttonTexts(const OperationBanner& banner) {
    QStringList texts;
    for (PanelButton* each : banner.buttons()) texts << each->text();
    return texts;
}

// Icon buttons are found by their symbol. Gives null when there is none, so callers check the
// result before they click.
QuietIconButton* iconButton(QWidget& within, const QString& symbol) {
    for (auto* each : within.findChildren<QuietIconButton*>())
        if (each->symbol() == symbol) return each;
    return nullptr;
}

// Clicks the button and, once its menu shows, gives the menu's item texts and triggers the one
// with the given text, or closes the menu when none is given.
QStringList clickMenu(QAbstractButton& button, const QString& choose = {}) {
    QStringList texts;
    QTimer poll;
    // Looks for the open menu from a timer, because a menu that runs its own event loop keeps the
    // click below from returning until the menu is closed.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // Stopped before anything is triggered, since the chosen action may run an event loop in
        // which the timer would fire again. The stopped timer is also the sign, at the end, that a
        // menu did show.
        poll.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // Plain separators are left out of the texts; a separator with a text of its own is
            // kept.
            if (action->isSeparator() && action->text().isEmpty()) continue;
            texts << action->text();
            if (action->text() == choose) chosen = action;
        }
        if (chosen) chosen->trigger();
        menu->close();
    });
    // Must start before the click, for the reason given at the timer: nothing after the click is
    // sure to run while the menu is open.
    poll.start(10);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(Testing::eventually([&] { return !poll.isActive(); })) << "the menu never showed";
    return texts;
}

PanelButton* button(QWidget& within, const QString& text) {
    for (auto* each : within.findChildren<PanelButton*>())
        if (each->text() == text) return each;
    return nullptr;
}

}  // namespace

TEST(ChangesListView, AMergeWithNotesRenamesUntrackedAndDeletedFiles) {
    ViewFixture test;
    test.git.repositories.diverged();
    test.git.repositories.write("r/old.txt", "o\n");
    test.git.repositories.write("r/gone.txt", "g\n");
    test.git.git("r", {"add", "-A"});
    test.git.git("r", {"commit", "-qm", "more"});
    test.git.git("r", {"merge", "-q", "other"}, true);
    test.git.git("r", {"mv", "old.txt", "new.txt"});
    test.git.git("r", {"rm", "-q", "gone.txt"});
    test.git.repositories.write("r/notes/u.txt", "u\n");
    const Project project = test.git.watched("r");
    // Added in the opposite order to the one expected below, where the groups come by path: f.txt
    // before new.txt.
    test.notes.add(note("new.txt", 2, 2, "Why the new name?"), project.id);
    test.notes.add(note("f.txt", 1, 3, "Keep main's line"), project.id);
    const auto view = test.view(project);

    ASSERT_NE(view->banner(), nullptr);
    EXPECT_EQ(view->banner()->operation(), GitRepositoryOperation::merging);
    EXPECT_EQ(buttonTexts(*view->banner()), QStringList{"Abort…"}) << "a merge is finished by a commit";
    EXPECT_TRUE(view->notes().isVisibleTo(view.get()));
    EXPECT_EQ(view->notes().header().countText(), "2");
    EXPECT_TRUE(view->notes().shownGroups().isEmpty()) << "the section starts collapsed";
    QTest::mouseClick(view->notes().header().toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view->notes().shownGroups(), (QStringList{"f.txt", "Keep main's line", "new.txt", "Why the new name?"}));

    const auto& model = view->rows().rows();
    QStringList ids;
    for (const TreeRow& row : model.rows()) ids << row.row.id;
    EXPECT_EQ(ids, (QStringList{"g:conflicts", "f:f.txt", "g:changes", "f:gone.txt", "f:new.txt", "g:unversioned",
                                "d:unversioned:notes", "f:notes/u.txt"}));
    // Looks the row up again on every call and copies it, so each check sees the state after the
    // last click. The id must be listed.
    const auto row = [&](const QString& id) { return *model.row(model.indexOf(id)); };
    EXPECT_EQ(row("g:conflicts").check, std::nullopt) << "conflicts take part in no commit";
    EXPECT_EQ(row("f:f.txt").check, std::nullopt);
    EXPECT_EQ(row("g:changes").check, CheckState::on);
    // Untracked files start unchecked, tracked ones checked.
    EXPECT_EQ(row("g:unversioned").check, CheckState::off);
    EXPECT_EQ(row("f:new.txt").notes, 1);
    EXPECT_EQ(TreeRowText::toolTip(row("f:new.txt").row, model.labels()), "old.txt → new.txt");
    EXPECT_FALSE(view->truncationLabel().isVisibleTo(view.get()));
    EXPECT_EQ(view->commitArea().blocker(), "Resolve the merge conflicts first");
    // The message is read after the project is, so it may arrive later than the first rows.
    EXPECT_TRUE(test.git.settle([&] {
        return test.git.model.messages().value(project.id).startsWith("Merge branch 'other'");
    })) << "a merge brings the message git prepared";

    // A click previews, a double click opens, a conflicted file opens as itself.
    const auto centre = [&](const QString& id) { return view->rows().rowRect(id).center(); };
    QTest::mouseClick(view->rows().viewport(), Qt::LeftButton, {}, centre("f:new.txt"));
    QTest::mouseDClick(view->rows().viewport(), Qt::LeftButton, {}, centre("f:new.txt"));
    QTest::mouseClick(view->rows().viewport(), Qt::LeftButton, {}, centre("f:f.txt"));
    // The renamed file goes by its new path. f.txt is in conflict, so a click on it shows the file
    // and not a diff.
    EXPECT_EQ(test.opened, (QStringList{"preview new.txt", "open new.txt", "preview file f.txt"}));
    EXPECT_TRUE(row("f:f.txt").isSelected);
    EXPECT_TRUE(view->rows().hasFocus());

    // The keys move the cursor; Left folds a group; a box asks the model.
    QTest::keyClick(&view->rows(), Qt::Key_Down);
    // Down moves from f:f.txt to the next row, g:changes. Right finds that group already open and
    // leaves the cursor there, so the Left that follows folds this group.
    QTest::keyClick(&view->rows(), Qt::Key_Right);
    EXPECT_EQ(view->list().cursor(), "g:changes");
    QTest::keyClick(&view->rows(), Qt::Key_Left);
    // Eight rows less the two files of the group, gone.txt and new.txt.
    EXPECT_EQ(model.rows().size(), 6u) << "Left folds the group";
    // The check box is painted as part of the row and is no widget of its own. Its place is worked
    // out from the row's rectangle, the row, the labels and the view's font.
    const TreeRowGeometry box = TreeRowGeometry::make(view->rows().rowRect("f:notes/u.txt"), row("f:notes/u.txt"),
                                                      model.labels(), view->rows().font());
    QTest::mouseClick(view->rows().viewport(), Qt::LeftButton, {}, box.checkbox->center());
    EXPECT_EQ(row("f:notes/u.txt").check, CheckState::on);
    // The folder holds this one file, so checking the file turns the folder's box on as well.
    EXPECT_EQ(row("d:unversioned:notes").check, CheckState::on);
    EXPECT_TRUE(test.git.model.includedUnversioned().value(project.id).contains("notes/u.txt"));
}

TEST(ChangesListView, TheCommitAreaBelowCommitsOnlyTheRowsChecked) {
    ViewFixture test;
    test.git.repositories.repository("r", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    test.git.repositories.write("r/a.txt", "a2\n");
    test.git.repositories.write("r/b.txt", "b2\n");
    const Project project = test.git.watched("r");
    const auto view = test.view(project);
    const ChangeRowsModel& model = view->rows().rows();
    const TreeRow& b = *model.row(model.indexOf("f:b.txt"));
    const TreeRowGeometry box =
        TreeRowGeometry::make(view->rows().rowRect("f:b.txt"), b, model.labels(), view->rows().font());
    // Tracked files start checked, so this click takes b.txt out of the commit and leaves a.txt
    // in. The group, with one of its two files checked, becomes mixed.
    QTest::mouseClick(view->rows().viewport(), Qt::LeftButton, {}, box.checkbox->center());
    EXPECT_EQ(model.row(model.indexOf("g:changes"))->check, CheckState::mixed);
    view->commitArea().messageField().setFocus();
    QTest::keyClicks(&view->commitArea().messageField(), "Change a");
    // Nothing may stand in the way of the commit: a message is typed and a.txt is still checked.
    ASSERT_EQ(view->commitArea().blocker(), std::nullopt);
    view->commitArea().commit(false);
    // The commit runs in the background; git is asked for its result only after it has finished.
    test.git.finish(project);
    // With an empty format, git show prints just the names of the files in the commit, so b.txt
    // would appear here if it had been taken along.
    EXPECT_EQ(test.git.git("r", {"show", "--name-only", "--format=", "HEAD"}), "a.txt");
    EXPECT_EQ(test.git.git("r", {"log", "-1", "--format=%s"}), "Change a");
}

TEST(ChangesListView, ManyChangesAreCutAtTheLimit) {
    ViewFixture test;
    test.git.repositories.repository("r", {{"keep", "k\n"}});
    // The loop includes the limit itself and so writes one file more than can be listed: with a
    // limit of 1000 that makes 1001 files, just enough for the list to be cut.
    for (int i = 0; i <= GitChanges::changeLimit; ++i)
        test.git.repositories.write(QStringLiteral("r/new/f%1.txt").arg(i), "x\n");
    const Project project = test.git.watched("r");
    const auto view = test.view(project);
    EXPECT_TRUE(view->truncationLabel().isVisibleTo(view.get()));
    EXPECT_EQ(view->truncationLabel().text(), "Only the first 1000 changes are listed.");
    EXPECT_EQ(view->rows().rows().rows().size(), 1002u) << "the group, the folder and 1,000 files";

    // The cursor's row is scrolled into view.
    view->list().click("f:new/f0.txt", Qt::NoModifier);
    // Sixty rows are more than the window's height has room for, so the cursor can only stay
    // visible if the view scrolls.
    for (int i = 0; i < 60; ++i) QTest::keyClick(&view->rows(), Qt::Key_Down);
    const QRect cursor = view->rows().rowRect(*view->list().cursor());
    // The visible part of the content in the content's own coordinates: it begins at the scroll
    // position and is as large as the viewport.
    const QRect shown(QPoint(0, view->scrollArea().verticalScrollBar()->value()),
                      view->scrollArea().viewport()->size());
    EXPECT_GT(view->scrollArea().verticalScrollBar()->value(), 0);
    // The cursor's rectangle is in the coordinates of the rows view, so its centre is mapped to
    // the scrolled widget before the two are compared.
    EXPECT_TRUE(shown.contains(view->rows().mapTo(view->scrollArea().widget(), cursor.center())));
}

TEST(ChangesListView, StatesOfTheTab) {
    ViewFixture test;
    ASSERT_TRUE(QDir().mkpath(test.git.repositories.path("plain")));
    test.git.repositories.repository("clean", {{"a", "a\n"}});
    const Project plain = test.git.watched("plain");
    const Project clean = test.git.watched("clean");

    // The same folder under a new id. The monitor keeps its states by id, so it has none for this
    // project.
    Project unread = plain;
    unread.id = QUuid::createUuid();
    ChangesListView loading(test.environment(), test.loginShell, unread, test.actions());
    EXPECT_EQ(loading.currentPage(), loading.loadingPage()) << "a project the monitor has not read yet";
    ChangesListView nothing(test.environment(), test.loginShell, std::nullopt, test.actions());
    EXPECT_NE(nothing.currentPage(), nothing.changesPage()) << "no project, nothing";

    const auto cleanView = test.view(clean);
    EXPECT_EQ(cleanView->currentPage(), cleanView->changesPage());
    EXPECT_TRUE(cleanView->emptyLabel().isVisibleTo(cleanView.get()));
    EXPECT_EQ(cleanView->emptyLabel().text(), "No Local Changes");
    // Applied after the view is shown, so the label has to take the new colour over; one set only
    // at construction would fail.
    ASSERT_TRUE(applyBuiltInPaneTheme(*cleanView, "Default Dark"));
    EXPECT_EQ(cleanView->emptyLabel().palette().color(QPalette::WindowText),
              ViewEnvironment::ink(*cleanView, InkLevel::secondary))
        << "texts follow a new theme";
    EXPECT_FALSE(cleanView->header().allChangesButton().isVisibleTo(cleanView.get()));
    EXPECT_FALSE(cleanView->toolbarButton("Rollback…")->isEnabled());

    const auto view = test.view(plain);
    ASSERT_NE(view->notRepository(), nullptr);
    // The page is the parent of the widget that offers to initialise, so the two are compared
    // through parentWidget.
    EXPECT_EQ(view->currentPage(), view->notRepository()->parentWidget());
    PanelButton* initialize = button(*view->notRepository(), "Initialize Repository");
    ASSERT_NE(initialize, nullptr);
    EXPECT_EQ(initialize->toolTip(), "Runs git init in this folder. Nothing is committed or uploaded.");
    EXPECT_EQ(button(*view->notRepository(), "New Terminal"), nullptr) << "without a way to open terminals";
    QTest::mouseClick(initialize, Qt::LeftButton);
    test.git.finish(plain);
    EXPECT_TRUE(QFileInfo(test.git.repositories.path("plain/.git")).isDir());
    // The view changes its page once the monitor has read the folder as a repository; git init
    // alone does not tell it.
    test.refreshed(plain, [](const ChangesState& state) { return state.kind == ChangesState::Kind::ready; });
    EXPECT_EQ(view->currentPage(), view->changesPage()) << "git init made it a repository";

    // The home folder is never offered.
    Project home = plain;
    home.path = QDir::homePath();
    ChangesListView homeView(test.environment(), test.loginShell, home, test.actions());
    ASSERT_NE(homeView.notRepository(), nullptr);
    EXPECT_EQ(button(*homeView.notRepository(), "Initialize Repository"), nullptr);
}

// The list follows the monitor itself: a change read again shows with no new inputs.
TEST(ChangesListView, AChangeReadAgainShowsWithoutNewInputs) {
    ViewFixture test;
    test.git.repositories.repository("r", {{"a.txt", "a\n"}});
    const Project project = test.git.watched("r");
    const auto view = test.view(project);
    EXPECT_TRUE(view->emptyLabel().isVisibleTo(view.get()));
    test.git.repositories.write("r/a.txt", "changed\n");
    // Waits for a state that has changes and lists at least one. The first state read was clean,
    // so merely having a state would not show that the file was read again.
    test.refreshed(project, [](const ChangesState& state) { return state.changes && !state.changes->changes.empty(); });
    EXPECT_GE(view->rows().rows().indexOf("f:a.txt"), 0);
    EXPECT_FALSE(view->emptyLabel().isVisibleTo(view.get()));
}

TEST(ChangesListView, ToolbarAndDeletion) {
    ViewFixture test;
    test.git.repositories.repository("r", {{"src/a.txt", "a\n"}, {"b.txt", "b\n"}});
    test.git.repositories.write("r/src/a.txt", "a2\n");
    test.git.repositories.write("r/src/u.txt", "u\n");
    const Project project = test.git.watched("r");
    ScriptedAlerts alerts;
    const auto view = test.view(project);
    // The button is looked up by its tool tip, which changes with the click to name the other
    // layout. The pointer is kept so that the same button can be clicked again.
    QuietIconButton* grouping = view->toolbarButton("Show as List");
    ASSERT_NE(grouping, nullptr);
    grouping->click();
    EXPECT_EQ(grouping->toolTip(), "Group by Folder");
    EXPECT_FALSE(test.defaults.boolValue(ChangesList::groupsByFolderKey, true)) << "the choice is the user's default";
    EXPECT_EQ(view->rows().rows().indexOf("d:changes:src"), -1) << "the flat list has no folders";
    // Back to folders, since the flat list has none to collapse or expand.
    grouping->click();
    view->toolbarButton("Collapse All")->click();
    EXPECT_EQ(view->rows().rows().indexOf("f:src/a.txt"), -1);
    view->toolbarButton("Expand All")->click();
    ASSERT_NE(view->rows().rows().indexOf("f:src/a.txt"), -1);
    view->toolbarButton("Show Diff")->click();
    EXPECT_EQ(test.opened.value(0), "all") << "nothing selected: all changes together";
    view->header().allChangesButton().click();
    EXPECT_EQ(test.opened.value(1), "all");

    // The rollback dialog takes the tracked changes; Ctrl+Delete on an untracked file asks first.
    view->toolbarButton("Rollback…")->click();
    ASSERT_TRUE(test.git.model.dialog().has_value());
    EXPECT_TRUE(std::holds_alternative<GitDialog::Rollback>(test.git.model.dialog()->shown));
    view->list().click("f:src/u.txt", Qt::NoModifier);
    QTest::keyClick(&view->rows(), Qt::Key_Backspace, Qt::ControlModifier);
    // The question goes to the scripted alerts instead of the screen and stays pending until the
    // test answers it by a button's title.
    ASSERT_EQ(alerts.pending.size(), 1u);
    EXPECT_EQ(alerts.pending.front().alert.title, "Move “u.txt” to the Trash?");
    EXPECT_EQ(buttonTitles(alerts.pending.front().alert), (QStringList{"Move to Trash", "Cancel"}));
    alerts.answer("Cancel");
    EXPECT_EQ(view->list().deletion(), std::nullopt);
    // Cancelling has to leave the file on disk as well as clear the pending deletion.
    EXPECT_TRUE(QFileInfo::exists(test.git.repositories.path("r/src/u.txt")));
}

TEST(BranchHeader, BranchUpstreamAndCounts) {
    ViewFixture test;
    Project project;
    project.id = QUuid::createUuid();
    int logs = 0;
    BranchHeader header(test.environment(), [] {}, [&logs] { ++logs; });
    struct Case {
        const char* name;
        std::optional<QString> branch;
        std::optional<QString> upstream;
        int ahead, behind;
        DiffStat total;
        QString shownBranch, tip, counts, countsTip;
        bool tracking, lines;
    };
    // A branch without an upstream shows no tracking line. With one, the counts appear only when
    // either side differs, and both numbers are then given, even a zero: 2 ahead and 0 behind
    // reads "↑2 ↓0". The tool tip says "1 commit" but "2 commits".
    const std::vector<Case> cases = {
        {"detached", std::nullopt, std::nullopt, 0, 0, {0, 0}, "Detached HEAD", "", "", "", false, false},
        {"even with upstream", "main", "origin/main", 0, 0, {5, 0}, "main", "main", "", "", true, true},
        {"ahead",
         "main",
         "origin/main",
         2,
         0,
         {0, 0},
         "main",
         "main",
         "↑2 ↓0",
         "2 commits ahead of origin/main, 0 behind",
         true,
         false},
        {"one ahead",
         "main",
         "origin/main",
         1,
         3,
         {0, 0},
         "main",
         "main",
         "↑1 ↓3",
         "1 commit ahead of origin/main, 3 behind",
         true,
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        GitChanges changes;
        changes.branch = each.branch;
        changes.tracking.upstream = each.upstream;
        changes.tracking.ahead = each.ahead;
        changes.tracking.behind = each.behind;
        changes.total = each.total;
        // One header serves all the cases, so anything left over from the case before, such as
        // counts or line totals, would show up as a failure here.
        header.setChanges(changes, project);
        EXPECT_EQ(header.branchName(), each.shownBranch);
        EXPECT_EQ(header.branchButton().toolTip(), each.tip);
        EXPECT_EQ(!header.trackingLine().isHidden(), each.tracking);
        if (each.tracking) {
            EXPECT_EQ(header.upstreamLabel().text(), "→ " + *each.upstream);
        }
        // A hidden label counts as empty, whatever text it may still hold.
        EXPECT_EQ(header.countsLabel().isHidden() ? QString() : header.countsLabel().text(), each.counts);
        EXPECT_EQ(header.countsLabel().toolTip(), each.countsTip);
        // The line counts exist as a widget only when the totals are not zero; {5, 0} is enough.
        EXPECT_EQ(header.lineCounts() != nullptr, each.lines);
        EXPECT_FALSE(header.showsSpinner());
    }

    // An upstream named like markup is shown as its name: no picture it names is read or drawn.
    const PictureMarkup named;
    const QString& markup = named.markup;
    GitChanges hostile;
    hostile.branch = markup;
    hostile.tracking.upstream = markup;
    hostile.tracking.ahead = 1;
    header.setChanges(hostile, project);
    EXPECT_EQ(header.upstreamLabel().text(), "→ " + markup);
    // If the name were taken as markup, the label would grow to at least the height of the
    // picture.
    EXPECT_LT(header.upstreamLabel().sizeHint().height(), PictureMarkup::pictureHeight);
    for (const QString& tip : {header.countsLabel().toolTip(), header.branchButton().toolTip()}) {
        // Shows the tip as a tool tip would and counts the attempts to read a picture. The name
        // must be found whole in the plain text, with no read at all.
        ShownToolTip shown(tip);
        EXPECT_TRUE(shown.toPlainText().contains(markup)) << shown.toPlainText().toStdString();
        EXPECT_EQ(shown.reads, 0);
    }

    // A long name is cut in the middle where the header is narrow.
    GitChanges long_;
    long_.branch = QStringLiteral("feature/a-very-long-branch-name-that-goes-on-and-on");
    // Narrow enough that the name can't fit. Both ends have to remain around the ellipsis, as the
    // end often tells similar branches apart.
    header.resize(220, header.sizeHint().height());
    header.setChanges(long_, project);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    const QString shown = header.branchButton().text();
    EXPECT_TRUE(shown.startsWith("feature/") && shown.endsWith("and-on") && shown.contains(u'…'))
        << shown.toStdString();

    // A short name in a header with room to spare stays whole.
    GitChanges short_;
    short_.branch = QStringLiteral("topic/walk");
    header.resize(340, header.sizeHint().height());
    header.setChanges(short_, project);
    // The text is fitted to the width, and the new width may reach the button only after the
    // layout has run, so this waits.
    EXPECT_TRUE(Testing::eventually([&] { return header.branchButton().text() == "topic/walk"; }))
        << header.branchButton().text().toStdString();

    // The branch button opens the popover; its close takes it down.
    test.git.repositories.repository("r", {{"a", "a\n"}});
    const Project watched = test.git.watched("r");
    // The popover works on a repository, so the header now gets a watched project in place of the
    // made-up one.
    header.setChanges(test.git.monitor.changes().value(watched.id), watched);
    header.branchButton().click();
    ASSERT_NE(header.branches(), nullptr);
    EXPECT_TRUE(header.branches()->isVisible());
    header.toggleBranches();
    // The popover is not gone as soon as it is toggled; the header's pointer becomes null a little
    // later.
    EXPECT_TRUE(Testing::eventually([&] { return header.branches() == nullptr; }));

    // The spinner is for a fetch, an update or a push only.
    test.git.model.fetch(watched);
    // Read right after the start, while the fetch is still running. Waiting first could miss the
    // spinner.
    EXPECT_TRUE(header.showsSpinner());
    test.git.finish(watched);
    EXPECT_FALSE(header.showsSpinner());
    test.git.repositories.write("r/u.txt", "u\n");
    test.git.model.add({{"u.txt", std::nullopt, Kind::untracked, std::nullopt}}, watched);
    // Shows that a job really is running, so that the missing spinner below says something about
    // its kind and not about timing.
    EXPECT_TRUE(test.git.model.isRunning(watched.id));
    EXPECT_FALSE(header.showsSpinner());
    test.git.finish(watched);
}

// A mark that reverses what follows, in the branch's name and its upstream's, shows in the
// header as the branches popover beside it shows it: as itself, never turning the name about.
TEST(BranchHeader, ABidirectionalControlShowsAsThePopoverShowsIt) {
    ViewFixture test;
    SourceControlFixture& git = test.git;
    // U+202E makes the text after it run from right to left: drawn as it is, the name would appear
    // to end differently from how it is spelled.
    const QString name = QString::fromUtf8("rtl\u202etxt.exe");
    git.repositories.repository("seed", {{"a", "a\n"}});
    git.git("seed", {"checkout", "-q", "-b", name});
    git.git("", {"clone", "-q", "--bare", git.repositories.path("seed"), git.repositories.path("origin")});
    // A clone of the bare copy gives the branch an upstream of the same name. The commit made
    // next, and not pushed, puts it one ahead, so that the tool tip of the counts has a text to
    // check.
    git.git("", {"clone", "-q", "-b", name, git.repositories.path("origin"), git.repositories.path("work")});
    git.repositories.write("work/b", "b\n");
    git.git("work", {"add", "b"});
    git.git("work", {"commit", "-qm", "b"});
    const Project project = git.watched("work");
    BranchHeader header(test.environment(), [] {}, [] {});
    ViewEnvironment::setStandardInk(header);
    header.setChanges(git.monitor.changes().value(project.id), project);

    // The expected text has the mark spelled out in plain characters; the doubled backslash makes
    // these ordinary letters, not the mark itself.
    const QString shown = QStringLiteral("rtl\\u{202e}txt.exe");
    EXPECT_EQ(header.branchName(), shown);
    EXPECT_EQ(ShownToolTip(header.branchButton().toolTip()).toPlainText(), shown);
    EXPECT_EQ(header.upstreamLabel().text(), QStringLiteral("\u2192 origin/") + shown);
    EXPECT_EQ(ShownToolTip(header.countsLabel().toolTip()).toPlainText(),
              QStringLiteral("1 commit ahead of origin/") + shown + QStringLiteral(", 0 behind"));

    header.resize(340, header.sizeHint().height());
    header.show();
    EXPECT_TRUE(Testing::eventually([&] { return header.branchButton().text() == shown; }))
        << header.branchButton().text().toStdString();
    header.branchButton().click();
    ASSERT_NE(header.branches(), nullptr);
    // The branches are read in the background, so the rows are looked at only once they are
    // loaded.
    ASSERT_TRUE(git.settle([&] { return header.branches()->isLoaded(); }));
    QStringList rows;
    const QAbstractItemModel& listed = *header.branches()->rowList()->model();
    // Rows are read by their accessible text. Keeping those that begin with rtl leaves the local
    // branch; the upstream's row would begin with origin/.
    for (int row = 0; row < listed.rowCount(); ++row)
        if (const QString name = listed.index(row, 0).data(Qt::AccessibleTextRole).toString(); name.startsWith("rtl"))
            rows << name;
    EXPECT_EQ(rows, QStringList{header.branchName()}) << "the header and the popover, one way";
    header.toggleBranches();
}

TEST(OperationBanner, OffersPerOperation) {
    struct Case {
        GitRepositoryOperation operation;
        QString title;
        QStringList buttons;
        QString confirmation;
    };
    const std::vector<Case> cases = {
        {GitRepositoryOperation::merging, "Merging", {"Abort…"}, "Abort the merge?"},
        {GitRepositoryOperation::rebasing, "Rebasing", {"Continue", "Skip", "Abort…"}, "Abort the rebase?"},
        {GitRepositoryOperation::cherryPicking, "Cherry-Picking", {"Continue", "Abort…"}, "Abort the cherry-pick?"},
        {GitRepositoryOperation::reverting, "Reverting", {"Continue", "Abort…"}, "Abort the revert?"},
    };
    ViewFixture test;
    Project project;
    project.id = QUuid::createUuid();
    ScriptedAlerts alerts;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.title.toStdString());
        OperationBanner banner(test.environment(), each.operation, project);
        // Polished first, so that the symbol compared below is the one drawn for the style in use
        // before the theme changes.
        banner.ensurePolished();
        // The first label in the banner holds the symbol. Its picture is kept to show that the new
        // theme draws another one.
        const QPixmap symbol = banner.findChild<QLabel*>()->pixmap();
        ASSERT_TRUE(applyBuiltInPaneTheme(banner, "Default Dark"));
        EXPECT_NE(banner.findChild<QLabel*>()->pixmap().toImage(), symbol.toImage()) << "the symbol follows the ink";
        EXPECT_EQ(OperationBanner::texts(each.operation).title, each.title);
        EXPECT_EQ(buttonTexts(banner), each.buttons);
        // Abort… is the last button for every operation, whatever comes before it.
        banner.buttons().back()->click();
        ASSERT_EQ(alerts.pending.size(), 1u);
        EXPECT_EQ(alerts.pending.front().alert.title, each.confirmation);
        EXPECT_EQ(alerts.pending.front().alert.message,
                  "The repository goes back to how it was before. Conflict resolutions made so far are lost.");
        alerts.answer("Cancel");
        EXPECT_FALSE(test.git.model.isRunning(project.id)) << "cancelling runs nothing";
    }
}

TEST(OperationBanner, AStoppedRebaseSkipsAndAMergeAborts) {
    ViewFixture test;
    test.git.repositories.diverged();
    test.git.git("r", {"checkout", "-q", "other"});
    // Both branches changed the same file, so the rebase stops on a conflict and git reports an
    // error, which the last argument allows for.
    test.git.git("r", {"rebase", "main"}, true);
    const Project project = test.git.watched("r");
    ASSERT_EQ(test.git.monitor.changes().value(project.id).operation, GitRepositoryOperation::rebasing);
    const auto view = test.view(project);
    ASSERT_NE(view->banner(), nullptr);
    // Leaves out the commit that conflicts. Nothing else is left to replay, so the rebase ends and
    // other stands on main's commit, as the log further down shows.
    button(*view->banner(), "Skip")->click();
    test.git.finish(project);
    const auto stopped = [](const ChangesState& state) { return state.changes && !state.changes->operation; };
    test.refreshed(project, stopped);
    EXPECT_EQ(view->banner(), nullptr) << "the rebase went on past the commit and finished";
    EXPECT_EQ(test.git.git("r", {"log", "-1", "--format=%s"}), "main");

    test.git.git("r", {"checkout", "-q", "main"});
    // The branch other now points to main's old commit. Main goes back by one and gets a change of
    // its own to f.txt, so merging other conflicts again.
    test.git.git("r", {"reset", "-q", "--hard", "HEAD~1"});
    test.git.repositories.write("r/f.txt", "mine\n");
    test.git.git("r", {"commit", "-qam", "mine"});
    test.git.git("r", {"merge", "-q", "other"}, true);
    test.refreshed(project, [](const ChangesState& state) { return state.changes && state.changes->operation; });
    ASSERT_NE(view->banner(), nullptr);
    EXPECT_EQ(view->banner()->operation(), GitRepositoryOperation::merging);
    ScriptedAlerts alerts;
    // Answers the coming question with its first button, Abort, as soon as it is asked, so no
    // alert is left pending.
    alerts.prepared = {AlertAnswer{0}};
    button(*view->banner(), "Abort…")->click();
    test.git.finish(project);
    test.refreshed(project, stopped);
    EXPECT_EQ(view->banner(), nullptr);
    // Git keeps MERGE_HEAD for as long as a merge is under way; its absence shows that the merge
    // was aborted in the repository and not just hidden in the view.
    EXPECT_FALSE(QFileInfo::exists(test.git.repositories.path("r/.git/MERGE_HEAD")));
}

TEST(NotesSection, GroupsOpensCopiesClearsAndSends) {
    ViewFixture test;
    QUuid project = QUuid::createUuid();
    const ReviewNote b3 = note("app/b.c", 3, 3, "b three");
    const ReviewNote a9 = note("app/a.c", 9, 12, "a nine");
    const ReviewNote a2first = note("app/a.c", 2, 2, "a two, first");
    const ReviewNote a2second = note("app/a.c", 2, 4, "a two, second");
    const ReviewNote outside = note("Other/x.c", 1, 1, "outside");
    const ReviewNote conflicted = note("app/c.c", 5, 5, "in a conflict");
    for (const ReviewNote& each : {b3, a9, a2first, a2second, outside, conflicted}) test.notes.add(each, project);
    GitChanges changes;
    // With this prefix app/a.c is shown as a.c, while Other/x.c lies outside and keeps its full
    // path.
    changes.prefix = QStringLiteral("app");
    // Three situations for opening a note: a.c has an ordinary change, c.c is in conflict and b.c
    // is not among the changes at all.
    const std::vector<LocalChange> local = {{"app/a.c", std::nullopt, Kind::modified, std::nullopt},
                                            {"app/c.c", std::nullopt, Kind::conflicted, std::nullopt}};
    NotesSection section(test.environment());
    section.setNotes(project, changes, local, test.actions());
    EXPECT_FALSE(section.offersSending()) << "no delivery, no send menu";
    section.header().setExpanded(true);
    EXPECT_EQ(section.shownGroups(), (QStringList{"Other/x.c", "outside", "a.c", "a two, first", "a two, second",
                                                  "a nine", "b.c", "b three", "c.c", "in a conflict"}))
        << "paths in plain text order, capitals first; notes by line, equal lines as stored";
    const QList<NoteListRow>& rows = section.list().rows().rows();
    ASSERT_EQ(std::count_if(rows.cbegin(), rows.cend(),
                            [](const NoteListRow& row) { return row.kind == NoteListRow::Kind::file; }),
              4);
    const QFont font = section.list().font();
    EXPECT_EQ(NoteRowLayout::fileText(rows.front().shownPath, font, 300), "Other/x.c");
    // The width is measured from the font, so it fits the ellipsis and the file's name on any
    // system but not the whole path, which has to lose its beginning.
    const QString cut = NoteRowLayout::fileText(
        rows.front().shownPath, font, 28 + QFontMetrics(NoteRowLayout::fileFont(font)).horizontalAdvance("…/x.c") + 2);
    EXPECT_TRUE(cut.startsWith(u'…') && cut.endsWith("x.c")) << "a narrow path keeps its end: " << cut.toStdString();

    section.openNote(a9);
    EXPECT_EQ(test.notes.reveal(), a9);
    section.openNote(conflicted);
    section.openNote(b3);
    // Only a.c opens as a change and by its full path. The other two open as files, by the path
    // below the prefix, and leave the last reveal as it was.
    EXPECT_EQ(test.opened, (QStringList{"preview app/a.c", "preview file c.c", "preview file b.c"}));
    EXPECT_EQ(test.notes.reveal(), a9) << "a file opened as itself reveals nothing";

    section.copyAll();
    // Compared with the prompt made from the notes as stored, so copying does not follow the
    // sorted order of the rows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ReviewNote::prompt(test.notes.notes(project), "app"))
        << "in stored order";

    ScriptedAlerts alerts;
    section.confirmClear();
    ASSERT_EQ(alerts.pending.size(), 1u);
    EXPECT_EQ(alerts.pending.front().alert.title, "Clear Notes");
    EXPECT_EQ(buttonTitles(alerts.pending.front().alert), (QStringList{"Clear 6 Notes", "Cancel"}));
    alerts.answer("Cancel");
    EXPECT_EQ(test.notes.notes(project).size(), 6);

    // Sending: the spinner while any notes are on their way, the alert when it fails.
    QPromise<std::optional<QString>> answer;
    ScriptedDelivery delivery;
    // The future stays unfinished until the test adds a result, which gives it time to look at the
    // state while the notes are on their way.
    delivery.answer = [&answer](const QString&) { return answer.future(); };
    test.delivery = &delivery;
    // A new section, made after the delivery is set; the first one was built without a delivery
    // and offers no sending.
    NotesSection sending(test.environment());
    sending.setNotes(project, changes, local, test.actions());
    EXPECT_TRUE(sending.offersSending());
    answer.start();
    sending.send(ReviewDestination(AgentKind::claude));
    EXPECT_TRUE(sending.showsSpinner());
    // Sending is not offered again while notes are on their way, so the same notes can't be sent
    // twice at once.
    EXPECT_FALSE(sending.offersSending());
    // A text in the result is the reason for a failure and becomes the alert's message. An empty
    // optional means the notes arrived, as in the test of the header menus.
    answer.addResult(std::optional<QString>(QStringLiteral("The agent went away.")));
    answer.finish();
    ASSERT_TRUE(Testing::eventually([&] { return !alerts.pending.empty(); }));
    EXPECT_EQ(alerts.pending.front().alert.title, "Couldn't Send the Notes");
    EXPECT_EQ(alerts.pending.front().alert.message, "The agent went away.");
    alerts.answer("OK");
    EXPECT_FALSE(sending.showsSpinner());
    EXPECT_EQ(test.notes.notes(project).size(), 6) << "the notes stay";
}

TEST(NotesSection, ThousandsOfNotesArePaintedRowsWhoseButtonsAct) {
    ViewFixture test;
    const QUuid project = QUuid::createUuid();
    constexpr int notes = 5000;
    QList<ReviewNote> added;
    for (int i = 0; i < notes; ++i) {
        added << note(QStringLiteral("src/file%1.c").arg(i % 50), i + 1, i + 1, QStringLiteral("note %1").arg(i));
        test.notes.add(added.back(), project);
    }
    QWidget window;
    auto* section = new NotesSection(test.environment(), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(section);
    column->addStretch(1);
    section->setNotes(project, GitChanges(), {}, test.actions());
    section->header().setExpanded(true);
    window.resize(320, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NoteRowsView& list = section->list();
    // Each file adds one row for its path: 5000 notes and 50 files make 5050 rows.
    EXPECT_EQ(list.rows().rowCount(), notes + 50);
    // The number of widgets must not grow with the notes, so a small bound that has nothing to do
    // with their number will do.
    EXPECT_LT(window.findChildren<QWidget*>().size(), 60) << "no widget per note";
    // The first file's path, then its notes by line: note 0, note 50, …
    ASSERT_EQ(list.rows().row(1)->note.body, "note 0");
    const QRect first = list.rowRect(1);
    const QRect second = list.rowRect(2);
    // The bottom of a QRect is its last line inside, so rows without a gap or an overlap differ by
    // one.
    EXPECT_EQ(second.top(), first.bottom() + 1);

    QTest::mouseMove(list.viewport(), first.center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(test.opened, QStringList{"preview file src/file0.c"});
    // The file is not among the changes, so it opens as itself and there is no note to reveal in a
    // diff.
    EXPECT_EQ(test.notes.reveal(), std::nullopt);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, NoteRowLayout::copyButton(first).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ReviewNote::prompt({added[0]}, QString()));
    // Deletes the note of row 2, which is note 50, the second in file0.c. The click must act on
    // that note and not on the second one stored.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, NoteRowLayout::deleteButton(second).center());
    EXPECT_EQ(test.notes.notes(project).size(), notes - 1);
    EXPECT_FALSE(test.notes.notes(project).contains(added[50])) << "the second row's note";
    // 4999 notes and still 50 paths, as file0.c has other notes left.
    EXPECT_EQ(list.rows().rowCount(), notes + 49);
    EXPECT_EQ(test.opened.size(), 1) << "the buttons open nothing";
}

TEST(NotesSection, HeaderMenusOpenOnClick) {
    ViewFixture test;
    const QUuid project = QUuid::createUuid();
    test.notes.add(note("a.c", 1, 1, "one"), project);
    QStringList sent;
    ScriptedDelivery delivery;
    delivery.offered = {{}, {AgentKind::claude}};
    delivery.answer = [&sent](const QString& prompt) {
        sent << prompt;
        // Ready at once and without a text, so the sending succeeds and brings up no alert.
        return QtFuture::makeReadyFuture(std::optional<QString>());
    };
    test.delivery = &delivery;
    QWidget window;
    auto* section = new NotesSection(test.environment(), &window);
    section->setNotes(project, GitChanges(), {}, test.actions());
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QuietIconButton* send = iconButton(*section, "paperplane");
    ASSERT_TRUE(send);
    const QString claude = displayName(AgentKind::claude);
    // The agent is chosen from the menu by its display name, which also proves that the menu
    // offers it.
    EXPECT_TRUE(clickMenu(*send, claude).contains(claude));
    ASSERT_TRUE(Testing::eventually([&] { return !sent.isEmpty(); }));
    EXPECT_TRUE(sent.front().contains("one"));

    QuietIconButton* more = iconButton(*section, "ellipsis");
    ASSERT_TRUE(more);
    ScriptedAlerts alerts;
    // The menu has this one entry. Choosing it only asks; the note would go after the answer,
    // which here is Cancel.
    EXPECT_EQ(clickMenu(*more, "Clear All Notes…"), QStringList{"Clear All Notes…"});
    ASSERT_TRUE(Testing::eventually([&] { return !alerts.pending.empty(); }));
    EXPECT_EQ(alerts.pending.front().alert.title, "Clear Notes");
    alerts.answer("Cancel");
}
