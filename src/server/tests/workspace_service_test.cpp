#include <sys/stat.h>

#include <set>

#include "server/files/git_request.h"
#include "server/tests/files_fixture.h"

#include "TestSupport/Waiting.h"

using namespace files_test;
using nlohmann::json;

namespace {

void set_mtime(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(-100 /* AT_FDCWD */, path.c_str(), times, 0x100 /* AT_SYMLINK_NOFOLLOW */), 0);
}

json entry_named(const json& entries, const std::string& name) {
    for (const auto& entry : entries)
        if (entry["name"] == name) return entry;
    return nullptr;
}

std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tolva-") != std::string::npos)
            names.push_back(entry.path().filename());
    return names;
}

}  // namespace

class WorkspaceService : public ::testing::Test {
protected:
    Daemon daemon;
    const TempDir& files = daemon.files();
    std::string at(const std::string& name) const { return (files / name).string(); }
};

TEST_F(WorkspaceService, RefusesRelativeAndParentPathsForEveryOperation) {
    for (const std::string path : {"relative/x", "/tmp/../etc/passwd"}) {
        const json requests[] = {
            {{"op", "list"}, {"path", path}},
            {{"op", "read"}, {"path", path}, {"limit", 10}},
            {{"op", "tail"}, {"path", path}, {"limit", 10}},
            {{"op", "stamp"}, {"path", path}},
            {{"op", "git"}, {"dir", path}, {"args", {"status"}}},
            {{"op", "download"}, {"path", path}},
            {{"op", "write"}, {"path", path}, {"length", 0}},
            {{"op", "upload"}, {"dir", path}, {"name", "x"}, {"length", 0}},
            {{"op", "create"}, {"path", path}},
            {{"op", "move"}, {"path", at("a")}, {"to", path}},
            {{"op", "delete"}, {"path", path}},
        };
        for (const auto& request : requests) {
            const Reply reply = daemon.ask(request);
            EXPECT_EQ(reply.line, R"({"error":"not-allowed"})") << request.dump();
            EXPECT_EQ(reply.body, "");
        }
    }
    const Reply counts = daemon.ask({{"op", "line_counts"}, {"paths", {"rel", "/a/../b"}}, {"limit", 100}});
    EXPECT_EQ(counts.line, R"({"counts":{}})");
}

TEST_F(WorkspaceService, ListsFoldersWithTheirEntries) {
    write_file(files / "dir/file.txt", "12 bytes....");
    set_mtime(files / "dir/file.txt", 90);
    fs::create_directory(files / "dir/sub");
    fs::create_symlink(files / "nowhere", files / "dir/broken");
    write_file(files / "dir/.hidden", "");

    const Reply reply = daemon.ask({{"op", "list"}, {"path", at("dir")}});
    ASSERT_EQ(reply.json["entries"].size(), 4u) << reply.line;
    EXPECT_EQ(entry_named(reply.json["entries"], "file.txt"),
              (json{{"name", "file.txt"}, {"size", 12}, {"modified", 90}}));
    EXPECT_EQ(entry_named(reply.json["entries"], "sub")["dir"], true);
    EXPECT_FALSE(entry_named(reply.json["entries"], "sub").contains("size"));
    const json broken = entry_named(reply.json["entries"], "broken");
    EXPECT_EQ(broken["size"], (files / "nowhere").string().size());  // the link's own length
    EXPECT_TRUE(broken.contains("modified"));
    EXPECT_TRUE(entry_named(reply.json["entries"], ".hidden").is_object());

    fs::create_directory(files / "empty");
    EXPECT_EQ(daemon.ask({{"op", "list"}, {"path", at("empty")}}).line, R"({"entries":[]})");
    EXPECT_EQ(daemon.ask({{"op", "list"}, {"path", at("missing")}}).line, R"({"error":"not-found"})");
    const Reply not_folder = daemon.ask({{"op", "list"}, {"path", at("dir/file.txt")}});
    EXPECT_EQ(not_folder.json["error"], "failed");
    EXPECT_EQ(not_folder.json["message"], "Not a directory (os error 20)");
}

// A folder is listed as it is read, in many pieces of one reply line.
TEST_F(WorkspaceService, ListsOfLargeFoldersComeWhole) {
    std::set<std::string> names;
    for (int i = 0; i < 5000; ++i) names.insert("a-rather-long-file-name-to-fill-pieces-" + std::to_string(i) + ".txt");
    for (const auto& name : names) write_file(files / "many" / name, "x");
    const Reply reply = daemon.ask({{"op", "list"}, {"path", at("many")}});
    ASSERT_TRUE(reply.json.is_object()) << reply.line.substr(0, 200);
    std::set<std::string> listed;
    for (const auto& entry : reply.json["entries"]) {
        EXPECT_EQ(entry, (json{{"name", entry["name"]}, {"size", 1}, {"modified", entry["modified"]}}));
        listed.insert(entry["name"].get<std::string>());
    }
    EXPECT_EQ(listed, names);
    EXPECT_EQ(reply.json["entries"].size(), names.size());
    EXPECT_EQ(reply.body, "");
}

TEST_F(WorkspaceService, StampsAndLineCounts) {
    write_file(files / "twelve", "123456789012");
    set_mtime(files / "twelve", 90);
    EXPECT_EQ(daemon.ask({{"op", "stamp"}, {"path", at("twelve")}}).line, R"({"stamp":"12:90"})");
    set_mtime(files / "twelve", -10);
    EXPECT_EQ(daemon.ask({{"op", "stamp"}, {"path", at("twelve")}}).line, R"({"stamp":"12:0"})");
    EXPECT_EQ(daemon.ask({{"op", "stamp"}, {"path", at("gone")}}).line, R"({"error":"not-found"})");

    write_file(files / "two", "a\nb");
    write_file(files / "two-ended", "a\nb\n");
    write_file(files / "empty", "");
    write_file(files / "binary", std::string("a\0b\n", 4));
    write_file(files / "late-nul", std::string(9000, 'x') + std::string(1, '\0') + "\n");
    write_file(files / "long", std::string(100001, '\n'));
    const Reply counts = daemon.ask(
        {{"op", "line_counts"},
         {"paths",
          {at("two-ended"), at("two"), at("empty"), at("binary"), at("late-nul"), at("long"), at("gone"), "relative"}},
         {"limit", 100000}});
    EXPECT_EQ(counts.json["counts"],
              (json{{at("two"), 2}, {at("two-ended"), 2}, {at("empty"), 0}, {at("late-nul"), 1}}));
    EXPECT_LT(counts.line.find("\"" + at("two") + "\""), counts.line.find("\"" + at("two-ended") + "\""));
}

// Files are counted a piece at a time, and none past the daemon's own cap, whatever the
// request's limit.
TEST_F(WorkspaceService, LineCountsOfLargeFilesStopAtTheDaemonsCap) {
    const auto sparse = [&](const std::string& name, std::uint64_t size) {
        write_file(files / name, std::string(8191, 'a') + "\n");  // text where the binary test looks
        fs::resize_file(files / name, size);
    };
    sparse("at-cap", 64ull << 20);
    sparse("past-cap", (64ull << 20) + 1);
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "line " + std::to_string(i) + "\n";
    write_file(files / "many", lines + "unended");
    write_file(files / "nul-in-test", std::string(8191, 'x') + std::string(1, '\0'));
    const Reply counts = daemon.ask({{"op", "line_counts"},
                                     {"paths", {at("at-cap"), at("past-cap"), at("many"), at("nul-in-test")}},
                                     {"limit", 1ull << 40}});
    EXPECT_EQ(counts.json["counts"], (json{{at("at-cap"), 2}, {at("many"), 30001}})) << counts.line;
}

// Counts that would take many minutes, asked by another program on more connections than the
// blocking pool has threads: the application's stamp and list are answered meanwhile, and once
// the program has gone its counts stop, so that its own next request is answered too.
TEST_F(WorkspaceService, LongCountsOfAProgramLeaveTheApplicationAnsweredAndStopWhenItLeaves) {
    write_file(files / "big", std::string(8191, 'a') + "\n");
    fs::resize_file(files / "big", 64ull << 20);
    const json count{
        {"op", "line_counts"}, {"paths", std::vector<std::string>(30000, at("big"))}, {"limit", 1ull << 40}};
    std::vector<Connection> program;
    for (int i = 0; i < 80; ++i) {
        program.push_back(Connection::of_another_program(daemon.socket()));
        program.back().send_request(count);
    }
    const auto answered = [](Connection connection, const json& request) {
        connection.receive_within(std::chrono::duration_cast<std::chrono::seconds>(Testing::patience));
        connection.send_request(request);
        return split_reply(connection.receive());
    };
    const json stamp{{"op", "stamp"}, {"path", at("big")}};
    const auto stamp_of = [](const Reply& reply) {
        return reply.json.is_object() ? reply.json.value("stamp", "") : "";
    };
    const Reply stamped = answered(Connection(daemon.socket()), stamp);
    EXPECT_TRUE(stamp_of(stamped).starts_with(std::to_string(64ull << 20) + ":")) << stamped.line;
    const Reply listed = answered(Connection(daemon.socket()), {{"op", "list"}, {"path", files.path().string()}});
    EXPECT_TRUE(listed.json.is_object() && listed.json["entries"].size() == 1) << listed.line;
    program.clear();
    const Reply again = answered(Connection::of_another_program(daemon.socket()), stamp);
    EXPECT_FALSE(stamp_of(again).empty()) << again.line;
}

TEST_F(WorkspaceService, CreatesMovesAndDeletes) {
    EXPECT_EQ(daemon.ask({{"op", "create"}, {"path", at("a/b/c.txt")}}).line, "{}");
    EXPECT_TRUE(fs::is_regular_file(files / "a/b/c.txt"));
    EXPECT_EQ(daemon.ask({{"op", "create"}, {"path", at("folder")}, {"directory", true}}).line, "{}");
    EXPECT_TRUE(fs::is_directory(files / "folder"));
    EXPECT_EQ(daemon.ask({{"op", "create"}, {"path", at("folder")}}).line, R"({"error":"exists"})");
    const Reply denied = daemon.ask({{"op", "create"}, {"path", "/sys/tolva-test"}, {"directory", true}});
    EXPECT_EQ(denied.json["error"], "unreadable") << denied.line;
    EXPECT_TRUE(denied.json["message"].get<std::string>().find("(os error ") != std::string::npos);

    EXPECT_EQ(daemon.ask({{"op", "move"}, {"path", at("a/b/c.txt")}, {"to", at("folder")}}).line,
              R"({"error":"exists"})");
    EXPECT_EQ(daemon.ask({{"op", "move"}, {"path", at("a/b/c.txt")}, {"to", at("moved/C.txt")}}).line, "{}");
    EXPECT_TRUE(fs::exists(files / "moved/C.txt"));
    EXPECT_EQ(daemon.ask({{"op", "move"}, {"path", at("nothing")}, {"to", at("x")}}).line, R"({"error":"not-found"})");

    TempDir outside;
    write_file(outside / "keep.txt", "keep");
    fs::create_symlink(outside.path(), files / "a/link-out");
    write_file(files / "a/deep/er/f", "x");
    EXPECT_EQ(daemon.ask({{"op", "delete"}, {"path", at("a")}}).line, "{}");
    EXPECT_FALSE(fs::exists(files / "a"));
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");  // never followed out of the tree

    fs::create_symlink(outside.path(), files / "dir-link");
    EXPECT_EQ(daemon.ask({{"op", "delete"}, {"path", at("dir-link")}}).line, "{}");
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(daemon.ask({{"op", "delete"}, {"path", at("a")}}).line, R"({"error":"not-found"})");
}

TEST_F(WorkspaceService, ReadsRangesAndTails) {
    write_file(files / "twelve", "hello world!");
    const Reply five = daemon.ask({{"op", "read"}, {"path", at("twelve")}, {"offset", 0}, {"limit", 5}});
    EXPECT_EQ(five.line, R"({"size":12,"length":5})");
    EXPECT_EQ(five.body, "hello");
    const Reply middle = daemon.ask({{"op", "read"}, {"path", at("twelve")}, {"offset", 6}, {"limit", 100}});
    EXPECT_EQ(middle.body, "world!");
    const Reply beyond = daemon.ask({{"op", "read"}, {"path", at("twelve")}, {"offset", 50}, {"limit", 5}});
    EXPECT_EQ(beyond.line, R"({"size":12,"length":0})");
    EXPECT_EQ(beyond.body, "");
    const Reply tail = daemon.ask({{"op", "tail"}, {"path", at("twelve")}, {"limit", 6}});
    EXPECT_EQ(tail.body, "world!");
    EXPECT_EQ(daemon.ask({{"op", "tail"}, {"path", at("twelve")}, {"limit", 100}}).body, "hello world!");

    const Reply folder = daemon.ask({{"op", "read"}, {"path", files.path().string()}, {"limit", 5}});
    EXPECT_EQ(folder.json["error"], "failed");
    EXPECT_EQ(folder.json["message"], "Is a directory (os error 21)");
    EXPECT_EQ(daemon.ask({{"op", "read"}, {"path", at("gone")}, {"limit", 5}}).line, R"({"error":"not-found"})");

    // A sparse file larger than the 64 MiB read limit.
    write_file(files / "big", "");
    fs::resize_file(files / "big", 0x4000000 + 100);
    const Reply capped = daemon.ask({{"op", "read"}, {"path", at("big")}, {"limit", 0x8000000}});
    EXPECT_EQ(capped.json["length"], 0x4000000);
    EXPECT_EQ(capped.body.size(), 0x4000000u);
    EXPECT_EQ(daemon.ask({{"op", "tail"}, {"path", at("big")}, {"limit", 0x8000000}}).json["length"], 0x4000000);
}

TEST_F(WorkspaceService, WritesReplaceFilesAtomically) {
    write_file(files / "notes.txt", "old content");
    fs::permissions(files / "notes.txt", fs::perms(0640));
    const Reply written = daemon.ask({{"op", "write"}, {"path", at("notes.txt")}, {"length", 3}}, "new");
    EXPECT_EQ(written.json, (json{{"path", at("notes.txt")}}));
    EXPECT_EQ(read_file(files / "notes.txt"), "new");
    EXPECT_EQ(fs::status(files / "notes.txt").permissions(), fs::perms(0640));

    EXPECT_EQ(daemon.ask({{"op", "write"}, {"path", at("notes.txt")}, {"length", 0}}).line,
              json({{"path", at("notes.txt")}}).dump());
    EXPECT_EQ(fs::file_size(files / "notes.txt"), 0u);
    EXPECT_EQ(fs::status(files / "notes.txt").permissions(), fs::perms(0640));

    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(daemon.ask({{"op", "write"}, {"path", at("fresh")}, {"length", 2}}, "hi").json["path"], at("fresh"));
    EXPECT_EQ(static_cast<mode_t>(fs::status(files / "fresh").permissions()), 0666 & ~mask);

    // A link at the target is replaced, not followed.
    TempDir outside;
    write_file(outside / "target", "outside");
    fs::create_symlink(outside / "target", files / "link");
    daemon.ask({{"op", "write"}, {"path", at("link")}, {"length", 4}}, "mine");
    EXPECT_EQ(read_file(outside / "target"), "outside");
    EXPECT_FALSE(fs::is_symlink(files / "link"));

    EXPECT_TRUE(leftovers(files.path()).empty());
}

TEST_F(WorkspaceService, AWriteCutShortLeavesTheOldFile) {
    write_file(files / "notes.txt", "old content");
    {
        Connection connection(daemon.socket());
        connection.send_request({{"op", "write"}, {"path", at("notes.txt")}, {"length", 100}});
        connection.send("only part");
        connection.end_sending();
        EXPECT_EQ(split_reply(connection.receive()).line, R"({"error":"failed","message":"内容没传完"})");
    }
    {
        // The client goes away entirely, mid-body.
        Connection connection(daemon.socket());
        connection.send_request({{"op", "write"}, {"path", at("notes.txt")}, {"length", 1 << 20}});
        connection.send(std::string(70000, 'x'));
    }
    // The daemon may not have reached the broken write yet: wait for its temporary file to come
    // and go (or, when that was too quick to see, for a while).
    bool seen = false;
    for (int i = 0; i < 500; ++i) {
        const bool present = !leftovers(files.path()).empty();
        seen = seen || present;
        if (seen && !present) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(files / "notes.txt"), "old content");
    EXPECT_TRUE(leftovers(files.path()).empty());
}

TEST_F(WorkspaceService, WriteLimitIsSixtyFourMebibytes) {
    const std::string exact(0x4000000, 'w');
    EXPECT_EQ(daemon.ask({{"op", "write"}, {"path", at("exact")}, {"length", exact.size()}}, exact).json["path"],
              at("exact"));
    EXPECT_EQ(fs::file_size(files / "exact"), exact.size());
    // Refused before the body is read: none is sent.
    EXPECT_EQ(daemon.ask({{"op", "write"}, {"path", at("over")}, {"length", exact.size() + 1}}).line,
              R"({"error":"too-large"})");
    EXPECT_FALSE(fs::exists(files / "over"));
}

TEST_F(WorkspaceService, UploadsStoreNewFiles) {
    fs::create_directory(files / "in");
    write_file(files / "in/photo.png", "first");
    const Reply copy =
        daemon.ask({{"op", "upload"}, {"dir", at("in")}, {"name", "photo.png"}, {"length", 6}}, "second");
    EXPECT_EQ(copy.json, (json{{"path", at("in/photo copy.png")}}));
    EXPECT_EQ(read_file(files / "in/photo copy.png"), "second");
    EXPECT_EQ(read_file(files / "in/photo.png"), "first");

    for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)})
        EXPECT_EQ(daemon.ask({{"op", "upload"}, {"dir", at("in")}, {"name", name}, {"length", 0}}).line,
                  R"({"error":"bad-request"})");
    EXPECT_EQ(daemon.ask({{"op", "upload"}, {"dir", at("missing")}, {"name", "x"}, {"length", 0}}).line,
              R"({"error":"not-found"})");
    EXPECT_EQ(daemon.ask({{"op", "upload"}, {"dir", at("in/photo.png")}, {"name", "x"}, {"length", 0}}).line,
              R"({"error":"not-found"})");
    EXPECT_EQ(daemon.ask({{"op", "upload"}, {"dir", at("in")}, {"name", "x"}, {"length", 0x80000001}}).line,
              R"({"error":"too-large"})");

    // A name that is not UTF-8 is made by the bytes it comes with.
    const Reply odd = daemon.ask(
        {{"op", "upload"}, {"dir", at("in")}, {"name", "caf\uFFFD"}, {"name_bytes", "Y2Fm6Q=="}, {"length", 5}},
        "latin");
    EXPECT_EQ(odd.json, (json{{"path", at("in/caf\uFFFD")}}));
    EXPECT_EQ(read_file(files / "in/caf\xe9"), "latin");
    for (const std::string& bytes : std::vector<std::string>{"Y2Fm6Q", "Li4=", "YS9i"})
        EXPECT_EQ(
            daemon.ask({{"op", "upload"}, {"dir", at("in")}, {"name", "x"}, {"name_bytes", bytes}, {"length", 0}}).line,
            R"({"error":"bad-request"})")
            << bytes;

    Connection connection(daemon.socket());
    connection.send_request({{"op", "upload"}, {"dir", at("in")}, {"name", "cut.bin"}, {"length", 10}});
    connection.send("abc");
    connection.end_sending();
    EXPECT_EQ(split_reply(connection.receive()).line, R"({"error":"failed","message":"内容没传完"})");
    EXPECT_FALSE(fs::exists(files / "in/cut.bin"));
}

TEST_F(WorkspaceService, DownloadsFilesAndFolders) {
    write_file(files / "abc.txt", "abc");
    const Reply file = daemon.ask({{"op", "download"}, {"path", at("abc.txt")}});
    EXPECT_EQ(file.line, R"({"size":3,"length":3,"name":"abc.txt"})");
    EXPECT_EQ(file.body, "abc");

    write_file(files / "top/b.txt", "bee");
    write_file(files / "top/A.txt", std::string(300000, 'a'));
    write_file(files / "top/sub/c.txt", "sea");
    const Reply folder = daemon.ask({{"op", "download"}, {"path", at("top")}});
    EXPECT_EQ(folder.line, R"({"size":300006,"stream":true,"name":"top.zip"})");
    TempDir out;
    write_file(out / "top.zip", folder.body);
    EXPECT_NE(shell("unzip -t " + quoted(out / "top.zip")).find("No errors detected"), std::string::npos);
    shell("unzip -q " + quoted(out / "top.zip") + " -d " + quoted(out / "x") + " && diff -r " + quoted(files / "top") +
          " " + quoted(out / "x/top"));

    write_file(files / "huge", "");
    fs::resize_file(files / "huge", 0x80000001ull);
    EXPECT_EQ(daemon.ask({{"op", "download"}, {"path", at("huge")}}).line, R"({"error":"too-large"})");
    EXPECT_EQ(daemon.ask({{"op", "download"}, {"path", at("gone")}}).line, R"({"error":"not-found"})");
}

TEST_F(WorkspaceService, ADownloadEndsWhenTheClientStopsSending) {
    write_file(files / "big", std::string(32 << 20, 'b'));
    Connection connection(daemon.socket());
    connection.send_request({{"op", "download"}, {"path", at("big")}});
    connection.end_sending();
    // The daemon stops at once; far less than the whole file arrives before the end.
    const std::string received = connection.receive();
    EXPECT_LT(received.size(), std::size_t(32 << 20));
    EXPECT_EQ(daemon.ask({{"op", "stamp"}, {"path", at("big")}}).json["stamp"].get<std::string>().substr(0, 8),
              "33554432");
}

TEST_F(WorkspaceService, DownloadsNobodyReadsLeaveTheOtherRequestsServed) {
    write_file(files / "big", std::string(8 << 20, 'b'));
    write_file(files / "top/big", std::string(8 << 20, 'z'));
    // More stalled downloads than the blocking pool has threads, of files and of folders.
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < 100; ++i) {
        stalled.push_back(std::make_unique<Connection>(daemon.socket()));
        stalled.back()->send_request({{"op", "download"}, {"path", at(i % 2 ? "big" : "top")}});
    }
    for (auto& connection : stalled) EXPECT_FALSE(connection->receive(16).empty());  // each one has begun
    const struct {
        const char* what;
        nlohmann::json request;
        std::string answer;
    } cases[] = {
        {"stamp", {{"op", "stamp"}, {"path", at("big")}}, "stamp"},
        {"list", {{"op", "list"}, {"path", at("top")}}, "entries"},
        {"read", {{"op", "read"}, {"path", at("big")}, {"offset", 0}, {"limit", 4}}, "length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection(daemon.socket());
        connection.receive_within(std::chrono::seconds(60));
        connection.send_request(c.request);
        const Reply reply = split_reply(connection.receive());
        EXPECT_TRUE(reply.json.is_object() && reply.json.contains(c.answer)) << reply.line;
    }
}

TEST_F(WorkspaceService, RunsGit) {
    make_repository(files / "repo");
    write_file(files / "repo/ünï.txt", "x");
    const Reply status = daemon.ask({{"op", "git"}, {"dir", at("repo")}, {"args", {"status", "--porcelain"}}});
    EXPECT_EQ(status.line, R"({"length":13,"status":0,"stderr":""})");
    EXPECT_EQ(status.body, "?? ünï.txt\n");

    const Reply failed = daemon.ask({{"op", "git"}, {"dir", at("repo")}, {"args", {"rev-parse", "--verify", "nope"}}});
    EXPECT_EQ(failed.json["status"], 128);
    EXPECT_NE(failed.json["stderr"].get<std::string>().find("fatal"), std::string::npos);
    EXPECT_EQ(failed.json["length"], 0);

    const Reply hashed =
        daemon.ask({{"op", "git"}, {"dir", at("repo")}, {"args", {"hash-object", "--stdin"}}, {"input", "aGVsbG8K"}});
    EXPECT_EQ(hashed.body, "ce013625030ba8dba906f756967f9e9ca394464a\n");
    const Reply empty =
        daemon.ask({{"op", "git"}, {"dir", at("repo")}, {"args", {"hash-object", "--stdin"}}, {"input", ""}});
    EXPECT_EQ(empty.body, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
    EXPECT_EQ(daemon.ask({{"op", "git"}, {"dir", at("repo")}, {"args", {"status"}}, {"input", "not*base64"}}).line,
              R"({"error":"bad-request"})");

    const Reply huge = daemon.ask(
        {{"op", "git"}, {"dir", at("repo")}, {"args", {"-c", "alias.big=!head -c 67108865 /dev/zero", "big"}}});
    EXPECT_EQ(huge.line, R"({"error":"too-large"})");
    const Reply exact = daemon.ask(
        {{"op", "git"}, {"dir", at("repo")}, {"args", {"-c", "alias.big=!head -c 67108864 /dev/zero", "big"}}});
    EXPECT_EQ(exact.json["length"], 67108864);
}

// What git runs hold for clients that do not read it shares one room: past it a run answers
// "busy", small answers still come, and the room comes back as clients read or leave. The
// stalled clients are the application's (this process holds a control connection) and other
// programs', each party within its own share of the room.
TEST_F(WorkspaceService, GitOutputNobodyReadsIsBoundedForAllRuns) {
    fs::create_directory(files / "run");
    const json large{
        {"op", "git"}, {"dir", at("run")}, {"args", {"-c", "alias.big=!head -c 33554433 /dev/zero", "big"}}};
    const std::string answered = R"({"length":33554433,"status":0,"stderr":""})"
                                 "\n";
    // Unread answers of each party until it is refused: what each holds depends on the pieces
    // git's output came in, up to twice its size, so four always fit and eight never do.
    std::vector<std::unique_ptr<Connection>> stalled;
    auto fill = [&](auto connect) {
        while (stalled.size() < 8) {
            auto connection = std::make_unique<Connection>(connect());
            connection->send_request(large);
            const std::string line = connection->receive(answered.size());
            if (line != answered) return line;
            stalled.push_back(std::move(connection));
        }
        return std::string();
    };
    EXPECT_EQ(fill([&] { return Connection(daemon.socket()); }), R"({"error":"busy"})"
                                                                 "\n");
    EXPECT_EQ(fill([&] { return Connection::of_another_program(daemon.socket()); }), R"({"error":"busy"})"
                                                                                     "\n");
    EXPECT_GE(stalled.size(), 4u);
    EXPECT_EQ(daemon.ask(large).line, R"({"error":"busy"})");
    const Reply small = daemon.ask({{"op", "git"}, {"dir", at("run")}, {"args", {"version"}}});
    EXPECT_EQ(small.json["status"], 0) << small.line;

    // Two of the programs' leaving make room for any one run of theirs.
    stalled.pop_back();
    stalled.pop_back();
    auto ask_as_another_program = [&] {
        auto connection = Connection::of_another_program(daemon.socket());
        connection.send_request(large);
        return split_reply(connection.receive());
    };
    Reply again;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do again = ask_as_another_program();
    while (again.line == R"({"error":"busy"})" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(again.body.size(), 33554433u) << again.line;
}

// A program that forks, each of its processes leaving large answers unread, holds what all
// other programs together may: the application's own git (this process holds a control
// connection) is answered beside it.
TEST_F(WorkspaceService, GitOutputOfAProgramForkedOverManyProcessesLeavesTheApplicationsRoom) {
    fs::create_directory(files / "run");
    const json large{
        {"op", "git"}, {"dir", at("run")}, {"args", {"-c", "alias.big=!head -c 33554433 /dev/zero", "big"}}};
    const std::string answered = R"({"length":33554433,"status":0,"stderr":""})"
                                 "\n";
    std::vector<Connection> forked;
    int busy = 0;
    for (int i = 0; i < 9; ++i) {
        forked.push_back(Connection::of_another_program(daemon.socket()));
        forked.back().send_request(large);
        const std::string line = forked.back().line();
        EXPECT_TRUE(line == answered || line == R"({"error":"busy"})"
                                                "\n")
            << line;
        busy += line != answered;
    }
    EXPECT_GE(busy, 1) << "the program's processes held nine answers";
    const Reply own = daemon.ask(large);
    EXPECT_EQ(own.line + "\n", answered);
    EXPECT_EQ(own.body.size(), 33554433u);
}

// One party (here, one program) holds at most half of that room: five large answers it leaves
// unread in a real repository leave room for another program's, as the application's own.
TEST_F(WorkspaceService, GitOutputOneProgramLeavesUnreadTakesAtMostItsShare) {
    constexpr std::size_t size = 33554433;
    write_file(files / "repo/big", std::string(size, 'x'));
    make_repository(files / "repo");
    shell("cd " + quoted(files / "repo") + " && git add big && git -c user.name=t -c user.email=t@t commit -q -m big");
    const json large{{"op", "git"}, {"dir", at("repo")}, {"args", {"cat-file", "blob", "HEAD:big"}}};
    const std::string answered = R"({"length":33554433,"status":0,"stderr":""})"
                                 "\n";
    std::vector<std::unique_ptr<Connection>> unread;
    int busy = 0;
    for (int i = 0; i < 5; ++i) {
        unread.push_back(std::make_unique<Connection>(daemon.socket()));
        unread.back()->send_request(large);
        const std::string line = unread.back()->line();
        const bool refused = line == R"({"error":"busy"})"
                                     "\n";
        EXPECT_TRUE(refused || line == answered) << line;
        busy += refused;
    }
    EXPECT_GE(busy, 1) << "one program held all five";
    for (int i = 0; i < 2; ++i) {
        auto other = Connection::of_another_program(daemon.socket());
        other.send_request(large);
        const Reply reply = split_reply(other.receive());
        EXPECT_EQ(reply.line + "\n", answered);
        EXPECT_EQ(reply.body.size(), size);
    }
}

TEST_F(WorkspaceService, GitTimeLimits) {
    using std::chrono::seconds;
    EXPECT_EQ(server::files::git_time_limit(std::nullopt), seconds(60));
    EXPECT_EQ(server::files::git_time_limit(0), seconds(1));
    EXPECT_EQ(server::files::git_time_limit(100000), seconds(3600));
    EXPECT_EQ(server::files::git_time_limit(42), seconds(42));

    fs::create_directory(files / "run");
    const Reply stopped = daemon.ask(
        {{"op", "git"}, {"dir", at("run")}, {"args", {"-c", "alias.hang=!exec sleep 60", "hang"}}, {"timeout", 0}});
    EXPECT_EQ(stopped.line, R"({"length":0,"status":-1,"stderr":"git ran for more than 1 seconds and was stopped."})");
}

TEST_F(WorkspaceService, AClientThatLeavesStopsGit) {
    fs::create_directory(files / "run");
    Connection connection(daemon.socket());
    connection.send_request(
        {{"op", "git"},
         {"dir", at("run")},
         {"args", {"-c", "alias.hang=!echo $$ > " + quoted(files / "pid") + "; exec sleep 60", "hang"}},
         {"timeout", 100}});
    for (int i = 0; i < 12000 && read_file(files / "pid").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t pid = std::stoi(read_file(files / "pid"));
    connection.end_sending();
    EXPECT_EQ(connection.receive(), "");  // no reply at all
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        gone = stat.empty() || stat[stat.rfind(')') + 2] == 'Z';
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}
