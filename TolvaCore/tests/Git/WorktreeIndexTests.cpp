#include "GitTesting.h"

#include "TolvaCore/Git/WorktreeIndex.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace GitTesting;

namespace {

// A git whose runs answer only when the test says so.
class HeldGit final : public WorkspaceGit {
public:
    std::vector<QStringList> calls;
    std::deque<std::function<void(std::optional<GitRun>)>> waiting;

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString&, double,
                                       const std::optional<QByteArray>&) override {
        calls.push_back(arguments);
        auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
        waiting.push_back(std::move(fulfil));
        return future;
    }
    void answer(const QByteArray& output) {
        auto fulfil = std::move(waiting.front());
        waiting.pop_front();
        fulfil(GitRun{0, output, {}});
        QCoreApplication::processEvents();
    }
};

const QByteArray listing = "worktree /r\nHEAD 1111\nbranch refs/heads/main\n\nworktree /r/.wt/task\nHEAD 2222\n"
                           "branch refs/heads/task\n";

}  // namespace

TEST(WorktreeIndex, ListsARootOnceForEachBatchOfNewPaths) {
    const auto git = std::make_shared<HeldGit>();
    WorktreeIndex index(git);
    QSignalSpy changed(&index, &WorktreeIndex::worktreesChanged);
    index.request({"/r/a", "/r/b"}, "/r");
    ASSERT_EQ(git->calls.size(), 1u);
    EXPECT_EQ(git->calls[0], QStringList({"worktree", "list", "--porcelain"}));
    EXPECT_EQ(index.worktree("/r/.wt/task/x", "/r"), std::nullopt) << "no list yet";

    index.request({"/r/a", "/r/c"}, "/r");
    index.request({"/r/d"}, "/r");
    EXPECT_EQ(git->calls.size(), 1u) << "one listing per root at a time";
    git->answer(listing);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(index.worktree("/r/.wt/task/x", "/r")->branch, "task");
    EXPECT_EQ(index.worktree("/r/src", "/r"), std::nullopt) << "the root's own worktree";
    ASSERT_EQ(git->calls.size(), 2u) << "the paths that waited bring one more listing";
    git->answer(listing);
    EXPECT_EQ(changed.count(), 1) << "an equal list notifies nobody";

    index.request({"/r/a", "/r/d"}, "/r");
    EXPECT_EQ(git->calls.size(), 2u) << "every path was seen";
    index.request({"/s/x"}, "/s");
    EXPECT_EQ(git->calls.size(), 3u) << "another root lists on its own";
    git->answer("");
    EXPECT_TRUE(index.worktrees().contains("/s"));
    EXPECT_TRUE(index.worktrees().value("/s").empty());
}
