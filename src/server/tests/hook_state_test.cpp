/*
 * Feeds made-up hook messages through reading, identity and record building into an event log, and
 * checks which messages are accepted and which records remain. The fixture holds the log, the
 * current identity and a set of running pids, and each call to apply works on that same state, so
 * the order of calls within a test matters. Checks then read the log back by decoding its
 * payloads. The last test stands apart and asks process_alive about a real child process.
 */
#include "base/base64.h"
#include "server/hooks/hook_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace server::hooks;
using server::EventLog;

namespace {

// One message of a conversation, as the intake turns it into identity and record.
struct Message {
    // The default pid is the one the fixture lists as running, so a message counts as coming from
    // a live agent unless a test says otherwise.
    explicit Message(std::string event, std::string extra = "", std::string conversation = "conv-1",
                     std::optional<std::int32_t> pid = 4242)
        : conversation(std::move(conversation)), pid(pid), event(std::move(event)), extra(std::move(extra)) {}
    std::string conversation;
    // When empty, the header carries no pid member at all, not a null.
    std::optional<std::int32_t> pid;
    std::string event;
    std::string extra;  // further payload members, with a leading comma

    // Builds a JSON header line, then the payload object on the next. The strings are pasted in
    // unescaped, so event and conversation must hold no quotes or backslashes, and extra must be
    // valid JSON members.
    std::string bytes() const {
        std::string header = R"({"version":1,"agent":"claude","session":"S")";
        if (pid) header += ",\"pid\":" + std::to_string(*pid);
        return header + "}\n" + R"({"hook_event_name":")" + event + R"(","session_id":")" + conversation + "\"" +
               extra + "}";
    }
};

class HookHistory : public ::testing::Test {
protected:
    // Returns what apply_to_session reports: true in the tests where the message is taken in,
    // false where another conversation is kept out.
    bool apply(const Message& message, std::uint64_t time = 1) {
        std::string bytes = message.bytes();
        HookMessage read = HookMessage::read(bytes);
        return apply_to_session(log, current, message_identity(read, event_identity(read)),
                                hook_record(build_hook_event(read)), time, alive);
    }

    // The events recorded, oldest first.
    std::vector<std::string> events() const {
        // Both results below are dereferenced unchecked, so this suits only logs whose payloads
        // all decode and name their event.
        std::vector<std::string> names;
        for (const auto& record : log.records()) {
            auto bytes = base::base64_decode(record->payload);
            auto read = HookMessage::read(*bytes);
            names.push_back(*first_string(read.payload, {"hook_event_name"}));
        }
        return names;
    }

    EventLog log;
    std::optional<ReportingIdentity> current;
    std::set<std::int32_t> running{4242};
    // Looks the pid up at the time of each call, so erasing one from running acts as that agent's
    // exit for the next message.
    AliveTest alive = [this](std::int32_t pid) { return running.contains(pid); };
};

TEST_F(HookHistory, StartClearsAndPromptsCompactToWhatRebuildsTheState) {
    EXPECT_TRUE(apply(Message("PreToolUse")));
    EXPECT_TRUE(apply(Message("SessionStart")));
    EXPECT_EQ(events(), (std::vector<std::string>{"SessionStart"}));

    apply(Message("SubagentStart", R"(,"agent_id":"a")"));
    apply(Message("PostToolUse"));
    apply(Message("SubagentStart", R"(,"agent_id":"b")"));
    apply(Message("SubagentStop", R"(,"agent_id":"b")"));
    apply(Message("Stop"));
    // The prompt drops the finished tool and Stop records, and b's start goes with its stop. One
    // SubagentStart stays, for the subagent that has not stopped.
    apply(Message("UserPromptSubmit"));
    EXPECT_EQ(events(), (std::vector<std::string>{"SessionStart", "SubagentStart", "UserPromptSubmit"}));
    // Summed afresh from the surviving records, so a removal that forgot to lower the running
    // total would show here.
    std::size_t bytes = 0;
    for (const auto& record : log.records()) bytes += record->size();
    EXPECT_EQ(log.byte_total(), bytes);
}

TEST_F(HookHistory, RecordsCarryTimeKindAndTheForwardedBytes) {
    Message message("SubagentStart", R"(,"agent_id":"a","tool_response":"big")");
    apply(message, 1700000000123);
    ASSERT_EQ(log.records().size(), 1u);
    const auto& record = *log.records().front();
    EXPECT_EQ(record.time, 1700000000123u);
    EXPECT_EQ(record.identity, (std::pair<std::string, std::string>{"open", "a"}));
    auto data = base::base64_decode(record.payload);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->find("tool_response"), std::string::npos);
    EXPECT_EQ(*data, build_hook_event(HookMessage::read(message.bytes())).data);
}

TEST_F(HookHistory, AnotherConversationWaitsUntilTheAgentHasExited) {
    apply(Message("SessionStart"));
    apply(Message("PreToolUse"));
    // Even a SessionStart is refused while pid 4242 still runs, and the log stays as it was.
    EXPECT_FALSE(apply(Message("SessionStart", "", "conv-2", 5151)));
    EXPECT_EQ(events(), (std::vector<std::string>{"SessionStart", "PreToolUse"}));

    running.erase(4242);
    // With the old agent gone, an ordinary event is enough to take over, and the earlier
    // conversation's records go.
    EXPECT_TRUE(apply(Message("PreToolUse", "", "conv-2", 5151)));
    EXPECT_EQ(events(), (std::vector<std::string>{"PreToolUse"}));
    EXPECT_EQ(current->conversation, "conv-2");
    EXPECT_EQ(current->pid, 5151);
}

TEST_F(HookHistory, WithoutAPidOnlyAStartChangesTheConversation) {
    apply(Message("SessionStart", "", "conv-1", std::nullopt));
    // There is no pid to test for life here, so an ordinary event from conv-2 cannot displace
    // conv-1.
    EXPECT_FALSE(apply(Message("PreToolUse", "", "conv-2", std::nullopt)));
    EXPECT_TRUE(apply(Message("SessionStart", "", "conv-2", std::nullopt)));
    EXPECT_EQ(current->conversation, "conv-2");
}

TEST_F(HookHistory, ClearingTheConversationLetsTheNextOneIn) {
    apply(Message("SessionStart"));
    EXPECT_TRUE(apply(Message("SessionEnd", R"(,"reason":"clear")")));
    EXPECT_FALSE(current.has_value());
    // Pid 4242 is still running and sends this too. It gets in because the clear emptied the
    // current identity, not because an agent exited.
    EXPECT_TRUE(apply(Message("SessionStart", "", "conv-2")));
    EXPECT_EQ(current->conversation, "conv-2");
}

TEST_F(HookHistory, ParallelSubagentsDoNotLockEachOtherOut) {
    apply(Message("SessionStart"));
    EXPECT_TRUE(apply(Message("PreToolUse", R"(,"agent_id":"a")")));
    EXPECT_TRUE(apply(Message("PreToolUse", R"(,"agent_id":"b")")));
    EXPECT_TRUE(apply(Message("PostToolUse")));
    // Events from a and b are accepted without either becoming the session's identity, which is
    // why the main agent's event still passes.
    EXPECT_EQ(current->subagent, std::nullopt);
    EXPECT_EQ(current->pid, 4242);
}

TEST_F(HookHistory, KeepsAtMost4000Records) {
    // Times run from 0 to 4000, which is one record too many, so the one with time 0 is dropped
    // and time 1 becomes the front.
    for (int i = 0; i < 4001; ++i) apply(Message("Tool" + std::to_string(i)), static_cast<std::uint64_t>(i));
    ASSERT_EQ(log.records().size(), 4000u);
    EXPECT_EQ(log.records().front()->time, 1u);
    EXPECT_EQ(log.records().back()->time, 4000u);
}

TEST_F(HookHistory, KeepsAtMostEightMebibytes) {
    std::string members;
    // About 1.2 MB of members per message, or some 1.6 MB in base64, so five of the ten messages
    // fit in eight mebibytes.
    for (int i = 0; i < 600; ++i) members += ",\"m" + std::to_string(i) + "\":\"" + std::string(2000, 'x') + "\"";
    for (int i = 0; i < 10; ++i) apply(Message("Tool", members), static_cast<std::uint64_t>(i));
    // The messages differ only in time, so one record's size stands for all and the whole-number
    // division gives the expected count.
    std::size_t size = log.records().back()->size();
    EXPECT_EQ(log.records().size(), EventLog::max_bytes / size);
    EXPECT_LE(log.byte_total(), EventLog::max_bytes);
    EXPECT_EQ(log.records().back()->time, 9u);
}

TEST(ProcessAlive, FollowsARealProcess) {
    pid_t child = fork();
    // Must stop the test on failure: with -1 as the pid, the kill below would signal every process
    // this user may signal.
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        // Leaves without running the exit handlers inherited from the test program.
        _exit(0);
    }
    EXPECT_TRUE(process_alive(child));
    kill(child, SIGKILL);
    // A killed child keeps its pid as a zombie until it is waited for, so the check for its end
    // has to follow this.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(process_alive(child));
    EXPECT_TRUE(process_alive(1));  // not ours to signal, but it exists
}

}  // namespace
