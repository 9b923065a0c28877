/*
 * Checks the model behind the changes list: selection, keys, check boxes, menus, deletion and
 * rollback. Most tests hand the list a state built in memory by file and read, act on it through
 * clicks and keys, then read back its ids, selection, menu titles or the openings it announced.
 * Rollbacks are seen from outside, as the dialog set on the git model. The last test feeds the
 * list from the monitor reading a real repository instead.
 */
#include "Files/Changes/ChangesList.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/tests/SourceControl/SourceControlTesting.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Kind = GitFileChange::Kind;
using Area = GitFileChange::Area;

namespace {

// For untracked and conflicted files the area follows from the kind and the argument is ignored,
// so a test can't build a contradictory change: file("u", Kind::untracked) gets Area::untracked,
// while file("t") stays unstaged.
GitFileChange file(const QString& path, Kind kind = Kind::modified, Area area = Area::unstaged) {
    GitFileChange change;
    change.area = kind == Kind::untracked ? Area::untracked : kind == Kind::conflicted ? Area::conflicted : area;
    change.kind = kind;
    change.path = path;
    return change;
}

GitChanges read(std::vector<GitFileChange> files, const QString& prefix = {}) {
    GitChanges changes;
    changes.root = QStringLiteral("/repo");
    changes.prefix = prefix;
    changes.branch = QStringLiteral("main");
    changes.changes = std::move(files);
    return changes;
}

// The order of the members matters: list is constructed from git, notes and defaults, so it comes
// after them and is destroyed before them.
struct ListFixture : ::testing::Test {
    SourceControlFixture git;
    QTemporaryDir folder;
    // The settings live in a temporary folder, so what a test changes neither reaches the user's
    // settings nor the next test.
    Platform::UserDefaults defaults{folder.filePath("defaults.ini")};
    ReviewNotesModel notes{std::make_shared<InMemoryReviewNoteStore>(), git.executor};
    ChangesList list{git.model, git.monitor, notes, defaults};
    Project project;
    std::vector<ChangesList::Opening> opened;

    ListFixture() {
        project.id = QUuid::createUuid();
        project.path = QStringLiteral("/repo");
        // Openings are only recorded. Tests check their number and kind.
        QObject::connect(&list, &ChangesList::onOpen,
                         [this](const ChangesList::Opening& opening) { opened.push_back(opening); });
    }
    // The project is passed anew on each call, so a test that changes project.machine has to call
    // show again for the list to learn of it.
    void show(std::vector<GitFileChange> files, const QString& prefix = {}) {
        list.setInputs({ChangesState::Kind::ready, read(std::move(files), prefix)}, project);
    }
    QStringList ids() const {
        QStringList listed;
        for (const auto& row : list.rows()) listed << row.id;
        return listed;
    }
    // Sorted, so that expectations don't depend on the order in which the selection gives its
    // values.
    QStringList selected() const {
        QStringList ids = list.selection().values();
        ids.sort();
        return ids;
    }
    // The id must be one of the listed rows, since the row found is dereferenced. Separators
    // appear as empty titles, which is why the expected lists contain "".
    QStringList titles(const QString& id) {
        const auto row =
            std::find_if(list.rows().cbegin(), list.rows().cend(), [&](const auto& each) { return each.id == id; });
        QStringList shown;
        for (const auto& item : list.menu(*row)) shown << item.title;
        return shown;
    }
};

}  // namespace

TEST_F(ListFixture, ClicksSelectPreviewAndOpen) {
    show({file("a/x"), file("a/y"), file("b")});
    ASSERT_EQ(ids(), (QStringList{"g:changes", "d:changes:a", "f:a/x", "f:a/y", "f:b"}));
    list.click("f:a/x", Qt::NoModifier);
    EXPECT_EQ(selected(), QStringList{"f:a/x"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, ChangesList::OpeningKind::previewChange);
    // Shift selects from the anchor f:a/x through f:b, taking in f:a/y between them, and leaves
    // the anchor where it was.
    list.click("f:b", Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QStringList{"f:a/x", "f:a/y", "f:b"}));
    EXPECT_EQ(list.anchor(), "f:a/x");
    // A Ctrl-click moves the anchor and the cursor to its row even when it takes that row out of
    // the selection.
    list.click("f:a/y", Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"f:a/x", "f:b"})) << "Ctrl on a selected row deselects it";
    EXPECT_EQ(list.anchor(), "f:a/y");
    EXPECT_EQ(list.cursor(), "f:a/y");
    EXPECT_EQ(opened.size(), 1u) << "only a plain click previews";

    list.doubleClick("f:b");
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openChange);
    // A double click on a folder folds it instead of opening anything, so both files beneath it
    // leave the list.
    list.doubleClick("d:changes:a");
    EXPECT_EQ(ids(), (QStringList{"g:changes", "d:changes:a", "f:b"}));
    // A Shift-click from an anchor that is no longer listed is a plain click.
    list.click("f:b", Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringList{"f:b"});
}

TEST_F(ListFixture, Keys) {
    show({file("a/x"), file("a/y"), file("b")});
    struct Case {
        const char* name;
        std::optional<QString> cursor;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        std::optional<QString> cursorAfter;
        QStringList rows;
    };
    const QStringList all{"g:changes", "d:changes:a", "f:a/x", "f:a/y", "f:b"};
    // A key that is handled need not change anything: Right on a file is taken and leaves all as
    // it was. A key that is not handled is left for others, as with Left or Return when there is
    // no cursor to act on.
    const std::vector<Case> cases = {
        {"up without a cursor takes the first row", std::nullopt, Qt::Key_Up, {}, true, "g:changes", all},
        {"down on the last row stays", "f:b", Qt::Key_Down, {}, true, "f:b", all},
        {"down", "f:a/x", Qt::Key_Down, {}, true, "f:a/y", all},
        {"left on a file goes to its folder", "f:a/y", Qt::Key_Left, {}, true, "d:changes:a", all},
        {"left on an open folder closes it",
         "d:changes:a",
         Qt::Key_Left,
         {},
         true,
         "d:changes:a",
         {"g:changes", "d:changes:a", "f:b"}},
        {"right on a file does nothing", "f:b", Qt::Key_Right, {}, true, "f:b", all},
        {"left without a cursor passes", std::nullopt, Qt::Key_Left, {}, false, std::nullopt, all},
        {"return without a cursor passes", std::nullopt, Qt::Key_Return, {}, false, std::nullopt, all},
        {"return on a group closes it", "g:changes", Qt::Key_Return, {}, true, "g:changes", {"g:changes"}},
        {"another key passes", "f:b", Qt::Key_A, {}, false, "f:b", all},
        {"plain delete passes", "f:b", Qt::Key_Backspace, {}, false, "f:b", all},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets a list of its own, because keys fold rows and move the cursor. The case
        // after a folded folder expects all rows again.
        ChangesList fresh{git.model, git.monitor, notes, defaults};
        fresh.setInputs({ChangesState::Kind::ready, read({file("a/x"), file("a/y"), file("b")})}, project);
        // A plain click places the cursor without folding, so the cases that close a folder or a
        // group begin with it open.
        if (each.cursor) fresh.click(*each.cursor, Qt::NoModifier);
        EXPECT_EQ(fresh.handleKey(each.key, each.modifiers), each.handled);
        EXPECT_EQ(fresh.cursor(), each.cursorAfter);
        QStringList listed;
        for (const auto& row : fresh.rows()) listed << row.id;
        EXPECT_EQ(listed, each.rows);
    }
}

// One checked and one unchecked file make a mixed state. Space then checks both, and only a second
// Space, with all of them checked, unchecks them.
TEST_F(ListFixture, SpaceChecksAllThenUnchecksAllAndSkipsConflicts) {
    show({file("t"), file("u", Kind::untracked), file("c", Kind::conflicted)});
    list.click("f:t", Qt::NoModifier);
    list.click("f:u", Qt::ControlModifier);
    // The rows are g:conflicts, f:c, g:changes and so on, hence index 2. The reference is read
    // only before the first key press, which may change the rows.
    const ChangeTree::Row& changesGroup = list.rows()[2];
    ASSERT_EQ(changesGroup.id, "g:changes");
    EXPECT_EQ(list.rowCheck(changesGroup), CheckState::on) << "tracked files start checked";
    EXPECT_EQ(list.checkState(list.selectedChanges()), CheckState::mixed);
    EXPECT_TRUE(list.handleKey(Qt::Key_Space, {}));
    EXPECT_EQ(list.checkState(list.selectedChanges()), CheckState::on);
    EXPECT_TRUE(list.handleKey(Qt::Key_Space, {}));
    EXPECT_EQ(list.checkState(list.selectedChanges()), CheckState::off);
    EXPECT_EQ(list.rowCheck(list.rows()[0]), std::nullopt) << "the conflicts group has no checkbox";
    list.click("f:c", Qt::NoModifier);
    EXPECT_FALSE(list.handleKey(Qt::Key_Space, {})) << "only conflicted files: the key passes";
}

TEST_F(ListFixture, MenusActOnTheRowOrTheSelection) {
    show({file("c", Kind::conflicted), file("d", Kind::deleted), file("n/u1", Kind::untracked),
          file("n/u2", Kind::untracked), file("m")});
    struct Case {
        const char* id;
        QStringList titles;
    };
    // The entries depend on the files a row covers. A deleted file has no source to jump to and
    // can't be shown in Files; a folder or group has no path entries; untracked files are added,
    // ignored or removed instead of rolled back.
    const std::vector<Case> cases = {
        {"g:conflicts", {"Show Diff", "", "Mark as Resolved"}},
        {"d:unversioned:n", {"Show Diff", "", "Add to Git", "Add to .gitignore", "Move to Trash…"}},
        {"f:d", {"Show Diff", "", "Rollback…", "", "Copy Path", "Copy Relative Path"}},
        {"f:m",
         {"Show Diff", "Jump to Source", "", "Rollback…", "", "Copy Path", "Copy Relative Path", "Show in Files"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.id);
        EXPECT_EQ(titles(each.id), each.titles);
    }
    // A selected row acts on the whole selection.
    list.click("f:m", Qt::NoModifier);
    // The selection now holds a modified and a conflicted file, so the menu has both Rollback… for
    // the one and Mark as Resolved for the other.
    list.click("f:c", Qt::ControlModifier);
    EXPECT_EQ(titles("f:m"), (QStringList{"Show Diff", "Jump to Source", "", "Rollback…", "Mark as Resolved", "",
                                          "Copy Path", "Copy Relative Path", "Show in Files"}));
    list.offersHistory = true;
    EXPECT_TRUE(titles("f:m").endsWith("Show History"));
    EXPECT_FALSE(titles("f:n/u1").contains("Show History"));

    // With a machine set on the project, the Trash gives way to Delete… and Show in Files is gone.
    project.machine = QUuid::createUuid();
    show({file("n/u1", Kind::untracked), file("m")});
    EXPECT_TRUE(titles("d:unversioned:n").contains("Delete…"));
    EXPECT_FALSE(titles("f:m").contains("Show in Files"));
}

TEST_F(ListFixture, ShowDiffOfAGroupWithOneChangeOpensItElseAllChanges) {
    show({file("only/x"), file("u1", Kind::untracked), file("u2", Kind::untracked)});
    // Returns a copy of the row, so it stays valid when an action changes the list's rows.
    const auto row = [&](const QString& id) {
        return *std::find_if(list.rows().cbegin(), list.rows().cend(), [&](const auto& each) { return each.id == id; });
    };
    // The first entry is Show Diff. The changes group holds only/x alone, so that file opens; the
    // unversioned group holds two files, so all changes open together.
    list.menu(row("g:changes")).front().action();
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openChange);
    list.menu(row("g:unversioned")).front().action();
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openAllChanges);
    // The same choice is made for the selection: a selected folder with one file beneath it opens
    // that file.
    list.click("d:changes:only", Qt::NoModifier);
    list.showDiff();
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openChange);
    list.click("g:unversioned", Qt::NoModifier);
    list.showDiff();
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openAllChanges);
}

TEST_F(ListFixture, AConflictedFileOpensAsItself) {
    // The list has its inputs from show, while the monitor watches no project and so has no state
    // for this one.
    git.monitor.watch({});
    show({file("app/c", Kind::conflicted)}, "app");
    list.doubleClick("f:app/c");
    EXPECT_EQ(opened.back().kind, ChangesList::OpeningKind::openChange) << "without the monitor's state, as a diff";
}

TEST_F(ListFixture, DeletionTexts) {
    show({file("dir/one.txt", Kind::untracked), file("two", Kind::untracked), file("three", Kind::untracked)});
    list.click("f:dir/one.txt", Qt::NoModifier);
    EXPECT_TRUE(list.handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    // A single file is named without its folder; several are given as a count, as in the case with
    // three files below.
    EXPECT_EQ(list.deletionTitle(), "Move “one.txt” to the Trash?");
    EXPECT_EQ(list.deletionButton(), "Move to Trash");
    EXPECT_EQ(list.deletionMessage(), "They haven't been added to Git yet.");
    list.cancelDeletion();
    EXPECT_EQ(list.deletion(), std::nullopt);

    project.machine = QUuid::createUuid();
    // Shown again so that the list takes over the project's machine, which changes the title, the
    // button and the ending of the message.
    show({file("dir/one.txt", Kind::untracked), file("two", Kind::untracked), file("three", Kind::untracked)});
    list.click("g:unversioned", Qt::NoModifier);
    list.handleKey(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(list.deletionTitle(), "Delete 3 untracked files?");
    EXPECT_EQ(list.deletionButton(), "Delete");
    EXPECT_TRUE(list.deletionMessage().endsWith("This can't be undone."));

    // Tracked files in the selection go through the rollback dialog, never a deletion.
    list.cancelDeletion();
    show({file("t"), file("u", Kind::untracked)});
    list.click("f:t", Qt::NoModifier);
    list.click("f:u", Qt::ControlModifier);
    // The key still counts as handled, although no deletion is asked for.
    EXPECT_TRUE(list.handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(list.deletion(), std::nullopt);
}

TEST_F(ListFixture, RollbackOpensTheDialogForTrackedChanges) {
    show({file("c", Kind::conflicted), file("t"), file("d", Kind::deleted), file("u", Kind::untracked)});
    // Gives the paths offered by the open dialog. No dialog, another kind of dialog or one for
    // another project all give an empty list, so each of them fails a comparison with expected
    // paths.
    const auto rolledBack = [&]() -> QStringList {
        const auto& dialog = git.model.dialog();
        if (!dialog) return {};
        const auto* rollback = std::get_if<GitDialog::Rollback>(&dialog->shown);
        if (!rollback || dialog->project.id != project.id) return {};
        QStringList paths;
        for (const LocalChange& each : rollback->changes) paths << each.path;
        return paths;
    };
    struct Case {
        const char* name;
        QStringList selected;
        // Unlike Ctrl+Delete further down, the toolbar also takes the untracked files of a
        // selection; with nothing selected it takes the tracked ones only.
        QStringList offered;  // by the toolbar
    };
    const std::vector<Case> cases = {
        {"nothing selected: every tracked change", {}, {"d", "t"}},
        {"a selection: its changes but the conflicted", {"f:c", "f:t", "f:u"}, {"t", "u"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Cleared first, so that the dialog of the case before can't pass for this one's.
        git.model.setDialog(std::nullopt);
        // A plain click replaces the selection left by the case before. For the case with nothing
        // selected, f:t is clicked and then Ctrl-clicked, which deselects it again. Otherwise the
        // remaining ids are added with Ctrl.
        list.click(each.selected.value(0, "f:t"), Qt::NoModifier);
        if (each.selected.isEmpty()) list.click("f:t", Qt::ControlModifier);
        for (const QString& id : each.selected.mid(1)) list.click(id, Qt::ControlModifier);
        EXPECT_TRUE(list.canRollback());
        list.rollback();
        EXPECT_EQ(rolledBack(), each.offered);
    }

    // Ctrl+Delete over tracked and untracked files rolls back only the tracked ones.
    git.model.setDialog(std::nullopt);
    list.click("f:t", Qt::NoModifier);
    list.click("f:u", Qt::ControlModifier);
    EXPECT_TRUE(list.handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(rolledBack(), QStringList{"t"});
    EXPECT_EQ(list.deletion(), std::nullopt);

    // The menu's entry acts on the row's tracked changes.
    git.model.setDialog(std::nullopt);
    const auto group =
        std::find_if(list.rows().cbegin(), list.rows().cend(), [](const auto& row) { return row.id == "g:changes"; });
    // If the entry were missing from the menu, no dialog would be set and the comparison after the
    // loop would fail.
    for (const auto& item : list.menu(*group))
        if (item.title == "Rollback…") {
            EXPECT_TRUE(item.isEnabled);
            item.action();
        }
    EXPECT_EQ(rolledBack(), (QStringList{"d", "t"}));

    show({file("c", Kind::conflicted)});
    EXPECT_FALSE(list.canRollback()) << "conflicted files are never rolled back";
}

TEST_F(ListFixture, CollapseAllAndNewChangesKeepWhatStillExists) {
    show({file("a/b/x"), file("a/y"), file("c/z"), file("top")});
    // Collapsing all folds the folders but leaves the groups open: top stays listed, and a/b
    // disappears inside a.
    list.collapseAll();
    EXPECT_EQ(ids(), (QStringList{"g:changes", "d:changes:a", "d:changes:c", "f:top"}));
    list.setGroupsByFolder(false);
    list.collapseAll();
    EXPECT_EQ(list.collapsed(), QSet<QString>()) << "the flat list has no folders to collapse";
    EXPECT_EQ(ids(), (QStringList{"g:changes", "f:a/b/x", "f:a/y", "f:c/z", "f:top"}));

    list.click("f:a/y", Qt::NoModifier);
    list.click("f:top", Qt::ControlModifier);
    // The new state no longer has a/y, so its id leaves the selection, while top is still there
    // and stays selected.
    show({file("a/b/x"), file("top")});
    EXPECT_EQ(selected(), QStringList{"f:top"});
}

TEST(ChangesListRange, FromAnchorToTarget) {
    std::vector<ChangeTree::Row> rows;
    for (const char* id : {"a", "b", "c"}) rows.push_back({ChangeTree::Group::changes, 0, {}, id});
    EXPECT_EQ(ChangesList::range("b", "b", rows), QStringList{"b"});
    // The range comes in the order of the rows, whichever end is the anchor. An end that is not
    // listed gives no range at all, which is different from an empty one.
    EXPECT_EQ(ChangesList::range("c", "a", rows), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(ChangesList::range("gone", "a", rows), std::nullopt);
}

TEST(ChangesListRepository, ARealRepositoryGivesItsConflictRenameUntrackedAndDeletedRows) {
    SourceControlFixture fixture;
    fixture.repositories.diverged();
    fixture.repositories.write("r/old.txt", "o\n");
    fixture.repositories.write("r/gone.txt", "g\n");
    fixture.git("r", {"add", "-A"});
    fixture.git("r", {"commit", "-qm", "more"});
    // The merge is meant to stop on a conflict in f.txt, and git then exits with an error. Calls
    // in these tests that expect such a stop pass true.
    fixture.git("r", {"merge", "-q", "other"}, true);
    fixture.git("r", {"mv", "old.txt", "new.txt"});
    fixture.git("r", {"rm", "-q", "gone.txt"});
    fixture.repositories.write("r/notes/u.txt", "u\n");
    // Watched only after all the files are in place, so the state read holds every change at once.
    const Project project = fixture.watched("r");
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    ReviewNotesModel notes(std::make_shared<InMemoryReviewNoteStore>(), fixture.executor);
    ChangesList list(fixture.model, fixture.monitor, notes, defaults);
    list.setInputs(fixture.monitor.state(project.id), project);
    QStringList shown;
    for (const auto& row : list.rows()) shown << QString::number(row.depth) + u' ' + row.id;
    EXPECT_EQ(shown, (QStringList{"0 g:conflicts", "1 f:f.txt", "0 g:changes", "1 f:gone.txt", "1 f:new.txt",
                                  "0 g:unversioned", "1 d:unversioned:notes", "2 f:notes/u.txt"}));
    // The rename is looked up by its new path and makes one row; the old path is kept as
    // originalPath and has no row of its own.
    const LocalChange* renamed = list.change("new.txt");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->kind, Kind::renamed);
    EXPECT_EQ(renamed->originalPath, "old.txt");
    EXPECT_EQ(list.change("gone.txt")->kind, Kind::deleted);
    EXPECT_EQ(fixture.monitor.changes().value(project.id).operation, GitRepositoryOperation::merging);
}
