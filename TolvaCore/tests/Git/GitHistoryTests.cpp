#include "GitTesting.h"

#include "TolvaCore/Git/GitCommands.h"
#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/GitLogFilter.h"
#include "TolvaCore/Git/GitRemoteURL.h"

#include <gtest/gtest.h>

using namespace GitTesting;
using Area = GitFileChange::Area;
using Kind = GitFileChange::Kind;

namespace {

QStringList subjects(const std::optional<std::vector<GitCommit>>& commits) {
    QStringList found;
    for (const GitCommit& commit : commits.value_or(std::vector<GitCommit>())) found << commit.subject;
    return found;
}

const QStringList logHead = {"log",
                             "--no-color",
                             "--no-show-signature",
                             "--decorate=full",
                             "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e",
                             "-n",
                             "200",
                             "--skip",
                             "0"};

}  // namespace

TEST(GitLogFilter, Arguments) {
    struct Case {
        GitLogFilter filter;
        QStringList tail;
    };
    const Case cases[] = {
        {{}, {"--topo-order", "--parents", "--branches", "--remotes", "--tags", "HEAD", "--"}},
        {{" \n", GitLogFilter::Head{}, "", std::nullopt, "", false},
         {"--topo-order", "--parents", "-i", "-F", "--author=", "HEAD", "--"}},
        {{" fix [x] ", GitLogFilter::Ref{"dev", "dev"}, " Ann", GitLogFilter::Since::week, "a b/[c].txt", true},
         {"--follow", "-i", "-F", "--grep=fix [x]", "--author= Ann", "--since=7.days", "dev", "--",
          ":(literal)a b/[c].txt"}},
        {{"", GitLogFilter::Head{}, std::nullopt, GitLogFilter::Since::day, "", false},
         {"--topo-order", "--parents", "--since=24.hours", "HEAD", "--"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.arguments(0, 200), logHead + c.tail) << c.tail.join(u' ').toStdString();
    EXPECT_EQ(GitLogFilter::argument(GitLogFilter::Since::month), "--since=30.days");
}

TEST(GitLogFilter, HashCandidates) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"abc", std::nullopt},
        {"abcd", "abcd"},
        {QString(64, u'f'), QString(64, u'f')},
        {QString(65, u'f'), std::nullopt},
        {"  DeadBeef\n", "DeadBeef"},
        {"deadbeefg", std::nullopt},
        {QString::fromUtf8("\xef\xbc\xa1\xef\xbc\x91\xef\xbd\x86\xef\xbc\x90"),
         QString::fromUtf8("\xef\xbc\xa1\xef\xbc\x91\xef\xbd\x86\xef\xbc\x90")},
    };
    for (const auto& [text, expected] : cases) {
        GitLogFilter filter;
        filter.text = text;
        EXPECT_EQ(filter.trimmedText(), expected) << text.toStdString();
    }
}

TEST(GitRemoteURL, WebAddresses) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"https://host.example/o/r.git", "https://host.example/o/r"},
        {"http://host.example/o/r", "https://host.example/o/r"},
        {"git@host.example:o/r.git", "https://host.example/o/r"},
        {"ssh://git@host.example:2222/o/r.git", "https://host.example/o/r"},
        {"git+ssh://host.example/o/r.git", "https://host.example/o/r"},
        {"git://host.example/o/r.git", "https://host.example/o/r"},
        {"HTTPS://host.example/o/r", "https://host.example/o/r"},
        {"https://user:secret@host.example/o/r.git\n", "https://host.example/o/r"},
        {"https://host.example/o/r.git/", "https://host.example/o/r.git"},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"/srv/git/r.git", std::nullopt},
        {"file:///srv/git/o/r.git", std::nullopt},
        {"https://host.example", std::nullopt},
        {"git@host.example:r.git", std::nullopt},
        {"a/b:o/r", std::nullopt},
    };
    for (const auto& [remote, expected] : cases) {
        const std::optional<QUrl> url = GitRemoteURL::webURL(remote);
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, expected) << remote.toStdString();
    }
    const std::pair<QString, QString> commits[] = {
        {"https://gitlab.example/o/r", "https://gitlab.example/o/r/-/commit/c"},
        {"https://bitbucket.org/o/r", "https://bitbucket.org/o/r/commits/c"},
        {"https://github.com/o/r", "https://github.com/o/r/commit/c"},
    };
    for (const auto& [repository, expected] : commits)
        EXPECT_EQ(GitRemoteURL::commitURL(QUrl(repository), "c").toString(), expected);
}

TEST(GitCommands, HintsForCommonFailures) {
    const QString push = "The remote has commits that aren't here yet. Update the project first, then push again.";
    const QString signIn = "Git couldn't sign in to the remote. Run the same command once in a terminal to set up your "
                           "credentials, then try again.";
    const QString conflicts = "Stopped at conflicts. Resolve them in Merge Conflicts, then continue.";
    const std::pair<QString, std::optional<QString>> cases[] = {
        {" ! [rejected]        main -> main (fetch first)", push},
        {"git@host: Permission denied (publickey,password).\nfatal: Could not read from remote repository.", signIn},
        {"fatal: could not read Username for 'https://x': terminal prompts disabled", signIn},
        {"error: could not apply 1234... change", conflicts},
        {"CONFLICT (content): Merge conflict in f", conflicts},
        {"conflict in lower case", std::nullopt},
        {"error: Your local changes to the following files would be overwritten by checkout:",
         "Your local changes would be overwritten. Commit or roll them back first."},
        {"fatal: The current branch x has no upstream branch.", "This branch isn't on the remote yet. Push it first."},
        {"*** Please tell me who you are.",
         "Git doesn't know your name and email yet. Set user.name and user.email with git config, then commit again."},
        {"stash entry is kept in case you need it again.",
         "Some local changes couldn't be put back. They're kept in the stash; run git stash pop when you're ready."},
        {"ssh: Could not resolve host: x", "Can't reach the remote. Check the network and try again."},
        {"", std::nullopt},
        {"fatal: not a git repository (or any of the parent directories): .git", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(GitCommands::hint(text), expected) << text.toStdString();
}

class History : public ::testing::Test {
protected:
    Repositories repos;
    std::shared_ptr<LocalTestHost> host = repos.host();
    QString root() const { return repos.path("r"); }
    void commit(const QString& name, const QByteArray& bytes, const QString& message) {
        repos.write("r/" + name, bytes);
        repos.git("r", {"add", "-A"});
        repos.git("r", {"commit", "-qm", message});
    }
    QString head() const { return QString::fromUtf8(repos.git("r", {"rev-parse", "HEAD"})).trimmed(); }
};

TEST_F(History, FilteredPagesKeepRegexCharactersLiteral) {
    repos.repository("r", {{"a", "a\n"}});
    commit("b", "b\n", "fix a.b [x]");
    commit("c", "c\n", "fix axb x");
    commit("d", "d\n", "other");
    GitLogFilter filter;
    filter.text = "a.b [x]";
    EXPECT_EQ(subjects(wait(GitHistoryReader::log(filter, 0, 200, root(), host))), QStringList({"fix a.b [x]"}));
    filter.text = "FIX";
    EXPECT_EQ(subjects(wait(GitHistoryReader::log(filter, 1, 200, root(), host))), QStringList({"fix a.b [x]"}));
    // A git that ran and failed gives an empty page; one that could not run, none.
    filter.branch = GitLogFilter::Ref{"no-such-branch", ""};
    EXPECT_EQ(wait(GitHistoryReader::log(filter, 0, 200, root(), host)), std::vector<GitCommit>());
    const auto missing = std::make_shared<ScriptedGit>();
    missing->answers = {std::nullopt};
    EXPECT_EQ(wait(GitHistoryReader::log(filter, 0, 200, root(), missing)), std::nullopt);
}

TEST_F(History, FollowingAFileAcrossARename) {
    repos.repository("r", {{"old.txt", "one\ntwo\nthree\nfour\n"}});
    repos.git("r", {"mv", "old.txt", "new.txt"});
    repos.git("r", {"commit", "-qm", "rename"});
    commit("new.txt", "one\ntwo\nthree\nfour\nfive\n", "grow");
    GitLogFilter filter;
    filter.branch = GitLogFilter::Head{};
    filter.path = "new.txt";
    filter.follows = true;
    EXPECT_EQ(subjects(wait(GitHistoryReader::log(filter, 0, 200, root(), host))),
              QStringList({"grow", "rename", "first"}));
    filter.follows = false;
    EXPECT_EQ(subjects(wait(GitHistoryReader::log(filter, 0, 200, root(), host))), QStringList({"grow", "rename"}));
}

TEST_F(History, UnpushedCommitsAndHashes) {
    repos.git({}, {"init", "-q", "--bare", "origin.git"});
    repos.repository("r", {{"a", "a\n"}});
    repos.git("r", {"remote", "add", "origin", repos.path("origin.git")});
    EXPECT_TRUE(wait(GitHistoryReader::unpushedHashes(root(), host)).isEmpty()) << "no upstream";
    EXPECT_EQ(subjects(wait(GitHistoryReader::unpushedCommits(500, false, root(), host))), QStringList({"first"}));
    repos.git("r", {"push", "-q", "-u", "origin", "main"});
    commit("b", "b\n", "second");
    EXPECT_EQ(subjects(wait(GitHistoryReader::unpushedCommits(500, true, root(), host))), QStringList({"second"}));
    EXPECT_EQ(wait(GitHistoryReader::unpushedHashes(root(), host)), QSet<QString>({head()}));
    const auto found = wait(GitHistoryReader::commit(head().left(8), root(), host));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hash, head());
    EXPECT_EQ(GitRef::parse(found->refs), (std::vector<GitRef>{{GitRef::Kind::current, "main"}}));
    EXPECT_EQ(wait(GitHistoryReader::commit("nope", root(), host)), std::nullopt);

    const auto branches = wait(GitHistoryReader::branches(root(), host));
    ASSERT_TRUE(branches);
    EXPECT_EQ(branches->currentBranch()->upstream, "origin/main");
    ASSERT_EQ(branches->remote.size(), 1u);
    EXPECT_EQ(branches->remote[0].name, "origin/main");
    repos.git("r", {"checkout", "-q", "--detach"});
    repos.git("r", {"remote", "set-head", "origin", "main"});
    const QString first = QString::fromUtf8(repos.git("r", {"rev-list", "--max-parents=0", "HEAD"})).trimmed();
    EXPECT_EQ(wait(GitHistoryReader::branches(first, root(), host)), QStringList({"main", "origin/main"}));
}

TEST_F(History, DetailsOfRootMergeAndBinaryCommits) {
    repos.repository("r", {{"a.txt", "a\n"}, {"sp [x]/f.txt", "f\n"}});
    const QString root1 = head();
    GitCommit rootCommit;
    rootCommit.hash = root1;
    rootCommit.subject = "first";
    auto details = wait(GitHistoryReader::details(rootCommit, "", root(), host));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->parent, std::nullopt);
    EXPECT_EQ(details->message, "first");
    const std::vector<GitFileChange> rootFiles = {{Area::staged, Kind::added, "a.txt", {}, DiffStat{1, 0}},
                                                  {Area::staged, Kind::added, "sp [x]/f.txt", {}, DiffStat{1, 0}}};
    EXPECT_EQ(details->files, rootFiles);

    details = wait(GitHistoryReader::details(rootCommit, "sp [x]", root(), host));
    ASSERT_TRUE(details);
    ASSERT_EQ(details->files.size(), 1u) << "the restriction is one literal path";

    repos.git("r", {"checkout", "-q", "-b", "side"});
    commit("pic.bin", QByteArray("\0\1", 2), "binary");
    const QString side = head();
    repos.git("r", {"checkout", "-q", "main"});
    commit("a.txt", "a\nb\n", "main work");
    const QString mainTip = head();
    repos.git("r", {"merge", "-q", "--no-edit", "-m", "Merge side\n\nWith a body.", "side"});
    GitCommit merge;
    merge.hash = head();
    merge.subject = "Merge side";
    details = wait(GitHistoryReader::details(merge, "", root(), host));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->parent, mainTip);
    EXPECT_EQ(details->message, "Merge side\n\nWith a body.");
    const std::vector<GitFileChange> mergeFiles = {{Area::staged, Kind::added, "pic.bin", {}, std::nullopt}};
    EXPECT_EQ(details->files, mergeFiles) << "against the first parent; a binary file has no counts";
    EXPECT_NE(side, mainTip);

    GitCommit missing;
    missing.hash = QString(40, u'0');
    EXPECT_EQ(wait(GitHistoryReader::details(missing, "", root(), host)), std::nullopt);
}

TEST(GitHistoryReader, OutputReadings) {
    EXPECT_EQ(GitHistoryReader::branchNames("* main\n  remotes/origin/HEAD -> origin/main\n  remotes/origin/main\r\n"
                                            "* (HEAD detached at 1234)\n \n"),
              QStringList({"main", "origin/main"}));
    struct Case {
        QStringList remotes;
        std::optional<QString> upstream;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{"upstream", "origin"}, std::nullopt, "origin"},
        {{"upstream"}, std::nullopt, "upstream"},
        {{"origin", "fork"}, "fork/topic", "fork"},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GitHistoryReader::chosenRemote(c.remotes, c.upstream), c.expected);
    EXPECT_EQ(GitHistoryReader::pathspec(""), QStringList());
    EXPECT_EQ(GitHistoryReader::diffArguments("h", std::nullopt),
              std::pair(QStringList({"diff-tree", "--no-color", "--no-ext-diff", "--no-textconv", "--root", "-r",
                                     "--no-commit-id"}),
                        QStringList({"h"})));
    EXPECT_EQ(
        GitHistoryReader::diffArguments("h", "p").first,
        QStringList({"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff", "--no-textconv"}));
    EXPECT_EQ(GitHistoryReader::diffArguments("h", "p").second, QStringList({"p", "h"}));
}

TEST_F(History, WebAddressOfTheChosenRemote) {
    repos.repository("r", {{"a", "a\n"}});
    EXPECT_EQ(wait(GitHistoryReader::webURL(std::nullopt, root(), host)), std::nullopt);
    repos.git("r", {"remote", "add", "upstream", "git@up.example:o/up.git"});
    repos.git("r", {"remote", "add", "origin", "https://origin.example/o/r.git"});
    EXPECT_EQ(wait(GitHistoryReader::webURL(std::nullopt, root(), host)), QUrl("https://origin.example/o/r"));
    EXPECT_EQ(wait(GitHistoryReader::webURL("upstream/main", root(), host)), QUrl("https://up.example/o/up"));
}
