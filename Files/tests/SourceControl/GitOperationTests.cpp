/*
 * Pins the texts by which git operations, reset modes, failures and dialogs are known. Values are
 * built directly and compared with literal tables; no repository is touched. The operation tables
 * are walked by enumerator number, so their order is checked along with their spelling. The dialog
 * test builds one project and pairs dialog cases with the identity string each must give.
 */
#include "Files/SourceControl/GitDialog.h"
#include "Files/SourceControl/GitOperation.h"

#include <gtest/gtest.h>

// The list stands in enumerator order because the index is compared with the enum's number:
// "commit" is 0, "push" is 6, "initialize" is 19. An operation added in the middle has to go to
// the same place here and in the table of titles.
TEST(GitOperation, RawValuesAreTheCaseNamesExactly) {
    const QStringList names{"commit",         "rollback", "delete", "add",    "resolve",
                            "ignore",         "push",     "pull",   "fetch",  "continueOperation",
                            "abortOperation", "checkout", "branch", "tag",    "cherryPick",
                            "revert",         "reset",    "merge",  "rebase", "initialize"};
    for (int order = 0; order < names.size(); ++order) {
        const auto operation = gitOperation(names[order]);
        // Fatal, because the next two lines dereference the optional.
        ASSERT_TRUE(operation) << names[order].toStdString();
        EXPECT_EQ(int(*operation), order);
        EXPECT_EQ(rawValue(*operation), names[order]);
    }
    // The lookup takes the whole name with its exact case. Anything else, the empty string
    // included, gives nullopt and not some default operation.
    for (const char* other : {"cherry-pick", "Commit", "COMMIT", "remove", ""})
        EXPECT_EQ(gitOperation(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(GitOperation, ResetModesAreGitsOptions) {
    QStringList names;
    for (GitResetMode mode : allGitResetModes()) names << rawValue(mode);
    EXPECT_EQ(names, (QStringList{"soft", "mixed", "hard", "keep"}));
}

TEST(GitOperation, FailuresDifferInTheHintsPresence) {
    const GitFailure without{GitOperation::push, "rejected", "! [rejected]", std::nullopt};
    GitFailure with = without;
    // An optional that holds a null QString still holds a value, so this differs from nullopt
    // although both would show no text.
    with.hint = QString();
    EXPECT_NE(without, with);
    // The hash has to take in whether a hint is present, not just its text.
    EXPECT_NE(qHash(without), qHash(with));
    EXPECT_EQ(with, with);
}

TEST(GitOperation, FailuresAreTitledByTheirOperation) {
    const QStringList titles{"Commit Failed",
                             "Rollback Failed",
                             "Couldn't Delete",
                             "Couldn't Add to Git",
                             "Couldn't Mark as Resolved",
                             "Couldn't Add to .gitignore",
                             "Push Failed",
                             "Update Failed",
                             "Fetch Failed",
                             "Couldn't Continue",
                             "Couldn't Abort",
                             "Checkout Failed",
                             "Couldn't Create the Branch",
                             "Couldn't Create the Tag",
                             "Cherry-Pick Failed",
                             "Revert Failed",
                             "Reset Failed",
                             "Merge Failed",
                             "Rebase Failed",
                             "Couldn't Initialize the Repository"};
    // The titles follow the order of the raw names, so index 7 is pull, whose title speaks of an
    // update.
    for (int order = 0; order < titles.size(); ++order)
        EXPECT_EQ(GitFailure({GitOperation(order), "message", "details", "hint"}).title(), titles[order]);
}

TEST(GitDialog, IdentitiesNameTheCaseTheProjectAndTheData) {
    Project project;
    project.id = QUuid("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}");
    // Identities carry the id in upper case without braces, while QUuid::toString() gives lower
    // case with braces by default.
    const QString id = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    GitCommit commit;
    commit.hash = "c0ffee";
    GitBranchList::Branch branch;
    branch.name = "feature";
    branch.refname = "refs/heads/feature";
    const auto change = [](const char* path) {
        return LocalChange{path, std::nullopt, GitFileChange::Kind::modified, {}};
    };
    struct Case {
        GitDialog::Case shown;
        QString identity;
    };
    // An empty rollback keeps its last colon, and several paths are joined with '|'. A new branch
    // without a start point is identified by HEAD; the second value, "main" here, doesn't enter
    // the identity.
    const Case cases[] = {
        {GitDialog::Push{}, "push:" + id},
        {GitDialog::Update{}, "update:" + id},
        {GitDialog::Rollback{}, "rollback:" + id + ":"},
        {GitDialog::Rollback{{change("a.txt"), change("b/c.txt")}}, "rollback:" + id + ":a.txt|b/c.txt"},
        {GitDialog::NewBranch{std::nullopt, "main"}, "branch:" + id + ":HEAD"},
        {GitDialog::NewBranch{"v1.0", "v1.0"}, "branch:" + id + ":v1.0"},
        {GitDialog::NewTag{commit}, "tag:" + id + ":c0ffee"},
        {GitDialog::Reset{commit}, "reset:" + id + ":c0ffee"},
        {GitDialog::Reword{commit}, "reword:" + id + ":c0ffee"},
        {GitDialog::CheckoutRevision{}, "checkout:" + id},
        {GitDialog::SmartCheckout{{"checkout", "-q", "feature"}, "feature"}, "smart:" + id + ":feature"},
        {GitDialog::RenameBranch{branch}, "rename:" + id + ":refs/heads/feature"},
        {GitDialog::DeleteBranch{branch, false}, "delete:" + id + ":refs/heads/feature:false"},
        {GitDialog::DeleteBranch{branch, true}, "delete:" + id + ":refs/heads/feature:true"},
    };
    for (const Case& c : cases) EXPECT_EQ(GitDialog({project, c.shown}).id().toStdString(), c.identity.toStdString());
}
