/*
 * Exercises DaemonWorkspaceHost from two sides. The Workspace fixture connects it to a real daemon
 * over a temporary git project, so results can be compared with the disk or with a git started
 * directly. ScriptedHost hands it streams that the test fills by hand, which makes chunk borders,
 * early ends and time-outs repeatable. In both, an operation returns a future and
 * Testing::resultOf gives its result. A scripted exchange has a fixed order: start the operation,
 * wait for its request, feed the reply, and then close the stream or move the clock where the case
 * needs it.
 */
#include "TolvaCore/tests/DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TestSupport/WatchedFifo.h"
#include "server/protocol/hello.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

using namespace DaemonTesting;
using namespace std::chrono_literals;

namespace {

// Creates missing parent folders, so a test can name a nested path directly, and truncates an
// existing file, so a second write replaces the first. A failed assertion leaves this helper but
// not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, the same as an empty file, so comparing with empty
// bytes doesn't prove that a file exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The command needs at least one element, the program itself. A failure is recorded with the
// command line, but the test goes on with whatever output there is.
QByteArray run(const QString& directory, const QStringList& command) {
    Platform::ProcessRunner::Request request{command.first(), command.mid(1), directory, {}, {}, 120s};
    const auto outcome = Platform::ProcessRunner::run(request);
    EXPECT_TRUE(outcome && outcome->status == 0) << command.join(' ').toStdString();
    return outcome ? outcome->output : QByteArray();
}

// Every file below the folder with its bytes, by relative path.
std::map<QString, QByteArray> tree(const QString& folder) {
    std::map<QString, QByteArray> files;
    // Hidden files are included so that a lost dot file shows up as a difference. Folders are not
    // listed, so an empty one goes unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative keys are what make two trees under different roots comparable.
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// The names begin with a dot, so without the Hidden flag this list would be empty and the checks
// for leftovers would pass whatever had stayed behind.
QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({".tolva-*.part"}, QDir::Files | QDir::Hidden);
}

// The daemon of this build with a project tree and a git repository to work on.
struct Workspace : ::testing::Test {
    // The order of these members matters: root is built from dir, and the host, declared last, is
    // destroyed before the daemon and the folder it works on.
    RealDaemon daemon;
    QTemporaryDir dir;
    QString root = dir.filePath("project");
    // Calling this opens a new connection. One that didn't connect becomes null, which is how the
    // host learns that the daemon is unreachable.
    DaemonWorkspaceHost host{[this]() -> std::shared_ptr<DaemonStream> {
        auto stream = daemon.connect();
        return stream->isConnected() ? stream : nullptr;
    }};

    void SetUp() override {
        writeFile(root + "/a.txt", "one\ntwo\n");
        writeFile(root + "/sub/b.txt", "bee");
        // The branch name and the identity are given on the command line, so the fixture doesn't
        // depend on the git configuration of the machine that runs it. The commit gives later
        // edits something to differ from.
        run(root, {"git", "init", "-q", "-b", "main"});
        run(root, {"git", "-c", "user.name=T", "-c", "user.email=t@t", "add", "."});
        run(root, {"git", "-c", "user.name=T", "-c", "user.email=t@t", "commit", "-qm", "first"});
    }
};

}  // namespace

TEST_F(Workspace, FilesAndGitWorkThroughTheDaemon) {
    const auto listing = Testing::resultOf(host.list(root));
    ASSERT_TRUE(listing);
    // The map sorts by name, so the check doesn't depend on the order of the listing. Exact
    // equality also shows that the hidden .git is listed and that b.txt, one level down, is not.
    std::map<QString, bool> names;
    for (const auto& entry : *listing) names[entry.name] = entry.isDirectory;
    EXPECT_EQ(names, (std::map<QString, bool>{{".git", true}, {"a.txt", false}, {"sub", true}}));
    for (const auto& entry : *listing) EXPECT_TRUE(entry.modified.has_value());
    // A missing folder gives no value, which keeps it apart from an empty folder.
    EXPECT_EQ(Testing::resultOf(host.list(root + "/missing")), std::nullopt);

    // The file holds 8 bytes, "one\ntwo\n". A limit of 3 returns "one" but still reports the full
    // size of 8, so a caller can tell that the content was cut. The tail of 4 bytes is "two\n".
    EXPECT_EQ(Testing::resultOf(host.read(root + "/a.txt", 3)), (std::optional<FileRead>{{"one", 8}}));
    EXPECT_EQ(Testing::resultOf(host.tail(root + "/a.txt", 4)), std::optional<QByteArray>("two\n"));
    EXPECT_TRUE(Testing::resultOf(host.write(root + "/new.txt", "x\ny")));
    EXPECT_EQ(readFile(root + "/new.txt"), "x\ny");
    EXPECT_TRUE(Testing::resultOf(host.write(root + "/empty.txt", "")));
    // Both files count 2 lines: "one\ntwo\n" ends with a line feed and "x\ny" doesn't, so an
    // unfinished last line counts too. The missing file is left out of the result instead of
    // counting as 0.
    EXPECT_EQ(Testing::resultOf(host.lineCounts({root + "/a.txt", root + "/new.txt", root + "/nope"}, 1000)),
              (QHash<QString, qint64>{{root + "/a.txt", 2}, {root + "/new.txt", 2}}));
    const auto stamp = Testing::resultOf(host.stamp(root + "/a.txt"));
    ASSERT_TRUE(stamp);
    // 20 bytes replace 8, so the size of the file changes as well as its modification time.
    writeFile(root + "/a.txt", "changed, and longer\n");
    EXPECT_NE(Testing::resultOf(host.stamp(root + "/a.txt")), stamp);

    // The flag chooses between a folder (true) and an empty file (false).
    EXPECT_TRUE(Testing::resultOf(host.create(root + "/made", true)));
    EXPECT_TRUE(QFileInfo(root + "/made").isDir());
    EXPECT_TRUE(Testing::resultOf(host.create(root + "/made/f.txt", false)));
    // Creating over an existing file is refused. The message quotes the last part of the path, not
    // the whole of it.
    EXPECT_EQ(Testing::resultOf(host.create(root + "/made/f.txt", false)).error().message, "“f.txt” already exists.");
    EXPECT_TRUE(Testing::resultOf(host.move(root + "/made/f.txt", root + "/made/g.txt")));
    // A move doesn't replace its target, and the error names the target g.txt, not the source
    // new.txt.
    EXPECT_EQ(Testing::resultOf(host.move(root + "/new.txt", root + "/made/g.txt")).error().message,
              "“g.txt” already exists.");
    EXPECT_TRUE(Testing::resultOf(host.remove(root + "/made/g.txt")).has_value());
    EXPECT_FALSE(QFileInfo::exists(root + "/made/g.txt"));
    EXPECT_EQ(Testing::resultOf(host.remove(root + "/made/g.txt")).error().message, "“g.txt” is no longer there.");

    const auto status = Testing::resultOf(host.git({"status", "--porcelain"}, root, 2.5, std::nullopt));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0);
    // The first column of the porcelain format is the index and the second the working tree. a.txt
    // was rewritten above but not staged, hence the space before the M.
    EXPECT_TRUE(status->output.contains(" M a.txt"));
    // "bee" is also the content of sub/b.txt, so the two hashes agree only if the input reached
    // git's standard input unchanged.
    const auto hashed = Testing::resultOf(host.git({"hash-object", "--stdin"}, root, 10, QByteArray("bee")));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->output.trimmed(), run(root, {"git", "hash-object", "sub/b.txt"}).trimmed());
    // The -a is needed: the change to a.txt was never staged, and without it git would find
    // nothing to commit and exit with an error.
    const auto commit = Testing::resultOf(host.gitOperation(
        {"-c", "user.name=T", "-c", "user.email=t@t", "commit", "-qam", "second"}, root, 30, std::nullopt));
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->status, 0);
    // A git that ran and failed is still an answer, with its exit status and error text. No value
    // at all is kept for a daemon that gave no answer.
    const auto failing = Testing::resultOf(host.git({"rev-parse", "no-such-ref"}, root, 10, std::nullopt));
    ASSERT_TRUE(failing);
    EXPECT_NE(failing->status, 0);
    EXPECT_FALSE(failing->error.isEmpty());
}

// A FIFO never ends and neither does a device: neither is sent, nor waited on.
TEST_F(Workspace, UploadsOnlyRegularFiles) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("local")));
    Testing::WatchedFifo pipe(dir.filePath("local/pipe"));
    ASSERT_TRUE(pipe.isMade());
    ASSERT_TRUE(QFile::link(dir.filePath("local/pipe"), dir.filePath("local/pipe-link")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("local/zero")));
    // The three cover a FIFO named directly, a FIFO behind a link and a device behind a link, so a
    // check that looked at the link and not at its target would miss two of them.
    for (const char* name : {"pipe", "pipe-link", "zero"}) {
        const auto placed = Testing::resultOf(host.upload({dir.filePath("local/") + name}, root + "/sub", {}));
        EXPECT_EQ(placed,
                  WorkspaceHost::Result<QStringList>(std::unexpected(FileTransferError{
                      QStringLiteral("\u201C%1\u201D isn't a file or a folder, so it can't be copied.").arg(name)})))
            << name;
        EXPECT_FALSE(QFileInfo::exists(root + "/sub/" + name)) << name;
    }
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the upload waited on the FIFO";
}

TEST_F(Workspace, UploadsAndDownloadsWithProgress) {
    // Two different sizes make the running totals below show which file was counted first.
    writeFile(dir.filePath("local/hundred.bin"), QByteArray(100, 'h'));
    writeFile(dir.filePath("local/fifty.bin"), QByteArray(50, 'f'));
    // The lock lets the callback run on a thread other than the test's.
    std::mutex mutex;
    std::vector<TransferProgress> progress;
    const auto placed = Testing::resultOf(host.upload(
        {dir.filePath("local/hundred.bin"), dir.filePath("local/fifty.bin")}, root + "/sub", [&](TransferProgress p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
        }));
    ASSERT_TRUE(placed) << placed.error().message.toStdString();
    ASSERT_EQ(placed->size(), 2);
    EXPECT_EQ(readFile(placed->at(0)), QByteArray(100, 'h'));
    EXPECT_EQ(readFile(placed->at(1)), QByteArray(50, 'f'));
    // Progress counts the whole batch, not single files: 100 of 150 bytes after the first file,
    // then 100 + 50 = 150 of 150. Exact equality also rules out extra reports.
    EXPECT_EQ(progress, (std::vector<TransferProgress>{{100, 150}, {150, 150}}));
    // Nothing to upload is a success with an empty list, not an error.
    EXPECT_EQ(Testing::resultOf(host.upload({}, root, {})), WorkspaceHost::Result<QStringList>(QStringList()));
    // One folder in the list fails the whole call, even though a regular file stands before it.
    EXPECT_EQ(Testing::resultOf(host.upload({dir.filePath("local/hundred.bin"), dir.filePath("local")}, root, {}))
                  .error()
                  .message,
              "Folders can't be uploaded from here.");

    const QString downloads = dir.filePath("downloads");
    QDir().mkpath(downloads);
    const auto file = Testing::resultOf(host.download(root + "/sub/b.txt", downloads + "/b.txt", {}));
    ASSERT_TRUE(file) << file.error().message.toStdString();
    EXPECT_EQ(readFile(*file), "bee");
    // The old text has 22 bytes and the new one 3, so a download that wrote over the file without
    // shortening it would leave a tail behind.
    writeFile(downloads + "/b.txt", "old contents, replaced");
    EXPECT_TRUE(Testing::resultOf(host.download(root + "/sub/b.txt", downloads + "/b.txt", {})));
    EXPECT_EQ(readFile(downloads + "/b.txt"), "bee");
    // download() takes the exact target path and replaces what is there. downloadInto() takes a
    // folder and picks a free name: b.txt exists by now, so the copy becomes "b copy.txt".
    EXPECT_EQ(Testing::resultOf(host.downloadInto(root + "/sub/b.txt", downloads, {})),
              WorkspaceHost::Result<QString>(downloads + "/b copy.txt"));

    // A folder arrives as a zip stream that unpacks to the same tree.
    const auto zip = Testing::resultOf(host.downloadInto(root + "/sub", downloads, {}));
    ASSERT_TRUE(zip) << zip.error().message.toStdString();
    const QString unpacked = dir.filePath("unpacked");
    QDir().mkpath(unpacked);
    run(unpacked, {"unzip", "-q", *zip});
    const auto original = tree(root + "/sub");
    const auto copy = tree(unpacked);
    // The archive may hold the files at its top or inside a folder named sub, and either is
    // accepted as long as relative paths and bytes agree.
    EXPECT_TRUE(copy == original || tree(unpacked + "/sub") == original);
    EXPECT_EQ(Testing::resultOf(host.download(root + "/missing.txt", downloads + "/m.txt", {})).error().message,
              "“missing.txt” is no longer there.");
    // Checked last, so it covers the replaced file, the renamed copy, the zip and the failed
    // download together.
    EXPECT_TRUE(partFiles(downloads).isEmpty());
}

// With no stream to talk over, the operations must still finish, and the form of "no answer"
// depends on the return type: no value, false, an empty hash or an error with a sentence. An empty
// hash of line counts therefore looks the same as one for files that couldn't be counted.
TEST(DaemonWorkspaceHost, AnUnreachableDaemonGivesEachOperationsNoAnswer) {
    Platform::FakeMainExecutor executor;
    DaemonWorkspaceHost host([] { return nullptr; }, executor);
    EXPECT_EQ(Testing::resultOf(executor, host.git({"status"}, "/", 1, std::nullopt)), std::nullopt);
    EXPECT_EQ(Testing::resultOf(executor, host.list("/")), std::nullopt);
    EXPECT_FALSE(Testing::resultOf(executor, host.write("/x", "y")));
    EXPECT_TRUE(Testing::resultOf(executor, host.lineCounts({"/x"}, 1)).isEmpty());
    EXPECT_EQ(Testing::resultOf(executor, host.remove("/x")).error().message, "Couldn't reach the machine.");
    EXPECT_EQ(Testing::resultOf(executor, host.move("/x", "/y")).error().message, "Couldn't reach the machine.");
    QTemporaryDir dir;
    EXPECT_EQ(Testing::resultOf(executor, host.download("/x", dir.filePath("x"), {})).error().message,
              "Couldn't reach the machine.");
    EXPECT_TRUE(partFiles(dir.path()).isEmpty());
    // Here both the local folder and the machine are missing, and the answer names the local
    // problem. In the case above the folder exists, so the machine is blamed.
    EXPECT_EQ(Testing::resultOf(executor, host.download("/x", dir.filePath("no/such/folder/x"), {})).error().message,
              "Couldn't save the download.");
}

namespace {

// A host whose every stream is scripted by the test.
struct ScriptedHost {
    // The host is declared last because its connector uses the streams and the counter and it is
    // handed the executor. Destruction runs in reverse, so the host goes first.
    Platform::FakeMainExecutor executor;
    std::vector<std::shared_ptr<ScriptedStream>> streams;
    int opened = 0;
    DaemonWorkspaceHost host{[this]() -> std::shared_ptr<DaemonStream> {
                                 ++opened;
                                 streams.push_back(std::make_shared<ScriptedStream>());
                                 return streams.back();
                             },
                             executor};

    // Refers to the stream opened last, so an operation must have been started before this is
    // called.
    ScriptedStream& stream() { return *streams.back(); }
    // The request inside the last hello, as the daemon reads it.
    nlohmann::json request() {
        // The request may be written from another thread, so this waits for the line feed that
        // ends the hello. Decoding it with the protocol's own type then shows that the line is a
        // valid hello, before the raw JSON is handed to the test.
        EXPECT_TRUE(stream().waitForSent([](const QByteArray& sent) { return sent.contains('\n'); }));
        const QByteArray hello = stream().sent().left(stream().sent().indexOf('\n'));
        EXPECT_TRUE(protocol::Hello::deserialize(hello.toStdString()).has_value()) << hello.toStdString();
        return nlohmann::json::parse(hello.toStdString())["request"];
    }
};

}  // namespace

TEST(DaemonWorkspaceHost, ReadsRepliesWhateverTheirChunking) {
    // A reply is one line of JSON followed by content. The first case joins to
    // {"size":5,"length":3} and "abc": the header is whole only with the third chunk, which
    // already carries the content. Length says how many bytes follow, while size is that of the
    // file, so 3 bytes with a size of 5 is a good answer.
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        // When false, the stream stays open, so the host has to recognise the end of the reply, or
        // a bad header, by itself instead of waiting for more.
        bool ends;  // the stream ends after the chunks
        std::optional<FileRead> read;
    };
    const Case cases[] = {
        {"a header split over chunks", {R"({"si)", R"(ze":5,"len)", "gth\":3}\nabc"}, false, FileRead{"abc", 5}},
        {"header and content in one chunk", {"{\"size\":3,\"length\":3}\nabc"}, false, FileRead{"abc", 3}},
        {"a length of zero is complete at once", {"{\"size\":0,\"length\":0}\n"}, false, FileRead{"", 0}},
        {"no length: read until the end", {"{\"size\":9}\nab", "c"}, true, FileRead{"abc", 9}},
        {"content cut short", {"{\"size\":9,\"length\":9}\nabc"}, true, std::nullopt},
        {"an undecodable header", {"{\"size\":\"big\"}\n"}, false, std::nullopt},
        {"no line feed before the end", {"{\"size\":1}"}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedHost s;
        const auto future = s.host.read("/f", 100);
        EXPECT_EQ(s.request(), nlohmann::json::parse(R"({"op":"read","path":"/f","offset":0,"limit":100})")) << c.name;
        for (const auto& chunk : c.chunks) s.stream().feed(chunk);
        if (c.ends) s.stream().close();
        EXPECT_EQ(Testing::resultOf(s.executor, future), c.read) << c.name;
        // This says most where the test left the stream open, since there the host must have
        // closed it.
        EXPECT_TRUE(s.stream().isClosed()) << c.name;
    }
}

// The daemon gets whole seconds, so 2.5 is rounded up to 3. The local deadline is built from the
// unrounded value: 2.5 + 20 = 22.5 seconds, so the stream is open at 22499 ms and closed at 22500
// ms. Adding to the rounded 3 would give 23 seconds and fail here.
TEST(DaemonWorkspaceHost, GitTimeOutsAreWholeSecondsAndCloseTwentySecondsLater) {
    ScriptedHost s;
    const auto future = s.host.git({"log"}, "/repo", 2.5, std::nullopt);
    const nlohmann::json request = s.request();
    EXPECT_EQ(request["timeout"], 3);
    EXPECT_FALSE(request.value("operation", false));
    // No input travels as null and an empty input as "", as the second request shows. The two must
    // stay distinct on the wire.
    EXPECT_TRUE(request["input"].is_null());
    s.executor.advance(22499ms);
    EXPECT_FALSE(s.stream().isClosed());
    s.executor.advance(1ms);
    EXPECT_TRUE(s.stream().isClosed());
    EXPECT_EQ(Testing::resultOf(s.executor, future), std::nullopt);

    const auto operation = s.host.gitOperation({"commit"}, "/repo", 0, QByteArray());
    const nlohmann::json second = s.request();
    EXPECT_EQ(second["operation"], true);
    EXPECT_EQ(second["input"], "");
    // The error text travels inside the header. Only the standard output follows it, and length 2
    // covers just "ok".
    s.stream().feed("{\"status\":1,\"stderr\":\"nothing to commit\",\"length\":2}\nok");
    EXPECT_EQ(Testing::resultOf(s.executor, operation), (std::optional<GitRun>{{1, "ok", "nothing to commit"}}));
}

TEST(DaemonWorkspaceHost, ErrorWordsBecomeSentencesAboutTheName) {
    using Reply = DaemonWorkspaceHost::Reply;
    const auto reply = [](std::optional<QString> error, std::optional<QString> message = {}) {
        Reply r;
        r.error = std::move(error);
        r.message = std::move(message);
        return r;
    };
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("not-allowed"), "/a/b"),
              "Only files inside the project can be opened from here.");
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("not-found"), "/a/b.txt"), "“b.txt” is no longer there.");
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("exists"), "/a/b"), "“b” already exists.");
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("too-large"), "/a/big.iso"), "“big.iso” is too large (over 2 GB).");
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("unreadable"), "/a/s"), "Tolva doesn't have permission to read “s”.");
    // For a word the host doesn't know, the daemon's own message is used as it stands. The general
    // sentence is the last resort, when there is no message either.
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("odd", "The disk is full."), "/a"), "The disk is full.");
    EXPECT_EQ(DaemonWorkspaceHost::message(reply("odd"), "/a"), "Something went wrong on the machine.");
}

TEST(DaemonWorkspaceHost, DownloadsLeaveNothingBehindAndStayInTheirFolder) {
    QTemporaryDir dir;
    struct Case {
        // Also names the folder of the case, so no case finds the files of another and has to pick
        // a different name.
        const char* name;
        QByteArray reply;
        std::optional<QString> placed;  // none: the download fails
    };
    // 4 bytes of signature and 18 zero bytes make 22, the length of a zip end record without a
    // comment. All zero, it describes an archive with no entries.
    const QByteArray zipEnd = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // A stream header gives no length, so the end record is the sign that a zip arrived whole. Of
    // an offered name only the last part is kept: "../../evil" becomes "evil". ".." leaves nothing
    // usable, so the name comes from the requested path, remote.txt.
    const Case cases[] = {
        {"a zip stream cut short", "{\"stream\":true,\"name\":\"f.zip\"}\nPK\x03\x04 and then nothing", std::nullopt},
        {"a zip stream shorter than its end record", "{\"stream\":true,\"name\":\"f.zip\"}\nPK", std::nullopt},
        {"a zip stream with its end record", "{\"stream\":true,\"name\":\"f.zip\"}\n" + zipEnd, "f.zip"},
        {"a name that climbs out of the folder", "{\"name\":\"../../evil\",\"length\":1}\nx", "evil"},
        {"a name with folders", "{\"name\":\"/etc/passwd\",\"length\":1}\nx", "passwd"},
        {"a name that is only dots", "{\"name\":\"..\",\"length\":1}\nx", "remote.txt"},
        {"content cut short", "{\"length\":5}\nab", std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedHost s;
        const QString folder = dir.filePath(c.name);
        QDir().mkpath(folder);
        std::vector<TransferProgress> progress;
        const auto future =
            s.host.downloadInto("/r/remote.txt", folder, [&](TransferProgress p) { progress.push_back(p); });
        s.request();
        s.stream().feed(c.reply);
        // Closing marks the end of a zip stream, and it turns 2 bytes out of a promised 5 into a
        // failure.
        s.stream().close();
        const auto result = Testing::resultOf(s.executor, future);
        if (c.placed) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message.toStdString();
            EXPECT_EQ(*result, folder + "/" + *c.placed) << c.name;
            EXPECT_FALSE(progress.empty());
            // The replies carry at most a length, and a length doesn't count as a known total.
            EXPECT_EQ(progress.back().total, 0) << "no size: the total is unknown";
        } else {
            EXPECT_EQ(result.error().message, "Couldn't reach the machine.") << c.name;
        }
        EXPECT_TRUE(partFiles(folder).isEmpty()) << c.name;
        // Counts every file, hidden ones too, so a leftover under some other name would also be
        // found.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), c.placed ? 1 : 0) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));

    // A download over a folder never deletes the folder.
    ScriptedHost s;
    QDir().mkpath(dir.filePath("target/keep"));
    writeFile(dir.filePath("target/keep/file"), "kept");
    const auto future = s.host.download("/r/x", dir.filePath("target/keep"), {});
    s.request();
    // The reply is complete and valid, so the failure can only come from putting the file in place
    // of a folder.
    s.stream().feed("{\"length\":1}\nx");
    EXPECT_FALSE(Testing::resultOf(s.executor, future));
    EXPECT_EQ(readFile(dir.filePath("target/keep/file")), "kept");
    EXPECT_TRUE(partFiles(dir.filePath("target")).isEmpty());
}

TEST(DaemonWorkspaceHost, AHeaderOverTheLimitIsNoAnswer) {
    ScriptedHost s;
    const auto future = s.host.stamp("/f");
    s.request();
    // Spaces without a line feed keep the header unfinished. The loop includes 64, so it feeds 65
    // pieces, 65 MiB in all. The test neither closes the stream nor moves the clock, so the amount
    // alone has to end the request.
    const QByteArray piece(1024 * 1024, ' ');
    for (int i = 0; i <= 64; ++i) s.stream().feed(piece);
    EXPECT_EQ(Testing::resultOf(s.executor, future), std::nullopt);
    EXPECT_TRUE(s.stream().isClosed());
    // An oversized header doesn't lead to a second attempt on a new stream.
    EXPECT_EQ(s.opened, 1);
}

TEST(DaemonWorkspaceHost, AnAnswerAfterTheHostAndItsClockAreGoneReachesNothing) {
    // Held by pointer so that the test can destroy the host and its executor in the middle of a
    // request.
    auto s = std::make_unique<ScriptedHost>();
    const auto future = s->host.read("/f", 100);
    s->request();
    // This copy keeps the stream alive after the reset, so the reply can still be fed.
    const std::shared_ptr<ScriptedStream> stream = s->streams.back();
    s.reset();
    // The request's own thread still reads the stream; its answer finds no clock to run on.
    stream->feed("{\"size\":3,\"length\":3}\nabc");
    // The executor is gone, so the test polls the future itself. It must end as cancelled with no
    // result: left unfinished, it would keep its waiters forever.
    EXPECT_TRUE(eventually([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(future.resultCount(), 0);
    EXPECT_TRUE(stream->isClosed());
}
