/*
 * Tests the branches popover and the menus of its branches against real git repositories, with the
 * model's clock under the test's control. PopoverFixture builds the repositories and opens
 * popovers whose callbacks count how often they closed or asked for the log. A chosen action
 * closes the popover at once but reaches the model on the next turn of the event loop, so the
 * tests process events between a click and its result. Operations that run git are then waited for
 * with finish, and their effect is read back from the repository itself.
 */
#include "Files/GitDialogs/ActionRow.h"
#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitDialogs/GitBranchesPopover.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"
#include "TolvaCore/Git/GitHistoryReader.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>

using namespace std::chrono_literals;

namespace {

// "work", a clone of "origin" (main, feature), with local branches Zeta, alpha and feature
// besides main, and a tag.
struct PopoverFixture : DialogFixture {
    // The popover is declared last and so goes first: its callbacks use the counters above it, and
    // it was given the model of the base class.
    Project project;
    int closed = 0;
    int logs = 0;
    std::unique_ptr<GitBranchesPopover> popover;

    // The clones go through a bare "origin", so "work" has remote branches to list. Only feature
    // is set up here to track its remote branch by hand; main gets its upstream from the clone,
    // while Zeta and alpha have none.
    PopoverFixture() {
        repositories.repository("seed", {{"a.txt", "a\n"}});
        git("seed", {"branch", "feature"});
        git("", {"clone", "-q", "--bare", repositories.path("seed"), repositories.path("origin")});
        git("", {"clone", "-q", repositories.path("origin"), repositories.path("work")});
        for (const char* name : {"Zeta", "alpha"}) git("work", {"branch", name});
        git("work", {"branch", "--track", "feature", "origin/feature"});
        git("work", {"tag", "v1"});
        project = watched("work");
    }
    // Opens a new popover in place of the last one and waits until its branches are read or have
    // failed to be. It gets the changes the monitor holds at this moment, so a test that alters
    // the repository's state or the host does so first. The counters run on from one popover to
    // the next.
    GitBranchesPopover& openPopover() {
        popover = std::make_unique<GitBranchesPopover>(
            project, monitor.changes().value(project.id), [this] { ++logs; }, [this] { ++closed; }, model);
        ViewEnvironment::setStandardInk(*popover);
        settle([&] { return popover->isLoaded(); });
        return *popover;
    }
    // Titles in the order shown, with " (off)" after a disabled one, so one comparison covers
    // order, text and state.
    QStringList actionTitles() const {
        QStringList titles;
        for (const ActionRow* row : popover->projectActions())
            titles << row->text() + (row->isEnabled() ? "" : " (off)");
        return titles;
    }
};

// A menu's items as titles, separators as "—", disabled ones marked.
QStringList items(const QMenu& menu) {
    // Reads the texts as the menu stores them, so a "&" in a branch's name appears doubled here.
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("—")
                                         : action->text() + (action->isEnabled() ? "" : " (off)"));
    return titles;
}

}  // namespace

TEST(GitBranchesPopover, SearchesTheLocalAndRemoteBranchesByName) {
    PopoverFixture fixture;
    GitBranchesPopover& popover = fixture.openPopover();
    EXPECT_EQ(popover.size(), QSize(340, 460));
    struct Case {
        QString search;
        bool actions;
        QStringList rows;
        QString message;
    };
    // Two blanks hide the actions but filter nothing out. The search ignores case and looks at the
    // short names alone: neither the tag v1 nor the prefix "refs/heads" finds a row, and a section
    // without matches loses its title too.
    const Case cases[] = {
        {"", true, {"Local", "main", "Zeta", "alpha", "feature", "Remote", "origin/feature", "origin/main"}, {}},
        {"  ", false, {"Local", "main", "Zeta", "alpha", "feature", "Remote", "origin/feature", "origin/main"}, {}},
        {"MAIN", false, {"Local", "main", "Remote", "origin/main"}, {}},
        {"v1", false, {}, "No matching branches"},
        {"refs/heads", false, {}, "No matching branches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        popover.searchField()->setText(c.search);
        // The popover isn't shown yet, so isVisible would be false for all its children;
        // isVisibleTo tells whether the row would show along with it.
        EXPECT_EQ(popover.projectActions().front()->isVisibleTo(&popover), c.actions);
        EXPECT_EQ(popover.shownRows(), c.rows);
        EXPECT_EQ(popover.message(), c.message);
    }
    // Back to the full list for the picture.
    popover.searchField()->clear();
    popover.show();
    QCoreApplication::processEvents();  // laid out with its rows
    snapWidget(popover, "git-branches-popover");
}

// A mark that reverses what follows shows as itself in the branch's row, in either theme.
TEST(GitBranchesPopover, BidirectionalControlsInBranchNamesShowVisibly) {
    PopoverFixture fixture;
    // U+202E makes the text after it run from right to left, so the name could pass for one with
    // another ending.
    fixture.git("work", {"branch", QString::fromUtf8("rtl\u202etxt.exe")});
    GitBranchesPopover& popover = fixture.openPopover();
    EXPECT_TRUE(popover.shownRows().contains(QString::fromUtf8("rtl\u202etxt.exe")));
    QStringList names;
    // The rows are items of a model without widgets of their own, so what they say is read by
    // role.
    const QAbstractItemModel& rows = *popover.rowList()->model();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row, 0);
        if (index.data(Qt::AccessibleTextRole).toString().startsWith("rtl"))
            names << index.data(Qt::AccessibleTextRole).toString() << index.data(Qt::ToolTipRole).toString();
    }
    ASSERT_EQ(names.size(), 2);
    // The accessible text spells the mark out, while shownRows above still holds the branch's real
    // name, which git needs.
    EXPECT_EQ(names[0], "rtl\\u{202e}txt.exe");
    EXPECT_TRUE(names[1].contains("rtl\\u{202e}txt.exe")) << names[1].toStdString();
    popover.show();
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        ASSERT_TRUE(applyBuiltInPaneTheme(popover, theme));
        QCoreApplication::processEvents();
        // Spaces become hyphens in the file name, as in "git-branches-bidi-Default-Dark".
        snapWidget(popover, QStringLiteral("git-branches-bidi-%1").arg(QString::fromUtf8(theme).replace(u' ', u'-')));
    }
}

// A machine serving only the project's folder must be asked nothing outside it.
TEST(GitBranchesPopover, AProjectInsideALargerRepositoryListsTheBranchesInItsOwnFolder) {
    PopoverFixture fixture;
    const auto local = fixture.repositories.host();
    // Set before the project is watched and the popover opened, so their git runs go through this
    // host and are recorded. The separate pointer keeps its own type, which has runs() and
    // directories().
    fixture.host = local;
    fixture.repositories.write("work/sub/s.txt", "s\n");
    fixture.git("work", {"add", "-A"});
    fixture.git("work", {"commit", "-qm", "sub"});
    // The project is now the subfolder, while the repository's root stays one level up in "work".
    fixture.project = fixture.watched("work/sub");
    GitBranchesPopover& popover = fixture.openPopover();
    EXPECT_EQ(popover.shownRows(),
              (QStringList{"Local", "main", "Zeta", "alpha", "feature", "Remote", "origin/feature", "origin/main"}));
    const std::vector<QStringList> runs = local->runs();
    const std::vector<QString> directories = local->directories();
    int listings = 0;
    // The two lists run side by side: directories[run] is where runs[run] was started. Only
    // for-each-ref lists branches, so other commands are passed over.
    for (size_t run = 0; run < runs.size(); ++run) {
        if (runs[run].value(0) != u"for-each-ref") continue;
        ++listings;
        EXPECT_EQ(directories[run], fixture.repositories.path("work/sub"));
    }
    // Without this count the loop would also pass if no listing had run at all.
    EXPECT_EQ(listings, 1);
}

TEST(GitBranchesPopover, WithoutAHostOrARepositoryTheBranchesCantBeRead) {
    PopoverFixture fixture;
    fixture.host = nullptr;
    EXPECT_EQ(fixture.openPopover().message(), "Can't read the branches.");
    fixture.host = std::make_shared<LocalWorkspaceHost>();
    // A copy of the monitor's changes with another root, so the monitor itself keeps the right
    // one. The popover is built by hand because openPopover would take the monitor's changes.
    GitChanges nowhere = fixture.monitor.changes().value(fixture.project.id);
    nowhere.root = fixture.repositories.path("home");
    GitBranchesPopover failing(fixture.project, nowhere, [] {}, [] {}, fixture.model);
    // Loaded also means that reading ended in failure; the message tells the two apart.
    ASSERT_TRUE(fixture.settle([&] { return failing.isLoaded(); }));
    EXPECT_EQ(failing.message(), "Can't read the branches.");
}

TEST(GitBranchesPopover, AnActionClosesThePopoverFirstAndRunsOnTheNextTurn) {
    PopoverFixture fixture;
    GitBranchesPopover& popover = fixture.openPopover();
    EXPECT_EQ(fixture.actionTitles(),
              (QStringList{"Update Project\u2026", "Commit\u2026", "Push\u2026", "New Branch\u2026",
                           "Checkout Tag or Revision\u2026", "Show Git Log"}));
    EXPECT_EQ(popover.projectActions()[0]->shortcut(), "Ctrl+Alt+Shift+T");
    // New Branch…, the fourth of the titles above.
    popover.projectActions()[3]->click();
    EXPECT_EQ(fixture.closed, 1);
    EXPECT_FALSE(fixture.model.dialog()) << "not before the popover is gone";
    QCoreApplication::processEvents();
    ASSERT_TRUE(fixture.model.dialog());
    // Opened from the project's actions, the dialog is given no branch of its own, only the
    // current one, main. From the menu of alpha, in a later test, both values are "alpha".
    EXPECT_EQ(fixture.model.dialog()->id(),
              (GitDialog{fixture.project, GitDialog::NewBranch{std::nullopt, "main"}}.id()));
    popover.projectActions()[5]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.logs, 1);

    // While the project runs an operation only Commit and Show Git Log stay on, and Fetch starts nothing.
    fixture.model.run(GitOperation::reset, fixture.project, [&](auto, QString, GitChanges) -> SourceControlModel::Run {
        // The pause is on the fake clock, so the reset keeps running until the test advances the
        // hour below.
        co_await Platform::pause(fixture.executor, 1h);
        co_return GitRun{};
    });
    EXPECT_EQ(fixture.actionTitles(),
              (QStringList{"Update Project\u2026 (off)", "Commit\u2026", "Push\u2026 (off)", "New Branch\u2026 (off)",
                           "Checkout Tag or Revision\u2026 (off)", "Show Git Log"}));
    popover.fetchButton()->click();
    QCoreApplication::processEvents();
    // Still the reset: a fetch that had started would be listed in its place.
    EXPECT_EQ(fixture.model.running().value(fixture.project.id), GitOperation::reset) << "no fetch";
    // The menu is made while the operation runs, so its items are built disabled.
    const auto menu = popover.menu(branchNamed("alpha", "refs/heads/alpha"));
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // Ends the paused reset, so it doesn't outlive the test's checks as a running operation.
    fixture.executor.advance(1h);
    fixture.finish(fixture.project);
}

// Opened, the popover takes the keys in its search field; Tab goes down it as it reads, by
// the actions to the branches (Fetch, an icon button of the kit's, takes no focus). There the
// arrows move, and Return opens the current branch's actions, which the keys choose from as
// well. Return presses an action row too.
TEST(GitBranchesPopover, TabReachesTheBranchesWhereTheArrowsMoveAndReturnOpensOne) {
    PopoverFixture fixture;
    // Each widget Tab gives the focus to from the field, up to the branches.
    const auto tabbing = [&](GitBranchesPopover& popover) {
        // At most 12 presses, so a Tab order that never reaches the branches fails the comparison
        // and doesn't hang the test. A widget is noted by its "text" property, which gives an
        // action row's title.
        QStringList visited;
        for (int press = 0; press < 12 && QApplication::focusWidget() != popover.rowList(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QWidget* focused = QApplication::focusWidget();
            visited << (focused == popover.rowList() ? QStringLiteral("branches")
                        : focused                    ? focused->property("text").toString()
                                                     : QString());
        }
        return visited;
    };
    GitBranchesPopover* popover = &fixture.openPopover();
    popover->show();
    EXPECT_EQ(QApplication::focusWidget(), popover->searchField()) << "opened, the keys go to the field";
    EXPECT_EQ(tabbing(*popover), (QStringList{"Update Project\u2026", "Commit\u2026", "Push\u2026", "New Branch\u2026",
                                              "Checkout Tag or Revision\u2026", "Show Git Log", "branches"}));
    EXPECT_EQ(popover->rowList()->currentIndex().data().toString(), "main") << "the first branch, the current one";
    // Shift+Tab goes back one step to the last action, Show Git Log, and Return then presses it.
    QTest::keyClick(popover->rowList(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), popover->projectActions()[5]);
    snapWidget(*popover, "git-branches-popover-keys");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fixture.closed, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.logs, 1);

    // The first popover is destroyed here, but closed stays at 1, which is why the next close is
    // expected to make it 2.
    popover = &fixture.openPopover();
    popover->show();
    // Each branch of the fixture has an "a" in its name, so the search hides the actions and
    // leaves all the rows in place for the arrows.
    QTest::keyClicks(QApplication::focusWidget(), "a");
    EXPECT_EQ(popover->searchField()->text(), "a");
    EXPECT_EQ(tabbing(*popover), QStringList{"branches"}) << "the actions hide while searching";
    QListView& list = *popover->rowList();
    EXPECT_EQ(list.currentIndex().data().toString(), "main");
    // Up past the section's title stops at the first branch; End and Home reach the ends.
    for (const auto& [key, row] : {std::pair{Qt::Key_Down, "Zeta"},
                                   {Qt::Key_Down, "alpha"},
                                   {Qt::Key_Up, "Zeta"},
                                   {Qt::Key_Up, "main"},
                                   {Qt::Key_Up, "main"},
                                   {Qt::Key_End, "origin/main"},
                                   {Qt::Key_Home, "main"},
                                   {Qt::Key_Down, "Zeta"},
                                   {Qt::Key_Down, "alpha"}}) {
        // The keys go on from the row the last one left. Section titles are skipped: Up on main
        // stays there, and End lands on the last branch.
        QTest::keyClick(&list, key);
        EXPECT_EQ(list.currentIndex().data().toString(), row) << QKeySequence(key).toString().toStdString();
    }
    QTest::keyClick(&list, Qt::Key_Return);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "the branch's actions";
    EXPECT_EQ(items(*menu).value(1), "New Branch from alpha\u2026");
    // The first Down goes to Checkout, the second to New Branch from alpha….
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(fixture.closed, 2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(fixture.model.dialog());
    EXPECT_EQ(fixture.model.dialog()->id(), (GitDialog{fixture.project, GitDialog::NewBranch{"alpha", "alpha"}}.id()));
}

TEST(GitBranchActions, EachKindOfBranchHasItsItems) {
    PopoverFixture fixture;
    GitBranchesPopover& popover = fixture.openPopover();
    // Read apart from the popover, to have branches with their real upstreams for the menus.
    const std::optional<GitBranchList> branches =
        GitTesting::wait(GitHistoryReader::branches(fixture.repositories.path("work"), fixture.host));
    ASSERT_TRUE(branches);
    // The name has to be in the list, since the found branch is read without a check.
    const auto named = [&](const std::vector<GitBranchList::Branch>& all, const QString& name) {
        return *std::find_if(all.begin(), all.end(), [&](const auto& branch) { return branch.name == name; });
    };
    struct Case {
        GitBranchList::Branch branch;
        QStringList items;
    };
    // The current branch can't be checked out, merged into itself or deleted, so those items are
    // left out of its menu. A remote branch offers neither Push nor Rename. Merge and Rebase name
    // both sides, with main as the current branch.
    const Case cases[] = {
        {named(branches->local, "main"),
         {"New Branch from main\u2026", "Update Project\u2026", "Push\u2026", "—", "Rename\u2026"}},
        {named(branches->local, "alpha"),
         {"Checkout", "New Branch from alpha\u2026", "—", "Merge alpha into main", "Rebase main onto alpha", "—",
          "Push", "Rename\u2026", "Delete\u2026"}},
        {named(branches->remote, "origin/feature"),
         {"Checkout", "New Branch from origin/feature\u2026", "—", "Merge origin/feature into main",
          "Rebase main onto origin/feature", "—", "Delete\u2026"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch.name.toStdString());
        EXPECT_EQ(items(*popover.menu(c.branch)), c.items);
    }
    // The current branch without an upstream can't be updated; a "&" stays a character.
    GitBranchList::Branch lone = named(branches->local, "main");
    // Update needs an upstream to take changes from and is off without one; Push stays on.
    lone.upstream.reset();
    // In a menu's text Qt takes a single "&" as the mark of a shortcut letter, so the name has to
    // arrive as "R&&D" to be shown as "R&D".
    lone.name = "R&D";
    QMenu menu;
    // The last argument decides how a chosen action runs. The one given here would call it at
    // once, with no popover to close first.
    GitBranchActions::addItems(menu, lone, *branches, fixture.project, fixture.model, [](auto action) { action(); });
    EXPECT_EQ(items(menu), (QStringList{"New Branch from R&&D\u2026", "Update Project\u2026 (off)", "Push\u2026", "—",
                                        "Rename\u2026"}));
}

TEST(GitBranchActions, ADetachedHeadMergesIntoHEADAndChecksOutRemoteBranches) {
    PopoverFixture fixture;
    fixture.git("work", {"checkout", "-q", "--detach"});
    // With the local feature gone, checking out origin/feature has to make it anew.
    fixture.git("work", {"branch", "-D", "feature"});
    fixture.monitor.refresh(fixture.project.id);
    // The popover takes its changes from the monitor when it is opened, so the monitor must have
    // noticed first that no branch is current.
    fixture.settle([&] { return !fixture.monitor.changes().value(fixture.project.id).branch; });
    GitBranchesPopover& popover = fixture.openPopover();
    const GitBranchList::Branch remote = branchNamed("origin/feature", "refs/remotes/origin/feature");
    const auto menu = popover.menu(remote);
    // Separators count as actions: 0 is Checkout, 1 New Branch, 2 a separator, 3 Merge and 4
    // Rebase.
    EXPECT_EQ(menu->actions()[3]->text(), "Merge origin/feature into HEAD");
    EXPECT_EQ(menu->actions()[4]->text(), "Rebase HEAD onto origin/feature");
    menu->actions()[0]->trigger();
    EXPECT_EQ(fixture.closed, 1);
    QCoreApplication::processEvents();
    fixture.finish(fixture.project);
    // Checking out the remote branch must not leave the head detached: a local branch of the same
    // name becomes the current one.
    EXPECT_EQ(fixture.git("work", {"branch", "--show-current"}), "feature");
    EXPECT_EQ(fixture.git("work", {"rev-parse", "--abbrev-ref", "feature@{upstream}"}), "origin/feature")
        << "a local feature tracking origin/feature";
}

// A listed name git would take for an option ("-f", made by plumbing) stays a name.
TEST(GitBranchActions, AListedBranchNamedLikeAnOptionIsCheckedOutAndDeletedAsABranch) {
    PopoverFixture fixture;
    // update-ref writes the ref under its full name. It points at the same commit as main, so a
    // plain checkout can carry the local change along.
    fixture.git("work", {"update-ref", "refs/heads/-f", "HEAD"});
    // A forced checkout would throw this change away, which is how the test would notice "-f"
    // being read as an option.
    fixture.repositories.write("work/a.txt", "local\n");
    fixture.monitor.refresh(fixture.project.id);
    GitBranchesPopover& popover = fixture.openPopover();
    const GitBranchList::Branch odd = branchNamed("-f", "refs/heads/-f");
    popover.menu(odd)->actions()[0]->trigger();  // Checkout
    QCoreApplication::processEvents();
    fixture.finish(fixture.project);
    // For a change that isn't staged git prints " M a.txt"; the expected text is without the
    // leading blank.
    EXPECT_EQ(fixture.git("work", {"status", "--porcelain"}), "M a.txt") << "not a forced checkout";
    // Git refuses to delete the branch that is checked out, so the test leaves it first.
    fixture.git("work", {"checkout", "-q", "main"});
    fixture.monitor.refresh(fixture.project.id);
    popover.menu(odd)->actions().back()->trigger();  // Delete…
    QCoreApplication::processEvents();
    ASSERT_TRUE(fixture.model.dialog());
    // The dialog the model asked for is built from its own description, and its primary button
    // confirms the deletion.
    auto& dialog = fixture.open(fixture.project, fixture.model.dialog()->shown);
    fixture.confirm(dialog.primaryButton(), fixture.project);
    EXPECT_TRUE(fixture.model.failures().isEmpty())
        << fixture.model.failures().value(fixture.project.id).details.toStdString();
    // No output means the ref is gone.
    EXPECT_EQ(fixture.git("work", {"for-each-ref", "refs/heads/-f"}), "");
    EXPECT_EQ(fixture.git("work", {"branch", "--show-current"}), "main");
}

// A repository of tens of thousands of remote branches (a busy fork's "origin"): the popover
// makes a widget for none of them, opens with all listed and filters them as a key is typed.
TEST(GitBranchesPopover, TensOfThousandsOfBranchesAreRowsWithoutAWidgetEach) {
    constexpr int count = 50'000;
    PopoverFixture fixture;
    // Packed, as a fetch of that many leaves them: written at once rather than ref by ref.
    const QString hash = fixture.git("work", {"rev-parse", "HEAD"});
    QByteArray packed;
    // A line of packed-refs is a hash, a blank and the full ref name. Five digits with leading
    // zeros, b00000 to b49999, make the order by name the order by number.
    for (int index = 0; index < count; ++index)
        packed += hash.toLatin1() + " refs/remotes/origin/b" + QByteArray::number(index).rightJustified(5, '0') + '\n';
    QFile file(fixture.repositories.path("work/.git/packed-refs"));
    // Appending keeps the refs already packed in the file.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(packed);
    file.close();
    GitBranchesPopover& popover = fixture.openPopover();
    popover.show();
    QCoreApplication::processEvents();
    // The title Local and 4 local branches, the title Remote, then origin/feature, origin/main and
    // the new ones: 50,008 rows. Row 6 is thus the first remote branch.
    EXPECT_EQ(popover.shownRows().size(), 1 + 4 + 1 + 2 + count);
    EXPECT_EQ(popover.shownRows().value(6), "origin/b00000");
    // findChildren goes through the whole tree of children, so widgets nested in the list would be
    // counted as well.
    const qsizetype widgets = popover.findChildren<QWidget*>().size();
    EXPECT_LT(widgets, 100) << "no widget per branch";
    popover.searchField()->setText("b4999");
    QCoreApplication::processEvents();
    QStringList wanted{"Remote"};
    // Only ten names match, b49990 to b49999: in b04999 a zero stands between the "b" and the 4.
    for (int index = 49990; index < 50000; ++index) wanted << "origin/b" + QString::number(index);
    EXPECT_EQ(popover.shownRows(), wanted);
    // Filtering mustn't add widgets either.
    EXPECT_LE(popover.findChildren<QWidget*>().size(), widgets);
    // A click on a row opens its branch's menu.
    QListView& list = *popover.rowList();
    // One and a half row heights down is past the title Remote and inside the first branch's row.
    const QModelIndex shown =
        list.indexAt(QPoint(list.viewport()->width() / 2, GitDialogStyle::branchRowHeight * 3 / 2));
    EXPECT_EQ(shown.data().toString(), "origin/b49990");
    // An item view gets its mouse events through the viewport, and visualRect is in the viewport's
    // coordinates too.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(shown).center());
    auto* menu = popover.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(items(*menu).value(1), "New Branch from origin/b49990\u2026");
    menu->close();
    popover.searchField()->setText("b");
    QCoreApplication::processEvents();
    // A single "b" is in all the new names and in none of the others, so the local section goes
    // and one title is left above 50,000 rows.
    EXPECT_EQ(popover.shownRows().size(), 1 + count);
    // The picture is taken with the full list back in place.
    popover.searchField()->clear();
    QCoreApplication::processEvents();
    snapWidget(popover, "git-branches-popover-many");
}
