#include "Files/tests/SourceControl/SourceControlTesting.h"

using namespace std::chrono_literals;

namespace {

GitBranchList::Branch localBranch(const QString& name) {
    GitBranchList::Branch branch;
    branch.name = name;
    branch.refname = QStringLiteral("refs/heads/") + name;
    return branch;
}

QByteArray lines(const QString& first, const QString& last) {
    QStringList all{first};
    for (int line = 2; line < 10; ++line) all << QString::number(line);
    all << last;
    return (all.join(u'\n') + u'\n').toUtf8();
}

}  // namespace

TEST(SourceControlOperations, FetchingShowsItsNoticeForFourSeconds) {
    SourceControlFixture fixture;
    fixture.repositories.repository("work", {{"a.txt", "a\n"}});
    fixture.git("", {"init", "-q", "--bare", "origin"});
    fixture.git("work", {"remote", "add", "origin", fixture.repositories.path("origin")});
    fixture.git("work", {"push", "-q", "origin", "main"});
    const Project project = fixture.watched("work");
    fixture.model.fetch(project);
    fixture.finish(project);
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    EXPECT_EQ(fixture.model.notices().value(project.id), "Fetched.");
    fixture.executor.advance(3999ms);
    EXPECT_EQ(fixture.model.notices().value(project.id), "Fetched.");
    fixture.executor.advance(1ms);
    EXPECT_FALSE(fixture.model.notices().contains(project.id));
}

TEST(SourceControlOperations, ARefusedCheckoutOffersToCarryTheChangesAcross) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", lines("1", "10")}});
    fixture.git("repo", {"checkout", "-q", "-b", "feature"});
    fixture.repositories.write("repo/a.txt", lines("one", "10"));
    fixture.git("repo", {"commit", "-qam", "feature"});
    fixture.git("repo", {"checkout", "-q", "main"});
    fixture.repositories.write("repo/a.txt", lines("1", "ten"));
    const Project project = fixture.watched("repo");

    fixture.model.checkout(localBranch("feature"), {"main", "feature"}, project);
    fixture.finish(project);
    ASSERT_TRUE(fixture.model.dialog()) << fixture.model.failures().value(project.id).details.toStdString();
    const auto* offer = std::get_if<GitDialog::SmartCheckout>(&fixture.model.dialog()->shown);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->name, "feature");
    EXPECT_EQ(offer->arguments, GitOperations::checkoutArguments(localBranch("feature"), {"main", "feature"}));
    EXPECT_EQ(fixture.model.failures().value(project.id).hint,
              "Your local changes would be overwritten. Commit or roll them back first.");

    fixture.model.smartCheckout(offer->arguments, project);
    fixture.finish(project);
    EXPECT_FALSE(fixture.model.failures().contains(project.id)) << fixture.model.failures().value(project.id).details.toStdString();
    EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "feature");
    EXPECT_EQ(fixture.repositories.git("repo", {"show", ":a.txt"}), lines("one", "10"));
    QFile carried(fixture.repositories.path("repo/a.txt"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_EQ(carried.readAll(), lines("one", "ten")) << "the local change came along";
    EXPECT_EQ(fixture.git("repo", {"stash", "list"}), "");
}

TEST(SourceControlOperations, DeletingABranchThatIsNotMergedAsksAgain) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("repo", {"checkout", "-q", "-b", "topic"});
    fixture.repositories.write("repo/b.txt", "b\n");
    fixture.git("repo", {"add", "b.txt"});
    fixture.git("repo", {"commit", "-qm", "topic"});
    fixture.git("repo", {"checkout", "-q", "main"});
    const Project project = fixture.watched("repo");

    fixture.model.deleteBranch(localBranch("topic"), false, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.model.dialog(), (GitDialog{project, GitDialog::DeleteBranch{localBranch("topic"), true}}));
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    EXPECT_EQ(fixture.git("repo", {"branch", "--list", "topic"}), "topic");

    fixture.model.deleteBranch(localBranch("topic"), true, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.git("repo", {"branch", "--list", "topic"}), "");
    EXPECT_TRUE(fixture.model.failures().isEmpty());
}

TEST(SourceControlOperations, NamesThatLookLikeOptionsStayNames) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.git("repo", {"branch", "victim"});
    fixture.git("repo", {"tag", "kept"});
    fixture.repositories.write("repo/a.txt", "local\n");
    const Project project = fixture.watched("repo");
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    const Case cases[] = {
        // As options these would delete the branch, drop the local change, delete the tag.
        {"a new branch \"-D\" from victim", [&] { fixture.model.createBranch("-D", "victim", false, project); }},
        {"a checkout of \"-f\"", [&] { fixture.model.checkout(QStringLiteral("-f"), project); }},
        {"a new branch checked out from \"-f\"", [&] { fixture.model.createBranch("x", "-f", true, project); }},
        {"a tag \"-d\" at kept", [&] { fixture.model.createTag("-d", std::nullopt, "kept", project); }},
        {"a merge of \"--abort\"", [&] { fixture.model.merge("--abort", project); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        fixture.finish(project);
        EXPECT_TRUE(fixture.model.failures().contains(project.id)) << "git refused the name";
        EXPECT_EQ(fixture.git("repo", {"branch", "--list", "victim"}), "victim");
        EXPECT_EQ(fixture.git("repo", {"tag", "--list", "kept"}), "kept");
        EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M a.txt");
        EXPECT_EQ(fixture.git("repo", {"branch", "--show-current"}), "main");
    }
}

TEST(SourceControlOperations, CommittingTakesTheMessageAndUndoingGivesItBack) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    fixture.repositories.write("repo/a.txt", "changed\n");
    fixture.repositories.write("repo/new.txt", "new\n");
    const Project project = fixture.watched("repo");
    const std::vector<LocalChange> changes = fixture.monitor.changes().value(project.id).localChanges();
    ASSERT_EQ(changes.size(), 2u);
    fixture.model.setMessages({{project.id, "\n  Second commit \n\n"}});
    fixture.model.commit(changes, project, CommitOptions{true, false});
    fixture.finish(project);
    EXPECT_TRUE(fixture.model.failures().isEmpty()) << fixture.model.failures().value(project.id).details.toStdString();
    EXPECT_EQ(fixture.repositories.git("repo", {"log", "-1", "--format=%B"}), "Second commit\n\n");
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "");
    EXPECT_FALSE(fixture.model.messages().contains(project.id));

    GitCommit older;
    older.hash = fixture.git("repo", {"rev-parse", "HEAD~1"});
    GitCommit latest;
    latest.hash = fixture.git("repo", {"rev-parse", "HEAD"});
    fixture.model.undoCommit(older, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.model.failures().value(project.id).message,
              "This is no longer the latest commit, so nothing was changed.");
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), latest.hash);

    fixture.model.undoCommit(latest, project);
    fixture.finish(project);
    EXPECT_EQ(fixture.git("repo", {"rev-parse", "HEAD"}), older.hash);
    EXPECT_EQ(fixture.model.messages().value(project.id), "Second commit");
    EXPECT_EQ(fixture.git("repo", {"status", "--porcelain"}), "M  a.txt\nA  new.txt") << "the changes stay staged";
}
