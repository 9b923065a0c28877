#include "Files/GitDialogs/RollbackDialog.h"
#include "Files/tests/GitDialogs/GitDialogsTesting.h"

#include <QCheckBox>

namespace {

LocalChange change(const char* path, GitFileChange::Kind kind) {
    return LocalChange{path, std::nullopt, kind, std::nullopt};
}

// "repo" with a modified, an added, a deleted and an unversioned file.
Project changed(DialogFixture& fixture) {
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}, {"d.txt", "d\n"}, {"src/m.txt", "m\n"}});
    fixture.repositories.write("repo/src/m.txt", "changed\n");
    fixture.repositories.write("repo/n.txt", "added\n");
    fixture.git("repo", {"add", "n.txt"});
    fixture.git("repo", {"rm", "-q", "d.txt"});
    fixture.repositories.write("repo/junk.txt", "junk\n");
    return fixture.watched("repo");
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

    dialog.setChecked("junk.txt", true);
    EXPECT_TRUE(dialog.warning()->isVisible());
    EXPECT_EQ(dialog.warning()->text(), "1 files not added to Git will be moved to the Trash.");
    dialog.setChecked("n.txt", true);
    EXPECT_TRUE(dialog.deletesAddedFilesBox()->isVisible());
    EXPECT_EQ(dialog.deletesAddedFilesBox()->text(), "Move added files to the Trash");
    EXPECT_EQ(dialog.countLine()->text(), "3 of 4 selected");
    fixture.snap("git-dialog-rollback");

    for (const char* path : {"src/m.txt", "junk.txt", "n.txt"}) dialog.setChecked(path, false);
    EXPECT_EQ(dialog.countLine()->text(), "0 of 4 selected");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(fixture.dismissed, 0);
}

TEST(RollbackDialog, RestoresTrackedFilesAndMovesUnversionedOnesToTheTrash) {
    using Kind = GitFileChange::Kind;
    DialogFixture fixture;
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
    EXPECT_EQ(fixture.repositories.git("repo", {"status", "--porcelain"}), " M a.txt\nD  d.txt\nA  n.txt\n");
    qputenv("XDG_DATA_HOME", data);
    if (data.isEmpty()) qunsetenv("XDG_DATA_HOME");
}

TEST(RollbackDialog, ConflictedChangesAreNeverListed) {
    DialogFixture fixture;
    fixture.repositories.diverged();
    fixture.git("r", {"merge", "-q", "other"}, true);
    const Project project = fixture.watched("r");
    auto& dialog = fixture.open<RollbackDialog>(project, GitDialog::Rollback{{}});
    EXPECT_EQ(dialog.countLine()->text(), "0 of 0 selected");
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
}
