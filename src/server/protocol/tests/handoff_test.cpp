/*
 * Writes handoff files with `HandoffWriter`, reads them back with `HandoffReader` and compares the
 * result with what went in. Two helpers carry most tests: `write_handoff` opens, writes the
 * sessions in order and finishes; `read_handoff` takes the head, then the checked records, then
 * each full record by index. Reading consumes the file, so a path has to be written again before
 * another read can succeed. The rest covers the exact text and mode on disk, the decoder's error
 * texts, snapshot chunking and volume.
 */
#include "server/protocol/handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/base64.h"
#include "test_files.h"

using namespace protocol;

namespace {

// A record with most optional members filled. Those left unset, such as `client_size` and
// `exited`, show up as null in the written text, while the unset second member of `process` is
// left out altogether. `hooks` and `hook_times` have two entries each.
SessionHandoff session_record() {
    SessionHandoff s;
    s.id = "S1";
    s.master_fd = 9;
    s.pid = 4242;
    s.size = Size{120, 40, 960, 640};
    s.snapshot = "G1sySg==";
    s.prompt_seen = true;
    s.pwd = "/home/u";
    s.foreground = 4243;
    s.process = ProcessInfo{"vim", std::nullopt, {"vim"}};
    s.hooks = {R"({"type":"title","session":"S1","title":"t"})", "eyJ2ZXJzaW9uIjoxfQo="};
    s.hook_times = {std::nullopt, 1700000000000};
    return s;
}

// Writes the records a session at a time, each snapshot in pieces of `piece` bytes.
base::Result<> write_handoff(const std::string& path, const Handoff& handoff, std::size_t piece = 5) {
    // The head comes from `handoff` at open; the sessions follow one by one through `write`, and
    // `finish` comes last. The default piece of 5 bytes is no multiple of 3, so longer snapshots
    // get cut inside a base64 group.
    auto writer = HandoffWriter::open(path, handoff);
    if (!writer) return base::fail(std::move(writer.error()));
    for (const auto& session : handoff.sessions) {
        std::string bytes = base::base64_decode(session.snapshot).value();
        // Hands out the decoded snapshot from the front and gives an empty string once nothing is
        // left. Eight bytes with `piece` 5 come as 5, 3, then empty. The lambda refers to `bytes`,
        // so it is usable only within this turn of the loop.
        auto pieces = [&] {
            std::string next = bytes.substr(0, piece);
            bytes.erase(0, next.size());
            return next;
        };
        if (auto written = writer->write(session, pieces); !written) return written;
    }
    return writer->finish();
}

// Reads the records back a session at a time, into one.
base::Result<Handoff> read_handoff(const std::string& path) {
    // Besides decoding, this checks the reader against itself: the records from `take_sessions`
    // must match those fetched later by index. Any mismatch comes back as an error, so callers
    // need only test the result.
    auto reader = HandoffReader::open(path);
    if (!reader) return base::fail(std::move(reader.error()));
    Handoff handoff = reader->head();
    const auto checked = reader->take_sessions();
    // Last first: each record is found where it stands.
    for (std::size_t i = checked.size(); i-- > 0;) {
        auto read = reader->session(i);
        if (!read) return base::fail(std::move(read.error()));
        // Inserting at the front undoes the backward walk: records fetched as 2, 1, 0 end up as 0,
        // 1, 2.
        handoff.sessions.insert(handoff.sessions.begin(), std::move(*read));
    }
    // One past the end has to be an error. With no sessions at all this asks for index 0.
    if (reader->session(checked.size())) return base::fail("a record past the last");
    for (std::size_t i = 0; i < checked.size(); ++i) {
        // The checked records come without their snapshot, so it is cleared in a copy before
        // comparing; the returned record keeps its own.
        SessionHandoff without_snapshot = handoff.sessions[i];
        without_snapshot.snapshot.clear();
        if (checked[i] != without_snapshot) return base::fail("another record the second time");
    }
    return handoff;
}

}  // namespace

TEST(Handoff, WritesCompactPrivateAndReadsBack) {
    TempDir dir;
    const std::string path = dir.file("handoff.json");
    Handoff handoff{1, 3, 4, 5, {session_record()}};
    ASSERT_TRUE(write_handoff(path, handoff));
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Writing over a longer file leaves no tail of it, and a wider mode left on the file is not kept.
    write_text(path, std::string(4096, 'x'));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(write_handoff(path, handoff));
    // Pins the whole text: member order, no spaces, and nulls for unset members. Hook lines are
    // stored as JSON strings, hence their escaped quotes. A leftover `x` from the longer file
    // would show up here too.
    EXPECT_EQ(read_text(path),
              R"({"version":1,"daemon_fd":3,"hooks_fd":4,"lock_fd":5,"sessions":[{"id":"S1","master_fd":9,)"
              R"("pid":4242,"size":{"cols":120,"rows":40,"width":960,"height":640},"client_size":null,)"
              R"("project":null,"snapshot":"G1sySg==","startup":null,"prompt_seen":true,"pwd":"/home/u",)"
              R"("closing":false,"exited":null,"foreground":4243,"process":{"name":"vim","arguments":["vim"]},)"
              R"("directory":null,"hooks":["{\"type\":\"title\",\"session\":\"S1\",\"title\":\"t\"}",)"
              R"("eyJ2ZXJzaW9uIjoxfQo="],"hook_times":[null,1700000000000]}]})");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto read = read_handoff(path);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, handoff);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The first read removed the file, so the second fails on a missing path.
    auto again = read_handoff(path);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "读不了 " + path);
}

TEST(Handoff, ReadingRules) {
    // Both fragments stop short: `head` inside the open `sessions` array, `session` inside its
    // open object. The cases add the rest, which lets them drop `hooks`, append members or cut the
    // text off. `session` also leaves out optional members such as `project` and `process`, which
    // may be absent.
    const std::string head = R"({"version":1,"daemon_fd":3,"hooks_fd":4,"lock_fd":5,"sessions":[)";
    const std::string session =
        R"({"id":"S","master_fd":9,"pid":2,"size":{"cols":1,"rows":2,"width":3,"height":4},"snapshot":"",)"
        R"("prompt_seen":false,"closing":false)";
    const struct {
        std::string text;
        std::string error;  // empty: decodes
    } cases[] = {
        {head + "]}", ""},
        {head + session + R"(,"hooks":[]}]})", ""},
        {head + session + R"(,"hooks":[],"client_size":null,"later":{"x":1}}],"later":2})", ""},
        {head + session + "}]}", "交接文件认不得: missing field `hooks`"},
        {head + session + R"(,"hooks":[],"client_size":{"cols":1,"rows":2,"width":3}}]})",
         "交接文件认不得: missing field `height`"},
        {head + session + R"(,"hooks":[],"hook_times":["x"]}]})",
         "交接文件认不得: invalid type: string \"x\", expected u64"},
        {R"({"version":2,"daemon_fd":3,"hooks_fd":4,"lock_fd":5,"sessions":[]})",
         "交接文件的版本是 2，这个 tolvad 认不得"},
        {"not json", "交接文件认不得: expected ident"},
        {R"([1,3,4,5,[]])", ""},
        // Read a record at a time, the file keeps every rule of a whole one.
        {R"({"sessions":[)" + session + R"(,"hooks":[]}],"version":1,"daemon_fd":3,"hooks_fd":4,"lock_fd":5})", ""},
        {R"([1,3,4,5,[)" + session + R"(,"hooks":[]}]])", ""},
        {head + "],\"sessions\":[]}", "交接文件认不得: duplicate field `sessions`"},
        {head + session + R"(,"hooks":[]},)" + session + "}]}", "交接文件认不得: missing field `hooks`"},
        {head + session + R"(,"hooks":[]}]} x)", "交接文件认不得: trailing characters"},
        {head + session + R"(,"hooks":[]})", "交接文件认不得: EOF while parsing a list"},
        {R"({"version":1,"daemon_fd":3,"hooks_fd":4,"lock_fd":5})", "交接文件认不得: missing field `sessions`"},
    };
    TempDir dir;
    const std::string path = dir.file("handoff.json");
    for (const auto& c : cases) {
        write_text(path, c.text);
        auto read = read_handoff(path);
        // Holds for the refused texts as well: a file that fails to decode is gone after the
        // attempt.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.text;
        if (c.error.empty()) {
            EXPECT_TRUE(read) << c.text << ": " << read.error().text();
            continue;
        }
        ASSERT_FALSE(read) << c.text;
        const std::string text = read.error().text();
        // Cuts off the position, so the table needn't count columns. The version error has no " at
        // line"; `find` then gives `npos` and the whole text is compared.
        EXPECT_EQ(text.substr(0, text.find(" at line")), c.error) << c.text;
    }
}

// However a snapshot comes in pieces, the file holds its one base64 text.
TEST(Handoff, SnapshotsWrittenInPiecesReadBackWhole) {
    std::string bytes;
    // 7 and 256 share no factor, so the bytes run through all 256 values, zero included, before
    // repeating.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 256);
    TempDir dir;
    const std::string path = dir.file("handoff.json");
    // Pieces of 1 to 5 bytes cut base64's three-byte groups at different places; 3000 hands the
    // longest snapshot over at once. The lengths below cover an empty snapshot and the padding
    // cases: 1 byte ends in "==", 2 in "=", 3 and 3000 in none.
    for (const std::size_t piece : {1, 2, 3, 4, 5, 64, 3000}) {
        for (const std::size_t length : {0, 1, 2, 3, 3000}) {
            SCOPED_TRACE(std::to_string(piece) + " " + std::to_string(length));
            Handoff handoff{1, 3, 4, 5, {session_record(), session_record()}};
            handoff.sessions[0].snapshot = base::base64_encode(bytes.substr(0, length));
            // The second session keeps its own short snapshot, so bytes carried over from the
            // first one's encoding would show.
            handoff.sessions[1].id = "S2";
            ASSERT_TRUE(write_handoff(path, handoff, piece));
            auto read = read_handoff(path);
            ASSERT_TRUE(read) << read.error().text();
            EXPECT_EQ(*read, handoff);
        }
    }
}

TEST(Handoff, NullExitIsAChildThatRuns) {
    TempDir dir;
    const std::string path = dir.file("handoff.json");
    Handoff handoff{1, 3, 4, 5, {session_record()}};
    // Exit code 0 must stay apart from null: a reader that took 0 for "not set" would turn a
    // finished child into a running one.
    handoff.sessions[0].exited = 0;
    ASSERT_TRUE(write_handoff(path, handoff));
    auto read = read_handoff(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sessions.at(0).exited, 0);
    EXPECT_EQ(read->sessions.at(0).client_size, std::nullopt);
}

// Many sessions with full event logs: more values than any request may carry.
TEST(Handoff, SessionsWithFullLogsReadBackWhole) {
    TempDir dir;
    const std::string path = dir.file("handoff.json");
    Handoff handoff{1, 3, 4, 5, {}};
    for (int s = 0; s < 140; ++s) {
        auto session = session_record();
        session.id = "S" + std::to_string(s);
        session.hooks.assign(4000, R"({"type":"progress","session":"S","state":1,"value":7})");
        session.hook_times.assign(4000, 1700000000000);
        handoff.sessions.push_back(std::move(session));
    }
    // Each session holds 4000 hooks and 4000 times, so 140 of them make 1,120,000 values before
    // other members are counted. If `max_values` is raised past that, the build stops here instead
    // of the test quietly no longer exceeding the limit.
    static_assert(140 * 8000 > ReadLimits{}.max_values);
    ASSERT_TRUE(write_handoff(path, handoff));
    auto read = read_handoff(path);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, handoff);
}
