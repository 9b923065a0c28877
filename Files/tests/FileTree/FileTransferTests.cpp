/*
 * Drives uploads and downloads through FileTreeModel and checks the transfer state it shows. The
 * first tests use a host that starts a transfer and leaves it open: the test itself sends progress
 * and the result, and runs the executor before it reads the state. Time there is the executor's
 * and moves only when advanced, so rates and clearing delays come out exact. The later tests copy
 * real files and read them back at the destination.
 */
#include "FileTreeTesting.h"

#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileTreeTesting;

namespace {

// A host whose transfers end when the test says, reporting the progress the test gives.
class HeldTransfers final : public WorkspaceHost {
public:
    // Set when upload() is called, and empty until then, so a test must start an upload and run
    // the executor before it ends one. Calling it fulfils the future the model is waiting on.
    std::function<void(Result<QStringList>)> finishUpload;
    std::function<void(Result<QString>)> finishDownload;
    // One slot for both directions: a later upload or download replaces the callback of the one
    // before.
    Progress progress;
    QStringList downloads;  // destinations, in order

    QFuture<std::optional<GitRun>> git(const QStringList&, const QString&, double,
                                       const std::optional<QByteArray>&) override {
        return QtFuture::makeReadyFuture(std::optional<GitRun>());
    }
    // A listing that succeeded and has no entries, which is not the same as an empty optional.
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<std::vector<DirectoryEntry>>(std::vector<DirectoryEntry>()));
    }
    QFuture<std::optional<FileRead>> read(const QString&, qint64) override {
        return QtFuture::makeReadyFuture(std::optional<FileRead>());
    }
    QFuture<Result<QStringList>> upload(const QStringList&, const QString&, Progress report) override {
        progress = std::move(report);
        // The future stays unfinished until the test calls the stored function, so the transfer
        // counts as running for as long as the test wants.
        auto [future, fulfil] = Platform::promised<Result<QStringList>>();
        finishUpload = fulfil;
        return future;
    }
    QFuture<Result<QString>> download(const QString&, const QString& destination, Progress report) override {
        progress = std::move(report);
        downloads.append(destination);
        auto [future, fulfil] = Platform::promised<Result<QString>>();
        finishDownload = fulfil;
        return future;
    }
};

// The tree is built from the host and the executor, so both are declared before it and, destroyed
// in reverse order, outlive it.
struct Transfers : ::testing::Test {
    Platform::FakeMainExecutor executor;
    std::shared_ptr<HeldTransfers> host = std::make_shared<HeldTransfers>();
    FileTreeModel tree{"/project", std::nullopt, host, false, executor};

    // Runs what the model posted while it was built, so each test starts with nothing waiting.
    void SetUp() override { executor.runPosted(); }
    // Needs a started transfer, since the callback comes from the host. What is reported shows in
    // the tree once the posted work has run.
    void report(qint64 completed, qint64 total) {
        host->progress({completed, total});
        executor.runPosted();
    }
    // Three URLs but two files: the https one is no local file and is left out, so the count the
    // tests expect is 2.
    void upload() {
        tree.upload({QUrl::fromLocalFile("/tmp/a"), QUrl("https://example.com/b"), QUrl::fromLocalFile("/tmp/c")}, "");
        executor.runPosted();
    }
};

// The rate comes from samples over time: 100 bytes at the start and 600 a second later give 500
// bytes a second, and the 400 bytes left take 0.8 seconds. The report of 50 in between is below
// the 100 already shown and changes nothing. At 1200 of 1000 the time left is 0, not negative.
TEST_F(Transfers, ProgressNeverGoesBackAndTheRateNeedsHalfASecond) {
    upload();
    ASSERT_EQ(tree.transfer(), FileTransfer::uploading(2));
    report(100, 1000);
    executor.advance(1s);
    report(50, 1000);
    EXPECT_EQ(tree.transfer()->status->progress, (TransferProgress{100, 1000}));
    EXPECT_FALSE(tree.transfer()->status->bytesPerSecond);  // one sample
    report(600, 1000);
    EXPECT_EQ(tree.transfer()->status->bytesPerSecond, 500.0);
    EXPECT_EQ(tree.transfer()->status->remaining(), std::chrono::duration<double>(0.8));
    report(1200, 1000);
    EXPECT_EQ(tree.transfer()->status->remaining(), std::chrono::duration<double>(0));

    tree.dismissTransfer();  // nothing while it runs
    EXPECT_TRUE(tree.isTransferring());
    tree.upload({QUrl::fromLocalFile("/tmp/d")}, "");  // no queue
    EXPECT_EQ(tree.transfer()->count, 2);

    host->finishUpload(QStringList{"/project/a", "/project/c"});
    executor.runPosted();
    EXPECT_EQ(tree.transfer(), FileTransfer::uploaded(2));
    tree.dismissTransfer();
    EXPECT_FALSE(tree.transfer());
}

// Each delay is tested from both sides: 5.9 seconds keeps the state and 6.1 clears it, 11.9 keeps
// a failure and 12.1 clears it.
TEST_F(Transfers, FinishedStatesClearAfterSixSecondsAndFailuresAfterTwelve) {
    upload();
    host->finishUpload(QStringList{});
    executor.runPosted();
    executor.advance(5900ms);
    EXPECT_TRUE(tree.transfer());
    executor.advance(200ms);
    EXPECT_FALSE(tree.transfer());

    upload();
    host->finishUpload(std::unexpected(FileTransferError{"The machine refused."}));
    executor.runPosted();
    EXPECT_EQ(tree.transfer(), FileTransfer::failed("The machine refused."));
    executor.advance(11900ms);
    EXPECT_TRUE(tree.transfer());
    executor.advance(200ms);
    EXPECT_FALSE(tree.transfer());
}

TEST_F(Transfers, AnEditsFailureReplacesARunningUploadForGood) {
    upload();
    tree.beginCreate("", false);
    finish(executor, &tree, tree.commitEdit("a//b"));
    EXPECT_EQ(tree.transfer(), FileTransfer::failed("“a//b” isn't a valid name."));
    // The host's upload is still open here. Its late progress and its result must both leave the
    // edit's message in place.
    report(10, 100);
    host->finishUpload(QStringList{});
    executor.runPosted();
    EXPECT_EQ(tree.transfer(), FileTransfer::failed("“a//b” isn't a valid name."));
}

TEST_F(Transfers, AFetchWaitsForTheRunningUploadAndTwoDownloadsClearAfterTheLast) {
    upload();
    // The fetch is started while the upload runs, so the host must see no download yet, even after
    // a second.
    const QFuture<std::expected<QString, FileTransferError>> fetched =
        Platform::launch(&tree, tree.fetch({"x.txt", "x.txt", false}, "/tmp/x.txt"));
    executor.advance(1s);
    EXPECT_TRUE(host->downloads.isEmpty());
    host->finishUpload(QStringList{});
    executor.advance(200ms);
    ASSERT_EQ(host->downloads, QStringList({"/tmp/x.txt"}));
    EXPECT_EQ(tree.transfer(), FileTransfer::downloading("x.txt"));
    host->finishDownload(QString("/tmp/x.txt"));
    executor.runPosted();
    EXPECT_EQ(fetched.result(), "/tmp/x.txt");

    // The first download would clear 6 seconds after its end. The failure comes at 3 seconds and
    // the check at 7, past that moment but well within the failure's own 12.
    executor.advance(3s);
    tree.download(FileNode{"y.txt", "y.txt", false}, "/tmp/y.txt");
    executor.runPosted();
    host->finishDownload(std::unexpected(FileTransferError{"Gone."}));
    executor.runPosted();
    executor.advance(4s);  // the first one's clearing is overtaken
    EXPECT_EQ(tree.transfer(), FileTransfer::failed("Gone."));
}

// Inside means below the folder's path and a slash: "ab" starts with "a" but stays. The result is
// sorted with capitals first, so "B" precedes "a", and an entry given twice is kept twice.
TEST(TransferItems, EntriesInsideAnotherSelectedFolderGoWithIt) {
    const FileNode a{"a", "a", true}, inside{"a/b.txt", "b.txt", false}, c{"c.txt", "c.txt", false},
        upper{"B", "B", false}, self{"ab", "ab", true};
    EXPECT_EQ(FileTreeModel::transferItems({a, inside, c}), (QList<FileNode>{a, c}));
    EXPECT_EQ(FileTreeModel::transferItems({a, upper}), (QList<FileNode>{upper, a}));
    EXPECT_EQ(FileTreeModel::transferItems({self, a, c, c}), (QList<FileNode>{a, self, c, c}));
}

// The last component is taken, with a trailing slash ignored: "a/" gives "a". Where that leaves
// nothing, or only one or two dots, the name is "file".
TEST(TransferItems, ListingNamesBecomeOneLocalComponent) {
    const struct {
        const char* listed;
        const char* local;
    } cases[] = {{"notes.txt", "notes.txt"},
                 {"../../.bashrc", ".bashrc"},
                 {"a/b", "b"},
                 {"a/", "a"},
                 {".", "file"},
                 {"..", "file"},
                 {"", "file"},
                 {"/", "file"}};
    for (const auto& c : cases) EXPECT_EQ(FileTreeModel::localFileName(c.listed), c.local) << c.listed;
}

class Downloading : public TreeTest {};

INSTANTIATE_TEST_SUITE_P(Places, Downloading, ::testing::Values(Place::local, Place::daemon), placeName);

TEST_P(Downloading, IntoAFolderUnderTheFirstFreeCopyName) {
    writeFile(root + "/notes.txt", "remote notes");
    auto tree = makeTree();
    QTemporaryDir into;
    writeFile(into.filePath("notes.txt"), "mine");
    writeFile(into.filePath("notes copy.txt"), "mine too");
    // A name from the listing that would climb out of the folder stays inside it.
    tree->download({nodeAt(*tree, "notes.txt"), {"notes.txt", "../escaped.txt", false}}, into.path());
    // Ten seconds in a hundred small steps, so that work posted in one step can run in a later
    // one.
    for (int i = 0; i < 100; ++i) executor.advance(100ms);
    QFile copy(into.filePath("notes copy 2.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "remote notes");
    EXPECT_TRUE(QFileInfo::exists(into.filePath("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(into.path()).dir().filePath("escaped.txt")));
}

}  // namespace

namespace {

class Uploading : public TreeTest {};

INSTANTIATE_TEST_SUITE_P(Places, Uploading, ::testing::Values(Place::local, Place::daemon), placeName);

// A dropped file named by bytes that are not UTF-8 is copied by those bytes, and so is what
// follows it.
TEST_P(Uploading, ANameThatIsNotUTF8IsCopiedAndSoIsWhatFollows) {
    QTemporaryDir from;
    // The byte e9 alone is not valid UTF-8, so the path is kept as bytes; passing it through a
    // QString could change the name.
    const QByteArray odd = QFile::encodeName(from.path()) + "/caf\xe9.txt";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    writeFile(from.filePath("after.txt"), "after");
    auto tree = makeTree();
    // Percent-encoding turns the odd byte into %E9 and leaves the slashes, so the URL carries the
    // exact name.
    tree->upload(
        {QUrl::fromEncoded("file://" + odd.toPercentEncoding("/")), QUrl::fromLocalFile(from.filePath("after.txt"))},
        "");
    const QByteArray copied = QFile::encodeName(root) + "/caf\xe9.txt";
    // Waits for success or failure alike, so a failed copy shows its message below instead of
    // running out the wait. It stops at the first finished state, before the clearing delay can
    // remove it.
    ASSERT_TRUE(Testing::eventually([&] {
        executor.advance(100ms);
        return tree->transfer() && tree->transfer()->kind != FileTransfer::Kind::uploading;
    }));
    EXPECT_EQ(tree->transfer(), FileTransfer::uploaded(2)) << tree->transfer()->text.toStdString();
    struct stat info{};
    EXPECT_EQ(::stat(copied.constData(), &info), 0);
    // The five bytes of "latin", found under the same raw name.
    EXPECT_EQ(info.st_size, 5);
    QFile after(root + "/after.txt");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "after");
}

}  // namespace
