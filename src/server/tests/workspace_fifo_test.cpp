// Reads that name a FIFO, against a real daemon: refused at once as unreadable, so that
// nobody can tie up the daemon's threads by naming a pipe nobody writes to.

#include "session_clients.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolvad_test;

namespace {

// Wraps a request in the envelope that opens a workspace connection. Callers add the newline
// themselves, since the daemon is sent one JSON object per line.
json workspace(const json& request) { return {{"role", "workspace"}, {"protocol", 1}, {"request", request}}; }

}  // namespace

TEST(WorkspaceFifo, ReadsOfAFifoAreRefusedAtOnceWhileHooksStillArrive) {
    TempDir work;
    const std::string fifo = (work.path() / "pipe.jsonl").string();
    // Nothing in this test opens the pipe for writing, so a plain blocking open of it for reading
    // would never return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Daemon daemon({"TOLVA_SHELL=/bin/sh"});
    ControlClient control(daemon.socket());
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    ASSERT_TRUE(shell.attached());

    std::vector<std::unique_ptr<Client>> readers;
    // All hundred requests go out before an answer is read, and the vector keeps their connections
    // open, so they are pending together when the hook arrives.
    for (int i = 0; i < 100; ++i) {
        readers.push_back(std::make_unique<Client>(daemon.socket()));
        readers.back()->send(workspace({{"op", "read"}, {"path", fifo}, {"limit", 10}}).dump() + "\n");
    }
    // The hook names the FIFO as its transcript, which is then opened as one.
    Client hook(daemon.hooks());
    const json event = {{"hook_event_name", "PreToolUse"},
                        {"session_id", "c1"},
                        {"cwd", work.path().string()},
                        {"transcript_path", fifo}};
    hook.send(R"({"version":1,"agent":"claude","session":"S1"})"
              "\n" +
              event.dump());
    ::shutdown(hook.fd(), SHUT_WR);
    // This comes before the readers' answers are collected: if they held the daemon's threads, the
    // hook event would not get through.
    EXPECT_EQ(control.next("hook")["session"], "S1");
    for (auto& reader : readers) {
        const auto line = reader->line();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(json::parse(*line)["error"], "unreadable") << *line;
    }

    for (const json& request :
         {json{{"op", "tail"}, {"path", fifo}, {"limit", 10}}, json{{"op", "download"}, {"path", fifo}}}) {
        Client client(daemon.socket());
        client.send(workspace(request).dump() + "\n");
        const auto line = client.line();
        ASSERT_TRUE(line.has_value()) << request.dump();
        EXPECT_EQ(json::parse(*line)["error"], "unreadable") << *line;
    }
    Client counts(daemon.socket());
    counts.send(workspace({{"op", "line_counts"}, {"paths", {fifo}}, {"limit", 100}}).dump() + "\n");
    // A count request gives no error for the FIFO. It leaves the path out, so asking for this one
    // path yields an empty object.
    EXPECT_EQ(counts.line(), R"({"counts":{}})");

    // The transcript view opens the path through the control connection, so it is checked apart
    // from the workspace operations.
    control.request({{"type", "transcript_open"}, {"id", "t"}, {"session", "S1"}, {"path", fifo}, {"agent", "claude"}});
    EXPECT_EQ(control.next("transcript_error")["error"], "unreadable");
}
