// Stopping the registry's sessions for a hand-off and bringing their records up to date,
// with session channels the test answers itself.

#include "server/handoff/sessions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

namespace server::handoff {
namespace {

using namespace std::chrono_literals;

// The test thread plays the sessions: add() puts the sending end of a channel in the registry and
// hands the test the receiving end, stop() starts the hand-off on the runtime's threads, and
// sent() and answer() read and reply to what arrives.
class HandoffStop : public ::testing::Test {
protected:
    HandoffStop() {
        // Only the sending end goes into the state; the receiver ends with this constructor, as no
        // test here reads an upgrade request.
        auto upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime.executor());
        state = std::make_shared<ServerState>(runtime.executor(), dir.path, (dir.path / "hooks.sock").string(), "build",
                                              std::move(upgrades.sender));
    }

    // A registry entry whose session channel the test reads.
    runtime::Receiver<session::SessionCommand> add(const std::string& id) {
        auto channel = runtime::unbounded_channel<session::SessionCommand>(runtime.executor());
        // Held to the end of the function, so the entry is filled in completely before other
        // holders of the registry lock see it.
        Lock lock(state->registry_mutex);
        auto& entry = state->registry.sessions[id];
        entry.id = id;
        entry.requests = std::move(channel.sender);
        return std::move(channel.receiver);
    }

    // The next command the session is sent.
    static std::optional<session::SessionCommand> sent(runtime::Receiver<session::SessionCommand>& session) {
        // The command comes from another thread, hence the polling. The deadline only keeps a
        // broken test from hanging: past it the result is empty, as it is when the channel yields
        // something other than a command, so callers test it before use.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        std::optional<session::SessionCommand> command;
        while (session.try_receive(command) == runtime::Poll::empty && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return command;
    }

    // Answers a hand-off request with a record of the session.
    static void answer(runtime::Receiver<session::SessionCommand>& session, const std::string& id) {
        auto command = sent(session);
        // A fatal assertion leaves only this helper, not the test: no reply is sent then, and the
        // stop under test is left to its own limit.
        ASSERT_TRUE(command && std::holds_alternative<session::HandoffBegin>(*command));
        protocol::SessionHandoff record;
        record.id = id;
        std::move(std::get<session::HandoffBegin>(*command).reply).send(std::move(record));
    }

    // Returns at once with a future. Calling get() before the sessions have been answered would
    // block the very thread that has to answer them. The empty list passes over no session.
    std::future<base::Result<std::vector<protocol::SessionHandoff>>> stop(std::chrono::milliseconds limit) {
        return runtime::asio::co_spawn(runtime.executor(), stop_sessions(*state, {}, limit), runtime::asio::use_future);
    }

    // The process id and the test's name keep runs side by side out of each other's directory.
    // Removal takes an error code, since an exception must not leave a destructor.
    struct Dir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tolvad-stop-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    // Member order matters: the state is built on this runtime's executor and the paths in dir,
    // and members are destroyed in reverse, so the state goes first, then the runtime, then the
    // directory.
    runtime::Runtime runtime{2, 2};
    std::shared_ptr<ServerState> state;
};

TEST_F(HandoffStop, EverySessionHandsOverItsRecord) {
    auto first = add("A");
    auto second = add("B");
    auto stopping = stop(3s);
    answer(first, "A");
    answer(second, "B");
    auto records = stopping.get();
    ASSERT_TRUE(records) << records.error().text();
    ASSERT_EQ(records->size(), 2u);
}

TEST_F(HandoffStop, ASessionThatDoesNotAnswerInTimeFailsTheHandOffAndEveryoneResumes) {
    auto answering = add("ANSWERS");
    auto silent = add("SILENT");
    auto stopping = stop(200ms);
    answer(answering, "ANSWERS");
    auto records = stopping.get();
    ASSERT_FALSE(records);
    EXPECT_EQ(records.error().text(), "会话 3 秒内没停下: 没停下的会话：SILENT");
    // The silent session was asked too; its request still lies unread in the channel. It has to be
    // taken out here, or the loop below would meet it in place of the cancel.
    auto asked = sent(silent);
    EXPECT_TRUE(asked && std::holds_alternative<session::HandoffBegin>(*asked));
    // The session that had already handed over its record is cancelled as well, not just the one
    // that timed out.
    for (auto* session : {&answering, &silent}) {
        auto resumed = sent(*session);
        EXPECT_TRUE(resumed && std::holds_alternative<session::HandoffCancel>(*resumed));
    }
}

TEST_F(HandoffStop, RecordsTakeTheRegistrysViewAndNoSessionIsLeftOut) {
    auto kept = add("KEPT");
    {
        Lock lock(state->registry_mutex);
        auto& entry = state->registry.sessions.at("KEPT");
        entry.project = "P";
        entry.directory = "/work";
        entry.hook.log.push(LogRecord{42, std::nullopt, "aGVsbG8="});
    }
    // The first record carries nothing but its id, so the project, directory and hooks expected
    // below can only have come from the registry entry.
    std::vector<protocol::SessionHandoff> records(2);
    records[0].id = "KEPT";
    records[1].id = "ENDED";  // its session left the registry after it answered
    records[1].project = "answered";
    records[1].hooks = {"aGk="};
    // Copied before the refresh, to show that a record without a registry entry comes through
    // unchanged, its project and hooks included.
    const protocol::SessionHandoff ended = records[1];
    for (auto& record : records) refresh_record(*state, record);
    EXPECT_EQ(records[1], ended);
    EXPECT_EQ(records[0].project, "P");
    EXPECT_EQ(records[0].directory, "/work");
    EXPECT_EQ(records[0].hooks, std::vector<std::string>{"aGVsbG8="});
    // Times run parallel to the hooks: the one log record pushed above gives one hook and, at the
    // same index, its time 42.
    EXPECT_EQ(records[0].hook_times, std::vector<std::optional<std::uint64_t>>{42});
}

// The creation gate closes only once every session of the registry is handed over.
TEST_F(HandoffStop, CreationsCloseOnceNoSessionIsLeftOut) {
    auto kept = add("KEPT");
    auto late = add("LATE");  // came in while the others were written
    // Only registry sessions absent from the list count. ENDED is listed but has no entry, which
    // does no harm; LATE has an entry but is not listed, so the call fails, names it and leaves
    // the gate open.
    auto checked = close_creations(*state, {"KEPT", "ENDED"});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "会话交不出来：LATE");
    EXPECT_FALSE(state->creations.closed);

    ASSERT_TRUE(close_creations(*state, {"KEPT", "LATE"}));
    EXPECT_TRUE(state->creations.closed);
    open_creations(*state);
    EXPECT_FALSE(state->creations.closed);
}

// Sessions asked for before are passed over: only those made since are stopped.
TEST_F(HandoffStop, AStopAsksOnlyTheSessionsNotAskedBefore) {
    auto before = add("BEFORE");
    auto since = add("SINCE");
    // Spelled out because stop() always passes an empty list.
    auto stopping =
        runtime::asio::co_spawn(runtime.executor(), stop_sessions(*state, {"BEFORE"}, 3s), runtime::asio::use_future);
    answer(since, "SINCE");
    auto records = stopping.get();
    ASSERT_TRUE(records) << records.error().text();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().id, "SINCE");
    std::optional<session::SessionCommand> command;
    // Looked at only after the stop has finished, when it can send nothing more. The registry
    // still holds the sender, so the channel is empty rather than closed.
    EXPECT_EQ(before.try_receive(command), runtime::Poll::empty);
}

// A screen is asked for when its record is written: a session that ended since it stopped
// is left out, one that does not answer fails the hand-off.
TEST_F(HandoffStop, AScreenIsCapturedOnlyFromASessionStillThere) {
    auto answering = add("ANSWERS");
    auto silent = add("SILENT");
    auto capture = [&](const std::string& id) {
        return runtime::asio::co_spawn(runtime.executor(), capture_session(*state, id, 200ms),
                                       runtime::asio::use_future);
    };
    auto answered = capture("ANSWERS");
    // The request has to be taken and answered before get(), which would otherwise wait out the
    // 200 ms and return the failure.
    auto command = sent(answering);
    ASSERT_TRUE(command && std::holds_alternative<session::HandoffCapture>(*command));
    session::HandoffScreen screen;
    screen.record.id = "ANSWERS";
    std::move(std::get<session::HandoffCapture>(*command).reply).send(std::move(screen));
    auto got = answered.get();
    // Two layers: the outer result tells whether the capture failed, the inner value whether there
    // was a session to capture.
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->record.id, "ANSWERS");

    auto waited = capture("SILENT").get();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().text(), "会话 3 秒内没停下: 没停下的会话：SILENT");

    // An id without a registry entry is a success holding nothing, unlike the silent session
    // above, so a caller can tell a session that ended from one that hangs.
    auto gone = capture("GONE").get();
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}

}  // namespace
}  // namespace server::handoff
