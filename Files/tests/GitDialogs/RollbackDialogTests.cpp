/*
 * Drives the rollback dialog the way a user does and checks what it shows and what it does to a
 * real repository. Most tests build a repository with four kinds of change, open the dialog with
 * the changes to check at the start, and click boxes at positions worked out from the row
 * geometry. Rows are addressed by id: "g:" for a group, "d:" for a folder within a group and "f:"
 * for a file. The result is read from the count line, the rows' check states, the stored defaults
 * or, after confirming, from git and the Trash folder.
 */
#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesList.h"
#include "Files/GitDialogs/RollbackDialog.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QCheckBox>

namespace {

LocalChange change(const char* path, GitFileChange::Kind kind) {
    return LocalChange{path, std::nullopt, kind, std::nullopt};
}

// "repo" with a modified, an added, a deleted and an unversioned file.
Project changed(DialogFixture& fixture) {
    // a.txt is committed but left unchanged, so that a test can edit it later and get a fifth
    // change. m.txt lies in a folder to give the tree a folder row.
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}, {"d.txt", "d\n"}, {"src/m.txt", "m\n"}});
    fixture.repositories.write("repo/src/m.txt", "changed\n");
    fixture.repositories.write("repo/n.txt", "added\n");
    fixture.git("repo", {"add", "n.txt"});
    fixture.git("repo", {"rm", "-q", "d.txt"});
    fixture.repositories.write("repo/junk.txt", "junk\n");
    return fixture.watched("repo");
}

// Clicks the row's checkbox, as the user does.
void clickBox(RollbackDialog& dialog, const QString& id) {
    // The row must be in sight in the tree: a file under a folded folder has no index and fails
    // the check. ASSERT leaves just this helper, so the calling test goes on after such a failure.
    ChangeRowsView& view = *dialog.rowsView();
    const int index = view.rows().indexOf(id);
    ASSERT_GE(index, 0) << id.toStdString();
    // Built from the view's own rectangle, labels and font, so the click follows the layout
    // instead of fixed coordinates. A row without a checkbox stops here.
    const TreeRowGeometry geometry =
        TreeRowGeometry::make(view.rowRect(id), *view.rows().row(index), view.rows().labels(), view.font());
    ASSERT_TRUE(geometry.checkbox);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry.checkbox->center());
}

// The rows shown, each with its check state: "+" on, "-" off, "~" mixed.
QStringList shownRows(const RollbackDialog& dialog) {
    // A folder whose files are all checked reads "d:changes:src +", a group with some of them
    // checked "g:changes ~".
    QStringList shown;
    for (const TreeRow& row : dialog.rowsView()->rows().rows())
        shown << row.row.id + (row.check == CheckState::on ? " +" : row.check == CheckState::mixed ? " ~" : " -");
    return shown;
}

}  // namespace

TEST(RollbackDialog, ListsEveryChangeWithTheOpeningOnesCheckedAndSaysWhatHappensToNewFiles) {
    using Kind = GitFileChange::Kind;
    DialogFixture fixture;
    const Project project = changed(fixture);
    auto& dialog = fixture.open<RollbackDialog>(project, GitDialog::Rollback{{change("src/m.txt", Kind::modified)}});
    EXPECT_EQ(dialog.width(), 560);
    EXPECT_EQ(dialog.countLine()->text(), "1 of 4 selected");
    EXPECT_FALSE(dialog.deletesAddedFilesBox()->isVisible()) << "only a modified file";
    EXPECT_FALSE(dialog.warning()->isVisible());
    EXPECT_TRUE(dialog.primaryButton()->property("destructive").toBool());

    clickBox(dialog, "f:junk.txt");
    EXPECT_TRUE(dialog.warning()->isVisible());
    EXPECT_EQ(dialog.warning()->text(), "1 file not added to Git will be moved to the Trash.");
    clickBox(dialog, "f:n.txt");
    EXPECT_TRUE(dialog.deletesAddedFilesBox()->isVisible());
    EXPECT_EQ(dialog.deletesAddedFilesBox()->text(), "Move added files to the Trash");
    EXPECT_EQ(dialog.countLine()->text(), "3 of 4 selected");
    fixture.snap("git-dialog-rollback");

    // These are the three boxes that are on by now, one from the opening and two from the clicks
    // above, so a click on each takes the count from 3 to 0. d.txt was never checked.
    for (const char* id : {"f:src/m.txt", "f:junk.txt", "f:n.txt"}) clickBox(dialog, id);
    EXPECT_EQ(dialog.countLine()->text(), "0 of 4 selected");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    // The Return key must not get round the disabled button: with nothing checked the dialog stays
    // open.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(fixture.dismissed, 0);
}

TEST(RollbackDialog, RestoresTrackedFilesAndMovesUnversionedOnesToTheTrash) {
    using Kind = GitFileChange::Kind;
    DialogFixture fixture;
    // On a freedesktop system the Trash of the home folder lies under XDG_DATA_HOME. Pointing it
    // into the fixture's folder keeps junk.txt out of the user's own Trash and gives the test a
    // known place to look for it.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir().mkpath(fixture.repositories.path("data")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(fixture.repositories.path("data")));
    const Project project = changed(fixture);
    auto& dialog = fixture.open<RollbackDialog>(
        project, GitDialog::Rollback{{change("src/m.txt", Kind::modified), change("junk.txt", Kind::untracked)}});
    // A new change is listed unchecked; the checked ones stay.
    fixture.repositories.write("repo/a.txt", "later\n");
    fixture.monitor.refresh(project.id);
    ASSERT_TRUE(fixture.settle([&] { return dialog.listedChanges().size() == 5; }));
    EXPECT_EQ(dialog.countLine()->text(), "2 of 5 selected");
    fixture.confirm(dialog.primaryButton(), project);
    EXPECT_FALSE(fixture.model.failures().contains(project.id));
    EXPECT_TRUE(QFile::exists(fixture.repositories.path("data/Trash/files/junk.txt")));
    // src/m.txt is missing because it was restored and junk.txt because it was moved away; the
    // three unchecked changes are as before. This helper keeps git's last line break, which
    // fixture.git leaves off.
    EXPECT_EQ(fixture.repositories.git("repo", {"status", "--porcelain"}), " M a.txt\nD  d.txt\nA  n.txt\n");
    // An unset variable and an empty one both read as an empty array, so the value is put back
    // first and then removed altogether if it was empty.
    qputenv("XDG_DATA_HOME", data);
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
}

TEST(RollbackDialog, ConflictedChangesAreNeverListed) {
    DialogFixture fixture;
    fixture.repositories.diverged();
    // Both branches changed the same file, so the merge stops with a conflict and git reports an
    // error. The conflicted file is the sole change, which leaves the dialog an empty list.
    fixture.git("r", {"merge", "-q", "other"}, true);
    const Project project = fixture.watched("r");
    auto& dialog = fixture.open<RollbackDialog>(project, GitDialog::Rollback{{}});
    EXPECT_EQ(dialog.countLine()->text(), "0 of 0 selected");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
}

TEST(RollbackDialog, ShowsTheChangesTreeWithBoxesForWholeGroupsAndFoldersAndItsTools) {
    DialogFixture fixture;
    const Project project = changed(fixture);
    auto& dialog = fixture.open<RollbackDialog>(
        project, GitDialog::Rollback{{change("src/m.txt", GitFileChange::Kind::modified)}});
    // "changes" is mixed because one of its three files is checked; the folder is fully on because
    // that file is the only one in it. The unversioned file has a group of its own.
    const QStringList tree{"g:changes ~", "d:changes:src +", "f:src/m.txt +", "f:d.txt -",
                           "f:n.txt -",   "g:unversioned -", "f:junk.txt -"};
    EXPECT_EQ(shownRows(dialog), tree);
    EXPECT_EQ(dialog.groupingButton()->toolTip(), "Show as List");

    // A mixed box asks for all of its files, a full one for none.
    clickBox(dialog, "g:changes");
    // The three files under "changes" are now on; junk.txt belongs to the other group and stays
    // off.
    EXPECT_EQ(dialog.countLine()->text(), "3 of 4 selected");
    EXPECT_EQ(shownRows(dialog).front(), "g:changes +");
    clickBox(dialog, "g:changes");
    EXPECT_EQ(dialog.countLine()->text(), "0 of 4 selected");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    clickBox(dialog, "d:changes:src");
    EXPECT_EQ(shownRows(dialog), tree) << "the folder's box checks its file";

    dialog.collapseAllButton()->click();
    // Folding hides rows without touching the choice: the group still shows the mixed state of
    // files that are out of sight.
    EXPECT_EQ(shownRows(dialog), (QStringList{"g:changes ~", "g:unversioned -"}));
    dialog.expandAllButton()->click();
    EXPECT_EQ(shownRows(dialog), tree);
    const TreeRow& folder = *dialog.rowsView()->rows().row(dialog.rowsView()->rows().indexOf("d:changes:src"));
    QTest::mouseClick(dialog.rowsView()->viewport(), Qt::LeftButton, {},
                      TreeRowGeometry::make(dialog.rowsView()->rowRect("d:changes:src"), folder,
                                            dialog.rowsView()->rows().labels(), dialog.rowsView()->font())
                          .disclosure.center());
    EXPECT_EQ(dialog.collapsed(), QSet<QString>{"d:changes:src"});
    EXPECT_FALSE(shownRows(dialog).contains("f:src/m.txt +"));

    // The list shows each file with its folder; the choice is the changes list's too.
    dialog.groupingButton()->click();
    // The fallback passed is the opposite of the value expected, here and in the check after
    // switching back, so a key that was never stored fails the test.
    EXPECT_FALSE(fixture.defaults.boolValue(ChangesList::groupsByFolderKey, true));
    EXPECT_EQ(dialog.groupingButton()->toolTip(), "Group by Folder");
    const ChangeRowsModel& rows = dialog.rowsView()->rows();
    ASSERT_GE(rows.indexOf("f:src/m.txt"), 0);
    EXPECT_EQ(TreeRowText::detail(rows.row(rows.indexOf("f:src/m.txt"))->row, rows.labels()), "src");
    fixture.snap("git-dialog-rollback-list");
    dialog.groupingButton()->click();
    EXPECT_TRUE(fixture.defaults.boolValue(ChangesList::groupsByFolderKey, false));
    // The folder was folded by the click on its disclosure above; expanding makes sure that the
    // file's row is there to be looked up.
    dialog.expandAllButton()->click();
    ASSERT_GE(rows.indexOf("f:src/m.txt"), 0);
    EXPECT_EQ(TreeRowText::detail(rows.row(rows.indexOf("f:src/m.txt"))->row, rows.labels()), "")
        << "the folder row says";
}
